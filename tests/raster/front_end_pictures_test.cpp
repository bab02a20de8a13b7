// The pictures of the front ends' interface (pelcor_front_end.h): a picture
// file as the raster commands the exports send, with the command's rule for
// pictures too tall for one image, and a picture file's pixels over white.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "pelcor.h"
#include "pelcor_front_end.h"
#include "support/capture_file.h"
#include "support/image_writers.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using front_end::PictureProblem;
using front_end::RasterPictureFile;

class FrontEndPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(WritePng("stripes.png", 21, 40, [](int y, Rgba* row) {
      for (int x = 0; x < 21; ++x) row[x] = ((x + y) % 5 == 0) ? kBlack : kWhite;
    }));
    // Two rows more than one raster image carries, the last band uneven.
    ASSERT_TRUE(WritePng("tall.png", 16, 65537, [](int y, Rgba* row) {
      for (int x = 0; x < 16; ++x) row[x] = (y % 7 == 0 && x > 8) ? kBlack : kWhite;
    }));
  }

  // What the export sends on a link to a capture file.
  static std::vector<std::uint8_t> Sent(const std::function<int32_t(ZqLink*)>& print) {
    ZqLink* link = nullptr;
    EXPECT_EQ(ZqOpenLink("file:sent.bin", &link), ZQ_STATUS_OK);
    EXPECT_EQ(print(link), ZQ_STATUS_OK);
    EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
    return ReadFileBytes("sent.bin");
  }

  TempWorkDir dir_;
};

TEST_F(FrontEndPictures, GivesTheBytesOfTheExports) {
  const ZqPictureOptions whole{0, 0, ZQ_DITHER_THRESHOLD, 200};
  const ZqPictureOptions banded{16, 0, ZQ_DITHER_ATKINSON, 200};
  const ZqPictureOptions scaled{0, 50, ZQ_DITHER_FLOYD_STEINBERG, 200};
  const ZqRasterOptions compactRaster{0, 1};
  struct Case {
    const char* name;
    const ZqPictureOptions* options;
    bool compact;
  };
  for (const Case& c : {Case{"whole", &whole, false}, Case{"whole compact", &whole, true},
                        Case{"bands", &banded, false}, Case{"bands compact", &banded, true},
                        Case{"scaled", &scaled, false}}) {
    SCOPED_TRACE(c.name);
    const front_end::RasterPicture picture = RasterPictureFile("stripes.png", *c.options, c.compact);
    ASSERT_EQ(picture.problem, PictureProblem::kNone);
    EXPECT_EQ(picture.width, c.options->fitWidth == 0 ? 21 : c.options->fitWidth);
    const ZqRasterOptions* raster = c.compact ? &compactRaster : nullptr;
    EXPECT_EQ(picture.bytes,
              Sent([&](ZqLink* link) { return ZqPrintPictureRaster(link, "stripes.png", c.options, raster); }));
  }
}

// Where the exports refuse a picture taller than one image, the front ends'
// picture goes out in plain bands of 1024 rows, or in compact commands of at
// most 65535 rows: decoded once, with no second try in bands.
TEST_F(FrontEndPictures, APictureTooTallForOneImageGoesOutInBands) {
  const ZqPictureOptions whole{0, 0, ZQ_DITHER_THRESHOLD, 200};
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink("file:refused.bin", &link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqPrintPictureWith(link, "tall.png", &whole), ZQ_STATUS_INVALID_ARGUMENT);
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);

  const front_end::RasterPicture plain = RasterPictureFile("tall.png", whole, false);
  ASSERT_EQ(plain.problem, PictureProblem::kNone);
  const ZqPictureOptions inBands{1024, 0, ZQ_DITHER_THRESHOLD, 200};
  EXPECT_EQ(plain.bytes, Sent([&](ZqLink* l) { return ZqPrintPictureWith(l, "tall.png", &inBands); }));

  // Compact: the dots of one whole plain picture, encoded compact.
  const front_end::RasterPicture compact = RasterPictureFile("tall.png", whole, true);
  ASSERT_EQ(compact.problem, PictureProblem::kNone);
  std::vector<std::uint8_t> dots;
  for (int y = 0; y < 65537; ++y) {
    dots.push_back(0x00);
    dots.push_back(y % 7 == 0 ? 0x7F : 0x00);
  }
  const ZqRasterOptions compactRaster{0, 1};
  const int32_t size = ZqEncodeRaster(dots.data(), 2, 65537, &compactRaster, nullptr, 0);
  ASSERT_GT(size, 0);
  std::vector<std::uint8_t> expected(static_cast<std::size_t>(size));
  ASSERT_EQ(ZqEncodeRaster(dots.data(), 2, 65537, &compactRaster, expected.data(), expected.size()), size);
  EXPECT_EQ(compact.bytes, expected);
}

TEST_F(FrontEndPictures, SaysWhatIsWrong) {
  {
    std::FILE* f = std::fopen("notes.png", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is no picture\n", f);
    std::fclose(f);
  }
  // One byte a row more than a raster command carries.
  ASSERT_TRUE(WritePng("wide.png", 65536 * 8 + 1, 1, Filled(kWhite, 65536 * 8 + 1)));
  const ZqPictureOptions plain{0, 0, ZQ_DITHER_THRESHOLD, 200};
  const ZqPictureOptions badThreshold{0, 0, ZQ_DITHER_THRESHOLD, 257};
  struct Case {
    const char* path;
    const ZqPictureOptions* options;
    PictureProblem expected;
  };
  for (const Case& c : {Case{"notes.png", &plain, PictureProblem::kNotAPicture},
                        Case{"missing.png", &plain, PictureProblem::kNotAPicture},
                        Case{nullptr, &plain, PictureProblem::kNotAPicture},
                        Case{"wide.png", &plain, PictureProblem::kTooLarge},
                        Case{"stripes.png", &badThreshold, PictureProblem::kBadOptions}}) {
    SCOPED_TRACE(c.path == nullptr ? "null" : c.path);
    for (const bool compact : {false, true}) {
      const front_end::RasterPicture picture = RasterPictureFile(c.path, *c.options, compact);
      EXPECT_EQ(picture.problem, c.expected);
      EXPECT_TRUE(picture.bytes.empty());
    }
  }
}

// Half-transparent red over white: grey by the usual weights, or red,
// green, blue.
TEST_F(FrontEndPictures, PixelsComeOverWhite) {
  PngOptions withAlpha;
  withAlpha.withAlpha = true;
  ASSERT_TRUE(WritePng("glass.png", 3, 2, Filled(Rgba{255, 0, 0, 128}, 3), withAlpha));
  std::unique_ptr<front_end::PictureFile> picture = front_end::PictureFile::Open("glass.png");
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->Width(), 3);
  EXPECT_EQ(picture->Height(), 2);
  // (0 * 128 + 255 * 127 + 127) / 255 = 127 for green and blue.
  const int over = 127;
  std::vector<std::uint8_t> grey(6, 0xFF);
  ASSERT_TRUE(picture->DecodeOverWhite(1, grey.data(), [] { return true; }));
  const auto level = static_cast<std::uint8_t>((255 * 77 + over * 150 + over * 29 + 128) >> 8);
  EXPECT_EQ(grey, std::vector<std::uint8_t>(6, level));

  picture = front_end::PictureFile::Open("glass.png");
  ASSERT_NE(picture, nullptr);
  std::vector<std::uint8_t> colour(18, 0xFF);
  ASSERT_TRUE(picture->DecodeOverWhite(3, colour.data(), [] { return true; }));
  for (std::size_t i = 0; i < colour.size(); i += 3) {
    EXPECT_EQ(colour[i], 255);
    EXPECT_EQ(colour[i + 1], over);
    EXPECT_EQ(colour[i + 2], over);
  }

  picture = front_end::PictureFile::Open("glass.png");
  ASSERT_NE(picture, nullptr);
  EXPECT_FALSE(picture->DecodeOverWhite(1, grey.data(), [] { return false; })) << "stopped before the first row";
}

TEST_F(FrontEndPictures, OpensByContentAndRefusesWhatIsNoPicture) {
  ASSERT_EQ(std::rename("stripes.png", "stripes.jpg"), 0);
  const std::unique_ptr<front_end::PictureFile> misnamed = front_end::PictureFile::Open("stripes.jpg");
  ASSERT_NE(misnamed, nullptr);
  EXPECT_EQ(misnamed->Width(), 21);
  EXPECT_EQ(misnamed->Height(), 40);
  {
    std::FILE* f = std::fopen("notes.png", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is no picture\n", f);
    std::fclose(f);
  }
  EXPECT_EQ(front_end::PictureFile::Open("notes.png"), nullptr);
  EXPECT_EQ(front_end::PictureFile::Open("missing.png"), nullptr);
  EXPECT_EQ(front_end::PictureFile::Open(nullptr), nullptr);
}

}  // namespace
}  // namespace pelcor::test
