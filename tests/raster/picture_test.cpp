// The picture: format hints from file names, reading rows from a decoder
// into dots, the outside colour, and the fall-back to content detection.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "raster/memory_decoder.h"
#include "raster/decoded_row.h"
#include "raster/picture.h"
#include "raster/picture_path.h"
#include "raster/picture_reading.h"

namespace pelcor::raster {
namespace {

using test::FilledPixels;
using test::MemoryDecoder;

TEST(PictureFormatFromPath, TakesTheExactExtensionOfTheFileNamePart) {
  struct Case {
    std::string path;
    PictureFormat expected;
  };
  const Case cases[] = {
      {"a.bmp", PictureFormat::Bmp},
      {"a.BMP", PictureFormat::Bmp},
      {"photo.jpg", PictureFormat::Jpeg},
      {"photo.JPG", PictureFormat::Jpeg},
      {"photo.Jpg", PictureFormat::Bmp},   // mixed case is no match
      {"photo.jpeg", PictureFormat::Bmp},  // neither is the four-letter name
      {"p.png", PictureFormat::Png},
      {"p.PNG", PictureFormat::Png},
      {"p.gif", PictureFormat::Gif},
      {"p.GIF", PictureFormat::Gif},
      {"p.Png", PictureFormat::Bmp},
      {"noextension", PictureFormat::Bmp},
      {"trailingdot.", PictureFormat::Bmp},
      {"", PictureFormat::Bmp},
      {"archive.tar.png", PictureFormat::Png},  // the last dot counts
      {"shot.png.bak", PictureFormat::Bmp},
      {"archive.d/photo", PictureFormat::Bmp},  // a dot only in a folder name
      {"dir.x\\name", PictureFormat::Bmp},      // backslash separates too
      {"dir.png/name", PictureFormat::Bmp},
      {"dir.png\\name", PictureFormat::Bmp},
      {"/srv/pics.v2/label.gif", PictureFormat::Gif},
      {"c:\\pics\\label.JPG", PictureFormat::Jpeg},
      {".png", PictureFormat::Png},
      // GBK characters whose trail byte is "\" (0x5C) or "." (0x2E) do not
      // end the folder part or start an extension.
      {"\x95\x5C.png", PictureFormat::Png},          // a character whose trail byte is 5C
      {"pics.gif\\x\x81\x5Cname", PictureFormat::Bmp},  // no dot after the real separator
      {"name.png\x81\x5C" "file", PictureFormat::Bmp},  // extension "png" + character + "file"
      {"x.png\x81.jpg", PictureFormat::Bmp},        // the lead byte takes the "." as its trail
      {"\x81\x2Ejpg", PictureFormat::Bmp},           // 2E inside a character is no dot
      {"x.\x81\x2Ejpg", PictureFormat::Bmp},         // extension is the whole tail
      {"\xB9\x2E.jpg", PictureFormat::Jpeg},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PictureFormatFromPath(c.path.c_str()), c.expected) << "path \"" << c.path << "\"";
  }
}

// Colours of a 3 x 2 picture, top row first; each names its darkness.
struct Pixel {
  Colour colour;
  bool dark;
};

TEST(ReadPicture, PacksEveryRowAndKeepsTheDecoderSize) {
  const std::vector<Pixel> pixels = {
      {{200, 200, 200, 255}, false}, {{255, 255, 199, 255}, true}, {{0, 0, 0, 0}, true},
      {{210, 210, 210, 255}, false}, {{0, 255, 255, 9}, true},     {{255, 255, 255, 0}, false},
  };
  std::vector<std::uint8_t> bgra;
  for (const Pixel& p : pixels) bgra.insert(bgra.end(), {p.colour.blue, p.colour.green, p.colour.red, p.colour.alpha});
  MemoryDecoder decoder(3, 2, bgra);
  const std::optional<Picture> picture = ReadPicture(decoder);
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->Width(), 3);
  EXPECT_EQ(picture->Height(), 2);
  EXPECT_EQ(picture->BytesPerRow(), 1u);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(picture->IsDark(x, y), pixels[static_cast<std::size_t>(y * 3 + x)].dark) << x << "," << y;
  }
  EXPECT_EQ(picture->Row(0)[0], 0x60);
  EXPECT_EQ(picture->Row(1)[0], 0x40);
}

TEST(ReadPicture, OutsideColourIsTheRecordedBackgroundElseTheBottomLeftPixel) {
  const Colour black{0, 0, 0, 255};
  const Colour white{255, 255, 255, 255};
  struct Case {
    const char* name;
    Colour bottomLeft;
    std::optional<Colour> background;
    bool outsideDark;
  };
  const Case cases[] = {
      {"black corner, no background", black, std::nullopt, true},
      {"white corner, no background", white, std::nullopt, false},
      {"black corner, white background", black, white, false},
      {"white corner, black background", white, black, true},
      {"background judged like a pixel", white, Colour{255, 255, 199, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // 2 x 3: everything the opposite of the corner but the bottom-left pixel.
    const Colour other = IsDarkPixel(c.bottomLeft) ? white : black;
    std::vector<std::uint8_t> bgra = FilledPixels(2, 3, other);
    bgra[16] = c.bottomLeft.blue;
    bgra[17] = c.bottomLeft.green;
    bgra[18] = c.bottomLeft.red;
    MemoryDecoder decoder(2, 3, bgra, c.background);
    const std::optional<Picture> picture = ReadPicture(decoder);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->OutsideDark(), c.outsideDark);
    EXPECT_EQ(picture->IsDark(0, 3), c.outsideDark);
    EXPECT_EQ(picture->IsDark(-1, 0), c.outsideDark);
    EXPECT_EQ(picture->IsDark(2, 0), c.outsideDark);
  }
}

TEST(ReadPicture, RowsWiderThanAnyCommandAreRefusedBeforeTheFirstRow) {
  MemoryDecoder widest(kMaxPictureWidth, 1, FilledPixels(kMaxPictureWidth, 1, Colour{}));
  const std::optional<Picture> fits = ReadPicture(widest);
  ASSERT_TRUE(fits.has_value());
  EXPECT_EQ(fits->BytesPerRow(), 65535u);
  MemoryDecoder wider(kMaxPictureWidth + 1, 1, {});
  EXPECT_FALSE(ReadPicture(wider).has_value());
  EXPECT_EQ(wider.RowsRead(), 0);
}

TEST(ReadPicture, BrokenRowOrNoSizeGivesNothing) {
  MemoryDecoder broken(4, 5, FilledPixels(4, 5, Colour{}), std::nullopt, 3);
  EXPECT_FALSE(ReadPicture(broken).has_value());
  EXPECT_EQ(broken.RowsRead(), 3);
  MemoryDecoder noWidth(0, 5, {});
  EXPECT_FALSE(ReadPicture(noWidth).has_value());
  MemoryDecoder noHeight(5, 0, {});
  EXPECT_FALSE(ReadPicture(noHeight).has_value());
}

// An opener that answers each format from a table and records the calls,
// with the format that the content names for the detector.
struct ScriptedOpener {
  struct Answer {
    PictureFormat format;
    int failAtRow;  // -1: decodes whole; -2: does not open
  };
  std::vector<Answer> answers;
  PictureFormat content = PictureFormat::Detect;
  std::vector<PictureFormat> asked;
  int rowsDecoded = 0;

  // Each format gives a picture of its own width, so the test sees which won.
  static int WidthOf(PictureFormat format) { return 5 + static_cast<int>(format); }

  DecoderOpener Opener() {
    return [this](const char*, PictureFormat format) -> std::unique_ptr<RowDecoder> {
      asked.push_back(format);
      for (const Answer& a : answers) {
        if (a.format != format) continue;
        if (a.failAtRow == -2) return nullptr;
        const int width = WidthOf(format);
        return std::make_unique<CountingDecoder>(width, 4, a.failAtRow, rowsDecoded);
      }
      return nullptr;
    };
  }
  FormatDetector Detector() {
    return [this](const char*) { return content; };
  }

  // A dark picture that counts every row decoded, across all attempts.
  class CountingDecoder final : public RowDecoder {
   public:
    CountingDecoder(int width, int height, int failAtRow, int& counter)
        : inner_(width, height, FilledPixels(width, height, Colour{}), std::nullopt, failAtRow), counter_(counter) {
      width_ = width;
      height_ = height;
    }
    bool NextRow(std::uint8_t* bgra) override {
      ++counter_;
      return inner_.NextRow(bgra);
    }

   private:
    MemoryDecoder inner_;
    int& counter_;
  };
};

TEST(LoadPictureWith, UsesTheHintWhenItDecodes) {
  ScriptedOpener opener{{{PictureFormat::Png, -1}, {PictureFormat::Gif, -1}}, PictureFormat::Png, {}};
  const Picture picture = LoadPictureWith("x.png", PictureFormat::Png, opener.Opener(), opener.Detector()).picture;
  EXPECT_EQ(picture.Width(), ScriptedOpener::WidthOf(PictureFormat::Png));
  EXPECT_EQ(opener.asked, std::vector<PictureFormat>{PictureFormat::Png});
}

TEST(LoadPictureWith, DecodesAgainOnlyWhenTheContentNamesAnotherFormat) {
  using F = PictureFormat;
  struct Case {
    int hintFailure;  // -2 does not open; 0 first row broken; 3 last row broken
    F content;
    std::vector<F> asked;
    int width;  // 0: the empty picture
    int rowsDecoded;
  };
  const Case cases[] = {
      // Misnamed: the content's own format gets the second attempt.
      {-2, F::Jpeg, {F::Bmp, F::Jpeg}, ScriptedOpener::WidthOf(F::Jpeg), 4},
      {3, F::Jpeg, {F::Bmp, F::Jpeg}, ScriptedOpener::WidthOf(F::Jpeg), 4 + 4},
      // Named rightly but broken: one decode only, nothing printed.
      {0, F::Bmp, {F::Bmp}, 0, 1},
      {3, F::Bmp, {F::Bmp}, 0, 4},
      // Content that is no picture at all: nothing more to try.
      {-2, F::Detect, {F::Bmp}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.hintFailure << " content " << static_cast<int>(c.content));
    ScriptedOpener opener{{{F::Bmp, c.hintFailure}, {F::Jpeg, -1}}, c.content, {}};
    const LoadedPicture loaded = LoadPictureWith("x.bmp", F::Bmp, opener.Opener(), opener.Detector());
    EXPECT_EQ(opener.asked, c.asked);
    EXPECT_EQ(opener.rowsDecoded, c.rowsDecoded);
    EXPECT_EQ(loaded.picture.Width(), c.width);
    EXPECT_FALSE(loaded.sizeRefused);
    if (c.width != 0) {
      EXPECT_TRUE(loaded.picture.IsDark(c.width - 1, 3)) << "nothing of the failed attempt";
    }
  }
}

TEST(LoadPictureWith, BothFailingGivesTheEmptyPicture) {
  for (int secondFailure : {-2, 1}) {
    ScriptedOpener opener{{{PictureFormat::Gif, 2}, {PictureFormat::Png, secondFailure}}, PictureFormat::Png, {}};
    const Picture picture = LoadPictureWith("x.gif", PictureFormat::Gif, opener.Opener(), opener.Detector()).picture;
    EXPECT_TRUE(picture.Empty());
    EXPECT_EQ(picture.Width(), 0);
    EXPECT_EQ(picture.Height(), 0);
    EXPECT_EQ(picture.BytesPerRow(), 0u);
  }
}

TEST(LoadPictureWith, DetectionIsTriedOnceWhenItIsTheHint) {
  ScriptedOpener opener{{{PictureFormat::Detect, 1}}, PictureFormat::Png, {}};
  EXPECT_TRUE(LoadPictureWith("x", PictureFormat::Detect, opener.Opener(), opener.Detector()).picture.Empty());
  EXPECT_EQ(opener.asked, std::vector<PictureFormat>{PictureFormat::Detect});
}

TEST(LoadPictureWith, SizeRefusedFromTheHeaderDecodesNoRow) {
  std::vector<std::pair<int, int>> seen;
  const SizeCheck narrowOnly = [&](int width, int height) {
    seen.emplace_back(width, height);
    return width < 6;
  };
  // The misnamed file is refused by the size of the format it really is.
  ScriptedOpener opener{{{PictureFormat::Png, -1}}, PictureFormat::Png, {}};
  const LoadedPicture refused =
      LoadPictureWith("x.gif", PictureFormat::Gif, opener.Opener(), opener.Detector(), narrowOnly);
  EXPECT_TRUE(refused.sizeRefused);
  EXPECT_TRUE(refused.picture.Empty());
  EXPECT_EQ(opener.rowsDecoded, 0);
  EXPECT_EQ(seen, (std::vector<std::pair<int, int>>{{ScriptedOpener::WidthOf(PictureFormat::Png), 4}}));

  ScriptedOpener fits{{{PictureFormat::Bmp, -1}}, PictureFormat::Bmp, {}};
  const LoadedPicture accepted = LoadPictureWith("x.bmp", PictureFormat::Bmp, fits.Opener(), fits.Detector(), narrowOnly);
  EXPECT_FALSE(accepted.sizeRefused);
  EXPECT_EQ(accepted.picture.Width(), 5);
  EXPECT_EQ(fits.rowsDecoded, 4);
}

TEST(DecodedRow, HoldsAWholeRowOffTheSixteenByteBoundary) {
  for (int width : {1, 3, 576, 1001}) {
    DecodedRow row(width);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(row.Data()) % 16, 4u) << "width " << width;
    std::memset(row.Data(), 0xAB, static_cast<std::size_t>(width) * 4);  // all of it is the row's
    EXPECT_EQ(row.Data()[static_cast<std::size_t>(width) * 4 - 1], 0xAB);
  }
}

TEST(Picture, DotsCanBeSetAndReadBack) {
  Picture picture(19, 3);
  EXPECT_EQ(picture.BytesPerRow(), 3u);
  std::mt19937 random(7);
  std::vector<bool> expected;
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 19; ++x) {
      const bool dark = (random() & 1) != 0;
      picture.SetDark(x, y, dark);
      expected.push_back(dark);
    }
  }
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 19; ++x) EXPECT_EQ(picture.IsDark(x, y), expected[static_cast<std::size_t>(y * 19 + x)]);
    EXPECT_EQ(picture.Row(y)[2] & 0x1F, 0) << "bits beyond the width stay 0";
  }
  EXPECT_THROW(picture.SetDark(19, 0, true), std::out_of_range);
  EXPECT_THROW(Picture(-1, 3), std::invalid_argument);
}

}  // namespace
}  // namespace pelcor::raster
