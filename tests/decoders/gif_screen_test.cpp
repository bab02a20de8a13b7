// GIF screens and frames, written with giflib's encoder: frame offsets,
// clipping, local and global colour maps, transparency, interlacing and
// the background colour.

#include <gif_lib.h>
#include <gtest/gtest.h>

#include "decoded_picture.h"

namespace pelcor::test {
namespace {

// One image for PutFrame to write. The tests fill it by position, so the order of the fields
// matters. `indices` must hold width × height entries, as PutFrame slices rows out of it
// unchecked. An empty `localMap` means that the frame uses the global one.
struct GifFrame {
  int left = 0;
  int top = 0;
  int width = 1;
  int height = 1;
  bool interlace = false;
  std::vector<GifColorType> localMap;
  int transparentIndex = NO_TRANSPARENT_COLOR;
  std::vector<GifPixelType> indices;  // rows top first
};

// Also filled by position. An empty `globalMap` writes a file without a global colour map.
struct GifLayout {
  int screenWidth = 1;
  int screenHeight = 1;
  int backgroundIndex = 0;
  std::vector<GifColorType> globalMap;
  std::vector<GifFrame> frames;
};

// The output callback for giflib, which hands back the pointer given to EGifOpen as UserData. The
// return value is the number of bytes taken; anything less than `length` would count as a write
// error.
int AppendToBytes(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<Bytes*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// giflib copies the maps it is given.
struct MapHolder {
  // Stays null for an empty list, which giflib reads as "no map". GifMakeMapObject also returns
  // null when the number of colours is not a power of two, so maps here need 2, 4, 8 and so on
  // entries.
  ColorMapObject* map = nullptr;
  explicit MapHolder(const std::vector<GifColorType>& colours) {
    if (!colours.empty()) map = GifMakeMapObject(static_cast<int>(colours.size()), colours.data());
  }
  ~MapHolder() { GifFreeMapObject(map); }
  // A copy would free the same map twice.
  MapHolder(const MapHolder&) = delete;
  MapHolder& operator=(const MapHolder&) = delete;
};

bool PutFrame(GifFileType* gif, const GifFrame& frame) {
  // A graphics control extension applies to the image that follows it, so it has to be written
  // before the image descriptor.
  if (frame.transparentIndex != NO_TRANSPARENT_COLOR) {
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, frame.transparentIndex};
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_ERROR) return false;
  }
  MapHolder local(frame.localMap);
  if (EGifPutImageDesc(gif, frame.left, frame.top, frame.width, frame.height, frame.interlace, local.map) ==
      GIF_ERROR) {
    return false;
  }
  // giflib's encoder writes lines in the order it gets them, even for an interlaced image, so the
  // rows are reordered here. With 9 rows the four passes give 0, 8, then 4, then 2, 6, then 1, 3,
  // 5, 7. A straight frame takes a single pass in steps of 1.
  std::vector<int> order;
  const int starts[4] = {0, 4, 2, 1};
  const int steps[4] = {8, 8, 4, 2};
  for (int pass = 0; pass < (frame.interlace ? 4 : 1); ++pass) {
    for (int y = frame.interlace ? starts[pass] : 0; y < frame.height; y += frame.interlace ? steps[pass] : 1) {
      order.push_back(y);
    }
  }
  for (int y : order) {
    std::vector<GifPixelType> line(frame.indices.begin() + y * frame.width,
                                   frame.indices.begin() + (y + 1) * frame.width);
    if (EGifPutLine(gif, line.data(), frame.width) == GIF_ERROR) return false;
  }
  return true;
}

Bytes WriteGif(const GifLayout& layout) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, AppendToBytes, &error);
  // Graphics control extensions belong to GIF89a. The version has to be chosen before
  // EGifPutScreenDesc, which writes the signature.
  EGifSetGifVersion(gif, true);
  bool ok = true;
  {
    MapHolder global(layout.globalMap);
    ok = EGifPutScreenDesc(gif, layout.screenWidth, layout.screenHeight, 8, layout.backgroundIndex, global.map) !=
         GIF_ERROR;
  }
  // After a first failure the remaining frames are skipped.
  for (const GifFrame& frame : layout.frames) ok = ok && PutFrame(gif, frame);
  // The close call stands first so that it runs even after a failure: it writes the trailer and
  // frees `gif`. Only then is `out` a whole file.
  ok = EGifCloseFile(gif, &error) != GIF_ERROR && ok;
  if (!ok) ADD_FAILURE() << "giflib could not write the test picture: " << GifErrorString(error);
  return out;
}

// GifColorType lists red, green, blue, but Colour lists blue, green, red, alpha. That is why
// kRedEntry begins with 255 and kRed has it third.
constexpr GifColorType kWhiteEntry{255, 255, 255};
constexpr GifColorType kRedEntry{255, 0, 0};
constexpr GifColorType kBlueEntry{0, 0, 255};
constexpr GifColorType kBlackEntry{0, 0, 0};
constexpr Colour kWhite{255, 255, 255, 255};
constexpr Colour kRed{0, 0, 255, 255};
constexpr Colour kBlue{255, 0, 0, 255};
constexpr Colour kBlack{0, 0, 0, 255};

// A frame's pixels: index (x + y) % modulo + first.
std::vector<GifPixelType> Pattern(int width, int height, int modulo, int first = 0) {
  // Pattern(4, 2, 2, 1) gives the rows 1 2 1 2 and 2 1 2 1. Starting at 1 keeps index 0 out of the
  // frame, so its pixels stand out from a background of entry 0.
  std::vector<GifPixelType> indices;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) indices.push_back(static_cast<GifPixelType>((x + y) % modulo + first));
  }
  return indices;
}

TEST(GifScreen, FrameSitsAtItsOffsetOnTheBackground) {
  GifLayout layout{10, 3, 0, {kWhiteEntry, kRedEntry, kBlueEntry, kBlackEntry}, {}};
  layout.frames.push_back(GifFrame{3, 1, 4, 2, false, {}, NO_TRANSPARENT_COLOR, Pattern(4, 2, 2, 1)});
  const DecodedPicture picture = DecodeBytes(WriteGif(layout));
  ASSERT_TRUE(picture.complete);
  ASSERT_EQ(picture.width, 10);
  ASSERT_EQ(picture.height, 3);
  EXPECT_EQ(picture.background, kWhite);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 10; ++x) {
      SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
      // The frame covers columns 3 to 6 and rows 1 and 2. It reaches the bottom of the screen, so
      // no lower limit for y is needed.
      const bool inFrame = x >= 3 && x < 7 && y >= 1;
      const Colour want = !inFrame ? kWhite : ((x - 3 + y - 1) % 2 == 0 ? kRed : kBlue);
      EXPECT_EQ(picture.At(x, y), want);
    }
  }
}

TEST(GifScreen, FrameStickingOutOfTheScreenIsClipped) {
  GifLayout layout{4, 2, 3, {kWhiteEntry, kRedEntry, kBlueEntry, kBlackEntry}, {}};
  // The frame spans columns 2 to 4 and rows 1 to 3 of a 4 × 2 screen. Only the first two pixels of
  // its first row, indices 1 and 2, are visible, hence red and blue at the end of the second row.
  layout.frames.push_back(GifFrame{2, 1, 3, 3, false, {}, NO_TRANSPARENT_COLOR, Pattern(3, 3, 2, 1)});
  const DecodedPicture picture = DecodeBytes(WriteGif(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{kBlack, kBlack, kBlack, kBlack, kBlack, kBlack, kRed, kBlue}));
}

TEST(GifScreen, LocalMapOverridesTheGlobalOne) {
  GifLayout layout{2, 1, 1, {kWhiteEntry, kBlackEntry}, {}};
  // Through the global map the indices 1, 0 would come out black and white, so blue and red prove
  // that the local map was used.
  layout.frames.push_back(GifFrame{0, 0, 2, 1, false, {kRedEntry, kBlueEntry}, NO_TRANSPARENT_COLOR, {1, 0}});
  const DecodedPicture picture = DecodeBytes(WriteGif(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{kBlue, kRed}));
  EXPECT_EQ(picture.background, kBlack);  // the screen's entry 1 of the global map
}

TEST(GifScreen, TransparentIndexGivesBackgroundAndTransparentPixels) {
  GifLayout layout{3, 2, 0, {kWhiteEntry, kRedEntry, kBlueEntry, kBlackEntry}, {}};
  // Index 2 is the transparent one. The screen names entry 0, white, as its background, but the
  // transparent entry takes precedence: its blue with alpha 0 is expected. Index 0 inside the
  // frame remains opaque white.
  layout.frames.push_back(GifFrame{0, 0, 2, 2, false, {}, 2, {1, 2, 2, 0}});
  const DecodedPicture picture = DecodeBytes(WriteGif(layout));
  ASSERT_TRUE(picture.complete);
  const Colour clearBlue{255, 0, 0, 0};
  EXPECT_EQ(picture.background, clearBlue);
  // Column 2 is not covered by the frame: it takes the background.
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{kRed, clearBlue, clearBlue, clearBlue, kWhite, clearBlue}));
}

TEST(GifScreen, WithoutGlobalMapNoBackgroundAndUncoveredIsBlack) {
  GifLayout layout{3, 1, 0, {}, {}};
  // The local map colours only the frame's own pixel in column 1. It does not stand in for the
  // missing global map when the background is determined.
  layout.frames.push_back(GifFrame{1, 0, 1, 1, false, {kWhiteEntry, kRedEntry}, NO_TRANSPARENT_COLOR, {0}});
  const DecodedPicture picture = DecodeBytes(WriteGif(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_FALSE(picture.background.has_value());
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{kBlack, kWhite, kBlack}));
}

TEST(GifScreen, InterlacedFrameMatchesTheSameFrameStraight) {
  GifLayout straight{5, 11, 0, {kWhiteEntry, kRedEntry, kBlueEntry, kBlackEntry}, {}};
  // Nine rows are enough for all four interlace passes to carry at least one row.
  straight.frames.push_back(GifFrame{1, 1, 3, 9, false, {}, NO_TRANSPARENT_COLOR, Pattern(3, 9, 3, 1)});
  GifLayout interlaced = straight;
  interlaced.frames[0].interlace = true;
  const DecodedPicture a = DecodeBytes(WriteGif(straight));
  const DecodedPicture b = DecodeBytes(WriteGif(interlaced));
  ASSERT_TRUE(a.complete);
  ASSERT_TRUE(b.complete);
  EXPECT_EQ(a.pixels, b.pixels);
  // Fixed colours as well, since two decodes that were wrong in the same way would still be equal.
  EXPECT_EQ(b.At(1, 1), kRed);
  EXPECT_EQ(b.At(2, 1), kBlue);
  EXPECT_EQ(b.At(3, 9), kBlue);  // frame column 2, row 8: index (2 + 8) % 3 + 1 = 2
}

TEST(GifScreen, ScreenOfSizeZeroTakesTheFrameSize) {
  GifLayout layout{0, 0, 0, {kWhiteEntry, kRedEntry}, {}};
  // The offset 5, 5 must be dropped along with the screen size: on a 2 × 3 screen it would push
  // the whole frame out of view. White at 0,0 could also be background, so the red pixel beside it
  // is what shows that the frame was drawn.
  layout.frames.push_back(GifFrame{5, 5, 2, 3, false, {}, NO_TRANSPARENT_COLOR, Pattern(2, 3, 2)});
  const DecodedPicture picture = DecodeBytes(WriteGif(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(picture.height, 3);
  EXPECT_EQ(picture.At(0, 0), kWhite);
  EXPECT_EQ(picture.At(1, 0), kRed);
}

TEST(GifScreen, OnlyTheFirstFrameCounts) {
  GifLayout layout{2, 1, 0, {kWhiteEntry, kRedEntry, kBlueEntry, kBlackEntry}, {}};
  layout.frames.push_back(GifFrame{0, 0, 2, 1, false, {}, NO_TRANSPARENT_COLOR, {1, 1}});
  layout.frames.push_back(GifFrame{0, 0, 2, 1, false, {}, 0, {2, 2}});
  const DecodedPicture picture = DecodeBytes(WriteGif(layout));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{kRed, kRed}));
  EXPECT_EQ(picture.background, kWhite);  // the second frame's transparency does not count
}

// A file whose image data uses 2-bit codes while its global map holds only
// two entries: indices 2 and 3 have no colour and come out black.
TEST(GifScreen, IndexBeyondTheMapIsBlack) {
  // Four entries are written first so that giflib picks 2-bit codes; the map is shortened
  // afterwards. Entries 2 and 3 are blue and white, so black cannot be a leftover of either.
  GifLayout layout{4, 1, 0, {kWhiteEntry, kRedEntry, kBlueEntry, kWhiteEntry}, {}};
  layout.frames.push_back(GifFrame{0, 0, 4, 1, false, {}, NO_TRANSPARENT_COLOR, {0, 1, 2, 3}});
  Bytes file = WriteGif(layout);
  ASSERT_EQ(file.at(10) & 0x87, 0x81);  // global map present, 4 entries
  // The low three bits n stand for 2^(n + 1) entries: 1 means 4 and 0 means 2.
  file[10] = static_cast<std::uint8_t>((file[10] & ~0x07) | 0x00);  // now 2 entries
  // The map starts at byte 13, after a 6-byte signature and a 7-byte screen descriptor, with 3
  // bytes an entry. Bytes 19 to 24 are entries 2 and 3; left in place, they would be read as the
  // next block.
  file.erase(file.begin() + 13 + 6, file.begin() + 13 + 12);
  const DecodedPicture picture = DecodeBytes(file);
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{kWhite, kRed, kBlack, kBlack}));
}

TEST(GifScreen, FixturesRecordTheirBackground) {
  // Made with -background white: entry 9 of the global map is white.
  EXPECT_EQ(DecodeFile(FixturePath("gif-10x3.gif")).background, kWhite);
  // Transparent index 10, an unused entry that holds black.
  EXPECT_EQ(DecodeFile(FixturePath("gif-transparent-10x3.gif")).background, (Colour{0, 0, 0, 0}));
}

}  // namespace
}  // namespace pelcor::test
