/*
 * Checks the label action byte for byte on a capture link: right justification, the picture, left
 * justification again, then the feed to the next label. The picture part isn't spelled out as
 * bytes. PictureAlone prints the same file through the library on a link of its own, and
 * LabelAround puts the fixed commands around that result. The action opens its picture by a
 * relative path, so a test that wants one printed first copies the built file into src/ of the
 * capture link's folder.
 */
#include "actions/label_print.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "action_bytes.h"
#include "support/capture_link.h"

namespace zqravelo::actions {
namespace {

namespace fs = std::filesystem;
using test::Append;
using pelcor::test::ProcessLinkCapture;
using test::Hex;

// The label pictures as the build makes them.
const fs::path kPictureDir = LABEL_PICTURE_DIR;

std::vector<std::uint8_t> LabelAround(const std::vector<std::uint8_t>& picture) {
  std::vector<std::uint8_t> bytes = Hex({0x1B, 0x40, 0x1B, 0x61, 0x02});
  Append(bytes, picture);
  Append(bytes, Hex({0x1B, 0x61, 0x00, 0x1D, 0x0C}));
  return bytes;
}

// What the library sends for the picture alone, on a link of its own.
std::vector<std::uint8_t> PictureAlone(const fs::path& picture) {
  // This link is local and ends with the function, so a caller can open its own afterwards without
  // the two overlapping.
  ProcessLinkCapture link;
  EXPECT_TRUE(link.Opened());
  EXPECT_EQ(ZqprintRPicture(picture.c_str()), ZQ_STATUS_OK);
  return link.Captured();
}

TEST(LabelPrint, PicturePathsAreUnderSrc) {
  EXPECT_EQ(LabelPicturePath(LabelSize::k60x40), "src/60-40.jpg");
  EXPECT_EQ(LabelPicturePath(LabelSize::k40x30), "src/40-30.jpg");
}

TEST(LabelPrint, MissingPictureStillFeedsToTheNextLabel) {
  for (LabelSize size : {LabelSize::k60x40, LabelSize::k40x30}) {
    ProcessLinkCapture link;
    ASSERT_TRUE(link.Opened());
    PrintLabel(size);  // the temporary folder has no src/
    EXPECT_EQ(link.Captured(), Hex({0x1B, 0x40, 0x1B, 0x61, 0x02, 0x1B, 0x61, 0x00, 0x1D, 0x0C}));
  }
}

struct LabelCase {
  LabelSize size;
  const char* file;
  std::vector<std::uint8_t> rasterHeader;  // GS v 0, normal, width in bytes, height in dots
};

TEST(LabelPrint, PrintsTheLabelPictureRightJustifiedThenFeeds) {
  // Width and height are sent low byte first, and a width byte holds 8 dots: 60 bytes are 480 dots
  // and 0x0140 is 320 dots, while 40 bytes are 320 dots and 0x00F0 is 240.
  const LabelCase cases[] = {
      {LabelSize::k60x40, "60-40.jpg", Hex({0x1D, 0x76, 0x30, 0x00, 60, 0x00, 0x40, 0x01})},
      {LabelSize::k40x30, "40-30.jpg", Hex({0x1D, 0x76, 0x30, 0x00, 40, 0x00, 0xF0, 0x00})},
  };
  for (const LabelCase& c : cases) {
    const fs::path built = kPictureDir / c.file;
    ASSERT_TRUE(fs::exists(built)) << built;
    const std::vector<std::uint8_t> picture = PictureAlone(built);
    // This has to stop the test on failure, because the next line reads eight bytes from the start
    // whatever the size.
    ASSERT_GE(picture.size(), c.rasterHeader.size()) << c.file;
    EXPECT_EQ(std::vector<std::uint8_t>(picture.begin(), picture.begin() + 8), c.rasterHeader) << c.file;

    ProcessLinkCapture link;
    ASSERT_TRUE(link.Opened());
    fs::create_directory(link.Folder().Path() / "src");
    fs::copy_file(built, link.Folder().Path() / "src" / c.file);
    PrintLabel(c.size);
    EXPECT_EQ(link.Captured(), LabelAround(picture)) << c.file;
  }
}

TEST(LabelPrint, LabelPicturesAreNotBlank) {
  // A label that prints as white paper would pass every byte test above.
  for (const char* file : {"60-40.jpg", "40-30.jpg"}) {
    const std::vector<std::uint8_t> picture = PictureAlone(kPictureDir / file);
    ASSERT_GT(picture.size(), 8u);
    std::size_t black = 0;
    // Each set bit after the 8 header bytes is one black dot. A header of 60 bytes by 320 dots
    // announces 19200 bytes or 153600 dots, so the count has to lie above 3072 and below 76800.
    for (std::size_t i = 8; i < picture.size(); ++i) black += static_cast<std::size_t>(__builtin_popcount(picture[i]));
    const std::size_t dots = (picture.size() - 8) * 8;
    EXPECT_GT(black, dots / 50) << file << ": too little ink";
    EXPECT_LT(black, dots / 2) << file << ": mostly black";
  }
}

}  // namespace
}  // namespace zqravelo::actions
