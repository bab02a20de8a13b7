// Pictures on any link: ZqPrintPicture sends the bytes of ZqprintRPicture
// (band height 0) and of ZqprintRPictureBand (any other band height), and
// the bytes of ZqPrintPictureWith with the same band height.
#include <gtest/gtest.h>

#include <cstdio>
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

// The tests print the same picture by different routes and compare the bytes. One route is the
// process's link on the capture port, read back from cmd.dat; the other is a link of its own, read
// back from picture.bin. Both files are read after their link is closed. SetUp writes the picture
// that most tests share, and a failure there keeps the test body from running.
class PictureLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetProcessLink();
    // 21 x 40 dots of diagonal stripes: three bytes a row, an uneven last band.
    ASSERT_TRUE(WriteBmp("stripes.bmp", 21, 40, [](int y, Rgba* row) {
      // The stripes move by one dot a row: row 0 is black at 0, 5, 10, 15 and 20, row 1 at 4, 9,
      // 14 and 19. Rows sent in the wrong order would therefore change the bytes. Bands of 16
      // split the 40 rows into 16, 16 and 8.
      for (int x = 0; x < 21; ++x) row[x] = ((x + y) % 5 == 0) ? kBlack : kWhite;
    }));
  }
  void TearDown() override { ResetProcessLink(); }

  // What a picture export sends over the capture port.
  static std::vector<uint8_t> ThroughCapturePort(const std::function<int32_t()>& print) {
    // The callback prints on the process's link, so it has to run between this opening and the
    // close. The checks are not fatal ones because those cannot be used in a function that returns
    // a value.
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
  // If both exports sent the same bytes, the loop below could not notice a band height that was
  // ignored.
  ASSERT_NE(whole, banded);
  struct Case {
    int32_t bandHeight;
    const std::vector<uint8_t>* expected;
  };
  for (const Case& c : {Case{0, &whole}, Case{16, &banded}}) {
    SCOPED_TRACE(c.bandHeight);
    ZqLink* link = nullptr;
    // Both rounds use the same file name, and opening empties the file, so the second round does
    // not see the bytes of the first.
    ASSERT_EQ(ZqOpenLink("file:picture.bin", &link), ZQ_STATUS_OK);
    EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", c.bandHeight), ZQ_STATUS_OK);
    ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
    EXPECT_EQ(ReadFileBytes("picture.bin"), *c.expected);
  }
}

TEST_F(PictureLinkTest, ANullLinkPrintsOnTheProcesssLink) {
  const auto whole = ThroughCapturePort([] { return ZqprintRPicture("stripes.bmp"); });
  // Equality also relies on cmd.dat starting afresh at each opening, since the first run has
  // already filled it.
  EXPECT_EQ(ThroughCapturePort([] { return ZqPrintPicture(nullptr, "stripes.bmp", 0); }), whole);
}

TEST_F(PictureLinkTest, ArgumentsAndLinkAreChecked) {
  // The picture and band height are good and SetUp left no link open, so only the missing link can
  // be the cause.
  EXPECT_EQ(ZqPrintPicture(nullptr, "stripes.bmp", 0), ZQ_STATUS_NO_LINK);
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink("file:picture.bin", &link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", -1), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrintPicture(link, "missing.bmp", 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqPrintPicture(link, nullptr, 8), ZQ_STATUS_INVALID_ARGUMENT);
  // This is one more than 65535, a band height that is accepted for tall.png further down.
  EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", 65536), ZQ_STATUS_INVALID_ARGUMENT);
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  // The four rejected calls must not have sent a single byte, not even a command that sets the
  // printer up.
  EXPECT_TRUE(ReadFileBytes("picture.bin").empty());
  EXPECT_EQ(ZqPrintPicture(link, "stripes.bmp", 0), ZQ_STATUS_NO_LINK) << "closed handle";
}

// What a picture export sends on a link of its own to a capture file, and
// its result.
struct Sent {
  int32_t status;
  std::vector<uint8_t> bytes;
};

Sent OnALink(const std::function<int32_t(ZqLink*)>& print) {
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink("file:picture.bin", &link), ZQ_STATUS_OK);
  // The status is handed back unchecked because some callers expect a failure. Opening and closing
  // must succeed in either case.
  const int32_t status = print(link);
  EXPECT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  return {status, ReadFileBytes("picture.bin")};
}

TEST_F(PictureLinkTest, ZqPrintPictureAndZqPrintPictureWithSendTheSameBytes) {
  ASSERT_TRUE(WritePng("dot.png", 1, 1, Filled(kBlack, 1)));
  // Wider than 80 mm paper, with an uneven last byte.
  ASSERT_TRUE(WritePng("wide.png", 613, 9, [](int y, Rgba* row) {
    // 613 dots fill 76 bytes and leave 5 dots for a 77th. Rows 0 and 7 come out wholly black, as x
    // * y is then divisible by 7 for every x.
    for (int x = 0; x < 613; ++x) row[x] = (x * y) % 7 == 0 ? kBlack : kWhite;
  }));
  // One row more than one raster image carries.
  ASSERT_TRUE(WritePng("tall.png", 16, 65536, [](int y, Rgba* row) {
    for (int x = 0; x < 16; ++x) row[x] = (x + y) % 3 == 0 ? kBlack : kWhite;
  }));
  struct Case {
    const char* path;
    int32_t bandHeight;
    int32_t expected;
  };
  // The 65536 rows of tall.png are refused whole, but pass as 64 bands of 1024 or as 65535 + 1.
  const Case cases[] = {
      {"stripes.bmp", 0, ZQ_STATUS_OK},  {"stripes.bmp", 16, ZQ_STATUS_OK},   {"stripes.bmp", 40, ZQ_STATUS_OK},
      {"dot.png", 0, ZQ_STATUS_OK},      {"dot.png", 24, ZQ_STATUS_OK},       {"wide.png", 0, ZQ_STATUS_OK},
      {"wide.png", 4, ZQ_STATUS_OK},     {"tall.png", 1024, ZQ_STATUS_OK},    {"tall.png", 65535, ZQ_STATUS_OK},
      {"tall.png", 0, ZQ_STATUS_INVALID_ARGUMENT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " in bands of " << c.bandHeight);
    const Sent plain = OnALink([&](ZqLink* link) { return ZqPrintPicture(link, c.path, c.bandHeight); });
    // Only the band height varies. With the other three values as they stand here, both exports
    // have to send identical bytes.
    const ZqPictureOptions options{c.bandHeight, 0, ZQ_DITHER_THRESHOLD, 200};
    const Sent with = OnALink([&](ZqLink* link) { return ZqPrintPictureWith(link, c.path, &options); });
    EXPECT_EQ(plain.status, c.expected);
    EXPECT_EQ(with.status, c.expected);
    EXPECT_EQ(plain.bytes, with.bytes);
    // Output must be empty exactly when a failure is expected, so two routes that both sent
    // nothing cannot pass as equal.
    EXPECT_EQ(plain.bytes.empty(), c.expected != ZQ_STATUS_OK);
  }
}

// A file that cannot be decoded sends nothing; in bands, the band exports
// have always answered 0 (nothing to print) where the others say -6.
TEST_F(PictureLinkTest, AnUndecodableFileGivesEachExportsOwnResult) {
  {
    // The file has to exist and be readable: a missing one is refused as an invalid argument,
    // which is a different result.
    std::FILE* f = std::fopen("notes.png", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is no picture\n", f);
    std::fclose(f);
  }
  const ZqPictureOptions inBands{16, 0, ZQ_DITHER_THRESHOLD, 200};
  const ZqRasterOptions compact{0, 1};
  struct Case {
    const char* name;
    std::function<int32_t(ZqLink*)> print;
    int32_t expected;
  };
  // Some of the callbacks hold references to inBands and compact, so those two must outlive this
  // table.
  const Case cases[] = {
      {"ZqPrintPicture whole", [](ZqLink* l) { return ZqPrintPicture(l, "notes.png", 0); }, ZQ_STATUS_NOT_DONE},
      {"ZqPrintPicture in bands", [](ZqLink* l) { return ZqPrintPicture(l, "notes.png", 16); }, ZQ_STATUS_OK},
      {"ZqPrintPictureWith whole", [](ZqLink* l) { return ZqPrintPictureWith(l, "notes.png", nullptr); },
       ZQ_STATUS_NOT_DONE},
      {"ZqPrintPictureWith in bands", [&](ZqLink* l) { return ZqPrintPictureWith(l, "notes.png", &inBands); },
       ZQ_STATUS_NOT_DONE},
      {"ZqPrintPictureRaster compact in bands",
       [&](ZqLink* l) { return ZqPrintPictureRaster(l, "notes.png", &inBands, &compact); }, ZQ_STATUS_NOT_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Sent sent = OnALink(c.print);
    EXPECT_EQ(sent.status, c.expected);
    // This holds for the case that answers OK as well, so there the status alone does not tell
    // that anything was printed.
    EXPECT_TRUE(sent.bytes.empty());
  }
}

}  // namespace
}  // namespace pelcor::test
