// The resolution a picture file records, as the decoders report it: PNG's
// pHYs (pixels per metre) and JPEG's JFIF density (per inch or per
// centimetre), written with libpng and libjpeg.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "raster/decoders/open_decoder.h"
#include "support/image_writers.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;

// Checks the pixels per inch that a decoder reports against what was written into the file. Each
// case carries a function, made by Png or Jpeg, that writes a small picture with a given density;
// the test runs it in a temporary folder, opens the result and compares. An expected 0 stands for
// no usable resolution: none recorded, no unit, or different values across and down.
struct ResolutionCase {
  const char* name;
  std::function<bool(const fs::path&)> write;
  int pixelsPerInch;
};

// Without a value the options stay unset, which is the case with no recorded resolution.
std::function<bool(const fs::path&)> Png(std::optional<std::pair<std::uint32_t, std::uint32_t>> perMetre) {
  return [perMetre](const fs::path& path) {
    PngOptions options;
    options.pixelsPerMetre = perMetre;
    return WritePng(path, 8, 2, Filled(kBlack, 8), options);
  };
}

std::function<bool(const fs::path&)> Jpeg(JpegDensity density) {
  return [density](const fs::path& path) { return WriteJpeg(path, 8, 8, Filled(kBlack, 8), 95, density); };
}

class ResolutionTest : public ::testing::TestWithParam<ResolutionCase> {};

TEST_P(ResolutionTest, DecoderReportsTheRecordedPixelsPerInch) {
  const TempWorkDir folder;
  // The name has no extension, so the format has to be found from the content.
  const fs::path file = folder.Path() / "picture";
  ASSERT_TRUE(GetParam().write(file));
  const auto decoder = raster::OpenDecoder(file.c_str(), raster::PictureFormat::Detect);
  ASSERT_NE(decoder, nullptr);
  EXPECT_EQ(decoder->PixelsPerInch(), GetParam().pixelsPerInch);
}

// A metre is 39.37 inches: 2835 x 0.0254 = 72.009 gives 72, and 11811 x 0.0254 = 299.9994 gives
// 300, so PNG values are not cut down. For JPEG, 118 x 2.54 = 299.72 is expected as 299.
INSTANTIATE_TEST_SUITE_P(
    Files, ResolutionTest,
    ::testing::Values(ResolutionCase{"PngWithout", Png(std::nullopt), 0},
                      ResolutionCase{"Png72", Png(std::pair{2835u, 2835u}), 72},
                      ResolutionCase{"Png300", Png(std::pair{11811u, 11811u}), 300},
                      ResolutionCase{"PngNotSquare", Png(std::pair{2835u, 5670u}), 0},
                      ResolutionCase{"JpegNoUnit", Jpeg({0, 1, 1}), 0},
                      ResolutionCase{"JpegPerInch", Jpeg({1, 300, 300}), 300},
                      ResolutionCase{"JpegPerCentimetre", Jpeg({2, 118, 118}), 299},
                      ResolutionCase{"JpegNotSquare", Jpeg({1, 300, 150}), 0}),
    [](const ::testing::TestParamInfo<ResolutionCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace pelcor::test
