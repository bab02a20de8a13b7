// Content detection and the format hint.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "decoded_picture.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

struct HintCase {
  const char* file;
  PictureFormat format;
};

const HintCase kOneOfEach[] = {
    {"bmp3-24bit-10x3.bmp", PictureFormat::Bmp},
    {"png-rgb-10x3.png", PictureFormat::Png},
    {"jpeg-10x3.jpg", PictureFormat::Jpeg},
    {"gif-10x3.gif", PictureFormat::Gif},
};

// A hint that the content contradicts fails; the right hint and Detect work.
TEST(FormatHint, OnlyTheMatchingHintOrDetectOpens) {
  const PictureFormat all[] = {PictureFormat::Bmp, PictureFormat::Png, PictureFormat::Jpeg, PictureFormat::Gif};
  for (const HintCase& c : kOneOfEach) {
    for (PictureFormat hint : all) {
      const bool opened = raster::OpenDecoder(FixturePath(c.file).c_str(), hint) != nullptr;
      EXPECT_EQ(opened, hint == c.format) << c.file << " hinted " << static_cast<int>(hint);
    }
    EXPECT_NE(raster::OpenDecoder(FixturePath(c.file).c_str(), PictureFormat::Detect), nullptr) << c.file;
  }
}

// The file's name plays no part: a JPEG called .bmp still decodes.
TEST(FormatHint, NameDoesNotMatter) {
  TempWorkDir dir;
  const std::string path = (dir.Path() / "photo.bmp").string();
  WriteBytes(path, ReadBytes(FixturePath("jpeg-10x3.jpg")));
  EXPECT_EQ(raster::OpenDecoder(path.c_str(), PictureFormat::Bmp), nullptr);
  const DecodedPicture picture = DecodeFile(path, PictureFormat::Detect);
  EXPECT_TRUE(picture.complete);
  EXPECT_EQ(picture.pixels, DecodeFile(FixturePath("jpeg-10x3.jpg")).pixels);
}

TEST(Detection, NonPicturesGiveNoDecoder) {
  TempWorkDir dir;
  const auto write = [&](const std::string& name, const Bytes& bytes) {
    const std::string path = (dir.Path() / name).string();
    WriteBytes(path, bytes);
    return path;
  };
  const std::string cases[] = {
      write("empty", {}),
      write("text", {'h', 'e', 'l', 'l', 'o', '\n'}),
      write("bm-only", {'B', 'M'}),
      write("gif-signature-only", {'G', 'I', 'F', '8', '9', 'a'}),
      write("gif90a", {'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0, 0, 0, 0}),
      write("png-signature-only", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}),
      write("jpeg-start-only", {0xFF, 0xD8, 0xFF}),
      (dir.Path() / "missing").string(),
      dir.Path().string(),  // a directory
      "/dev/zero",          // never ends
  };
  for (const std::string& path : cases) {
    EXPECT_EQ(raster::OpenDecoder(path.c_str(), PictureFormat::Detect), nullptr) << path;
  }
  EXPECT_EQ(raster::OpenDecoder(nullptr, PictureFormat::Detect), nullptr);
}

// Opening a FIFO that has no writer would block a reader forever: it is
// refused without waiting.
TEST(Detection, FifoIsRefusedWithoutBlocking) {
  TempWorkDir dir;
  const std::string path = (dir.Path() / "pipe").string();
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EQ(raster::OpenDecoder(path.c_str(), PictureFormat::Detect), nullptr);
}

}  // namespace
}  // namespace pelcor::test
