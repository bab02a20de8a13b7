// The picture exports on real picture files, written into the capture file
// or a scripted port: exact command bytes, bands, the NV definition and
// every way of failing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "link/process_link.h"
#include "pelcor.h"
#include "support/image_writers.h"
#include "support/peak_memory.h"
#include "raster/picture_commands.h"
#include "support/capture_file.h"
#include "support/core/scripted_port.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

using Byteset = std::vector<std::uint8_t>;

Byteset Concat(std::initializer_list<Byteset> parts) {
  Byteset all;
  for (const Byteset& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Both sizes are 16-bit fields, low byte first, so neither argument may exceed 65535: 300 rows
// become 0x2C, 0x01.
Byteset RasterHeader(int bytesPerRow, int rows) {
  return Bytes({0x1D, 0x76, 0x30, 0x00, bytesPerRow & 0xFF, bytesPerRow >> 8, rows & 0xFF, rows >> 8});
}

// The 10 x 3 picture of the examples: 2 bytes a row.
const std::vector<std::string> kTenByThree = {
    "#.#.#.#.#.",
    "##########",
    ".........#",
};
// Row 0 alternates from a dark dot, 10101010 10, which gives 0xAA, 0x80. Row 1 is ten dark dots,
// 0xFF, 0xC0. Row 2 has just column 9, the second bit of the second byte, 0x40.
const Byteset kTenByThreeRows = Bytes({0xAA, 0x80, 0xFF, 0xC0, 0x00, 0x40});
// Its columns: row 0 in bit 7 for even columns, row 1 in bit 6 always, row 2
// in bit 5 for column 9; columns 10 to 15 white.
const Byteset kTenByThreeColumns = Bytes({0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x40, 0xC0, 0x60,
                                          0, 0, 0, 0, 0, 0});

// The exports under test take no link argument, so they depend on a link held by the process. It
// is reset on both sides of a test so that a device or scripted port from one test cannot serve
// the next.
class PictureExportsTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetProcessLink(); }
  void TearDown() override { ResetProcessLink(); }

  // A failed ASSERT here returns from this helper alone; the calling test carries on and fails at
  // its own checks.
  static void OpenCapture() { ASSERT_EQ(ZqOpenDevice(13, 9600, 1), ZQ_STATUS_OK); }
  // The tests call this while the device is still open, so they rely on the written bytes being in
  // the file before ZqCloseDevice.
  Byteset Capture() const { return ReadFileBytes(dir_.Path() / "cmd.dat"); }

  // The width comes from the first string, so the pattern needs at least one row and rows of equal
  // length.
  static void MakePng(const std::string& name, const std::vector<std::string>& pattern,
                      const PngOptions& options = {}) {
    ASSERT_TRUE(WritePng(name, static_cast<int>(pattern[0].size()), static_cast<int>(pattern.size()),
                         FromPattern(pattern), options));
  }

  TempWorkDir dir_;
};

// ---- Exact bytes ------------------------------------------------------

TEST_F(PictureExportsTest, TenByThreeRasterInEveryFormat) {
  MakePng("ten.png", kTenByThree);
  ASSERT_TRUE(WriteBmp("ten.bmp", 10, 3, FromPattern(kTenByThree)));
  ASSERT_EQ(std::system("convert ten.png ten.gif"), 0) << "ImageMagick's convert makes the GIF";
  for (const char* name : {"ten.png", "ten.bmp", "ten.gif"}) {
    SCOPED_TRACE(name);
    OpenCapture();
    EXPECT_EQ(ZqprintRPicture(name), ZQ_STATUS_OK);
    // The whole file is compared, not its tail, so each reopened capture must start empty; output
    // left from the previous format would fail here.
    EXPECT_EQ(Capture(), Concat({RasterHeader(2, 3), kTenByThreeRows}));
    ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  }
}

TEST_F(PictureExportsTest, RasterGoesOutAsHeaderThenDataWithTheWriteTimeOut) {
  MakePng("ten.png", kTenByThree);
  ScriptedPort& port = InstallScriptedPort();
  EXPECT_EQ(ZqprintRPicture("ten.png"), ZQ_STATUS_OK);
  // The split into two writes matters as well as the bytes: the failure table further down scripts
  // a result for each write by its position.
  ASSERT_EQ(port.Writes().size(), 2u);
  EXPECT_EQ(port.Writes()[0].bytes, RasterHeader(2, 3));
  EXPECT_EQ(port.Writes()[1].bytes, kTenByThreeRows);
  for (const ScriptedPort::Call& call : port.Writes()) EXPECT_EQ(call.timeoutMs, 20000);
}

TEST_F(PictureExportsTest, TenByThreeNvDefinitionInThreeWrites) {
  MakePng("ten.png", kTenByThree);
  OpenCapture();
  EXPECT_EQ(ZqDefineNVPicture("ten.png"), ZQ_STATUS_OK);
  EXPECT_EQ(Capture(), Concat({Bytes({0x1C, 0x71, 0x01, 0x02, 0x00, 0x01, 0x00}), kTenByThreeColumns}));

  ScriptedPort& port = InstallScriptedPort();
  EXPECT_EQ(ZqDefineNVPicture("ten.png"), ZQ_STATUS_OK);
  ASSERT_EQ(port.Writes().size(), 3u);
  EXPECT_EQ(port.Writes()[0].bytes, Bytes({0x1C, 0x71, 0x01}));
  // The NV size fields count groups of eight dots both ways: 10 columns round up to 2 and 3 rows
  // to 1, so the data is 2 * 1 * 8 = 16 bytes.
  EXPECT_EQ(port.Writes()[1].bytes, Bytes({0x02, 0x00, 0x01, 0x00}));
  EXPECT_EQ(port.Writes()[2].bytes, kTenByThreeColumns);
  for (const ScriptedPort::Call& call : port.Writes()) EXPECT_EQ(call.timeoutMs, 20000);
}

TEST_F(PictureExportsTest, SizeFieldsGoLowByteFirst) {
  // 576 dots are 72 bytes, 0x48, which fits the low byte. The 256 rows of the second picture need
  // the high byte, 0x00, 0x01, and would expose swapped bytes.
  ASSERT_TRUE(WritePng("wide.png", 576, 2, Filled(kBlack, 576)));
  ASSERT_TRUE(WritePng("tall.png", 3, 256, Filled(kBlack, 3)));
  OpenCapture();
  ASSERT_EQ(ZqprintRPicture("wide.png"), ZQ_STATUS_OK);
  Byteset capture = Capture();
  ASSERT_EQ(capture.size(), 8u + 72 * 2);
  EXPECT_EQ(Byteset(capture.begin(), capture.begin() + 8), Bytes({0x1D, 0x76, 0x30, 0x00, 0x48, 0x00, 0x02, 0x00}));
  EXPECT_EQ(Byteset(capture.begin() + 8, capture.end()), Byteset(144, 0xFF));

  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  OpenCapture();
  ASSERT_EQ(ZqprintRPicture("tall.png"), ZQ_STATUS_OK);
  capture = Capture();
  ASSERT_EQ(capture.size(), 8u + 256);
  EXPECT_EQ(Byteset(capture.begin(), capture.begin() + 8), Bytes({0x1D, 0x76, 0x30, 0x00, 0x01, 0x00, 0x00, 0x01}));
  // Three dark dots fill the top three bits of the one byte in each row, 0xE0; the other five bits
  // are padding and stay 0.
  EXPECT_EQ(Byteset(capture.begin() + 8, capture.end()), Byteset(256, 0xE0));

  ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  OpenCapture();
  ASSERT_EQ(ZqDefineNVPicture("tall.png"), ZQ_STATUS_OK);
  capture = Capture();
  // 256 rows are 32 groups of eight, and 3 columns round up to one group: 32 bytes for each of 8
  // columns. The height field is therefore 0x20 here, where the raster command carried 256.
  ASSERT_EQ(capture.size(), 7u + 1 * 32 * 8);
  EXPECT_EQ(Byteset(capture.begin(), capture.begin() + 7), Bytes({0x1C, 0x71, 0x01, 0x01, 0x00, 0x20, 0x00}));
}

TEST_F(PictureExportsTest, ThresholdAndTransparencyThroughARealFile) {
  // Red, green, blue, alpha of eight pixels and whether each prints.
  const std::vector<Rgba> pixels = {
      {200, 200, 200, 255},  // light: 200 is not below 200
      {255, 255, 199, 255},  // dark: blue 199
      {199, 255, 255, 255},  // dark: red 199
      {255, 199, 255, 255},  // dark: green 199
      {210, 210, 210, 255},  // light grey
      {0, 0, 0, 0},          // transparent black prints black
      {255, 255, 255, 0},    // transparent white stays white
      {0, 255, 255, 255},    // cyan is dark
  };
  PngOptions options;
  options.withAlpha = true;
  ASSERT_TRUE(WritePng("levels.png", 8, 1, [&](int, Rgba* row) { std::copy(pixels.begin(), pixels.end(), row); }, options));
  OpenCapture();
  EXPECT_EQ(ZqprintRPicture("levels.png"), ZQ_STATUS_OK);
  // A pixel prints when at least one of its colours is below 200; alpha has no say. Pixels 1, 2,
  // 3, 5 and 7 print, counted from the left, which is 01110101 or 0x75.
  EXPECT_EQ(Capture(), Concat({RasterHeader(1, 1), Bytes({0x75})}));
}

// ---- Bands ------------------------------------------------------------

// A 16 x 300 picture whose row y carries 0x8000 | y in its dots (column 0,
// and so the bottom-left pixel, always black), so every row is told apart.
void NumberedRows(int y, Rgba* row) {
  // Rows are distinct for y below 0x8000; above that the marker bit would hide the top bit of y.
  // Row 299 gives 0x812B, its dots being the bytes 0x81, 0x2B.
  const unsigned bits = 0x8000u | static_cast<unsigned>(y);
  for (int x = 0; x < 16; ++x) row[x] = ((bits >> (15 - x)) & 1) != 0 ? kBlack : kWhite;
}

// Builds what the banded export should send for a NumberedRows picture. The last header also
// announces the full band height, and rows past the picture are filled with `outside`. For 300
// rows in bands of 128 that is 3 bands, the last with 44 picture rows and 84 filled ones.
Byteset NumberedBands(int height, int bandHeight, std::uint8_t outside) {
  Byteset all;
  // Rounds up, so a remainder gets a band of its own: 256 rows in bands of 255 make 2.
  const int bands = (height + bandHeight - 1) / bandHeight;
  for (int b = 0; b < bands; ++b) {
    const Byteset header = RasterHeader(2, bandHeight);
    all.insert(all.end(), header.begin(), header.end());
    for (int j = 0; j < bandHeight; ++j) {
      const int y = b * bandHeight + j;
      if (y < height) {
        // The high byte keeps the marker bit of column 0, matching the dots NumberedRows paints.
        all.push_back(static_cast<std::uint8_t>(0x80 | (y >> 8)));
        all.push_back(static_cast<std::uint8_t>(y & 0xFF));
      } else {
        all.insert(all.end(), {outside, outside});
      }
    }
  }
  return all;
}

TEST_F(PictureExportsTest, BandsFillTheLastBandWithTheOutsideColour) {
  PngOptions whiteBackground;
  whiteBackground.background = kWhite;
  PngOptions whiteTransparent;
  whiteTransparent.transparentColour = kWhite;
  ASSERT_TRUE(WritePng("background.png", 16, 300, NumberedRows, whiteBackground));
  ASSERT_TRUE(WritePng("transparent.png", 16, 300, NumberedRows, whiteTransparent));
  ASSERT_TRUE(WritePng("plain.png", 16, 300, NumberedRows));
  ASSERT_TRUE(WriteBmp("plain.bmp", 16, 300, NumberedRows));
  // The four files have the same dots, so a difference in the filled rows can come only from what
  // the file says about its background, or from its bottom-left pixel when it says nothing.
  struct Case {
    const char* file;
    std::uint8_t outside;  // the rows below the picture
  };
  const Case cases[] = {
      {"background.png", 0x00},   // the recorded background is white
      {"transparent.png", 0x00},  // so is the colour declared transparent
      {"plain.png", 0xFF},        // else the black bottom-left pixel decides
      {"plain.bmp", 0xFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    OpenCapture();
    EXPECT_EQ(ZqprintRPictureBand(c.file, 128), ZQ_STATUS_OK);
    const Byteset expected = NumberedBands(300, 128, c.outside);
    ASSERT_EQ(expected.size(), 3u * (8 + 256));
    EXPECT_EQ(Capture(), expected);
    ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  }
}

TEST_F(PictureExportsTest, BandHeightsLargerThanOrDividingThePicture) {
  ASSERT_TRUE(WriteBmp("numbered.bmp", 16, 256, NumberedRows));
  struct Case {
    int bandHeight;
    int commands;
  };
  // Covers a band taller than the picture (1000, with 744 filled rows), exact divisors that need
  // no filling, single rows, and 255, where the second band has one picture row and 254 filled
  // ones.
  for (Case c : {Case{1000, 1}, Case{256, 1}, Case{128, 2}, Case{64, 4}, Case{1, 256}, Case{255, 2}}) {
    SCOPED_TRACE(c.bandHeight);
    ScriptedPort& port = InstallScriptedPort();
    EXPECT_EQ(ZqprintRPictureBand("numbered.bmp", c.bandHeight), ZQ_STATUS_OK);
    // Each band is two writes, header and data, as for a whole raster.
    EXPECT_EQ(port.Writes().size(), 2u * static_cast<std::size_t>(c.commands));
    EXPECT_EQ(port.AllWritten(), NumberedBands(256, c.bandHeight, 0xFF));
  }
}

// ---- Format hints -----------------------------------------------------

TEST_F(PictureExportsTest, ContentDecidesWhenTheNameLies) {
  // 16 x 16 with the top-left 8 x 8 block black: JPEG keeps it exact.
  const RowFiller corner = [](int y, Rgba* row) {
    for (int x = 0; x < 16; ++x) row[x] = (x < 8 && y < 8) ? kBlack : kWhite;
  };
  // One expected result serves both formats, since the JPEG and the PNG hold the same dots: the
  // first byte dark in the top eight rows, the rest white.
  Byteset expected = RasterHeader(2, 16);
  for (int y = 0; y < 16; ++y) expected.insert(expected.end(), {static_cast<std::uint8_t>(y < 8 ? 0xFF : 0x00), 0x00});

  ASSERT_TRUE(WriteJpeg("photo.jpg", 16, 16, corner));
  ASSERT_TRUE(WritePng("shot.png", 16, 16, corner));
  // Wrong extensions, a correct one in mixed case, and no extension: none of them may change the
  // outcome for the same JPEG bytes.
  for (const char* copy : {"photo.bmp", "photo.BMP", "photo.Jpg", "photo.png", "photo"}) {
    std::filesystem::copy_file("photo.jpg", copy);
  }
  std::filesystem::copy_file("shot.png", "shot.gif");
  std::filesystem::copy_file("shot.png", "shot.jpg");
  for (const char* name : {"photo.jpg", "photo.bmp", "photo.BMP", "photo.Jpg", "photo.png", "photo", "shot.gif", "shot.jpg"}) {
    SCOPED_TRACE(name);
    OpenCapture();
    EXPECT_EQ(ZqprintRPicture(name), ZQ_STATUS_OK);
    EXPECT_EQ(Capture(), expected);
    ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
  }
}

// ---- Failures ---------------------------------------------------------

// The three exports as one callable each, for tables of failures.
struct Export {
  const char* name;
  int32_t (*call)(const char* path);
};
// Fixes the band height so that the banded export has the same signature as the other two and fits
// the tables.
int32_t Banded(const char* path) { return ZqprintRPictureBand(path, 128); }
const Export kExports[] = {
    {"raster", &ZqprintRPicture},
    {"bands", &Banded},
    {"nv", &ZqDefineNVPicture},
};

TEST_F(PictureExportsTest, MissingFileIsAnInvalidArgumentWithOrWithoutALink) {
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    // Without a link the answer is still INVALID_ARGUMENT and not NO_LINK, which shows that the
    // path is checked before the link.
    EXPECT_EQ(e.call("absent.png"), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(e.call(nullptr), ZQ_STATUS_INVALID_ARGUMENT);
    ScriptedPort& port = InstallScriptedPort();
    EXPECT_EQ(e.call("absent.png"), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(e.call(nullptr), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(port.Writes().empty());
    // Removes the port so that the next export also begins without a link.
    ResetProcessLink();
  }
}

TEST_F(PictureExportsTest, BandHeightBelowOneOrAboveTheFieldIsRejectedBeforeTheLink) {
  MakePng("ten.png", kTenByThree);
  for (int bandHeight : {0, -1, INT32_MIN, 65536}) {
    SCOPED_TRACE(bandHeight);
    // The previous round left a scripted port in place; without this reset the first call would no
    // longer test the case with no link.
    ResetProcessLink();
    EXPECT_EQ(ZqprintRPictureBand("ten.png", bandHeight), ZQ_STATUS_INVALID_ARGUMENT);
    ScriptedPort& port = InstallScriptedPort();
    EXPECT_EQ(ZqprintRPictureBand("ten.png", bandHeight), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(port.Writes().empty());
  }
  ScriptedPort& port = InstallScriptedPort();
  // The largest height the 16-bit field holds. The picture has 3 rows, so the single band is
  // filled with 65532 more.
  EXPECT_EQ(ZqprintRPictureBand("ten.png", 65535), ZQ_STATUS_OK);
  EXPECT_EQ(port.Writes().at(0).bytes, RasterHeader(2, 65535));
}

TEST_F(PictureExportsTest, NoLinkGivesMinusFourWithoutReadingTheFile) {
  // A pipe holding a whole picture: the file exists, and any attempt to
  // decode it would take bytes out of the pipe.
  MakePng("ten.png", kTenByThree);
  const Byteset png = ReadFileBytes("ten.png");
  ASSERT_EQ(::mkfifo("pipe.png", 0600), 0);
  // On Linux, opening a FIFO for both reading and writing does not wait for a peer, and the open
  // descriptor keeps the bytes in the pipe between calls. O_NONBLOCK makes a write that does not
  // fit fail rather than hang.
  const int fd = ::open("pipe.png", O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, png.data(), png.size()), static_cast<ssize_t>(png.size()));
  for (const Export& e : kExports) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(e.call("pipe.png"), ZQ_STATUS_NO_LINK);
    int waiting = 0;
    // FIONREAD tells how many bytes are still unread without taking them, so the check does not
    // disturb the next export's turn.
    ASSERT_EQ(::ioctl(fd, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, static_cast<int>(png.size())) << "the file was read";
  }
  ::close(fd);

  // A port that failed to open counts as no link as well.
  ScriptedPort& closed = InstallScriptedPort();
  closed.Close();
  for (const Export& e : kExports) EXPECT_EQ(e.call("ten.png"), ZQ_STATUS_NO_LINK) << e.name;
  EXPECT_TRUE(closed.Writes().empty());
}

TEST_F(PictureExportsTest, UndecodableFileSendsNothing) {
  {
    std::FILE* f = std::fopen("notes.png", "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("this is no picture\n", f);
    std::fclose(f);
  }
  // A directory is a path that exists but has no picture data, so it gets past the check for a
  // missing file and fails later.
  std::filesystem::create_directory("folder.bmp");
  struct Case {
    Export e;
    int32_t expected;
  };
  // The banded export answers OK for a file it cannot decode, while the other two answer NOT_DONE.
  // Callers can see the difference, so the expected status is kept per export.
  const Case cases[] = {{kExports[0], ZQ_STATUS_NOT_DONE}, {kExports[1], ZQ_STATUS_OK}, {kExports[2], ZQ_STATUS_NOT_DONE}};
  for (const char* path : {"notes.png", "folder.bmp"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.e.name << " " << path);
      OpenCapture();
      EXPECT_EQ(c.e.call(path), c.expected);
      EXPECT_TRUE(Capture().empty());
      ASSERT_EQ(ZqCloseDevice(), ZQ_STATUS_OK);
    }
  }
}

TEST_F(PictureExportsTest, LinkFailingPartWayStopsAtOnce) {
  MakePng("ten.png", kTenByThree);
  ASSERT_TRUE(WritePng("numbered.png", 16, 300, NumberedRows));
  struct Case {
    const char* name;
    int32_t (*call)(const char* path);
    const char* file;
    // Bytes each write reports as taken, or -1 for an error. A count below the size of the write
    // is a failure too: the raster header is 8 bytes, so 7 must stop the export.
    std::vector<int> writeResults;  // results of the first writes
    int closeAfter;                 // the link vanishes after this write (-1 never)
    // Includes the write that failed; one more would mean that the export carried on after the
    // failure.
    std::size_t writesSeen;
  };
  // Full counts let a write pass, so the fault can be placed later: {8, 256, 8, -1} accepts the
  // first band and the second header, then fails on the second band's data. NV writes are 3, 4 and
  // 16 bytes here, so {3, 4, 15} falls one byte short at the end.
  const Case cases[] = {
      {"raster header short", &ZqprintRPicture, "ten.png", {7}, -1, 1},
      {"raster header fails", &ZqprintRPicture, "ten.png", {-1}, -1, 1},
      {"raster data short", &ZqprintRPicture, "ten.png", {8, 5}, -1, 2},
      {"raster link lost after header", &ZqprintRPicture, "ten.png", {}, 0, 1},
      {"second band data fails", &Banded, "numbered.png", {8, 256, 8, -1}, -1, 4},
      {"link lost after first band", &Banded, "numbered.png", {}, 1, 2},
      {"nv command short", &ZqDefineNVPicture, "ten.png", {2}, -1, 1},
      {"nv size fails", &ZqDefineNVPicture, "ten.png", {3, -1}, -1, 2},
      {"nv data short", &ZqDefineNVPicture, "ten.png", {3, 4, 15}, -1, 3},
      {"nv link lost after command", &ZqDefineNVPicture, "ten.png", {}, 0, 1},
      {"nv link lost after size", &ZqDefineNVPicture, "ten.png", {}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPort& port = InstallScriptedPort();
    port.QueueWriteResults(c.writeResults);
    // Writes are counted from 0: closing after write 1 lets the first band's header and data out
    // and loses the link before the second band.
    if (c.closeAfter >= 0) port.CloseAfterWrite(c.closeAfter);
    EXPECT_EQ(c.call(c.file), ZQ_STATUS_NOT_DONE);
    EXPECT_EQ(port.Writes().size(), c.writesSeen);
  }
}

TEST_F(PictureExportsTest, SizesBeyondTheHeaderFieldsSendNothing) {
  // Both pictures are tiny on disk: a single column 70000 rows high, and a
  // single row 524281 dots (65536 bytes) wide.
  ASSERT_TRUE(WritePng("tall.png", 1, 70000, Filled(kBlack, 1)));
  ASSERT_TRUE(WritePng("wide.png", 524281, 1, Filled(kWhite, 524281)));
  ScriptedPort& port = InstallScriptedPort();
  EXPECT_EQ(ZqprintRPicture("tall.png"), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqprintRPicture("wide.png"), ZQ_STATUS_INVALID_ARGUMENT);
  // Bands divide the height, not the width, so a row too wide for the header is refused here as
  // well.
  EXPECT_EQ(ZqprintRPictureBand("wide.png", 8), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqDefineNVPicture("wide.png"), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_TRUE(port.Writes().empty());

  // The tall one fits in bands and as NV columns (yBytes 8750).
  EXPECT_EQ(ZqprintRPictureBand("tall.png", 65535), ZQ_STATUS_OK);
  // 70000 rows in bands of 65535 make two bands of two writes. The second header still says 65535,
  // though 4465 rows are left.
  EXPECT_EQ(port.Writes().size(), 4u);
  EXPECT_EQ(port.Writes()[2].bytes, RasterHeader(1, 65535));
  EXPECT_EQ(ZqDefineNVPicture("tall.png"), ZQ_STATUS_OK);
  ASSERT_EQ(port.Writes().size(), 7u);
  // The port keeps adding to its list, so the NV writes are 4, 5 and 6. Write 5 is the sizes: one
  // group across and 8750 down, which is 0x222E, low byte first.
  EXPECT_EQ(port.Writes()[5].bytes, Bytes({0x01, 0x00, 0x2E, 0x22}));
  EXPECT_EQ(port.Writes()[6].bytes.size(), 8u * 8750);
}

// The CRC-32 of PNG chunks (and zlib), bit by bit: enough for patching a
// header in a test.
std::uint32_t ChunkCrc(const std::uint8_t* data, std::size_t size) {
  // The register starts with all bits set and is inverted at the end, as PNG requires; leaving out
  // either step gives a different checksum.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    // 0 - (crc & 1) is all ones when the lowest bit is set and 0 otherwise, so the polynomial is
    // applied just when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBig32(Byteset& bytes, std::size_t at, std::uint32_t value) {
  // Highest byte first, as PNG wants and unlike the printer's fields. It overwrites four bytes
  // that must already exist, so callers resize first.
  for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A PNG file of the given size whose pixel data is missing: the signature,
// the header, an empty IDAT chunk and the end.
Byteset HeaderOnlyPng(std::uint32_t width, std::uint32_t height) {
  Byteset png = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  // Appends one chunk: length, kind, data, checksum. `start` marks the length field, which counts
  // the data alone.
  const auto chunk = [&](const char* kind, const Byteset& data) {
    const std::size_t start = png.size();
    png.resize(start + 4);
    PutBig32(png, start, static_cast<std::uint32_t>(data.size()));
    png.insert(png.end(), kind, kind + 4);
    png.insert(png.end(), data.begin(), data.end());
    // The checksum covers the kind and the data but not the length, hence the skip of 4 bytes and
    // the size of 4 more than the data.
    const std::uint32_t crc = ChunkCrc(png.data() + start + 4, 4 + data.size());
    png.resize(png.size() + 4);
    PutBig32(png, png.size() - 4, crc);
  };
  // The bytes left at 0 after the sizes and the bit depth have meanings too: gray without alpha,
  // and the standard compression and filter methods.
  Byteset header(13, 0);
  PutBig32(header, 0, width);
  PutBig32(header, 4, height);
  header[8] = 8;  // 8-bit gray, not interlaced
  chunk("IHDR", header);
  chunk("IDAT", {});
  chunk("IEND", {});
  return png;
}

// The ASSERTs return from this helper only; the test that called it continues.
void WriteFile(const char* name, const Byteset& bytes) {
  std::FILE* f = std::fopen(name, "wb");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
  std::fclose(f);
}

TEST_F(PictureExportsTest, TooLargeForTheCommandIsRefusedFromTheHeader) {
  // A real 576 x 100000 receipt, and files with such headers whose pixel
  // data is missing: they are refused alike, so the refusal cannot have
  // waited for the pixels.
  ASSERT_TRUE(WritePng("receipt.png", 576, 100000, Filled(kBlack, 576)));
  WriteFile("tall-header.png", HeaderOnlyPng(576, 100000));
  // 65536 * 8 dots are 65536 bytes a row, one more than the 16-bit width field can hold.
  WriteFile("wide-header.png", HeaderOnlyPng(65536 * 8, 1));
  // Too tall for the NV image's 16-bit count of 8-row groups.
  WriteFile("nv-tall-header.png", HeaderOnlyPng(8, 65536 * 8));
  struct Case {
    const char* file;
    int32_t (*call)(const char* path);
  };
  for (Case c : {Case{"receipt.png", &ZqprintRPicture}, Case{"tall-header.png", &ZqprintRPicture},
                 Case{"wide-header.png", &ZqprintRPicture}, Case{"wide-header.png", &ZqDefineNVPicture},
                 Case{"nv-tall-header.png", &ZqDefineNVPicture}}) {
    SCOPED_TRACE(c.file);
    ScriptedPort& port = InstallScriptedPort();
    EXPECT_EQ(c.call(c.file), ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(port.Writes().empty());
  }
  // Within the limits, the same missing data is a failed decode.
  WriteFile("short-header.png", HeaderOnlyPng(576, 100));
  ScriptedPort& port = InstallScriptedPort();
  // NOT_DONE here shows that missing pixels have a status of their own, so the INVALID_ARGUMENT
  // results above come from the size and not from the broken data.
  EXPECT_EQ(ZqprintRPicture("short-header.png"), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(ZqDefineNVPicture("short-header.png"), ZQ_STATUS_NOT_DONE);
  EXPECT_TRUE(port.Writes().empty());
}

TEST_F(PictureExportsTest, WholeRasterNeedsNoSecondCopyOfThePicture) {
  // 576 x 60000 dots: 4.3 MB of bits. Sending a copy of them would double
  // that; the margin leaves room for the decoder's rows and tables only.
  constexpr int kWidth = 576;
  constexpr int kHeight = 60000;
  // 72 bytes by 60000 rows is 4,320,000 bytes. With the margin of 1,048,576 the limit is
  // 5,368,576, well under the 8,640,000 that two copies would take.
  constexpr std::int64_t kBits = std::int64_t{kWidth / 8} * kHeight;
  constexpr std::int64_t kMargin = 1 << 20;
  ASSERT_TRUE(WritePng("long.png", kWidth, kHeight, Filled(kBlack, kWidth)));
  // Run in a child process so that the measured peak belongs to this export, apart from the memory
  // the test program has already used, such as for writing the PNG.
  const ChildRun run = RunInChild(
      [] {
        // The 100 marks a failure to open the device, so it can be told apart from a status of the
        // export in run.result.
        if (ZqOpenDevice(13, 9600, 1) != ZQ_STATUS_OK) return 100;
        const int32_t status = ZqprintRPicture("long.png");
        ZqCloseDevice();
        return static_cast<int>(status);
      },
      20);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.result, ZQ_STATUS_OK);
  EXPECT_LT(run.peakGrowth, kBits + kMargin) << "bits " << kBits;
  // The child wrote the capture; reading it here shows that the low peak did not come from sending
  // less. The picture is black throughout, so each data byte must be 0xFF.
  const Byteset capture = Capture();
  ASSERT_EQ(capture.size(), 8u + static_cast<std::size_t>(kBits));
  EXPECT_EQ(Byteset(capture.begin(), capture.begin() + 8), RasterHeader(72, kHeight));
  EXPECT_EQ(std::count(capture.begin() + 8, capture.end(), 0xFF), kBits);
}

TEST_F(PictureExportsTest, SendRasterImageChecksLinkPictureAndSize) {
  raster::Picture picture(10, 3);
  picture.SetDark(9, 2, true);
  // The picture is valid, so NO_LINK can come only from the missing link.
  EXPECT_EQ(raster::SendRasterImage(picture), ZQ_STATUS_NO_LINK);
  ScriptedPort& port = InstallScriptedPort();
  // An empty picture is NOT_DONE, as a failed decode is for the whole raster export, while one too
  // large for the header is INVALID_ARGUMENT.
  EXPECT_EQ(raster::SendRasterImage(raster::Picture()), ZQ_STATUS_NOT_DONE);
  EXPECT_EQ(raster::SendRasterImage(raster::Picture(8, 65536)), ZQ_STATUS_INVALID_ARGUMENT);
  // One dot beyond 65535 full bytes rounds up to 65536 bytes a row, the first width that no longer
  // fits.
  EXPECT_EQ(raster::SendRasterImage(raster::Picture(65535 * 8 + 1, 1)), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_TRUE(port.Writes().empty());
  EXPECT_EQ(raster::SendRasterImage(picture), ZQ_STATUS_OK);
  // The single dark dot at column 9, row 2 is the second bit of the last byte, 0x40. The refused
  // pictures before it must have left nothing in the port.
  EXPECT_EQ(port.AllWritten(), Concat({RasterHeader(2, 3), Bytes({0, 0, 0, 0, 0, 0x40})}));
  // The largest header both fields allow still goes out.
  EXPECT_EQ(raster::SendRasterImage(raster::Picture(8, 65535)), ZQ_STATUS_OK);
  // Writes 0 and 1 belong to the small picture, so the header of this one is at index 2.
  EXPECT_EQ(port.Writes().at(2).bytes, RasterHeader(1, 65535));
}

}  // namespace
}  // namespace pelcor::test
