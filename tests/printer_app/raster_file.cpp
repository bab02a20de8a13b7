/*
 * Turns a callback's coloured rows into a one-page raster file on disk. The kind is first mapped
 * to traits, and these decide the header's page type, how a row's dots are packed, and whether
 * libcups writes a PWG or an Apple stream. The header has to go out before the rows, and each
 * encoded row takes its length from that same header, so the two cannot disagree. The first failed
 * write stops the loop, and the result also covers the final close of the file.
 */
#include "raster_file.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace pelcor::test {

namespace {

constexpr unsigned kDpi = 203;

// Dark means the three channels average below 128: 127, 128, 128 sums to 383 and is black, while
// 128, 128, 128 sums to 384 and is white.
bool IsDark(const Rgba& colour) { return colour.red + colour.green + colour.blue < 3 * 128; }

struct KindTraits {
  const char* pwgType;  // as cupsRasterInitPWGHeader names it
  unsigned bytesPerDot; // 0: one bit per dot
  bool apple;
};

KindTraits TraitsOf(RasterKind kind) {
  switch (kind) {
    case RasterKind::kPwgBlack1: return {"black_1", 0, false};
    case RasterKind::kPwgGrey8: return {"sgray_8", 1, false};
    case RasterKind::kPwgSrgb8: return {"srgb_8", 3, false};
    case RasterKind::kPwgGrey16: return {"sgray_16", 2, false};
    case RasterKind::kAppleGrey8: return {"sgray_8", 1, true};
    case RasterKind::kAppleSrgb8: return {"srgb_8", 3, true};
  }
  return {"sgray_8", 1, false};
}

// One row in the document's own form: a bit per dot (1 = black), or bytes
// per dot with 0 for black and all ones for white.
std::vector<unsigned char> EncodeRow(const std::vector<Rgba>& colours, const KindTraits& traits, unsigned bytesPerLine) {
  const bool oneBit = traits.bytesPerDot == 0;
  // The row starts out all white, so the loop has just the dark dots to write. White is 0 in the
  // one-bit form and 0xFF in the others.
  std::vector<unsigned char> line(bytesPerLine, oneBit ? 0x00 : 0xFF);
  for (std::size_t x = 0; x < colours.size(); ++x) {
    if (!IsDark(colours[x])) continue;
    if (oneBit) {
      // The leftmost dot is the high bit: x = 10 sets 0x20 in byte 1.
      line[x / 8] = static_cast<unsigned char>(line[x / 8] | (0x80u >> (x % 8)));
    } else {
      for (unsigned b = 0; b < traits.bytesPerDot; ++b) line[x * traits.bytesPerDot + b] = 0x00;
    }
  }
  return line;
}

cups_page_header2_t PageHeader(const KindTraits& traits, int width, int height) {
  cups_page_header2_t header{};
  // The media only seeds the header; the size is set to the picture's own.
  cupsRasterInitPWGHeader(&header, pwgMediaForPWG("om_receipt-80mm_72.1x1000mm"), traits.pwgType, kDpi, kDpi,
                          "one-sided", nullptr);
  header.cupsWidth = static_cast<unsigned>(width);
  header.cupsHeight = static_cast<unsigned>(height);
  // One-bit rows round up to whole bytes: 576 dots take 72 bytes and 577 take 73. In sRGB, 577
  // dots take 1731.
  header.cupsBytesPerLine = traits.bytesPerDot == 0 ? (header.cupsWidth + 7) / 8 : header.cupsWidth * traits.bytesPerDot;
  // PageSize is in whole points, rounded down: 576 dots give 204.
  header.PageSize[0] = header.cupsWidth * 72 / kDpi;
  header.PageSize[1] = header.cupsHeight * 72 / kDpi;
  header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 1;
  return header;
}

}  // namespace

bool WriteRasterFile(const std::filesystem::path& path, RasterKind kind, int width, int height,
                     const RowFiller& fill, std::optional<int> rowsWritten) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const KindTraits traits = TraitsOf(kind);
  cups_raster_t* raster = cupsRasterOpen(fd, traits.apple ? CUPS_RASTER_WRITE_APPLE : CUPS_RASTER_WRITE_PWG);
  cups_page_header2_t header = PageHeader(traits, width, height);
  bool ok = raster != nullptr && cupsRasterWriteHeader2(raster, &header) != 0;
  // One buffer serves all rows, so dots a filler leaves unset keep the previous row's colour.
  std::vector<Rgba> colours(static_cast<std::size_t>(width));
  const int rows = rowsWritten.value_or(height);
  for (int y = 0; ok && y < rows; ++y) {
    fill(y, colours.data());
    std::vector<unsigned char> line = EncodeRow(colours, traits, header.cupsBytesPerLine);
    ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
  }
  if (raster != nullptr) cupsRasterClose(raster);
  // close comes first in the condition so that the descriptor is released even when a write
  // failed; cupsRasterClose does not close it.
  return close(fd) == 0 && ok;
}

}  // namespace pelcor::test
