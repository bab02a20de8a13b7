// Pictures on any link: ZqPrintPicture sends the bytes of ZqprintRPicture
// (band height 0) and of ZqprintRPictureBand (any other band height).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "pelcor.h"
#include "support/image_writers.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

class PictureLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessLink();
    // 21 x 40 dots of diagonal stripes: three bytes a row, an uneven last band.
    ASSERT_TRUE(WriteBmp("stripes.bmp", 21, 40, [](int y, Rgba* row) {
      for (int x = 0; x < 21; ++x) row[x] = ((x + y) % 5 == 0) ? kBlack : kWhite;
    }));
  }
  void TearDown() override { ResetProcessLink(); }

  // What a picture export sends over the capture port.
  static std::vector<uint8_t> ThroughCapturePort(const std::function<int32_t()>& print) {
    EXPECT_EQ(ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0), ZQ_STATUS_OK);
    EXPECT_EQ(print(), ZQ_STATUS_OK);
    EXPECT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
    return ReadFileBytes("cmd.dat");
  }

  TempWorkDir dir_;
};

TEST_F(PictureLinkTest, ALinkOfItsOwnGetsTheBytesOfThePictureExports) {
  const auto whole = ThroughCapturePort([] { return ZqprintRPicture("stripes.bmp"); });
  const auto banded = ThroughCapturePort([] { return ZqprintRPictureBand("stripes.bmp", 16); });
  ASSERT_GT(whole.size(), 8u);
  ASSERT_NE(whole, banded);
  struct Case {
    int32_t bandHeight;
    const std::vector<uint8_t>* expected;
  };
  for (const Case& c : {Case{0, &whole}, Case{16, &banded}}) {
    SCOPED_TRACE(c.bandHeight);
    ZqLink* link = nullptr;
    ASSERT_EQ(ZqOpenLink("file:picture.bin", &link), ZQ_STATUS_OK);
    EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", c.bandHeight), ZQ_STATUS_OK);
    ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
    EXPECT_EQ(ReadFileBytes("picture.bin"), *c.expected);
  }
}

TEST_F(PictureLinkTest, ANullLinkPrintsOnTheProcesssLink) {
  const auto whole = ThroughCapturePort([] { return ZqprintRPicture("stripes.bmp"); });
  EXPECT_EQ(ThroughCapturePort([] { return ZqPrintPicture(nullptr, "stripes.bmp", 0); }), whole);
}

TEST_F(PictureLinkTest, ArgumentsAndLinkAreChecked) {
  EXPECT_EQ(ZqPrintPicture(nullptr, "stripes.bmp", 0), ZQ_STATUS_NO_LINK);
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink("file:picture.bin", &link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", -1), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrintPicture(link, "missing.bmp", 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrintPicture(link, nullptr, 8), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", 65536), ZQ_STATUS_INVALID_ARGUMENT);
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_TRUE(ReadFileBytes("picture.bin").empty());
  EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", 0), ZQ_STATUS_NO_LINK) << "closed handle";
}

}  // namespace
}  // namespace pelcor::test
