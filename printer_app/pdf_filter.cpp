// PDF jobs, drawn by the library (ZqOpenPdf, ZqRenderPdfPage) at the roll's
// printable width with the default dots of `pelcor print --pdf`, each page
// trimmed of white at top and bottom and sent with the library's raster
// encoder (ZqEncodeRaster), compact as the app's raster pages are unless the
// server was started with raster-encoding=plain: runs of white rows become
// feeds and each band only as wide as its ink. A PDF printed here prints
// the same dots as `pelcor print --pdf` of the same file.
//
// Every page is drawn and encoded before the job waits for the printer: a
// PDF that cannot be printed (not a PDF, damaged, encrypted, a page far too
// large) ends its job at once with the reason, and nothing reaches the
// printer. The encoded pages are a small fraction of their dots, so a job
// sent again from its start sends the same bytes without drawing again.
// The job's cut, drawer and darkness apply as for raster pages.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app.h"
#include "escpos_page.h"
#include "job_choices.h"
#include "job_delivery.h"
#include "pelcor.h"

namespace pelcor::app {

namespace {

struct PdfCloser {
  void operator()(ZqPdf* pdf) const { ZqClosePdf(pdf); }
};
using OpenPdf = std::unique_ptr<ZqPdf, PdfCloser>;

struct PageCloser {
  void operator()(ZqPdfPage* page) const { ZqFreePdfPage(page); }
};

// The page's rows as raster commands, in bands of the rows the app's
// raster pages use; an all-white page is no bytes.
std::optional<Bytes> EncodePage(const ZqPdfPage& page) {
  if (page.height == 0) return Bytes{};
  const ZqRasterOptions compact{static_cast<int32_t>(kBandRows), CompactRasterInUse() ? 1 : 0};
  const int32_t size = ZqEncodeRaster(page.bits, page.bytesPerRow, page.height, &compact, nullptr, 0);
  if (size < 0) return std::nullopt;
  Bytes bytes(static_cast<std::size_t>(size));
  if (ZqEncodeRaster(page.bits, page.bytesPerRow, page.height, &compact, bytes.data(), bytes.size()) != size) {
    return std::nullopt;
  }
  return bytes;
}

// Every page drawn at `widthDots` and encoded; empty (the job refused, or
// cancelled meanwhile) when one cannot be.
std::optional<std::vector<Bytes>> DrawPages(pappl_job_t* job, int widthDots) {
  char reason[256] = "";
  ZqPdf* opened = nullptr;
  if (ZqOpenPdf(papplJobGetFilename(job), &opened, reason, sizeof reason) != 0) {
    RefuseJob(job, PAPPL_JREASON_DOCUMENT_FORMAT_ERROR, std::string("The PDF cannot be printed: ") + reason);
    return std::nullopt;
  }
  const OpenPdf pdf(opened);
  const int32_t count = ZqPdfPageCount(pdf.get());
  std::vector<Bytes> pages;
  for (int32_t index = 0; index < count; ++index) {
    if (papplJobIsCanceled(job)) return std::nullopt;
    ZqPdfPage page{};
    const int32_t drawn = ZqRenderPdfPage(pdf.get(), index, widthDots, nullptr, &page, reason, sizeof reason);
    const std::unique_ptr<ZqPdfPage, PageCloser> freed(&page);
    if (drawn != 0) {
      RefuseJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
             "Page " + std::to_string(index + 1) + " of the PDF cannot be printed: " + reason);
      return std::nullopt;
    }
    std::optional<Bytes> encoded = EncodePage(page);
    if (!encoded) {
      RefuseJob(job, PAPPL_JREASON_DOCUMENT_UNPRINTABLE_ERROR,
             "Page " + std::to_string(index + 1) + " of the PDF is too large to print.");
      return std::nullopt;
    }
    papplLogJob(job, PAPPL_LOGLEVEL_INFO, "PDF page %d: %dx%d dots, %u bytes.", index + 1, page.width, page.height,
                static_cast<unsigned>(encoded->size()));
    pages.push_back(std::move(*encoded));
  }
  return pages;
}

// One attempt: the job's start, its pages with their cuts, its end.
bool SendPages(pappl_job_t* job, pappl_device_t* device, const std::vector<Bytes>& pages, const JobChoices& choices,
               const Bytes& density) {
  const auto send = [&](const Bytes& bytes) { return WriteToDevice(job, device, bytes.data(), bytes.size()); };
  if (!send(InitializeCommand()) || !send(density)) return false;
  if (choices.drawer == DrawerMoment::kBefore && !send(DrawerKickCommand())) return false;
  for (const Bytes& page : pages) {
    if (papplJobIsCanceled(job)) return false;
    if (!send(page)) return false;
    if (choices.cut == CutMoment::kPage && !send(CutCommand())) return false;
  }
  if (choices.cut == CutMoment::kJob && !send(CutCommand())) return false;
  return choices.drawer != DrawerMoment::kAfter || send(DrawerKickCommand());
}

bool DrawAndDeliver(pappl_job_t* job, pappl_device_t* device) {
  pappl_pr_options_t* options = papplJobCreatePrintOptions(job, 1, false);
  if (options == nullptr) return RefuseJob(job, PAPPL_JREASON_ERRORS_DETECTED, "Not enough memory for the job.");
  // The roll's printable width, as raster pages are laid out on it.
  const int widthDots = static_cast<int>(options->header.cupsWidth);
  const JobChoices choices = ReadJobChoices(job, options);
  const Bytes density = DensityCommandIfAsked(job, options);
  papplJobDeletePrintOptions(options);

  const std::optional<std::vector<Bytes>> pages = DrawPages(job, widthDots);
  if (!pages) return false;
  return DeliverPages(job, device, static_cast<int>(pages->size()),
                      [&] { return SendPages(job, device, *pages, choices, density); });
}

bool PrintPdf(pappl_job_t* job, pappl_device_t* device, void*) { return DrawAndDeliver(job, device); }

}  // namespace

void RegisterPdfFilter(pappl_system_t* system) {
  // A filter from PDF to the driver's format makes PAPPL advertise PDF, and
  // prefer it (document-format-preferred): CUPS "everywhere" queues then
  // send PDF, and text as PDF, rather than a raster of the page.
  papplSystemAddMIMEFilter(system, "application/pdf", kRawFormat, PrintPdf, nullptr);
}

}  // namespace pelcor::app
