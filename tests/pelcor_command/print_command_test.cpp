// `pelcor print` run as a child process against capture files and the
// printer simulator: the exact bytes of each item, and bad input refused
// with exit status 2, one line on stderr and nothing sent.
#include <gtest/gtest.h>

#include <ostream>
#include <iconv.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "command_runner.h"
#include "pelcor.h"
#include "support/image_writers.h"
#include "support/capture_file.h"
#include "support/printer_simulator.h"
#include "support/temp_work_dir.h"

namespace pelcor::test {
namespace {

namespace fs = std::filesystem;
using ByteList = std::vector<std::uint8_t>;

// The reference conversion the encoding tests compare with: the system's iconv, from UTF-8 to the
// character set named by `to`, so that the expected bytes do not come from the command being
// tested.
ByteList Iconv(const std::string& text, const char* to) {
  iconv_t cd = iconv_open(to, "UTF-8");
  // Four bytes out for each byte in, and eight to spare, so the output cannot run full for the
  // character sets used here: GB18030 takes at most four bytes a character.
  std::vector<char> out(text.size() * 4 + 8);
  // iconv takes a pointer to non-const input although it only reads the text, hence the cast.
  char* in = const_cast<char*>(text.data());
  std::size_t inLeft = text.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // iconv has moved `o` just past the last byte it wrote, so this range is the converted text
  // without the unused rest of the buffer.
  return ByteList(out.data(), o);
}

// Builds an expected job from its parts in order; an empty part adds nothing.
ByteList Join(std::initializer_list<ByteList> parts) {
  ByteList all;
  for (const ByteList& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// ESC @, which resets the printer. Each captured job these tests compare in full begins with these
// two bytes, before the first item.
const ByteList kInitialise = {0x1B, 0x40};
// FS &, which turns on the two-byte Chinese character mode. It goes before GB18030 text.
const ByteList kChineseMode = {0x1C, 0x26};
// GS V in its four-byte form: feed to the cutter, with no extra feed (the last byte), then cut.
const ByteList kCut = {0x1D, 0x56, 0x42, 0x00};

// GoogleTest builds a new fixture for each test and each parameter, so no test sees another's
// job.bin. Within a test the path stays the same, and tests that run the command twice compare the
// whole file each time: a run has to replace the earlier capture, not add to it.
class PrintCommand : public ::testing::Test {
 protected:
  std::string Capture() const { return "file:" + (dir_.Path() / "job.bin").string(); }
  // Has to be empty, not an error, when job.bin was never made: Refused checks exactly that.
  ByteList Captured() const { return ReadFileBytes(dir_.Path() / "job.bin"); }
  std::string File(const std::string& name) const { return (dir_.Path() / name).string(); }

  TempWorkDir dir_;
};

// `encoding` is the name given to the command and `iconvName` the name iconv knows for the same
// character set. The first also becomes the test's name, so it must be unique and made of letters,
// digits and underscores.
struct TextCase {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const TextCase& c, std::ostream* out) { *out << c.encoding; }
  const char* encoding;
  const char* iconvName;
  std::string text;
  // The bytes expected between the reset and the text. For a code page that is FS . (Chinese mode
  // off) and then ESC t with the page's number, as in 1C 2E 1B 74 19 for cp858.
  ByteList selection;
};

class TextInEachEncoding : public PrintCommand, public ::testing::WithParamInterface<TextCase> {};

TEST_P(TextInEachEncoding, SendsTheSelectionAndTheIconvBytes) {
  const TextCase& c = GetParam();
  const CommandRun run = RunPelcor({"print", "--to", Capture(), "--encoding", c.encoding, "--text", c.text, "--cut"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The command ends a --text item with a line feed, so the line feed is added before the
  // conversion here.
  EXPECT_EQ(Captured(), Join({kInitialise, c.selection, Iconv(c.text + "\n", c.iconvName), kCut}));
}

// The cp858 case traced: 1B 40, then 1C 2E 1B 74 13 (19 in decimal), then "5,00 " as five ASCII
// bytes, D5 for the euro sign, 0A, and the cut 1D 56 42 00: 18 bytes in all.
INSTANTIATE_TEST_SUITE_P(
    Encodings, TextInEachEncoding,
    ::testing::Values(TextCase{"gb18030", "GB18030", "小票 总计 ¥12.50", kChineseMode},
                      TextCase{"cp437", "CP437", "Café ½", {0x1C, 0x2E, 0x1B, 0x74, 0}},
                      TextCase{"cp850", "CP850", "Straße", {0x1C, 0x2E, 0x1B, 0x74, 2}},
                      TextCase{"cp858", "CP858", "5,00 €", {0x1C, 0x2E, 0x1B, 0x74, 19}},
                      TextCase{"cp866", "CP866", "Итого", {0x1C, 0x2E, 0x1B, 0x74, 17}},
                      TextCase{"cp1252", "CP1252", "€ “Total”", {0x1C, 0x2E, 0x1B, 0x74, 16}}),
    [](const auto& named) { return std::string(named.param.encoding); });

// No --encoding is given, so this also fixes the default: the text is expected in GB18030.
TEST_F(PrintCommand, ItemsGoOutInTheOrderGiven) {
  std::ofstream(File("notes.txt")) << "line one\n第二行\n";
  const CommandRun run = RunPelcor({"print", "--to", Capture(), "--feed", "3", "--text-file", File("notes.txt"),
                                    "--drawer", "--text", "end", "--text-file", "-", "--cut"},
                                   CommandInput{"from stdin", false, {}});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // Chinese mode is selected once, ahead of the first text and after the feed before it; the later
  // texts rely on it still being on. The file already ends in a line feed and gets no second one,
  // while "end" and the standard input text, which lack one, each gain one.
  EXPECT_EQ(Captured(), Join({kInitialise, {0x1B, 0x64, 3}, kChineseMode, Iconv("line one\n第二行\n", "GB18030"),
                              {0x1B, 0x70, 0x00, 0x19, 0xFA}, ByteList{'e', 'n', 'd', '\n'},
                              ByteList{'f', 'r', 'o', 'm', ' ', 's', 't', 'd', 'i', 'n', '\n'}, kCut}));
  EXPECT_TRUE(run.out.empty()) << "nothing on a pipe";
}

// The option stands between two --drawer items and still governs both, so its place on the command
// line does not matter. ESC p counts time in units of 2 ms: 448 becomes 224 (E0) and 480 becomes
// 240 (F0).
TEST_F(PrintCommand, DrawerPulseSetsTheTimesOfEveryDrawerItem) {
  const CommandRun run =
      RunPelcor({"print", "--to", Capture(), "--drawer", "--drawer-pulse", "448,480", "--drawer"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Captured(), Join({kInitialise, {0x1B, 0x70, 0x00, 0xE0, 0xF0}, {0x1B, 0x70, 0x00, 0xE0, 0xF0}}));
}

// The Chinese character is three bytes in UTF-8 but one character, so exactly one question mark
// takes its place.
TEST_F(PrintCommand, ReplacePrintsAQuestionMarkForWhatTheCodePageLacks) {
  const CommandRun run = RunPelcor({"print", "--to", Capture(), "--encoding", "cp437", "--replace", "--text", "a中b"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(Captured(), Join({kInitialise, {0x1C, 0x2E, 0x1B, 0x74, 0}, ByteList{'a', '?', 'b', '\n'}}));
}

// The text as the library converts it for a link's printer model (the
// command's link and this one both stand for the default model).
ByteList LibraryTextBytes(const std::string& text, const std::string& capture) {
  // Checks here are EXPECT, not ASSERT: GoogleTest's fatal assertions can only be used in
  // functions that return void.
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(("file:" + capture).c_str(), &link), ZQ_STATUS_OK);
  ByteList out(text.size() * 4 + 64);
  const int32_t size = ZqEncodeText(link, text.data(), text.size(), nullptr, nullptr, out.data(), out.size(), nullptr);
  ZqCloseLink(link);
  EXPECT_GE(size, 0);
  // A negative size means the conversion failed. Without the max it would turn into a huge
  // unsigned size in resize; with it the caller gets an empty list and the failure already
  // recorded above.
  out.resize(static_cast<std::size_t>(std::max(size, 0)));
  return out;
}

// The expected job has no selection bytes between the reset and the library's output, unlike the
// named encodings, where the command sends the selection itself.
TEST_F(PrintCommand, EncodingProfileSendsTheLibrarysConversionForThePrinterModel) {
  const CommandRun run = RunPelcor({"print", "--to", Capture(), "--encoding", "profile", "--text", "Grüße ─ ½"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The line feed the command would add is passed in by hand, and the link gets a file of its own
  // so that job.bin stays as the command left it.
  const ByteList text = LibraryTextBytes("Grüße ─ ½\n", File("library.bin"));
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(Captured(), Join({kInitialise, text}));
}

TEST_F(PrintCommand, EncodingProfileRefusesBytesThatAreNotUtf8WithNothingSent) {
  const CommandRun run = RunPelcor({"print", "--to", Capture(), "--encoding", "profile", "--text", "ok\nab\xFF"});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("line 2, column 3"), std::string::npos) << run.err;
  EXPECT_TRUE(Captured().empty());
}

// The picture's bytes as the library's own export prints them with these
// options, on a link of its own: compact raster, or plain (the bytes of
// ZqPrintPictureWith).
ByteList LibraryPictureBytes(const std::string& picture, const std::string& capture, const ZqPictureOptions* options,
                             bool compact) {
  ZqLink* link = nullptr;
  EXPECT_EQ(ZqOpenLink(("file:" + capture).c_str(), &link), ZQ_STATUS_OK);
  // Only the second member differs between the two forms: 1 asks for compact raster, 0 for plain.
  const ZqRasterOptions raster{0, compact ? 1 : 0};
  EXPECT_EQ(ZqPrintPictureRaster(link, picture.c_str(), options, &raster), ZQ_STATUS_OK);
  // The link is closed before its file is read, so that the capture is finished. It holds no reset
  // bytes; the caller puts them in front.
  ZqCloseLink(link);
  return ReadFileBytes(capture);
}

// `options` and `library` say the same thing twice, once for the command line and once for the
// library. They have to be changed together, or the two sides print different pictures.
struct PictureCase {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }
  const char* name;
  std::vector<std::string> options;
  ZqPictureOptions library;
};

class Pictures : public PrintCommand, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(Pictures, SendTheBytesOfThePictureExportWithTheSameOptions) {
  const PictureCase& c = GetParam();
  const std::string picture = File("photo.png");
  // Red runs from 0 to 255 across the width (299 * 255 / 299) and green from 0 to 238 down the
  // height, so there are dark and light tones for the thresholds and dithers to treat differently.
  ASSERT_TRUE(WritePng(picture, 300, 120, [](int y, Rgba* row) {
    for (int x = 0; x < 300; ++x) row[x] = Rgba{static_cast<std::uint8_t>(x * 255 / 299),
                                                static_cast<std::uint8_t>(y * 2), 128, 255};
  }));
  for (const bool plain : {false, true}) {
    SCOPED_TRACE(plain ? "--plain-raster" : "compact");
    std::vector<std::string> args = {"print", "--to", Capture(), "--picture", picture};
    args.insert(args.end(), c.options.begin(), c.options.end());
    if (plain) args.push_back("--plain-raster");
    const CommandRun run = RunPelcor(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const ByteList expected = LibraryPictureBytes(picture, File("reference.bin"), &c.library, !plain);
    // A plain raster header alone is eight bytes, so this makes sure the reference holds picture
    // data before the comparison counts for anything.
    ASSERT_GT(expected.size(), 8u);
    EXPECT_EQ(Captured(), Join({kInitialise, expected}));
  }
}

// The pairs also fix the command's defaults: without --dither it is a threshold of 200, --fit
// without --width means 576 dots, and without --fit the library gets width 0, the picture as it
// is.
INSTANTIATE_TEST_SUITE_P(
    Options, Pictures,
    ::testing::Values(PictureCase{"AsItIs", {}, {0, 0, ZQ_DITHER_THRESHOLD, 200}},
                      PictureCase{"Fit", {"--fit"}, {0, 576, ZQ_DITHER_THRESHOLD, 200}},
                      PictureCase{"FitNarrowFloydSteinberg", {"--fit", "--width", "384", "--dither", "floyd-steinberg"},
                                  {0, 384, ZQ_DITHER_FLOYD_STEINBERG, 200}},
                      PictureCase{"Atkinson", {"--dither", "atkinson"}, {0, 0, ZQ_DITHER_ATKINSON, 200}},
                      PictureCase{"Threshold90", {"--dither", "threshold=90"}, {0, 0, ZQ_DITHER_THRESHOLD, 90}}),
    [](const auto& named) { return std::string(named.param.name); });

TEST_F(PrintCommand, PlainRasterGivesTheBytesOfThePictureExportOfOldDays) {
  const std::string picture = File("logo.png");
  ASSERT_TRUE(WritePng(picture, 64, 30, FromPattern(std::vector<std::string>(30, "####....##..#.#.####....##..#.#.####....##..#.#.####....##..#.#."))));
  ASSERT_EQ(RunPelcor({"print", "--to", Capture(), "--picture", picture, "--plain-raster"}).exitCode, 0);
  // These calls take no link: the opened device is state kept inside the library. It therefore has
  // to be opened first, and closed before cmd.dat is read below.
  ASSERT_EQ(ZqOpenDevice(ZQ_PORT_CAPTURE, 0, 0), ZQ_STATUS_OK);  // "cmd.dat" in the temporary folder
  ASSERT_EQ(ZqprintRPicture(picture.c_str()), ZQ_STATUS_OK);
  ZqCloseDevice();
  EXPECT_EQ(Captured(), Join({kInitialise, ReadFileBytes(dir_.Path() / "cmd.dat")}));
}

// One raster image holds at most 65535 rows: a longer picture goes out in
// bands of 1024 rows, the last filled up with white.
TEST_F(PrintCommand, APictureTallerThanOneImageGoesOutInBands) {
  const std::string picture = File("long.png");
  constexpr int kRows = 70000;
  ASSERT_TRUE(WritePng(picture, 16, kRows, [](int y, Rgba* row) {
    // Every seventh row is black and the others white, so a lost, doubled or shifted row at a
    // band's edge breaks the pattern.
    for (int x = 0; x < 16; ++x) row[x] = (y % 7 == 0) ? kBlack : kWhite;
  }));
  const CommandRun run = RunPelcor({"print", "--to", Capture(), "--picture", picture, "--plain-raster"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const ByteList bytes = Captured();
  // An eight-byte header, then 1024 rows of two bytes each, since 16 dots fill two bytes: 2056
  // bytes a band.
  const std::size_t bandBytes = 8 + 2 * 1024;
  // Rounded up: 71023 / 1024 gives 69 bands. They hold 70656 rows, so the last 656 are filling.
  // With the two reset bytes the job is 2 + 69 * 2056 = 141866 bytes.
  const std::size_t bands = (kRows + 1023) / 1024;
  ASSERT_EQ(bytes.size(), 2 + bands * bandBytes);
  for (std::size_t b = 0; b < bands; ++b) {
    const std::size_t at = 2 + b * bandBytes;
    // GS v 0 in normal size, then the width in bytes and the height in rows, each low byte first:
    // 2, and 00 04 for 1024. The last band states the full height too.
    EXPECT_EQ(ByteList(bytes.begin() + at, bytes.begin() + at + 8), (ByteList{0x1D, 0x76, 0x30, 0x00, 2, 0, 0x00, 0x04}));
    for (int r = 0; r < 1024; ++r) {
      const std::size_t y = b * 1024 + r;
      // The test against kRows matters at the very first filling row: 70000 divides by 7, so the
      // pattern alone would expect it black.
      const std::uint8_t expected = y < kRows && y % 7 == 0 ? 0xFF : 0x00;
      ASSERT_EQ(bytes[at + 8 + 2 * r], expected) << "row " << y;
    }
  }
}

// The opens of a file, counted by the kernel (inotify) while it is watched.
class OpenCounter {
 public:
  // Non-blocking, so that reading an empty queue returns at once instead of waiting for an event.
  explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watch_ = inotify_add_watch(fd_, path.c_str(), IN_OPEN);
  }
  // Closing the inotify descriptor also removes its watch.
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  bool Watching() const { return fd_ >= 0 && watch_ >= 0; }
  int Opens() {
    int opens = 0;
    // The buffer is read as inotify_event records, so it must be aligned like one.
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((event->mask & IN_OPEN) != 0) ++opens;
        // Records vary in length: each is the fixed header plus `len` bytes of name, and the next
        // begins right after.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens;
  }

 private:
  int fd_;
  int watch_ = -1;
};

// The command decides on bands from the picture it decoded: a picture too
// tall for one image is read once, not refused and read again in bands.
TEST_F(PrintCommand, APictureTooTallForOneImageIsReadOnce) {
  const std::string picture = File("long.png");
  // 65541 rows, six more than one image can hold.
  ASSERT_TRUE(WritePng(picture, 16, 65536 + 5, Filled(kBlack, 16)));
  for (const bool plain : {true, false}) {
    SCOPED_TRACE(plain ? "--plain-raster" : "compact");
    // Made after the picture is written and anew for each form, so that neither writing the file
    // nor the earlier run is counted.
    OpenCounter counter(picture);
    ASSERT_TRUE(counter.Watching());
    std::vector<std::string> args = {"print", "--to", Capture(), "--picture", picture};
    if (plain) args.push_back("--plain-raster");
    const CommandRun run = RunPelcor(args);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(counter.Opens(), 1);
    EXPECT_GT(Captured().size(), 2u * 65536);
  }
}

TEST_F(PrintCommand, ThePrinterSimulatorReceivesWhatTheCaptureHolds) {
  PrinterSimulator printer;
  const std::vector<std::string> items = {"--text", "打印测试 OK", "--feed", "2", "--cut"};
  std::vector<std::string> toFile = {"print", "--to", Capture()};
  std::vector<std::string> toLine = {"print", "--to", "serial:" + printer.DevicePath()};
  toFile.insert(toFile.end(), items.begin(), items.end());
  toLine.insert(toLine.end(), items.begin(), items.end());
  ASSERT_EQ(RunPelcor(toFile).exitCode, 0);
  const CommandRun run = RunPelcor(toLine);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The run into the file comes first because its length tells how many bytes to wait for on the
  // line.
  const ByteList expected = Captured();
  // The command's exit does not mean the simulator has read everything yet, hence the wait before
  // comparing.
  ASSERT_TRUE(printer.WaitForReceived(expected.size(), std::chrono::seconds(5)))
      << printer.ReceivedCount() << " of " << expected.size() << " bytes";
  EXPECT_EQ(printer.Received(), expected);
}

struct BadInput {
  // The case by name in test listings, not as raw bytes.
  friend void PrintTo(const BadInput& c, std::ostream* out) { *out << c.name; }
  const char* name;
  std::vector<std::string> args;  // after "print --to <capture>"
  int exitCode;
  std::string inFirstLine;
};

// Each case checks two things together: the message names the mistake, and the refusal comes
// before the link is opened, even when an earlier item was good, as in MissingPicture.
class Refused : public PrintCommand, public ::testing::WithParamInterface<BadInput> {};

TEST_P(Refused, WithOneLineOnStderrAndNothingSent) {
  const BadInput& b = GetParam();
  // A correct PNG signature with no valid chunks behind it: the file can be read and looks like a
  // PNG, so the failure has to come from decoding.
  std::ofstream(File("broken.png")) << "\x89PNG\r\n\x1a\n and then nothing a decoder could use";
  std::ofstream(File("text.txt")) << "fine\nline two has 中 in it\n";
  std::vector<std::string> args = {"print", "--to", Capture()};
  for (std::string arg : b.args) {
    // A leading @ stands for a file in the temporary folder, whose path is not known when the
    // cases are listed.
    if (arg.rfind("@", 0) == 0) arg = File(arg.substr(1));
    args.push_back(arg);
  }
  const CommandRun run = RunPelcor(args);
  EXPECT_EQ(run.exitCode, b.exitCode);
  const auto lines = run.ErrorLines();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines[0].find(b.inFirstLine), std::string::npos) << lines[0];
  // A usage mistake adds the hint where help is; anything else is one line.
  const bool usage = lines.size() == 2 && lines[1].find("--help") != std::string::npos;
  EXPECT_TRUE(lines.size() == 1 || usage) << run.err;
  EXPECT_TRUE(Captured().empty());
  EXPECT_FALSE(fs::exists(dir_.Path() / "job.bin")) << "the link is not even opened";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refused,
    ::testing::Values(
        BadInput{"MissingPicture", {"--text", "before", "--picture", "@none.png"}, 2, "cannot read"},
        BadInput{"MissingTextFile", {"--text-file", "@none.txt"}, 2, "cannot read"},
        BadInput{"UndecodablePicture", {"--picture", "@broken.png"}, 2, "not a picture that can be decoded"},
        BadInput{"TextTheEncodingLacks", {"--encoding", "cp866", "--text-file", "@text.txt"}, 2,
                 "text.txt: line 2, column 14: '中' (U+4E2D) is not in cp866"},
        BadInput{"UnknownOption", {"--text", "x", "--bold"}, 2, "unknown option '--bold'"},
        BadInput{"UnknownEncoding", {"--encoding", "ebcdic", "--text", "x"}, 2, "unknown encoding 'ebcdic'"},
        BadInput{"BadDither", {"--dither", "threshold=300", "--text", "x"}, 2, "threshold=N"},
        BadInput{"BadWidth", {"--width", "500", "--text", "x"}, 2, "384 or 576"},
        BadInput{"DrawerPulseTooLong", {"--drawer-pulse", "511,100", "--drawer"}, 2, "--drawer-pulse takes ON,OFF"},
        BadInput{"DrawerPulseOneTime", {"--drawer-pulse", "100", "--drawer"}, 2, "--drawer-pulse takes ON,OFF"},
        BadInput{"DrawerPulseNotANumber", {"--drawer-pulse", "1x,2", "--drawer"}, 2, "--drawer-pulse takes ON,OFF"},
        BadInput{"NothingToPrint", {}, 2, "nothing to print"}),
    [](const auto& named) { return std::string(named.param.name); });

// The two exit statuses are kept apart: 2 for an address that cannot be understood, 1 for a good
// address whose opening fails.
TEST_F(PrintCommand, MalformedAddressAndMissingLine) {
  const CommandRun malformed = RunPelcor({"print", "--to", "socket://", "--text", "x"});
  EXPECT_EQ(malformed.exitCode, 2);
  ASSERT_EQ(malformed.ErrorLines().size(), 1u) << malformed.err;
  EXPECT_NE(malformed.err.find("is not a printer address"), std::string::npos);

  const CommandRun missing = RunPelcor({"print", "--to", "serial:/dev/pelcor-no-such-line", "--text", "x"});
  EXPECT_EQ(missing.exitCode, 1);
  ASSERT_EQ(missing.ErrorLines().size(), 1u) << missing.err;
  EXPECT_NE(missing.err.find("cannot open serial:/dev/pelcor-no-such-line"), std::string::npos);
}

// A printer that cannot be reached: the command says what failed and the
// system's reason, as the library recorded it.
TEST_F(PrintCommand, AnOpeningThatFailsSaysWhy) {
  // The socket stays open until all cases have run: it holds the port, so no other program can
  // start listening there, and connecting to it is refused.
  const int refusing = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  ASSERT_EQ(::bind(refusing, reinterpret_cast<sockaddr*>(&at), size), 0);  // bound, not listening
  // Port 0 was asked for, so the system chose one; this reads it back for the address.
  ASSERT_EQ(::getsockname(refusing, reinterpret_cast<sockaddr*>(&at), &size), 0);
  const std::string where = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));
  const struct {
    std::string address;
    std::string said;
  } cases[] = {
      {"serial:/dev/pelcor-no-such-line",
       "cannot open serial:/dev/pelcor-no-such-line: open /dev/pelcor-no-such-line failed: No such file or "
       "directory (errno 2)"},
      {"socket://" + where,
       "cannot open socket://" + where + ": connect to " + where + " failed: Connection refused (errno 111)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address);
    const CommandRun run = RunPelcor({"print", "--to", c.address, "--text", "x"});
    EXPECT_EQ(run.exitCode, 1);
    // The whole of stderr is compared, so the wording, the order and the single line feed at the
    // end all count. The error numbers are Linux's.
    EXPECT_EQ(run.err, "pelcor print: " + c.said + "\n");
  }
  ::close(refusing);
}

// A long transfer draws a bar on a terminal, and nothing on a pipe or when
// silenced.
TEST_F(PrintCommand, ProgressBarOnlyOnATerminal) {
  const std::string picture = File("tall.png");
  // 576 dots are 72 bytes a row, so 600 rows make about 43 kB of plain raster for the bar to
  // follow.
  ASSERT_TRUE(WritePng(picture, 576, 600, Filled(Rgba{100, 100, 100, 255}, 576)));
  const std::vector<std::string> args = {"print", "--to", Capture(), "--picture", picture,
                                         "--dither", "floyd-steinberg"};
  // The `true` runs the command on a terminal; the same arguments without it, further down, leave
  // its output on a pipe.
  const CommandRun onTerminal = RunPelcor(args, CommandInput{"", true, {}});
  ASSERT_EQ(onTerminal.exitCode, 0) << onTerminal.err;
  EXPECT_NE(onTerminal.out.find("100%"), std::string::npos) << onTerminal.out;
  EXPECT_NE(onTerminal.out.find("left"), std::string::npos);
  EXPECT_NE(onTerminal.out.find("B/s"), std::string::npos);
  EXPECT_NE(onTerminal.out.find("[##############################]"), std::string::npos);

  const CommandRun onPipe = RunPelcor(args);
  ASSERT_EQ(onPipe.exitCode, 0);
  EXPECT_EQ(onPipe.out, "");

  // --quiet must win even on a terminal, so this run differs from the first only by that option.
  std::vector<std::string> quiet = args;
  quiet.push_back("--quiet");
  const CommandRun silenced = RunPelcor(quiet, CommandInput{"", true, {}});
  ASSERT_EQ(silenced.exitCode, 0);
  EXPECT_EQ(silenced.out, "");
}

}  // namespace
}  // namespace pelcor::test
