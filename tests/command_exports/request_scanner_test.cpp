// The real-time requests found in a terminal's stream (ZqScanRequests):
// a table of streams with the bytes that must pass on and the requests that
// must be found, each fed whole, cut at every place, and byte by byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "escpos_shapes.h"
#include "pelcor.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Feeds byte streams to a request scanner and checks which bytes pass on, which requests are
// lifted out and where each stood among the passed bytes. Scan owns a scanner for one run, hands
// it the stream in pieces and ends the scan, while Collect gathers the output into a Found. The
// scanner keeps its place between calls, so a request may be split over pieces, and ending the
// scan releases held bytes and resets that place. Two further tests check the status bytes
// computed from a printer state.
constexpr std::uint8_t DLE = 0x10, EOT = 0x04, ESC = 0x1B, GS = 0x1D, FS = 0x1C, LF = 0x0A;

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct Found {
  Bytes passed;
  std::vector<Bytes> requests;
  // Where in `passed` each request came: its order among the bytes.
  std::vector<std::size_t> requestAt;
};

// Copies what it is given, since a Found outlives the call. The position is the number of bytes
// passed so far, so for a request right after "Hello\n" it is 6.
void Collect(void* context, int32_t kind, const uint8_t* bytes, int32_t length) {
  auto& found = *static_cast<Found*>(context);
  if (kind == ZQ_SCAN_REQUEST) {
    found.requests.emplace_back(bytes, bytes + length);
    found.requestAt.push_back(found.passed.size());
  } else {
    found.passed.insert(found.passed.end(), bytes, bytes + length);
  }
}

// Cuts are offsets from the start of the stream and must rise and stay within its size, or a
// piece's length would come out negative.
Found Scan(const Bytes& stream, const std::vector<std::size_t>& cuts) {
  ZqRequestScanner* scanner = ZqNewRequestScanner();
  Found found;
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    EXPECT_EQ(ZqScanRequests(scanner, stream.data() + from, static_cast<int32_t>(cut - from), Collect, &found), 0);
    from = cut;
  }
  // The rest may be empty when the last cut is at the end, and an empty stream may even give a
  // null pointer with length 0; both must be accepted.
  EXPECT_EQ(ZqScanRequests(scanner, stream.data() + from, static_cast<int32_t>(stream.size() - from), Collect, &found),
            0);
  // A trailing DLE could still open a request, so the scanner has to hold it until the end is
  // declared; without this call the rows that end in DLE or GS r would lose those bytes.
  EXPECT_EQ(ZqEndRequestScan(scanner, Collect, &found), 0);
  ZqFreeRequestScanner(scanner);
  return found;
}

struct ScanCase {
  const char* name;
  Bytes stream;
  Bytes passed;
  std::vector<Bytes> requests;
  std::vector<std::size_t> requestAt;
};

const Bytes kStatus4 = {DLE, EOT, 4};
const Bytes kStatus1 = {DLE, EOT, 1};
const Bytes kPaper1 = {GS, 'r', 1};
const Bytes kCut = {GS, 'V', 66, 0};

std::vector<ScanCase> Cases() {
  const Bytes hello = Text("Hello\n");
  // GS v 0: 2 bytes a row, 3 rows, holding a DLE EOT 4 and a GS r 1.
  const Bytes raster = Join({{GS, 'v', '0', 0, 2, 0, 3, 0}, {DLE, EOT, 4, GS, 'r', 1}});
  // ESC * 33: 2 columns of 3 bytes.
  const Bytes bitImage = Join({{ESC, '*', 33, 2, 0}, {DLE, EOT, 1, DLE, EOT, 2}});
  // GS ( k with 6 bytes of symbol data that look like requests.
  const Bytes symbol = Join({{GS, '(', 'k', 6, 0}, {DLE, EOT, 3, GS, 'r', 2}});
  // Positions count passed bytes only. In the receipt row ESC @ is 2 bytes and hello 6, so the
  // request stands at 8; three requests in a row all stand at 0, as nothing passes between them.
  return {
      {"nothing", {}, {}, {}, {}},
      {"text only", hello, hello, {}, {}},
      {"a request alone", kStatus4, {}, {kStatus4}, {0}},
      {"a request at the start", Join({kStatus1, hello}), hello, {kStatus1}, {0}},
      {"a request in the middle", Join({hello, kPaper1, hello}), Join({hello, hello}), {kPaper1}, {6}},
      {"a request at the end", Join({hello, kStatus4}), hello, {kStatus4}, {6}},
      {"requests one after another", Join({kStatus1, kStatus4, kPaper1}), {}, {kStatus1, kStatus4, kPaper1},
       {0, 0, 0}},
      {"GS r 49 and 50 are requests", {GS, 'r', 49, GS, 'r', 50}, {}, {{GS, 'r', 49}, {GS, 'r', 50}}, {0, 0}},
      {"DLE EOT 5 is no request: passed whole", {DLE, EOT, 5, LF}, {DLE, EOT, 5, LF}, {}, {}},
      {"GS r 3 is no request", {GS, 'r', 3}, {GS, 'r', 3}, {}, {}},
      {"other GS and DLE commands pass", {GS, '!', 0x11, DLE, 0x05, 1, GS, 'a', 0}, {GS, '!', 0x11, DLE, 0x05, 1, GS, 'a', 0},
       {}, {}},
      {"inside GS v 0 data: not requests", Join({raster, kStatus4}), raster, {kStatus4}, {raster.size()}},
      {"inside ESC * data: not requests", Join({bitImage, kPaper1}), bitImage, {kPaper1}, {bitImage.size()}},
      {"inside GS ( k data: not requests", Join({symbol, kStatus1}), symbol, {kStatus1}, {symbol.size()}},
      {"a parameter that looks like DLE", {ESC, '!', DLE, EOT, 4}, {ESC, '!', DLE, EOT, 4}, {}, {}},
      {"a cut's feed amount that looks like GS", Join({{GS, 'V', 66, GS}, kStatus4}), {GS, 'V', 66, GS}, {kStatus4}, {4}},
      {"a bar code up to its NUL", Join({{GS, 'k', 4, DLE, EOT, 1, 0}, kStatus1}), {GS, 'k', 4, DLE, EOT, 1, 0},
       {kStatus1}, {7}},
      {"a bar code with its length", Join({{GS, 'k', 73, 3, DLE, EOT, 1}, kStatus1}), {GS, 'k', 73, 3, DLE, EOT, 1},
       {kStatus1}, {7}},
      {"an unknown ESC command has no parameters", Join({{ESC, 0x7F}, kStatus4}), {ESC, 0x7F}, {kStatus4}, {2}},
      {"a control byte after an unknown prefix is itself", {ESC, DLE, EOT, 2}, {ESC}, {{DLE, EOT, 2}}, {1}},
      {"DLE at the very end passes at the end", Join({hello, {DLE}}), Join({hello, {DLE}}), {}, {}},
      {"GS r at the very end passes at the end", {GS, 'r'}, {GS, 'r'}, {}, {}},
      {"a receipt with its cut", Join({{ESC, '@'}, hello, kStatus4, hello, kCut}), Join({{ESC, '@'}, hello, hello, kCut}),
       {kStatus4}, {8}},
  };
}

TEST(RequestScannerTest, FindsRequestsOnlyWhereACommandMayStartInAnyPieces) {
  for (const ScanCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const Found whole = Scan(c.stream, {});
    EXPECT_EQ(whole.passed, c.passed);
    EXPECT_EQ(whole.requests, c.requests);
    EXPECT_EQ(whole.requestAt, c.requestAt);
    // Runs up to and including the size, so the first and last rounds pair an empty piece with the
    // whole stream.
    for (std::size_t cut = 0; cut <= c.stream.size(); ++cut) {
      const Found two = Scan(c.stream, {cut});
      ASSERT_EQ(two.passed, c.passed) << "cut at " << cut;
      ASSERT_EQ(two.requests, c.requests) << "cut at " << cut;
      ASSERT_EQ(two.requestAt, c.requestAt) << "cut at " << cut;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < c.stream.size(); ++i) everyByte.push_back(i);
    const Found bytes = Scan(c.stream, everyByte);
    EXPECT_EQ(bytes.passed, c.passed);
    EXPECT_EQ(bytes.requests, c.requests);
  }
}

// Every command the table gives plain parameters: parameter bytes that
// look like DLE are never the start of a request, and the request right
// after the command is found.
TEST(RequestScannerTest, APlainCommandsParametersAreNeverRequests) {
  namespace shapes = escpos::shapes;
  struct Prefix {
    std::uint8_t byte;
    shapes::Shape (*shape)(std::uint8_t);
  };
  const Prefix prefixes[] = {{ESC, shapes::AfterEsc}, {GS, shapes::AfterGs}, {FS, shapes::AfterFs}, {DLE, shapes::AfterDle}};
  int checked = 0;
  for (const Prefix& prefix : prefixes) {
    // An int, because a byte-sized counter would wrap from 255 to 0 and never end the loop.
    for (int letter = 0; letter < 256; ++letter) {
      const shapes::Shape shape = prefix.shape(static_cast<std::uint8_t>(letter));
      // Commands followed by data are left out, since their length depends on more than the
      // parameter count, and those with no parameters have nothing to disguise.
      if (!shape.known || shape.data != shapes::Data::kNone || shape.parameters == 0) continue;
      if (prefix.byte == GS && letter == 'r') continue;  // GS r n is itself a request
      // DLE EOT opens the other kind of request, so its parameter may not be treated as plain.
      if (prefix.byte == DLE && letter == EOT) continue;
      SCOPED_TRACE(std::to_string(prefix.byte) + " " + std::to_string(letter));
      Bytes command = {prefix.byte, static_cast<std::uint8_t>(letter)};
      // DLE EOT 1 repeated over the parameters, whatever their number.
      for (std::size_t i = 0; i < shape.parameters; ++i) command.push_back(i % 3 == 0 ? DLE : i % 3 == 1 ? EOT : 1);
      // Cutting at half the length splits the command itself: with one parameter it is 3 bytes and
      // the cut falls at 1, right after the prefix.
      const Found found = Scan(Join({command, kStatus4}), {command.size() / 2});
      EXPECT_EQ(found.passed, command);
      EXPECT_EQ(found.requests, std::vector<Bytes>{kStatus4});
      ++checked;
    }
  }
  // Keeps the test from passing with next to nothing checked, should the shape table stop marking
  // commands as known.
  EXPECT_GT(checked, 40);
}

TEST(RequestScannerTest, AfterTheEndAStreamStartsAfresh) {
  ZqRequestScanner* scanner = ZqNewRequestScanner();
  Found found;
  // A job cut off inside raster data: the next one's request is found.
  const Bytes cutShort = {GS, 'v', '0', 0, 10, 0, 10, 0, 'x'};
  ASSERT_EQ(ZqScanRequests(scanner, cutShort.data(), static_cast<int32_t>(cutShort.size()), Collect, &found), 0);
  // Without this the scanner would still be waiting for 99 data bytes and would pass DLE EOT 4 on
  // as part of them.
  ASSERT_EQ(ZqEndRequestScan(scanner, Collect, &found), 0);
  ASSERT_EQ(ZqScanRequests(scanner, kStatus4.data(), 3, Collect, &found), 0);
  EXPECT_EQ(found.passed, cutShort);
  EXPECT_EQ(found.requests, std::vector<Bytes>{kStatus4});
  ZqFreeRequestScanner(scanner);
}

TEST(RequestScannerTest, RefusesWhatIsNotAScan) {
  ZqRequestScanner* scanner = ZqNewRequestScanner();
  Found found;
  EXPECT_EQ(ZqScanRequests(nullptr, kStatus4.data(), 3, Collect, &found), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqScanRequests(scanner, nullptr, 3, Collect, &found), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqScanRequests(scanner, kStatus4.data(), -1, Collect, &found), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqScanRequests(scanner, kStatus4.data(), 3, nullptr, &found), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(ZqEndRequestScan(nullptr, Collect, &found), ZQ_STATUS_INVALID_ARGUMENT);
  // A refused call must not reach the callback, so the Found is still empty after all five.
  EXPECT_TRUE(found.passed.empty() && found.requests.empty());
  ZqFreeRequestScanner(scanner);
}

struct ReplyCase {
  const char* name;
  ZqPrinterState state;
  int n;
  int reply;  // -1: refused
};

ZqPrinterState Paper(bool nearEnd, bool end) {
  ZqPrinterState state{};
  state.online = true;
  state.paperNearEnd = nearEnd;
  state.paperEnd = end;
  return state;
}

TEST(PaperSensorReplyTest, TheRollAndDrawerBitsOfAState) {
  ZqPrinterState drawer{};
  drawer.drawerPinHigh = true;
  // Near end sets 0x03 and end sets 0x0C, so both give 0x0F. 49 and 50, the digits 1 and 2 in
  // ASCII, are taken like 1 and 2; with 2 the paper flags do not count, so no paper still gives
  // 0x00.
  const ReplyCase cases[] = {
      {"paper present", Paper(false, false), 1, 0x00},
      {"near its end", Paper(true, false), 1, 0x03},
      {"no paper", Paper(false, true), 1, 0x0C},
      {"near end and none", Paper(true, true), 49, 0x0F},
      {"drawer pin high", drawer, 2, 0x01},
      {"drawer pin low", Paper(false, true), 50, 0x00},
      {"no such n", Paper(false, false), 3, -1},
  };
  for (const ReplyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // 0xAA is none of the expected replies, so a call that returns 0 without writing a reply
    // fails.
    uint8_t reply = 0xAA;
    const int32_t status = ZqPaperSensorReply(&c.state, c.n, &reply);
    if (c.reply < 0) {
      EXPECT_EQ(status, ZQ_STATUS_INVALID_ARGUMENT);
    } else {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(reply, c.reply);
    }
  }
}

TEST(TransmitStatusReplyTest, TheBytesReceivedElseTheBytesOfTheFlags) {
  ZqPrinterState received{};
  const uint8_t raw[4] = {0x16, 0x12, 0x12, 0x7E};
  // online stays false here, yet byte 1 is expected as 0x16, without the offline bit 0x08:
  // received bytes win over the flags.
  for (int i = 0; i < 4; ++i) received.raw[i] = raw[i];
  ZqPrinterState offline{};  // made up: nothing received
  ZqPrinterState paperOut{};
  paperOut.online = true;
  paperOut.paperEnd = true;
  paperOut.paperEndStop = true;
  // The made-up bytes start from 0x12. Offline adds 0x08 to byte 1, giving 0x1A; the paper-out
  // state adds 0x20 to byte 2, giving 0x32, and 0x60 to byte 4, giving 0x72.
  struct {
    const ZqPrinterState* state;
    int n;
    int reply;
  } const cases[] = {
      {&received, 1, 0x16}, {&received, 4, 0x7E}, {&offline, 1, 0x1A}, {&offline, 2, 0x12},
      {&paperOut, 1, 0x12}, {&paperOut, 2, 0x32}, {&paperOut, 4, 0x72}, {&received, 0, -1}, {&received, 5, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.n);
    uint8_t reply = 0;
    const int32_t status = ZqTransmitStatusReply(c.state, c.n, &reply);
    if (c.reply < 0) {
      EXPECT_EQ(status, ZQ_STATUS_INVALID_ARGUMENT);
      continue;
    }
    ASSERT_EQ(status, 0);
    EXPECT_EQ(reply, c.reply);
    // What the bytes say is the state they were made from.
    if (c.state != &received) {
      uint8_t all[4];
      for (int n = 1; n <= 4; ++n) ZqTransmitStatusReply(c.state, n, &all[n - 1]);
      EXPECT_EQ((all[0] & 0x08) != 0, !c.state->online);
      EXPECT_EQ((all[3] & 0x60) != 0, c.state->paperEnd);
    }
  }
}

}  // namespace
}  // namespace pelcor::test
