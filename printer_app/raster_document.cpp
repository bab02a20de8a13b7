// PWG and Apple raster documents (what CUPS "everywhere" queues, phones and
// desktops send), printed from the spool. Each page is checked before
// anything is allocated for it, placed on the roll as print-scaling asks
// (fitted to the roll's width by default, or at its own size and clipped),
// converted row by row into the roll's dots (raster_page.h), and sent by the
// raster job's callbacks (raster_job.cpp) like any page: trimmed, in GS v 0
// bands, cut as the job asks. The job is delivered whole or sent again from
// its start (job_delivery.h). A page that cannot be printed ends the job
// aborted, with document-format-error or document-unprintable-error and a
// message, and nothing of that page reaches the printer.
#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "app.h"
#include "job_delivery.h"
#include "raster_page.h"

namespace pelcor::app {

namespace {

// The document's file, opened as a raster stream.
class RasterStream {
 public:
  explicit RasterStream(const char* path)
      : fd_(path != nullptr ? open(path, O_RDONLY | O_CLOEXEC) : -1),
        raster_(fd_ >= 0 ? cupsRasterOpen(fd_, CUPS_RASTER_READ) : nullptr) {}
  ~RasterStream() {
    if (raster_ != nullptr) cupsRasterClose(raster_);
    if (fd_ >= 0) close(fd_);
  }
  RasterStream(const RasterStream&) = delete;
  RasterStream& operator=(const RasterStream&) = delete;

  bool NextHeader(cups_page_header2_t& header) { return raster_ != nullptr && cupsRasterReadHeader2(raster_, &header) != 0; }
  bool ReadRow(std::vector<std::uint8_t>& row) {
    const auto length = static_cast<unsigned>(row.size());
    return cupsRasterReadPixels(raster_, row.data(), length) == length;
  }

 private:
  int fd_;
  cups_raster_t* raster_;
};

pappl_jreason_t ReasonFor(PageFault fault) {
  return fault == PageFault::kMalformed ? PAPPL_JREASON_DOCUMENT_FORMAT_ERROR : PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR;
}

void ShowRefusal(pappl_job_t* job, const PageRefusal& refusal) {
  RefuseJob(job, ReasonFor(refusal.fault), refusal.message);
}

// print-scaling for a roll: "none" prints the page at its own size; "auto"
// does so for a page no wider than the roll and fits a wider one; "fit",
// "fill" and "auto-fit" fit the roll's width.
PagePlacement PlacementFor(const pappl_pr_options_t& options, const cups_page_header2_t& page, const RollGeometry& roll) {
  if ((options.print_scaling & PAPPL_SCALING_NONE) != 0) return PagePlacement::kActualSize;
  if ((options.print_scaling & PAPPL_SCALING_AUTO) != 0) {
    const double pageInches = static_cast<double>(page.cupsWidth) / page.HWResolution[0];
    const double rollInches = static_cast<double>(roll.widthDots) / roll.xDpi;
    return pageInches <= rollInches ? PagePlacement::kActualSize : PagePlacement::kFit;
  }
  return PagePlacement::kFit;
}

RollGeometry RollOf(const pappl_pr_options_t& options) {
  return {options.header.cupsWidth, options.header.HWResolution[0], options.header.HWResolution[1]};
}

// One page, from its checked header to its bands on the device. False when
// the job must end (refused page, short document, cancelled, device failed).
bool PrintPage(pappl_job_t* job, pappl_pr_options_t* options, pappl_device_t* device, RasterStream& stream,
               const cups_page_header2_t& header, unsigned page) {
  if (const std::optional<PageRefusal> refusal = CheckPageHeader(header)) {
    ShowRefusal(job, *refusal);
    return false;
  }
  const RollGeometry roll = RollOf(*options);
  const PagePlanResult planned = PlanPage(header, roll, PlacementFor(*options, header, roll));
  if (!planned.plan) {
    ShowRefusal(job, *planned.refusal);
    return false;
  }
  papplLogJob(job, PAPPL_LOGLEVEL_INFO, "Page %u is %ux%u at %ux%u dpi; %llu rows on the roll.", page, header.cupsWidth,
              header.cupsHeight, header.HWResolution[0], header.HWResolution[1],
              static_cast<unsigned long long>(planned.plan->rows));
  if (!StartRasterPage(job, options, device, page)) return false;
  unsigned y = 0;
  PageConverter converter(header, roll, *planned.plan, options->dither,
                          [&](const std::uint8_t* row) { WriteRasterLine(job, options, device, y++, row); });
  std::vector<std::uint8_t> row(header.cupsBytesPerLine);
  for (unsigned r = 0; r < header.cupsHeight; ++r) {
    if ((r & 1023) == 0 && papplJobIsCanceled(job)) return false;
    if (!stream.ReadRow(row)) {
      ShowRefusal(job, {PageFault::kMalformed, "The raster document ends in the middle of a page."});
      return false;
    }
    converter.AddRow(row.data());
  }
  converter.Finish();
  papplJobSetImpressionsCompleted(job, 1);
  return EndRasterPage(job, options, device, page);
}

// One attempt: the whole document from its first byte, the job's start and
// end commands around its pages.
bool SendRasterDocument(pappl_job_t* job, pappl_device_t* device) {
  RasterStream stream(papplJobGetFilename(job));
  cups_page_header2_t header{};
  if (!stream.NextHeader(header)) {
    ShowRefusal(job, {PageFault::kMalformed, "The document is not a PWG or Apple raster document that can be read."});
    return false;
  }
  const unsigned announced = header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount];
  if (announced > 0) papplJobSetImpressions(job, static_cast<int>(announced));
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, announced > 0 ? announced : 1, false);
  if (options == nullptr) {
    ShowRefusal(job, {PageFault::kUnsupported, "Not enough memory for the job."});
    return false;
  }
  bool sent = StartRasterJob(job, options, device);
  for (unsigned page = 1; sent; ++page) {
    sent = PrintPage(job, options, device, stream, header, page);
    if (sent && !stream.NextHeader(header)) {
      if (announced == 0) papplJobSetImpressions(job, static_cast<int>(page));
      sent = EndRasterJob(job, options, device);
      break;
    }
  }
  DiscardRasterJobState(job);
  papplJobDeletePrintOptions(options);
  return sent;
}

// The document's first page, checked before the job waits for the printer:
// a document that cannot print is refused at once, whatever the printer's
// state. False (the job's reason and message set) when refused.
bool FirstPageCanPrint(pappl_job_t* job) {
  RasterStream stream(papplJobGetFilename(job));
  cups_page_header2_t header{};
  if (!stream.NextHeader(header)) {
    ShowRefusal(job, {PageFault::kMalformed, "The document is not a PWG or Apple raster document that can be read."});
    return false;
  }
  if (const std::optional<PageRefusal> refusal = CheckPageHeader(header)) {
    ShowRefusal(job, *refusal);
    return false;
  }
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (options == nullptr) return true;  // the attempt itself says so
  const RollGeometry roll = RollOf(*options);
  const PagePlanResult planned = PlanPage(header, roll, PlacementFor(*options, header, roll));
  papplJobDeletePrintOptions(options);
  if (planned.refusal) ShowRefusal(job, *planned.refusal);
  return planned.plan.has_value();
}

bool PrintRasterDocument(pappl_job_t* job, pappl_device_t* device, void*) {
  return FirstPageCanPrint(job) &&
         DeliverWholeJob(job, device, [&] { return SendRasterDocument(job, device); }) == Delivery::kDelivered;
}

}  // namespace

void RegisterRasterDocumentFilters(pappl_system_t* system) {
  // PAPPL looks for a filter to the driver's format first.
  papplSystemAddMIMEFilter(system, "image/pwg-raster", kRawFormat, PrintRasterDocument, nullptr);
  papplSystemAddMIMEFilter(system, "image/urf", kRawFormat, PrintRasterDocument, nullptr);
}

}  // namespace pelcor::app
