// ZqPrintPictureRaster and ZqPrintPixelsRaster: the bytes of ZqPrintPictureWith
// and ZqPrintPixels when plain, and the same paper in fewer bytes when
// compact.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/capture_link.h"
#include "pelcor.h"
#include "support/image_writers.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Prints one test picture through the older and the newer exports, from a PNG file and from pixels
// in memory, and compares what reaches the capture file. Pixel is the single source of both forms,
// which SetUp builds before each test. Plain output is compared byte by byte, whereas compact
// output is rendered by the virtual printer and compared as paper, because its commands may
// differ. Statuses are checked ahead of the bytes, since a link that fails to open yields an empty
// result and two empty results would compare equal.
constexpr int kWidth = 400;
constexpr int kHeight = 150;

// A dark grey block in the middle with white all round: two lines of
// "text" a gap apart. The bottom-left pixel is white, so bands fill with
// white; dithered, the grey gives a pattern.
Rgba Pixel(int x, int y) {
  const bool block = x >= 90 && x < 260 && ((y >= 20 && y < 50) || (y >= 100 && y < 120));
  return block ? Rgba{90, 90, 90, 255} : kWhite;
}

vprinter::Page Paper(const Bytes& bytes) {
  const vprinter::RenderResult result = vprinter::Render(bytes);
  EXPECT_EQ(result.pages.size(), 1u);
  return result.pages.empty() ? vprinter::Page(576) : result.pages.front();
}

void ExpectSamePaper(const Bytes& plain, const Bytes& compact) {
  const vprinter::Page a = Paper(plain);
  const vprinter::Page b = Paper(compact);
  // Comes before the loop because b's rows are fetched by a's row numbers.
  ASSERT_EQ(a.Length(), b.Length());
  for (int y = 0; y < a.Length(); ++y) {
    ASSERT_TRUE(std::equal(a.Row(y), a.Row(y) + a.BytesPerRow(), b.Row(y))) << "row " << y;
  }
}

class CompactPictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WritePng(Png(), kWidth, kHeight, [](int y, Rgba* row) {
      for (int x = 0; x < kWidth; ++x) row[x] = Pixel(x, y);
    }));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const Rgba p = Pixel(x, y);
        // Four bytes per pixel in the order red, green, blue, alpha, with no padding between rows;
        // the tests therefore pass kWidth * 4 = 1600 as the row size.
        pixels_.insert(pixels_.end(), {p.red, p.green, p.blue, p.alpha});
      }
    }
  }

  std::string Png() const { return (capture_.Folder() / "blocks.png").string(); }

  // Owns the folder that holds both blocks.png and the capture file, so the picture outlasts the
  // several runs of one test.
  CaptureLink capture_;
  Bytes pixels_;
};

TEST_F(CompactPictureTest, PlainIsTheOldExportAndCompactTheSamePaperInFewerBytes) {
  // Bands of 24 rows do not divide the height: 150 = 6 × 24 + 6. The upper block, rows 20 to 49,
  // touches three bands, while rows 72 to 95 form a band that is white throughout.
  const ZqPictureOptions optionSets[] = {
      {0, 0, ZQ_DITHER_THRESHOLD, 200},
      {24, 0, ZQ_DITHER_THRESHOLD, 200},
      {64, 576, ZQ_DITHER_FLOYD_STEINBERG, 0},
  };
  const ZqRasterOptions plain{0, 0}, compact{0, 1};
  for (const ZqPictureOptions& options : optionSets) {
    SCOPED_TRACE("bands " + std::to_string(options.bandHeight) + ", fit " + std::to_string(options.fitWidth));
    const std::string png = Png();
    const auto file = [&](const ZqRasterOptions* raster) {
      return capture_.Run([&](ZqLink* link) { return ZqPrintPictureRaster(link, png.c_str(), &options, raster); });
    };
    const auto memory = [&](const ZqRasterOptions* raster) {
      return capture_.Run([&](ZqLink* link) {
        return ZqPrintPixelsRaster(link, pixels_.data(), kWidth, kHeight, kWidth * 4, &options, raster);
      });
    };
    const CaptureLink::Result old =
        capture_.Run([&](ZqLink* link) { return ZqPrintPictureWith(link, png.c_str(), &options); });
    const CaptureLink::Result oldPixels = capture_.Run(
        [&](ZqLink* link) { return ZqPrintPixels(link, pixels_.data(), kWidth, kHeight, kWidth * 4, &options); });
    ASSERT_EQ(old.status, ZQ_STATUS_OK);
    ASSERT_EQ(oldPixels.status, ZQ_STATUS_OK);
    // A null pointer must mean the same as plain options. The cast gives both list elements one
    // type, without which the list's type could not be deduced.
    for (const ZqRasterOptions* raster : {static_cast<const ZqRasterOptions*>(nullptr), &plain}) {
      EXPECT_EQ(file(raster).bytes, old.bytes);
      EXPECT_EQ(memory(raster).bytes, oldPixels.bytes);
    }
    const CaptureLink::Result small = file(&compact);
    const CaptureLink::Result smallPixels = memory(&compact);
    ASSERT_EQ(small.status, ZQ_STATUS_OK);
    ASSERT_EQ(smallPixels.status, ZQ_STATUS_OK);
    // Compact output must be under half the plain size. At the picture's own width a plain row
    // takes 400 / 8 = 50 bytes, or 7500 for 150 rows.
    EXPECT_LT(small.bytes.size() * 2, old.bytes.size());
    ExpectSamePaper(old.bytes, small.bytes);
    ExpectSamePaper(oldPixels.bytes, smallPixels.bytes);
  }
}

TEST_F(CompactPictureTest, CompactOutOfRangeSendsNothing) {
  // The second field accepts 0 and 1, so 2 is the first value past the range. The picture and the
  // pixels are the same good ones as above.
  const ZqRasterOptions bad{0, 2};
  const std::string png = Png();
  const CaptureLink::Result file =
      capture_.Run([&](ZqLink* link) { return ZqPrintPictureRaster(link, png.c_str(), nullptr, &bad); });
  const CaptureLink::Result memory = capture_.Run([&](ZqLink* link) {
    return ZqPrintPixelsRaster(link, pixels_.data(), kWidth, kHeight, kWidth * 4, nullptr, &bad);
  });
  EXPECT_EQ(file.status, ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(memory.status, ZQ_STATUS_INVALID_ARGUMENT);
  // Empty captures show that the option is checked before any byte is sent.
  EXPECT_TRUE(file.bytes.empty());
  EXPECT_TRUE(memory.bytes.empty());
}

}  // namespace
}  // namespace pelcor::test
