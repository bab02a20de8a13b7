// Raster jobs: the pages of pictures (PAPPL lays out and dithers them,
// picture_filter.cpp) and of PWG and Apple raster documents
// (raster_document.cpp) arrive here as one-bit lines of the roll's width; a
// page is collected whole, its blank tail trimmed, and sent as GS v 0
// bands (compact unless the server was started with raster-encoding=plain),
// then cut as the job asks. These callbacks only make the job's
// bytes: waiting for the printer, checking that every byte arrived and the
// job's turn belong to the filter that runs them (job_delivery.h).
#include <atomic>
#include <memory>
#include <optional>

#include "app.h"
#include "escpos_page.h"
#include "job_choices.h"

namespace pelcor::app {

namespace {

// Set once at start, read by every job's thread.
std::atomic<bool> compactRaster{true};

struct RasterJob {
  JobChoices choices;
  std::optional<PageRows> page;
};

RasterJob* JobState(pappl_job_t* job) { return static_cast<RasterJob*>(papplJobGetData(job)); }

bool Send(pappl_job_t* job, pappl_device_t* device, const Bytes& bytes) {
  return WriteToDevice(job, device, bytes.data(), bytes.size());
}

}  // namespace

bool StartRasterJob(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device) {
  // A job sent again from its start begins afresh.
  DiscardRasterJobState(job);
  auto state = std::make_unique<RasterJob>();
  state->choices = ReadJobChoices(job, options);
  const DrawerMoment drawer = state->choices.drawer;
  papplJobSetData(job, state.release());
  if (!Send(job, device, InitializeCommand())) return false;
  if (!Send(job, device, DensityCommandIfAsked(job, options))) return false;
  if (drawer == DrawerMoment::kBefore && !Send(job, device, DrawerKickCommand())) return false;
  return true;
}

bool StartRasterPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t*, unsigned) {
  RasterJob* state = JobState(job);
  if (state == nullptr) return false;
  if (options->header.cupsBitsPerPixel != 1) {
    papplJobSetMessage(job, "Unexpected raster of %u bits per dot.", options->header.cupsBitsPerPixel);
    return false;
  }
  state->page.emplace(options->header.cupsBytesPerLine);
  return true;
}

bool WriteRasterLine(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t*, unsigned, const unsigned char* line) {
  RasterJob* state = JobState(job);
  if (state == nullptr || !state->page) return false;
  state->page->Add(line);
  return true;
}

bool EndRasterPage(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device, unsigned) {
  RasterJob* state = JobState(job);
  if (state == nullptr || !state->page) return false;
  Bytes bands;
  const PrintedRows rows = FindPrintedRows(*state->page, state->choices.keptLeadingRows);
  const bool encoded = AppendBands(*state->page, rows, kBandRows, bands, compactRaster.load());
  state->page.reset();
  if (!encoded) {
    papplJobSetMessage(job, "Page too wide for the printer.");
    return false;
  }
  if (!Send(job, device, bands)) return false;
  if (state->choices.cut == CutMoment::kPage && !Send(job, device, CutCommand())) return false;
  return true;
}

void SetCompactRaster(bool compact) { compactRaster.store(compact); }
bool CompactRasterInUse() { return compactRaster.load(); }

void DiscardRasterJobState(pappl_job_t* job) {
  delete JobState(job);
  papplJobSetData(job, nullptr);
}

bool EndRasterJob(pappl_job_t* job, pappl_pr_options_t*, pappl_device_t* device) {
  std::unique_ptr<RasterJob> state(JobState(job));
  papplJobSetData(job, nullptr);
  if (!state) return false;
  if (state->choices.cut == CutMoment::kJob && !Send(job, device, CutCommand())) return false;
  if (state->choices.drawer == DrawerMoment::kAfter && !Send(job, device, DrawerKickCommand())) return false;
  return true;
}

}  // namespace pelcor::app
