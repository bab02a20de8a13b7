// The sizes and resolutions that picture headers declare, read from real
// files in a temporary folder: written by libpng and libjpeg, then altered
// byte by byte where a writer cannot make the header wanted.
#include "picture_header.h"

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "picture_bytes.h"
#include "support/image_writers.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using app::DeclaredSize;
using app::ReadDeclaredResolution;
using app::ReadDeclaredSize;

// The process id in the folder name keeps test processes that run side by side apart. The helpers
// below reuse fixed file names, so a path is good only until the same helper runs again.
class PictureHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("pelcor-header-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The library's file is read back into memory, so that a test can cut or alter a copy before
  // saving it. A failed write gives empty bytes.
  Bytes Png(int width, int height) {
    const fs::path file = folder_ / "written.png";
    return WritePng(file, width, height, Filled(kWhite, width)) ? ReadBytes(file) : Bytes{};
  }
  Bytes Jpeg(int width, int height) {
    const fs::path file = folder_ / "written.jpg";
    return WriteJpeg(file, width, height, Filled(kWhite, width), 90) ? ReadBytes(file) : Bytes{};
  }
  static Bytes ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The name has no extension, so a reader has only the content to tell the kind of picture by.
  // Each call replaces the file before it.
  fs::path Saved(const Bytes& bytes) {
    const fs::path file = folder_ / "picture";
    EXPECT_TRUE(WriteBytes(file, bytes));
    return file;
  }

  fs::path folder_;
};

// Both sizes are stored low byte first: 300 is 0x012C and goes in as 0x2C, 0x01. The three zeros
// fill the rest of the 13-byte header.
Bytes GifHeader(std::uint16_t width, std::uint16_t height) {
  Bytes gif = {'G', 'I', 'F', '8', '9', 'a'};
  gif.insert(gif.end(), {static_cast<std::uint8_t>(width), static_cast<std::uint8_t>(width >> 8),
                         static_cast<std::uint8_t>(height), static_cast<std::uint8_t>(height >> 8), 0, 0, 0});
  return gif;
}

// A BMP file and info header up to the height; a negative height is a
// picture stored top row first.
Bytes BmpHeader(std::int32_t width, std::int32_t height) {
  // The width lies at byte 18 and the height at byte 22, four bytes each, so 26 bytes end exactly
  // behind the height.
  Bytes bmp(26, 0);
  bmp[0] = 'B';
  bmp[1] = 'M';
  for (int i = 0; i < 4; ++i) {
    // The cast to unsigned comes before the shift, so that a negative value gives its two's
    // complement bytes: -480 is 0xFFFFFE20, stored as 20 FE FF FF.
    bmp[static_cast<std::size_t>(18 + i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(width) >> (8 * i));
    bmp[static_cast<std::size_t>(22 + i)] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(height) >> (8 * i));
  }
  return bmp;
}

void ExpectSize(const std::optional<DeclaredSize>& size, std::int64_t width, std::int64_t height) {
  // The assertion leaves only this helper, before the empty optional would be read; the calling
  // test goes on with its next picture.
  ASSERT_TRUE(size.has_value());
  EXPECT_EQ(size->width, width);
  EXPECT_EQ(size->height, height);
}

TEST_F(PictureHeaderTest, SizesAsTheHeadersClaimThem) {
  // The temporary path from Saved lives until the whole statement ends, so the pointer from
  // c_str() holds during the read. Kept in a variable for later, it would dangle.
  ExpectSize(ReadDeclaredSize(Saved(Png(37, 11)).c_str()), 37, 11);
  // Both sizes are beyond 16 bits: a reader that kept only the low two bytes would report 34464
  // for 100000.
  ExpectSize(ReadDeclaredSize(Saved(PngClaiming(100000, 70000)).c_str()), 100000, 70000);
  // libjpeg writes the frame header after the JFIF and table segments.
  ExpectSize(ReadDeclaredSize(Saved(Jpeg(40, 24)).c_str()), 40, 24);
  // 65535 is the most the field can hold, and would come out as -1 if read as signed.
  ExpectSize(ReadDeclaredSize(Saved(GifHeader(65535, 300)).c_str()), 65535, 300);
  ExpectSize(ReadDeclaredSize(Saved(BmpHeader(640, -480)).c_str()), 640, 480);
}

TEST_F(PictureHeaderTest, NoSizeForOtherFilesOrHeadersCutShort) {
  const std::string text = "not a picture at all, just words";
  EXPECT_FALSE(ReadDeclaredSize(Saved(Bytes(text.begin(), text.end())).c_str()).has_value());
  Bytes png = Png(37, 11);
  // Signature, chunk length and chunk type take 16 bytes, so 20 keep the whole width and nothing
  // of the height: half a size must not count.
  png.resize(20);  // inside the IHDR fields
  EXPECT_FALSE(ReadDeclaredSize(Saved(png).c_str()).has_value());
  Bytes jpeg = Jpeg(40, 24);
  // The four bytes kept are the marker and the segment's length.
  jpeg.resize(Find(jpeg, {0xFF, 0xC0}) + 4);  // the frame marker, its fields gone
  EXPECT_FALSE(ReadDeclaredSize(Saved(jpeg).c_str()).has_value());
  EXPECT_FALSE(ReadDeclaredSize((folder_ / "missing.png").c_str()).has_value());
}

// An 8 x 8 picture as libpng or libjpeg writes it, then altered.
struct ResolutionCase {
  const char* name;
  bool jpeg;
  std::function<Bytes(Bytes)> alter;
  // The expected result; 0 stands for no usable resolution: none recorded, no unit given, or
  // different values across and down.
  int ppi;
};

class ResolutionTest : public PictureHeaderTest, public ::testing::WithParamInterface<ResolutionCase> {};

TEST_P(ResolutionTest, ReadsTheRecordedPixelsPerInch) {
  const ResolutionCase& c = GetParam();
  // The picture is made here and not in the case list, because the writers need the folder that
  // SetUp creates.
  const Bytes file = c.alter(c.jpeg ? Jpeg(8, 8) : Png(8, 8));
  EXPECT_EQ(ReadDeclaredResolution(Saved(file).c_str()), c.ppi);
}

Bytes AsWritten(Bytes file) { return file; }
// The values are captured by copy, since the returned function runs long after this call has
// ended.
std::function<Bytes(Bytes)> PngPerMetre(std::uint32_t across, std::uint32_t down) {
  return [=](Bytes png) { return PngWithResolution(std::move(png), across, down); };
}
std::function<Bytes(Bytes)> JpegDensity(std::uint8_t units, std::uint16_t across, std::uint16_t down) {
  return [=](Bytes jpeg) { return JpegWithDensity(std::move(jpeg), units, across, down); };
}
std::string CaseName(const ::testing::TestParamInfo<ResolutionCase>& param) { return param.param.name; }

// One inch is 0.0254 m: 2835 per metre is 72.009 ppi, and 11811 is 299.9994, which must come out
// as 300, not cut to 299. For JPEG, 118 per centimetre is 299.72 ppi and 299 is expected, so
// rounding there would fail the case.
INSTANTIATE_TEST_SUITE_P(Files, ResolutionTest,
                         ::testing::Values(ResolutionCase{"PngWithout", false, AsWritten, 0},
                                           ResolutionCase{"Png72", false, PngPerMetre(2835, 2835), 72},
                                           ResolutionCase{"Png300", false, PngPerMetre(11811, 11811), 300},
                                           ResolutionCase{"PngNotSquare", false, PngPerMetre(2835, 5670), 0},
                                           ResolutionCase{"JpegNoUnit", true, JpegDensity(0, 1, 1), 0},
                                           ResolutionCase{"JpegPerInch", true, JpegDensity(1, 300, 300), 300},
                                           ResolutionCase{"JpegPerCentimetre", true, JpegDensity(2, 118, 118), 299},
                                           ResolutionCase{"JpegNotSquare", true, JpegDensity(1, 300, 150), 0}),
                         CaseName);

}  // namespace
}  // namespace pelcor::test
