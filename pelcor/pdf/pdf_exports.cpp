// The PDF exports: a document opened and its pages drawn as dots, and whole
// documents printed on a link. Pages are drawn without the link held (it
// may take a while); every chosen page is drawn and checked before the
// link is taken and the first byte goes out.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "commands/command_frame.h"
#include "commands/guarded_export.h"
#include "link/link_registry.h"
#include "pdf/page_list.h"
#include "pdf/pdf_document.h"
#include "pdf/pdf_page.h"
#include "pdf/pdf_sending.h"
#include "pelcor.h"
#include "profiles/profile_catalog.h"
#include "raster/picture_commands.h"
#include "raster/picture_job.h"

// The C handle: a document and the lock that keeps two threads from
// drawing with poppler's one document at once.
struct ZqPdf {
  std::unique_ptr<pelcor::pdf::PdfDocument> document;
  mutable std::mutex lock;
};

namespace pelcor::pdf {

namespace {

// The width a profile that does not say prints: 80 mm paper.
constexpr int kUsualPrintableDots = 576;
// The most dots of all the pages of one print: bounds its time and the
// memory of the pages held until they are all checked (64 MiB of dots).
constexpr std::int64_t kMaxDocumentDots = std::int64_t{512} << 20;

void Say(const std::string& text, char* reason, std::size_t reasonSize) {
  if (reason == nullptr || reasonSize == 0) return;
  const std::size_t room = reasonSize > 0x7fffffff ? 0x7fffffff : reasonSize;
  commands::HandOutText(text, reason, static_cast<std::int32_t>(room));
}

// The rule that turns grey into dots. Null, or a threshold of 0 (which
// would print nothing, and is what a zeroed struct holds): the default for
// PDF, the picture rule's threshold on the anti-aliased grey. Threshold,
// not diffusion: diffusion scatters the grey edges of every letter into
// specks, a threshold keeps them straight.
std::optional<raster::ShapingOptions> DotRule(const ZqPictureOptions* dots) {
  ZqPictureOptions asked{0, 0, ZQ_DITHER_THRESHOLD, 0};
  if (dots != nullptr) {
    asked.dither = dots->dither;
    asked.threshold = dots->threshold;
  }
  if (asked.dither == ZQ_DITHER_THRESHOLD && asked.threshold == 0) asked.threshold = raster::kDarkBelow;
  const std::optional<raster::PictureJob> job = raster::CheckPictureOptions(&asked);
  if (!job) return std::nullopt;
  return job->shaping;
}

std::int32_t Open(const char* path, ZqPdf** pdf, char* reason, std::size_t reasonSize) {
  Say("", reason, reasonSize);
  if (pdf != nullptr) *pdf = nullptr;
  if (path == nullptr || pdf == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  OpenedPdf opened = OpenPdfFile(path);
  if (!opened.document) {
    Say(opened.reason, reason, reasonSize);
    return ZQ_STATUS_NOT_DONE;
  }
  auto handle = std::make_unique<ZqPdf>();
  handle->document = std::move(opened.document);
  *pdf = handle.release();
  return ZQ_STATUS_OK;
}

std::int32_t Render(ZqPdf* pdf, std::int32_t index, std::int32_t widthDots, const ZqPictureOptions* dots,
                    ZqPdfPage* page, char* reason, std::size_t reasonSize) {
  Say("", reason, reasonSize);
  if (page != nullptr) *page = ZqPdfPage{0, 0, 0, nullptr};
  const std::optional<raster::ShapingOptions> rule = DotRule(dots);
  if (pdf == nullptr || page == nullptr || !rule || widthDots < 1 || widthDots > raster::kMaxPictureWidth) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  const std::lock_guard<std::mutex> hold(pdf->lock);
  if (index < 0 || index >= pdf->document->PageCount()) return ZQ_STATUS_INVALID_ARGUMENT;
  const DrawnPage drawn = DrawPage(*pdf->document, index, widthDots, *rule);
  if (!drawn.reason.empty()) {
    Say(drawn.reason, reason, reasonSize);
    return ZQ_STATUS_NOT_DONE;
  }
  const raster::Picture& dotsDrawn = drawn.dots;
  page->width = widthDots;
  page->bytesPerRow = (widthDots + 7) / 8;
  if (dotsDrawn.Height() == 0) return ZQ_STATUS_OK;
  const std::size_t size = static_cast<std::size_t>(dotsDrawn.Height()) * dotsDrawn.BytesPerRow();
  page->bits = static_cast<std::uint8_t*>(std::malloc(size));
  if (page->bits == nullptr) return ZQ_STATUS_NOT_DONE;
  std::memcpy(page->bits, dotsDrawn.Bits(), size);
  page->height = dotsDrawn.Height();
  return ZQ_STATUS_OK;
}

// What the link's profile says about the paper, read with the link held.
struct Paper {
  int printableDots = kUsualPrintableDots;
  int largestBand = 0;
};

Paper PaperOf(Link& link) {
  const auto hold = commands::HoldLink(link);
  const ProfileHandle profile = ProfileOrDefault(link.Profile());
  Paper paper;
  if (profile->printableDots > 0) paper.printableDots = profile->printableDots;
  paper.largestBand = profile->largestBandRows;
  return paper;
}

// Every chosen page drawn; empty with the reason at the first that fails.
struct DrawnDocument {
  std::vector<raster::Picture> pages;
  std::string reason;
};

DrawnDocument DrawPages(const PdfDocument& document, const std::vector<int>& indexes, int widthDots,
                        const raster::ShapingOptions& rule) {
  DrawnDocument drawn;
  std::int64_t dots = 0;
  for (const int index : indexes) {
    DrawnPage page = DrawPage(document, index, widthDots, rule);
    if (!page.reason.empty()) return {{}, page.reason};
    dots += static_cast<std::int64_t>(page.dots.Height()) * widthDots;
    if (dots > kMaxDocumentDots) {
      return {{}, "the pages chosen would have more than " + std::to_string(kMaxDocumentDots >> 20) +
                      " million dots together"};
    }
    drawn.pages.push_back(std::move(page.dots));
  }
  return drawn;
}

std::int32_t Print(ZqLink* handle, const char* path, const ZqPdfOptions* options, char* reason,
                   std::size_t reasonSize) {
  Say("", reason, reasonSize);
  const ZqPdfOptions none{nullptr, {0, 0, ZQ_DITHER_THRESHOLD, 0}, 0};
  const ZqPdfOptions& asked = options != nullptr ? *options : none;
  const std::optional<raster::ShapingOptions> rule = DotRule(&asked.dots);
  if (path == nullptr || !rule || asked.plain < 0 || asked.plain > 1 || asked.dots.bandHeight < 0 ||
      asked.dots.bandHeight > static_cast<int>(raster::kHeaderFieldLimit) || asked.dots.fitWidth < 0 ||
      asked.dots.fitWidth > raster::kMaxPictureWidth) {
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  const ResolvedLink target = ResolveLink(handle);
  if (target.link == nullptr || !commands::LinkIsOpen(*target.link)) return ZQ_STATUS_NO_LINK;
  Link& link = *target.link;

  OpenedPdf opened = OpenPdfFile(path);
  if (!opened.document) {
    Say(opened.reason, reason, reasonSize);
    return ZQ_STATUS_NOT_DONE;
  }
  const PageList chosen = ReadPageList(asked.pages != nullptr ? asked.pages : "", opened.document->PageCount());
  if (!chosen.reason.empty()) {
    Say(chosen.reason, reason, reasonSize);
    return ZQ_STATUS_INVALID_ARGUMENT;
  }
  const Paper paper = PaperOf(link);
  const int widthDots = asked.dots.fitWidth > 0 ? asked.dots.fitWidth : paper.printableDots;
  const DrawnDocument drawn = DrawPages(*opened.document, chosen.indexes, widthDots, *rule);
  if (!drawn.reason.empty()) {
    Say(drawn.reason, reason, reasonSize);
    return ZQ_STATUS_NOT_DONE;
  }
  SendingChoices sending;
  sending.bandHeight = asked.dots.bandHeight;
  sending.largestBand = paper.largestBand;
  sending.plain = asked.plain == 1;
  const auto hold = commands::HoldLink(link);
  if (!commands::LinkIsOpen(link)) return ZQ_STATUS_NO_LINK;
  const std::int32_t status = SendPages(link, drawn.pages, sending);
  if (status != ZQ_STATUS_OK) Say("the link failed while the pages were sent", reason, reasonSize);
  return status;
}

using commands::Guarded;

}  // namespace

}  // namespace pelcor::pdf

extern "C" {

int32_t ZqOpenPdf(const char* path, ZqPdf** pdf, char* reason, size_t reasonSize) {
  return pelcor::pdf::Guarded([&] { return pelcor::pdf::Open(path, pdf, reason, reasonSize); });
}

int32_t ZqPdfPageCount(const ZqPdf* pdf) {
  if (pdf == nullptr) return ZQ_STATUS_INVALID_ARGUMENT;
  const std::lock_guard<std::mutex> hold(pdf->lock);
  return pdf->document->PageCount();
}

void ZqClosePdf(ZqPdf* pdf) { delete pdf; }

int32_t ZqRenderPdfPage(ZqPdf* pdf, int32_t index, int32_t widthDots, const ZqPictureOptions* dots, ZqPdfPage* page,
                        char* reason, size_t reasonSize) {
  return pelcor::pdf::Guarded(
      [&] { return pelcor::pdf::Render(pdf, index, widthDots, dots, page, reason, reasonSize); });
}

void ZqFreePdfPage(ZqPdfPage* page) {
  if (page == nullptr) return;
  std::free(page->bits);
  *page = ZqPdfPage{0, 0, 0, nullptr};
}

int32_t ZqPrintPdf(ZqLink* link, const char* path, const ZqPdfOptions* options, char* reason, size_t reasonSize) {
  return pelcor::pdf::Guarded([&] { return pelcor::pdf::Print(link, path, options, reason, reasonSize); });
}

}  // extern "C"
