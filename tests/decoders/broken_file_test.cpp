// Broken files: cut short, lying about their layout, or claiming absurd
// sizes. Each must be refused (no decoder, or a row that reports false),
// never crash, hang or hand out a wrong picture as if it were whole.

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>

#include "support/image_writers.h"
#include "decoded_picture.h"
#include "raster/decoders/open_decoder.h"
#include "raster/row_packer.h"

namespace pelcor::test {
namespace {

const char* const kAllFixtures[] = {
    "bmp3-24bit-10x3.bmp", "bmp3-24bit-1x1.bmp", "bmp3-4bit-10x3.bmp", "bmp3-8bit-10x3.bmp",
    "bmp3-1bit-8x1.bmp", "bmp3-1bit-7x1.bmp", "bmp3-rle8-10x3.bmp", "rle8-delta-10x3.bmp",
    "rle4-delta-10x3.bmp", "os2-core-24bit-10x3.bmp", "os2-core-4bit-10x3.bmp", "os2-64-8bit-7x1.bmp",
    "topdown-24bit-10x3.bmp", "v5-565-10x3.bmp", "v5-555-10x3.bmp", "rgb555-16bit-7x1.bmp",
    "bitfields-101010-7x1.bmp", "v5-32bit-alpha-10x3.bmp", "v4-32bit-alpha-8x1.bmp", "rgb-32bit-junk-8x1.bmp",
    "short-palette-8bit-7x1.bmp", "png-rgb-10x3.png", "png-palette-10x3.png", "png-rgb-bkgd-10x3.png",
    "png-rgba-10x3.png", "png-interlaced-10x3.png", "png-16bit-10x3.png", "png-gray-7x1.png",
    "png-1bit-8x1.png", "png-1x1.png", "jpeg-10x3.jpg", "jpeg-progressive-10x3.jpg",
    "jpeg-gray-7x1.jpg", "jpeg-cmyk-10x3.jpg", "jpeg-1x1.jpg", "gif-10x3.gif",
    "gif-interlaced-10x9.gif", "gif-transparent-10x3.gif", "gif-8x1.gif", "gif-1x1.gif",
};

// Every prefix of every fixture: either refused, or (a trailer that holds
// no pixels was cut off) exactly the whole file's picture.
TEST(TruncatedFiles, EveryPrefixIsRefusedOrGivesTheWholePicture) {
  for (const char* name : kAllFixtures) {
    const Bytes whole = ReadBytes(FixturePath(name));
    const DecodedPicture full = DecodeBytes(whole);
    ASSERT_TRUE(full.complete) << name;
    int refused = 0;
    for (std::size_t length = 0; length < whole.size(); ++length) {
      const Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length));
      const DecodedPicture cut = DecodeBytes(prefix);
      if (cut.Refused()) {
        ++refused;
        continue;
      }
      ASSERT_EQ(cut.pixels, full.pixels) << name << " cut to " << length << " bytes";
      ASSERT_EQ(cut.background, full.background) << name << " cut to " << length << " bytes";
    }
    // Cutting into the pixel data must be noticed, not only cutting the header.
    EXPECT_GT(refused, static_cast<int>(whole.size()) / 2) << name;
  }
}

TEST(TruncatedFiles, CutInsidePixelDataGivesFalseRowOrNoDecoder) {
  struct Case {
    const char* file;
    std::size_t keep;
  };
  const Case cases[] = {
      {"jpeg-10x3.jpg", 0},  // 0: half the file
      {"gif-10x3.gif", 0},
      {"png-rgb-10x3.png", 0},
      {"bmp3-24bit-10x3.bmp", 60},  // a row and a bit
      {"rle4-delta-10x3.bmp", 125},
  };
  for (const Case& c : cases) {
    Bytes file = ReadBytes(FixturePath(c.file));
    file.resize(c.keep != 0 ? c.keep : file.size() / 2 + 1);
    EXPECT_TRUE(DecodeBytes(file).Refused()) << c.file;
  }
}

// --- bitmaps that lie ---------------------------------------------------------

struct BmpLie {
  const char* what;
  const char* base;
  std::function<void(Bytes&)> lie;
};

TEST(LyingBitmaps, AreRefused) {
  const BmpLie lies[] = {
      {"pixel offset beyond the file", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 10, 5000); }},
      {"pixel offset so late the rows overrun the file", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 10, 80); }},
      {"pixel offset of 2^32 - 1", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 10, 0xFFFFFFFF); }},
      {"palette cut by the end of the file", "bmp3-8bit-10x3.bmp", [](Bytes& b) { b.resize(14 + 40 + 100); }},
      {"all bit masks 0", "v5-565-10x3.bmp", [](Bytes& b) { Put32(b, 54, 0), Put32(b, 58, 0), Put32(b, 62, 0); }},
      {"header size 0", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 14, 0); }},
      {"header size 8", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 14, 8); }},
      {"header size 200", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 14, 200); }},
      {"header size beyond the file", "bmp3-24bit-1x1.bmp", [](Bytes& b) { Put32(b, 14, 124); }},
      {"3 bits a pixel", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put16(b, 28, 3); }},
      {"0 bits a pixel", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put16(b, 28, 0); }},
      {"64 bits a pixel", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put16(b, 28, 64); }},
      {"embedded JPEG", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 30, 4); }},
      {"embedded PNG", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 30, 5); }},
      {"unknown compression", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 30, 77); }},
      {"bit fields on 24-bit pixels", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 30, 3); }},
      {"RLE8 on 4-bit pixels", "bmp3-4bit-10x3.bmp", [](Bytes& b) { Put32(b, 30, 1); }},
      {"RLE top-down", "bmp3-rle8-10x3.bmp", [](Bytes& b) { Put32(b, 22, static_cast<std::uint32_t>(-3)); }},
      {"OS/2 2.x Huffman", "os2-64-8bit-7x1.bmp", [](Bytes& b) { Put32(b, 30, 3); }},
      {"RLE stream cut in a run", "rle8-delta-10x3.bmp", [](Bytes& b) { b.resize(118 + 6); }},
      {"RLE absolute run past the end", "rle8-delta-10x3.bmp", [](Bytes& b) { b[118 + 2] = 0, b[118 + 3] = 200; }},
      {"width 0", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 18, 0); }},
      {"height 0", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 22, 0); }},
      {"negative width", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 18, static_cast<std::uint32_t>(-10)); }},
      {"height -2^31", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 22, 0x80000000u); }},
      {"65536 x 65536", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 18, 65536), Put32(b, 22, 65536); }},
      {"2^31-1 square", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 18, 0x7FFFFFFF), Put32(b, 22, 0x7FFFFFFF); }},
      {"1 GiB of pixels in a tiny file", "bmp3-24bit-10x3.bmp", [](Bytes& b) { Put32(b, 18, 16384), Put32(b, 22, 16384); }},
      {"OS/2 core width 0", "os2-core-24bit-10x3.bmp", [](Bytes& b) { Put16(b, 18, 0); }},
  };
  for (const BmpLie& l : lies) {
    Bytes file = ReadBytes(FixturePath(l.base));
    l.lie(file);
    EXPECT_TRUE(DecodeBytes(file).Refused()) << l.what;
  }
}

// Lies that cost nothing to survive: the picture still comes out right.
TEST(LyingBitmaps, HarmlessLiesStillDecode) {
  const Bytes original = ReadBytes(FixturePath("bmp3-8bit-10x3.bmp"));
  const DecodedPicture want = DecodeBytes(original);
  Bytes file = original;
  Put32(file, 46, 0xFFFFFFFF);  // colours used: more than 8 bits can index
  EXPECT_EQ(DecodeBytes(file).pixels, want.pixels);
  file = original;
  Put32(file, 2, 7);  // file size field
  Put32(file, 34, 1);  // image size field
  EXPECT_EQ(DecodeBytes(file).pixels, want.pixels);
  // An RLE stream without its end-of-bitmap marker after the last row.
  BmpParts parts;
  parts.width = 2;
  parts.height = 1;
  parts.bitsPerPixel = 8;
  parts.compression = 1;
  parts.beforePixels = Le32({0x000000FF, 0x0000FF00});
  parts.pixels = {0x02, 0x01};
  const DecodedPicture rle = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(rle.complete);
  EXPECT_EQ(rle.pixels, (std::vector<Colour>{{0, 255, 0, 255}, {0, 255, 0, 255}}));
}

TEST(LyingBitmaps, DeltaFarBeyondThePictureEndsTheStream) {
  BmpParts parts;
  parts.width = 2;
  parts.height = 2;
  parts.bitsPerPixel = 8;
  parts.compression = 1;
  parts.beforePixels = Le32({0x000000FF, 0x0000FF00});
  parts.pixels = {0x02, 0x01, 0x00, 0x02, 0xFF, 0xFF, 0x02, 0x01};  // run, delta 255 255, run
  const DecodedPicture picture = DecodeBytes(BuildBmp(parts));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.At(0, 1), (Colour{0, 255, 0, 255}));
  EXPECT_EQ(picture.At(0, 0), (Colour{255, 0, 0, 255}));
}

// --- absurd sizes in the other formats ------------------------------------------

// The size rule: width × height × 4 may reach 1 GiB but not pass it. RLE
// bitmaps (no file-size check) and the three library formats show where
// the line lies without decoding a single row.
std::unique_ptr<raster::RowDecoder> OpenBytes(const Bytes& bytes) {
  return raster::OpenDecoderFromSource(raster::MakeMemorySource(bytes.data(), bytes.size()),
                                       PictureFormat::Detect);
}

void SetPngSize(Bytes& png, std::uint32_t width, std::uint32_t height) {
  auto putBig = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) png.at(at + i) = static_cast<std::uint8_t>(v >> (24 - 8 * i));
  };
  putBig(16, width);
  putBig(20, height);
  putBig(29, static_cast<std::uint32_t>(crc32(0, png.data() + 12, 17)));  // "IHDR" and its 13 bytes
}

void SetJpegSize(Bytes& jpeg, std::uint16_t width, std::uint16_t height) {
  for (std::size_t i = 2; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<std::uint8_t>(height >> 8), jpeg[i + 6] = static_cast<std::uint8_t>(height);
      jpeg[i + 7] = static_cast<std::uint8_t>(width >> 8), jpeg[i + 8] = static_cast<std::uint8_t>(width);
      return;
    }
  }
  ADD_FAILURE() << "no start-of-frame marker";
}

struct SizeCase {
  const char* base;
  std::uint32_t width;
  std::uint32_t height;
  bool accepted;
};

TEST(AbsurdSizes, RefusedBeforeAnyPixelMemoryExists) {
  const SizeCase cases[] = {
      {"bmp3-rle8-10x3.bmp", 16384, 16384, true},   {"bmp3-rle8-10x3.bmp", 16385, 16384, false},
      {"bmp3-rle8-10x3.bmp", 1u << 28, 1, true},    {"bmp3-rle8-10x3.bmp", 1u << 28, 2, false},
      {"png-rgb-10x3.png", 16384, 16384, true},     {"png-rgb-10x3.png", 16384, 16385, false},
      {"png-rgb-10x3.png", 0x7FFFFFFF, 0x7FFFFFFF, false}, {"png-rgb-10x3.png", 0, 3, false},
      {"gif-10x3.gif", 16384, 16384, true},         {"gif-10x3.gif", 65535, 65535, false},
      {"jpeg-10x3.jpg", 16384, 16384, true},        {"jpeg-10x3.jpg", 65500, 65500, false},
      {"jpeg-10x3.jpg", 16385, 16384, false},       {"jpeg-10x3.jpg", 10, 0, false},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
    Bytes file = ReadBytes(FixturePath(c.base));
    const std::string name = c.base;
    if (name.ends_with(".bmp")) {
      Put32(file, 18, c.width), Put32(file, 22, c.height);
    } else if (name.ends_with(".png")) {
      SetPngSize(file, c.width, c.height);
    } else if (name.ends_with(".gif")) {
      Put16(file, 6, static_cast<std::uint16_t>(c.width)), Put16(file, 8, static_cast<std::uint16_t>(c.height));
    } else {
      SetJpegSize(file, static_cast<std::uint16_t>(c.width), static_cast<std::uint16_t>(c.height));
    }
    const auto decoder = OpenBytes(file);
    ASSERT_EQ(decoder != nullptr, c.accepted);
    if (decoder) {
      EXPECT_EQ(static_cast<std::uint32_t>(decoder->Width()), c.width);
      EXPECT_EQ(static_cast<std::uint32_t>(decoder->Height()), c.height);
    }
  }
}

// A GIF screen of size 0 takes the first frame's size: a frame of 65535
// × 65535 is then too big. On a 1 × 1 screen the same frame is only
// clipped, straight or interlaced, and refused when its data runs out.
TEST(AbsurdSizes, GifFrameSizesAreCheckedToo) {
  Bytes file = ReadBytes(FixturePath("gif-1x1.gif"));
  std::size_t descriptor = 0;
  for (std::size_t i = 13; i < file.size(); ++i) {
    if (file[i] == 0x2C) {
      descriptor = i;
      break;
    }
  }
  ASSERT_NE(descriptor, 0u);
  Bytes zeroScreen = file;
  Put16(zeroScreen, 6, 0), Put16(zeroScreen, 8, 0);
  Put16(zeroScreen, descriptor + 5, 65535), Put16(zeroScreen, descriptor + 7, 65535);
  EXPECT_EQ(OpenBytes(zeroScreen), nullptr);
  Bytes straight = file;
  Put16(straight, descriptor + 5, 65535), Put16(straight, descriptor + 7, 65535);
  Bytes interlaced = straight;
  interlaced[descriptor + 9] |= 0x40;
  for (const Bytes* clipped : {&straight, &interlaced}) {
    auto decoder = OpenBytes(*clipped);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->Width(), 1);
    EXPECT_TRUE(DecodeBytes(*clipped).Refused());  // its pixel data is far too short
  }
}

// An interlaced frame larger than the screen keeps only what is visible:
// rows past the screen's bottom edge are skipped over.
TEST(GifClipping, InterlacedFrameLargerThanTheScreen) {
  // The interlaced 10 x 9 fixture on a 2 x 2 screen: frame rows 4, 2 and 6
  // come before row 1 in the file and must be read past.
  Bytes file = ReadBytes(FixturePath("gif-interlaced-10x9.gif"));
  Put16(file, 6, 2), Put16(file, 8, 2);
  const DecodedPicture picture = DecodeBytes(file);
  const DecodedPicture whole = DecodeFile(FixturePath("gif-interlaced-10x9.gif"));
  ASSERT_TRUE(picture.complete);
  EXPECT_EQ(picture.pixels, (std::vector<Colour>{whole.At(0, 0), whole.At(1, 0), whole.At(0, 1), whole.At(1, 1)}));
}

// --- rows beyond the last ---------------------------------------------------------

TEST(RowsBeyondTheLast, AreRefused) {
  for (const char* name : {"bmp3-24bit-1x1.bmp", "png-1x1.png", "jpeg-1x1.jpg", "gif-1x1.gif"}) {
    auto decoder = raster::OpenDecoder(FixturePath(name).c_str(), PictureFormat::Detect);
    ASSERT_NE(decoder, nullptr) << name;
    std::uint8_t row[4];
    EXPECT_TRUE(decoder->NextRow(row)) << name;
    EXPECT_FALSE(decoder->NextRow(row)) << name;
  }
}

}  // namespace
}  // namespace pelcor::test

namespace pelcor::test {
namespace {

// --- opaque PNG rows --------------------------------------------------------------

// Opaque PNG pictures come as 3-byte rows (no alpha filler) where the
// packer has a fast path for them; the checksums guard their data as
// before: a damaged chunk or a damaged stream fails.
TEST(PngRows, OpaquePicturesComeAsThreeBytesAndDamageStillFails) {
  struct Case {
    const char* name;
    bool opaque;
  };
  const int opaqueBytes = raster::RgbPackingIsFast() ? 3 : 4;
  for (Case c : {Case{"png-rgb-10x3.png", true}, Case{"png-gray-7x1.png", true}, Case{"png-palette-10x3.png", true},
                 Case{"png-16bit-10x3.png", true}, Case{"png-rgb-bkgd-10x3.png", true},
                 Case{"png-rgba-10x3.png", false}, Case{"png-interlaced-10x3.png", false}}) {
    SCOPED_TRACE(c.name);
    auto decoder = raster::OpenDecoder(FixturePath(c.name).c_str(), PictureFormat::Png);
    ASSERT_NE(decoder, nullptr);
    EXPECT_EQ(decoder->BytesPerPixel(), c.opaque ? opaqueBytes : 4);
  }

  const Bytes png = ReadBytes(FixturePath("png-rgb-10x3.png"));
  ASSERT_TRUE(DecodeBytes(png).complete);
  std::size_t idat = 0;
  for (std::size_t i = 8; i + 4 < png.size(); ++i) {
    if (png[i] == 'I' && png[i + 1] == 'D' && png[i + 2] == 'A' && png[i + 3] == 'T') {
      idat = i;
      break;
    }
  }
  ASSERT_NE(idat, 0u);
  const std::size_t length = (std::size_t{png[idat - 4]} << 24) | (std::size_t{png[idat - 3]} << 16) |
                             (std::size_t{png[idat - 2]} << 8) | png[idat - 1];
  const std::size_t data = idat + 4;

  Bytes badChunk = png;  // a bit of pixel data flipped: the chunk's CRC no longer matches
  badChunk[data + length / 2] ^= 0x01;
  EXPECT_TRUE(DecodeBytes(badChunk).Refused());

  Bytes badStream = png;  // the stream's own Adler-32 damaged, the chunk's CRC made to match
  badStream[data + length - 1] ^= 0x01;
  const auto crc = static_cast<std::uint32_t>(crc32(0, badStream.data() + idat, static_cast<uInt>(4 + length)));
  for (int i = 0; i < 4; ++i) badStream[data + length + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  EXPECT_TRUE(DecodeBytes(badStream).Refused());
}

}  // namespace
}  // namespace pelcor::test
