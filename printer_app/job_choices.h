#pragma once

// What a job asks of the printer around its content, read the same way
// for every kind of document: the vendor options "cash-drawer" and
// "cut-after" (a job asking for finishings "trim" is cut even when the
// setting is "none"), and a darkness of its own.
#include <pappl/pappl.h>

#include <cstddef>

#include "escpos_page.h"

namespace pelcor::app {

struct JobChoices {
  CutMoment cut = CutMoment::kJob;
  DrawerMoment drawer = DrawerMoment::kNone;
  std::size_t keptLeadingRows = 0;  // the top margin, in rows of the printer
};
JobChoices ReadJobChoices(pappl_job_t* job, const pappl_pr_options_t* options);

// The density is a stored setting of the printer: its command is sent
// only when the job asks for a darkness of its own. Empty otherwise.
Bytes DensityCommandIfAsked(pappl_job_t* job, const pappl_pr_options_t* options);

}  // namespace pelcor::app
