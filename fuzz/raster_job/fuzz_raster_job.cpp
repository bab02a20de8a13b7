// A raster document as the printer app reads one from its spool: libcups
// parses the headers and decompresses the rows; every page is checked,
// planned on an 80 mm roll, converted row by row into dots, trimmed and
// encoded as GS v 0 bands, as raster_document.cpp and raster_job.cpp do.
#include <cups/raster.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "escpos_page.h"
#include "raster_page.h"

namespace {

struct Input {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset = 0;
};

ssize_t ReadInput(void* context, unsigned char* buffer, size_t length) {
  auto* input = static_cast<Input*>(context);
  const std::size_t left = input->size - input->offset;
  const std::size_t count = length < left ? length : left;
  std::memcpy(buffer, input->data + input->offset, count);
  input->offset += count;
  return static_cast<ssize_t>(count);
}

// PAPPL's matrices hold every value from 0 to 255.
struct Matrix {
  pelcor::app::DitherMatrix values;
  Matrix() {
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) values[y][x] = static_cast<unsigned char>(y * 16 + x);
  }
};

void PrintPage(cups_raster_t* raster, const cups_page_header2_t& header, bool fit) {
  using namespace pelcor::app;
  if (CheckPageHeader(header)) return;
  const RollGeometry roll{576, 203, 203};
  const PagePlanResult planned = PlanPage(header, roll, fit ? PagePlacement::kFit : PagePlacement::kActualSize);
  if (!planned.plan) return;
  static const Matrix matrix;
  PageRows page(roll.widthDots / 8);
  PageConverter converter(header, roll, *planned.plan, matrix.values, [&](const std::uint8_t* row) { page.Add(row); });
  std::vector<std::uint8_t> row(header.cupsBytesPerLine);
  for (unsigned y = 0; y < header.cupsHeight; ++y) {
    if (cupsRasterReadPixels(raster, row.data(), header.cupsBytesPerLine) != header.cupsBytesPerLine) return;
    converter.AddRow(row.data());
  }
  converter.Finish();
  Bytes bands;
  AppendBands(page, FindPrintedRows(page, 8), kBandRows, bands);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const bool fit = (data[0] & 1) == 0;
  Input input{data + 1, size - 1};
  cups_raster_t* raster = cupsRasterOpenIO(ReadInput, &input, CUPS_RASTER_READ);
  if (raster == nullptr) return 0;
  cups_page_header2_t header;
  for (int pages = 0; pages < 4 && cupsRasterReadHeader2(raster, &header); ++pages) PrintPage(raster, header, fit);
  cupsRasterClose(raster);
  return 0;
}
