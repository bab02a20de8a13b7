// The paper that outgoing bytes feed, as ZqConfirmPrinted bounds its wait
// by: a table of byte strings with the feed each must give (in 1/180 inch
// units, the estimator's), whatever pieces they are cut into.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "link/paper_advance.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr double kUnitMm = 25.4 / 180;
constexpr std::uint8_t LF = 0x0A, ESC = 0x1B, GS = 0x1D, FS = 0x1C;

// Joining allows a case to mix listed command bytes with repeated fill and text, which one braced
// list cannot hold.
Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

struct FeedCase {
  const char* name;
  Bytes bytes;
  double units;  // 1/180 inch
};

// Data and parameters are often filled with LF on purpose: a byte wrongly taken as text would add
// a line and show up in the total. In the first bar code the newline is the last of its 5 counted
// data bytes, so only the LF after it adds 30.
std::vector<FeedCase> Cases() {
  // Some totals worked out: 100 characters at 48 a line make 48 + 48 + 4, three lines or 90 units.
  // A spacing of 10 still gives 24, the height of a character. The version 3 symbol has 17 + 12 =
  // 29 modules, plus 8 makes 37, times 4 is 148. The NV image is 3 * 8 = 24 dots tall and doubled
  // to 48. The cut adds 20 mm, divided by kUnitMm to fit the column.
  return {
      {"nothing", {}, 0},
      {"a line feed: 1/6 inch", {LF}, 30},
      {"CR LF is one line", {0x0D, LF}, 30},
      {"line spacing set", {ESC, '3', 60, LF, LF}, 120},
      {"ESC @ sets the spacing back", {ESC, '3', 60, ESC, '@', LF}, 30},
      {"ESC 2 sets the spacing back", {ESC, '3', 10, ESC, '2', LF}, 30},
      {"a line is at least as tall as its characters", {ESC, '3', 10, LF}, 24},
      {"double height characters", {GS, '!', 0x11, LF}, 48},
      {"ESC J feeds its units", {ESC, 'J', 180}, 180},
      {"ESC d feeds its lines", {ESC, 'd', 3}, 90},
      {"text fills lines of 48", Join({Text(std::string(100, 'A')), {LF}}), 90},
      {"double width fills lines of 24", Join({{GS, '!', 0x10}, Text(std::string(30, 'A')), {LF}}), 60},
      {"a raster image: its rows; its data is not text",
       Join({{GS, 'v', '0', 0, 2, 0, 100, 0}, Bytes(200, LF)}), 100},
      {"a raster image of double height", Join({{GS, 'v', '0', 2, 1, 0, 10, 0}, Bytes(10, LF)}), 20},
      {"bit image data is not text", Join({{ESC, '*', 33, 10, 0}, Bytes(30, LF), {LF}}), 30},
      {"parameters are not text", {ESC, '$', LF, 0, GS, 'L', LF, LF, ESC, 'a', LF}, 0},
      {"a cut with feed goes to the cutter", {GS, 'V', 66, 10}, 10 + 20 / kUnitMm},
      {"a cut without feed", {GS, 'V', 0}, 0},
      {"a bar code at its height with its text",
       Join({{GS, 'h', 80, GS, 'k', 73, 5}, Text("{B12\n"), {LF}}), 80 + 48 + 30},
      {"a bar code up to its NUL", Join({{GS, 'k', 4}, Text("AB\n"), {0}}), 162 + 48},
      {"a QR symbol sized from its data (version 3 at level H, module 4)",
       Join({{GS, '(', 'k', 3, 0, 49, 67, 4},
             {GS, '(', 'k', 23, 0, 49, 80, 48}, Bytes(20, LF),
             {GS, '(', 'k', 3, 0, 49, 81, 48}}),
       (17 + 4 * 3 + 8) * 4},
      {"stored graphics printed", Join({{GS, '(', 'L', 14, 0, 48, 112, 48, 1, 1, 49, 8, 0, 40, 0},
                                        Bytes(4, LF), {GS, '(', 'L', 2, 0, 48, 50}}),
       40},
      {"an NV image defined, then printed twice as tall",
       Join({{FS, 'q', 1, 2, 0, 3, 0}, Bytes(2 * 3 * 8, LF), {FS, 'p', 1, 3}}), 2 * 24},
      {"an NV image from before: taken as tall", {FS, 'p', 7, 0}, 1024},
      {"requests move nothing", {0x10, 0x04, 1, GS, 'r', 1, GS, 'a', 0x0F, GS, 'I', 67}, 0},
      {"an unknown command has no parameters", {ESC, LF}, 30},
  };
}

// The cuts are offsets into bytes and must ascend without passing the end, because cut - from is
// unsigned and would wrap. With 6 bytes and cuts 2 and 5 the pieces are 0 to 1, 2 to 4, and the
// last byte.
double Fed(const Bytes& bytes, const std::vector<std::size_t>& cuts) {
  PaperAdvance paper;
  paper.Configure(203, 48);
  std::size_t from = 0;
  for (std::size_t cut : cuts) {
    paper.Feed(bytes.data() + from, cut - from);
    from = cut;
  }
  paper.Feed(bytes.data() + from, bytes.size() - from);
  return paper.Millimetres();
}

TEST(PaperAdvanceTest, EachCommandFeedsWhatItPrintsInAnyPieces) {
  for (const FeedCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(Fed(c.bytes, {}), c.units * kUnitMm, 1e-6);
    // Both ends are included, which gives an empty first or last piece. The cuts between them
    // split commands, parameters and image data, so the estimator has to carry its position from
    // one Feed to the next.
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      ASSERT_NEAR(Fed(c.bytes, {cut}), c.units * kUnitMm, 1e-6) << "cut at " << cut;
    }
  }
}

TEST(PaperAdvanceTest, AllCasesInOneStreamAddUpInAnyPieces) {
  Bytes all;
  double units = 0;
  for (const FeedCase& c : Cases()) {
    all.insert(all.end(), c.bytes.begin(), c.bytes.end());
    // The modes a case set go back to their defaults, and a line ends.
    all.insert(all.end(), {ESC, '@', LF});
    // The extra 30 is the appended LF, at the default spacing that ESC @ has just restored.
    units += c.units + 30;
  }
  EXPECT_NEAR(Fed(all, {}), units * kUnitMm, 1e-6);
  // Two cuts make three pieces with a middle one of at most 3 bytes. The minimum keeps the second
  // cut inside the stream when fewer than 3 bytes remain.
  for (std::size_t cut = 0; cut <= all.size(); cut += 5) {
    ASSERT_NEAR(Fed(all, {cut, std::min(all.size(), cut + 3)}), units * kUnitMm, 1e-6) << cut;
  }
}

TEST(PaperAdvanceTest, RestartCountsAgainAndKeepsTheModes) {
  PaperAdvance paper;
  paper.Configure(203, 48);
  const Bytes first = {ESC, '3', 60, LF};
  paper.Feed(first.data(), first.size());
  paper.Restart();
  EXPECT_EQ(paper.Millimetres(), 0);
  // After the restart a line must still feed the 60 units set earlier; 30 would mean that the
  // spacing had been lost.
  const Bytes next = {LF};
  paper.Feed(next.data(), next.size());
  EXPECT_NEAR(paper.Millimetres(), 60 * kUnitMm, 1e-6);
}

TEST(PaperAdvanceTest, ACoarserPrinterFeedsLongerUnitsAndAnUnknownLineIsNarrow) {
  PaperAdvance paper;
  paper.Configure(100, 0);
  // Forty characters tell the widths apart: they would fit on one line of 48, but take 32 + 8 on
  // lines of 32.
  const Bytes bytes = Join({Text(std::string(40, 'A')), {LF}});
  paper.Feed(bytes.data(), bytes.size());
  // 32 characters a line when unknown: two lines of 30 units of 1/100 inch.
  EXPECT_NEAR(paper.Millimetres(), 2 * 30 * 25.4 / 100, 1e-6);
}

}  // namespace
}  // namespace pelcor::test
