#include "raster_file.h"

#include <cups/raster.h>
#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace pelcor::test {

namespace {

constexpr unsigned kDpi = 203;

bool IsDark(const Rgba& colour) { return colour.red + colour.green + colour.blue < 3 * 128; }

// One row in the document's own form: a bit per dot (1 = black) or a byte
// per dot (0 = black).
std::vector<unsigned char> EncodeRow(const std::vector<Rgba>& colours, bool oneBit, unsigned bytesPerLine) {
  std::vector<unsigned char> line(bytesPerLine, oneBit ? 0x00 : 0xFF);
  for (std::size_t x = 0; x < colours.size(); ++x) {
    if (!IsDark(colours[x])) continue;
    if (oneBit) {
      line[x / 8] = static_cast<unsigned char>(line[x / 8] | (0x80u >> (x % 8)));
    } else {
      line[x] = 0x00;
    }
  }
  return line;
}

cups_page_header2_t PageHeader(RasterKind kind, int width, int height) {
  const bool oneBit = kind == RasterKind::kPwgBlack1;
  cups_page_header2_t header{};
  // The media only seeds the header; the size is set to the picture's own.
  cupsRasterInitPWGHeader(&header, pwgMediaForPWG("om_receipt-80mm_72.1x1000mm"), oneBit ? "black_1" : "sgray_8",
                          kDpi, kDpi, "one-sided", nullptr);
  header.cupsWidth = static_cast<unsigned>(width);
  header.cupsHeight = static_cast<unsigned>(height);
  header.cupsBytesPerLine = oneBit ? (header.cupsWidth + 7) / 8 : header.cupsWidth;
  header.PageSize[0] = header.cupsWidth * 72 / kDpi;
  header.PageSize[1] = header.cupsHeight * 72 / kDpi;
  header.cupsInteger[CUPS_RASTER_PWG_TotalPageCount] = 1;
  return header;
}

}  // namespace

bool WriteRasterFile(const std::filesystem::path& path, RasterKind kind, int width, int height,
                     const RowFiller& fill) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const cups_mode_t mode = kind == RasterKind::kAppleGrey8 ? CUPS_RASTER_WRITE_APPLE : CUPS_RASTER_WRITE_PWG;
  cups_raster_t* raster = cupsRasterOpen(fd, mode);
  cups_page_header2_t header = PageHeader(kind, width, height);
  bool ok = raster != nullptr && cupsRasterWriteHeader2(raster, &header) != 0;
  std::vector<Rgba> colours(static_cast<std::size_t>(width));
  for (int y = 0; ok && y < height; ++y) {
    fill(y, colours.data());
    std::vector<unsigned char> line = EncodeRow(colours, kind == RasterKind::kPwgBlack1, header.cupsBytesPerLine);
    ok = cupsRasterWritePixels(raster, line.data(), header.cupsBytesPerLine) == header.cupsBytesPerLine;
  }
  if (raster != nullptr) cupsRasterClose(raster);
  return close(fd) == 0 && ok;
}

}  // namespace pelcor::test
