/*
 * Turns the options PAPPL gives for a job into what the job code acts on: drawer, cut, kept top
 * rows and density.
 */
#include "job_choices.h"

#include <string>

namespace pelcor::app {

namespace {

std::string VendorOption(const pappl_pr_options_t* options, const char* name, const char* fallback) {
  const char* value = cupsGetOption(name, options->num_vendor, options->vendor);
  return value != nullptr ? value : fallback;
}

}  // namespace

JobChoices ReadJobChoices(pappl_job_t* job, const pappl_pr_options_t* options) {
  JobChoices choices;
  const std::string drawer = VendorOption(options, "cash-drawer", "none");
  // An unknown keyword ends up with the same default as a missing option.
  choices.drawer = ParseDrawerMoment(drawer).value_or(DrawerMoment::kNone);
  const std::string cut = VendorOption(options, "cut-after", "job");
  const bool trim = (options->finishings & PAPPL_FINISHINGS_TRIM) != 0;
  choices.cut = EffectiveCut(ParseCutMoment(cut).value_or(CutMoment::kJob), trim);
  const int topMargin = options->media.top_margin;  // hundredths of millimetres
  // Integer division rounds down: at 203 dpi a margin of 254 keeps 20 rows, and one of 10 keeps
  // none.
  choices.keptLeadingRows = static_cast<std::size_t>(topMargin * options->printer_resolution[1] / 2540);
  papplLogJob(job, PAPPL_LOGLEVEL_DEBUG, "cash-drawer=%s cut-after=%s trim=%d", drawer.c_str(), cut.c_str(),
              trim ? 1 : 0);
  return choices;
}

Bytes DensityCommandIfAsked(pappl_job_t* job, const pappl_pr_options_t* options) {
  // Without the attribute no bytes are sent, so the job leaves the density alone.
  if (papplJobGetAttribute(job, "print-darkness") == nullptr) return {};
  // The job's value is an offset: 50 configured plus 25 gives 75, step 3. DensityStep clamps sums
  // outside 0 to 100.
  const int darkness = options->darkness_configured + options->print_darkness;
  return DensityCommand(DensityStep(darkness));
}

}  // namespace pelcor::app
