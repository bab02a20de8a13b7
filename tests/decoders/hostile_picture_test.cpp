// Files whose headers promise far more than they hold, made by
// make-hostile-pictures.py in a temporary folder: each must fail or finish
// at once, with its peak memory bounded by the picture's bits, and where it
// fails nothing may reach the printer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "decoded_picture.h"
#include "pelcor.h"
#include "raster/decoders/decoder_factories.h"
#include "support/peak_memory.h"
#include "raster/decoders/open_decoder.h"
#include "raster/picture_loader.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

// Far beyond what failing at once takes, far below what any of these
// files cost a decoder that believes them.
constexpr unsigned kTimeLimitSeconds = 5;
// The decoder's own rows and tables on top of the picture's bits.
constexpr std::int64_t kMemoryMargin = 6 << 20;

class HostilePictureTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempWorkDir();
    const std::string command = std::string("python3 ") + PELCOR_HOSTILE_PICTURE_SCRIPT + " '" +
                                dir_->Path().string() + "' --exact 500 --exact 501";
    made_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(made_) << "make-hostile-pictures.py failed"; }

  static std::string PathOf(const std::string& name) { return (dir_->Path() / name).string(); }

  static TempWorkDir* dir_;
  static bool made_;
};

TempWorkDir* HostilePictureTest::dir_ = nullptr;
bool HostilePictureTest::made_ = false;

struct Bomb {
  const char* file;
  int width;       // the size that the header claims
  int height;
  int32_t status;  // what ZqprintRPicture answers
};

const Bomb kBombs[] = {
    // No pixel data behind the header: libpng stops at the first row.
    {"png-interlaced-16384.png", 16384, 16384, ZQ_STATUS_NOT_DONE},
    // An empty code stream: giflib stops at the first row.
    {"gif-interlaced-16384.gif", 16384, 16384, ZQ_STATUS_NOT_DONE},
    // One block of data, then a proper end: the missing data fails it.
    {"jpeg-lying-16384.jpg", 16384, 16384, ZQ_STATUS_NOT_DONE},
    // 5000 scans: refused from the count, before any decoding.
    {"jpeg-scans-8192.jpg", 8192, 8192, ZQ_STATUS_NOT_DONE},
    // A screen that the image leaves uncovered is all background: with no
    // colour map, black.
    {"gif-uncovered-16384.gif", 16384, 16384, ZQ_STATUS_OK},
    // A run-length stream that ends the picture at once is a real picture:
    // every dot takes palette entry 0, black.
    {"bmp-rle8-16384.bmp", 16384, 16384, ZQ_STATUS_OK},
    // Rows of 8 MiB of dots (and 256 MiB as colours): refused from the header.
    {"bmp-rle4-wide.bmp", 67108874, 3, ZQ_STATUS_INVALID_ARGUMENT},
};

TEST_F(HostilePictureTest, PrintFailsOrFinishesAtOnceWithinThePicturesBits) {
  for (const Bomb& bomb : kBombs) {
    SCOPED_TRACE(bomb.file);
    const std::string path = PathOf(bomb.file);
    std::filesystem::remove("cmd.dat");
    const ChildRun run = RunInChild(
        [&] {
          if (ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0) != ZQ_STATUS_OK) return 100;
          const int32_t status = ZqprintRPicture(path.c_str());
          ZqCloseDevice();
          return static_cast<int>(status);
        },
        kTimeLimitSeconds);
    ASSERT_TRUE(run.finished) << "still decoding after " << kTimeLimitSeconds << " s, or crashed";
    EXPECT_EQ(run.result, bomb.status);
    const std::int64_t bits = std::int64_t{(bomb.width + 7) / 8} * bomb.height;
    EXPECT_LT(run.peakGrowth, bits + kMemoryMargin) << "picture bits " << bits;
    const Bytes sent = ReadBytes("cmd.dat");
    if (bomb.status == ZQ_STATUS_OK) {
      ASSERT_LT(bits, std::int64_t{1} << 26);
      ASSERT_EQ(sent.size(), 8 + static_cast<std::size_t>(bits));
      EXPECT_EQ(std::count(sent.begin() + 8, sent.end(), 0xFF), bits);
    } else {
      EXPECT_TRUE(sent.empty());
    }
  }
}

TEST_F(HostilePictureTest, ScansUpToTheLimitDecodeAndOneMoreIsRefused) {
  const DecodedPicture atLimit = DecodeFile(PathOf("jpeg-scans-500-8x8.jpg"));
  ASSERT_TRUE(atLimit.complete);
  EXPECT_EQ(atLimit.width, 8);
  EXPECT_EQ(atLimit.pixels.size(), 64u);
  const DecodedPicture beyond = DecodeFile(PathOf("jpeg-scans-501-8x8.jpg"));
  EXPECT_FALSE(beyond.opened);
  // The same from memory, the way the fuzz harness reads.
  EXPECT_TRUE(DecodeBytes(ReadBytes(PathOf("jpeg-scans-500-8x8.jpg"))).complete);
  EXPECT_FALSE(DecodeBytes(ReadBytes(PathOf("jpeg-scans-501-8x8.jpg"))).opened);
}

// Byte offset of the first occurrence of marker 0xFF `code`.
std::size_t MarkerAt(const Bytes& jpeg, std::uint8_t code) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && jpeg[i + 1] == code) return i;
  }
  return jpeg.size();
}

TEST(JpegWarnings, MissingDataFailsAndStrayBytesBetweenSegmentsDoNot) {
  const Bytes original = ReadBytes(FixturePath("jpeg-10x3.jpg"));
  const std::size_t scanStart = MarkerAt(original, 0xDA);
  const std::size_t frameStart = MarkerAt(original, 0xC0);
  ASSERT_LT(scanStart, original.size());
  ASSERT_LT(frameStart, original.size());
  ASSERT_TRUE(DecodeBytes(original).complete);

  // The scan's header and one byte of its data, then a proper end.
  Bytes cut(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(scanStart + 2 + 12 + 1));
  cut.insert(cut.end(), {0xFF, 0xD9});
  const DecodedPicture lying = DecodeBytes(cut);
  EXPECT_TRUE(lying.opened);
  EXPECT_FALSE(lying.complete);

  // Two stray bytes before the frame header: libjpeg warns and loses nothing.
  Bytes stray = original;
  stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(frameStart), {0x12, 0x34});
  const DecodedPicture kept = DecodeBytes(stray);
  ASSERT_TRUE(kept.complete);
  EXPECT_EQ(kept.pixels, DecodeBytes(original).pixels);
}

// The dots that the loader puts straight into the picture for files whose
// rows come out of order, against ImageMagick's colours of the same file.
TEST(OutOfOrderRows, GoStraightIntoTheDotsAsTheListedColoursSay) {
  for (const char* name : {"png-interlaced-10x3.png", "gif-interlaced-10x9.gif", "bmp3-rle8-10x3.bmp",
                           "rle8-delta-10x3.bmp", "rle4-delta-10x3.bmp"}) {
    SCOPED_TRACE(name);
    const Listing listing = ReadListing(FixturePath(name) + ".expected.txt");
    const raster::Picture picture = raster::LoadPicture(FixturePath(name).c_str(), PictureFormat::Detect);
    ASSERT_EQ(picture.Width(), listing.width);
    ASSERT_EQ(picture.Height(), listing.height);
    int dark = 0;
    for (int y = 0; y < listing.height; ++y) {
      for (int x = 0; x < listing.width; ++x) {
        const Colour& colour = listing.pixels.at(static_cast<std::size_t>(y * listing.width + x));
        EXPECT_EQ(picture.IsDark(x, y), raster::IsDarkPixel(colour)) << x << "," << y;
        dark += raster::IsDarkPixel(colour) ? 1 : 0;
      }
    }
    EXPECT_GT(dark, 0);
  }
}

// An interlaced frame on a smaller screen at an offset: the uncovered
// screen takes the background, the frame is clipped, rows below it are
// read past.
TEST(OutOfOrderRows, ClippedInterlacedFrameMatchesItsColourRows) {
  Bytes file = ReadBytes(FixturePath("gif-interlaced-10x9.gif"));
  // The image descriptor follows the colour table and the control extension
  // (0x21 0xF9, 4 bytes, terminator).
  std::size_t descriptor = 13 + 3 * (std::size_t{2} << (file[10] & 0x07));
  if (file[descriptor] == 0x21) descriptor += 8;
  ASSERT_EQ(file[descriptor], 0x2C);
  Put16(file, 6, 12), Put16(file, 8, 7);           // a 12 x 7 screen
  Put16(file, descriptor + 1, 3), Put16(file, descriptor + 3, 2);  // the frame at (3, 2)
  const DecodedPicture colours = DecodeBytes(file);
  ASSERT_TRUE(colours.complete);
  auto decoder = raster::OpenDecoderFromSource(raster::MakeMemorySource(file.data(), file.size()),
                                               PictureFormat::Detect);
  ASSERT_NE(decoder, nullptr);
  ASSERT_TRUE(decoder->DecodesIntoSink());
  const std::optional<raster::Picture> dots = raster::ReadPicture(*decoder);
  ASSERT_TRUE(dots.has_value());
  for (int y = 0; y < 7; ++y) {
    for (int x = 0; x < 12; ++x) {
      EXPECT_EQ(dots->IsDark(x, y), raster::IsDarkPixel(colours.At(x, y))) << x << "," << y;
    }
  }
  ASSERT_TRUE(colours.background.has_value());
  EXPECT_EQ(colours.At(2, 2), *colours.background) << "left of the frame";
  EXPECT_EQ(colours.At(3, 2), DecodeFile(FixturePath("gif-interlaced-10x9.gif")).At(0, 0));
}

}  // namespace
}  // namespace pelcor::test
