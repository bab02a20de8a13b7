// ZqEncodeRaster: plain and compact encodings of the same rows laid on the
// virtual printer's paper must be the same page dot for dot, and compact
// must be smaller wherever there is white to skip.
#include <gtest/gtest.h>
#include <sys/mman.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "pelcor.h"
#include "virtual_printer/interpreter.h"

namespace pelcor::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int kPaperDots = 576;
constexpr int kRowBytes = kPaperDots / 8;

// 1-bit rows, 72 bytes each, 1 = ink.
struct Rows {
  int height = 0;
  Bytes bits;
  explicit Rows(int rows) : height(rows), bits(static_cast<std::size_t>(rows) * kRowBytes, 0) {}
  void Set(int x, int y) { bits[static_cast<std::size_t>(y) * kRowBytes + x / 8] |= 0x80 >> (x % 8); }
  void Line(int x0, int x1, int y) {
    for (int x = x0; x < x1; ++x) Set(x, y);
  }
  void Box(int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) Line(x0, x1, y);
  }
};

Bytes Encode(const Rows& rows, int bandHeight, bool compact) {
  const ZqRasterOptions options{bandHeight, compact ? 1 : 0};
  const std::int32_t size = ZqEncodeRaster(rows.bits.data(), kRowBytes, rows.height, &options, nullptr, 0);
  EXPECT_GE(size, 0);
  Bytes out(static_cast<std::size_t>(std::max(size, 0)));
  EXPECT_EQ(ZqEncodeRaster(rows.bits.data(), kRowBytes, rows.height, &options, out.data(), out.size()), size);
  return out;
}

// The stream's one page; a row with dots at both edges follows the
// encoding, so a margin left behind or a feed too short or too long
// changes the page.
vprinter::Page Paper(const Bytes& encoding, int maxRows) {
  Rows marker(1);
  marker.Set(0, 0);
  marker.Set(kPaperDots - 1, 0);
  Bytes stream = encoding;
  const Bytes after = Encode(marker, 0, false);
  stream.insert(stream.end(), after.begin(), after.end());
  vprinter::PrinterConfig config;
  config.widthDots = kPaperDots;
  config.maxPageLength = maxRows;
  vprinter::RenderResult result = vprinter::Render(stream, config);
  EXPECT_EQ(result.pages.size(), 1u);
  for (const vprinter::PrinterEvent& event : result.events) {
    EXPECT_NE(event.kind, vprinter::PrinterEvent::Kind::kMalformed) << event.detail;
    EXPECT_NE(event.kind, vprinter::PrinterEvent::Kind::kUnknown) << event.detail;
    EXPECT_NE(event.kind, vprinter::PrinterEvent::Kind::kPageLimit) << event.detail;
  }
  return result.pages.empty() ? vprinter::Page(kPaperDots) : std::move(result.pages.front());
}

void ExpectSamePaper(const vprinter::Page& plain, const vprinter::Page& compact) {
  ASSERT_EQ(compact.Length(), plain.Length());
  for (int y = 0; y < plain.Length(); ++y) {
    const std::uint8_t* a = plain.Row(y);
    const std::uint8_t* b = compact.Row(y);
    ASSERT_TRUE(std::equal(a, a + plain.BytesPerRow(), b)) << "row " << y;
  }
}

// The tallest command in the stream, from the interpreter's own reading.
int TallestCommand(const Bytes& encoding) {
  vprinter::PrinterConfig config;
  config.explain = true;
  config.maxPageLength = 1 << 17;
  int tallest = 0;
  for (const vprinter::ExplainLine& line : vprinter::Render(encoding, config).explain) {
    if (line.name != "GS v 0") continue;
    const std::size_t by = line.meaning.find("×");
    tallest = std::max(tallest, std::stoi(line.meaning.substr(by + std::string("×").size())));
  }
  return tallest;
}

struct Case {
  const char* name;
  int height;
  std::function<void(Rows&)> draw;
  bool whiteToSkip;  // white rows, or ink narrower than the paper
};

Rows Drawn(const Case& c) {
  Rows rows(c.height);
  c.draw(rows);
  return rows;
}

// Two lines of ink with `gap` white rows between them.
Case Gap(const char* name, int gap) {
  return {name, gap + 2, [gap](Rows& r) {
            r.Line(40, 300, 0);
            r.Line(100, 500, gap + 1);
          },
          true};
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"all white", 300, [](Rows&) {}, true},
      {"all black", 120, [](Rows& r) { r.Box(0, kPaperDots, 0, 120); }, false},
      {"one dot in each corner", 80,
       [](Rows& r) {
         r.Set(0, 0);
         r.Set(kPaperDots - 1, 0);
         r.Set(0, 79);
         r.Set(kPaperDots - 1, 79);
       },
       true},
      {"ink only at the far right", 60, [](Rows& r) { r.Box(560, kPaperDots, 0, 60); }, true},
      {"ink from dot 7", 40, [](Rows& r) { r.Box(7, 200, 0, 40); }, true},
      {"ink from dot 9", 40, [](Rows& r) { r.Box(9, 200, 0, 40); }, true},
      {"ink at dot 575", 40, [](Rows& r) { r.Box(575, 576, 0, 40); }, true},
      {"ink from dot 9 to the edge", 40, [](Rows& r) { r.Box(9, kPaperDots, 0, 40); }, true},
      Gap("blank run of 1", 1),
      Gap("blank run of 254", 254),
      Gap("blank run of 255", 255),
      Gap("blank run of 256", 256),
      Gap("blank run of 10000", 10000),
      {"white above and below", 400, [](Rows& r) { r.Box(100, 200, 150, 250); }, true},
      {"text lines of changing width", 600,
       [](Rows& r) {
         for (int line = 0; line < 20; ++line) {
           const int left = (line * 37) % 200;
           const int right = left + 60 + (line * 53) % 300;
           for (int y = line * 30; y < line * 30 + 24; y += 2) r.Line(left, right, y);
         }
       },
       true},
      {"checker at full width", 64,
       [](Rows& r) {
         for (int y = 0; y < 64; ++y) {
           for (int x = y % 2; x < kPaperDots; x += 2) r.Set(x, y);
         }
       },
       false},
  };
  return cases;
}

TEST(CompactRasterTest, PaperIsTheSameAndCompactIsSmallerWhereThereIsWhite) {
  for (const Case& c : Cases()) {
    const Rows rows = Drawn(c);
    for (int bandHeight : {0, 24, 255}) {
      SCOPED_TRACE(std::string(c.name) + ", bands of " + std::to_string(bandHeight));
      const Bytes plain = Encode(rows, bandHeight, false);
      const Bytes compact = Encode(rows, bandHeight, true);
      ExpectSamePaper(Paper(plain, 1 << 16), Paper(compact, 1 << 16));
      if (c.whiteToSkip) {
        EXPECT_LT(compact.size(), plain.size());
      } else {
        EXPECT_LE(compact.size(), plain.size());
      }
      if (bandHeight > 0) {
        EXPECT_LE(TallestCommand(compact), bandHeight);
      }
    }
  }
}

TEST(CompactRasterTest, LongWhiteRunsCostAFewFeedsAndNoRows) {
  // 10000 white rows between two lines: 39 feeds of 255 and one of 55,
  // beside two narrow bands and their margins.
  const Rows rows = Drawn(Gap("", 10000));
  const Bytes compact = Encode(rows, 0, true);
  EXPECT_LT(compact.size(), 40u * 3 + 2 * (8 + 4 + 60) + 4);
  const Rows white = Drawn({"", 10000, [](Rows&) {}, true});
  EXPECT_EQ(Encode(white, 0, true).size(), 40u * 3);
}

TEST(CompactRasterTest, PicturesTallerThanOneCommand) {
  // 70000 rows: more than the 16-bit row field of one command, plain and
  // compact alike; ink at the top, the middle and the bottom.
  Rows rows(70000);
  rows.Box(0, kPaperDots, 0, 3);
  rows.Box(30, 90, 65530, 65540);
  rows.Box(500, kPaperDots, 69990, 70000);
  const Bytes plain = Encode(rows, 0, false);
  const Bytes compact = Encode(rows, 0, true);
  EXPECT_EQ(plain.size(), 2u * 8 + 70000u * kRowBytes);
  EXPECT_LT(compact.size(), 4000u);
  EXPECT_LE(TallestCommand(plain), 65535);
  ExpectSamePaper(Paper(plain, 1 << 17), Paper(compact, 1 << 17));
}

TEST(CompactRasterTest, PlainIsFullWidthBandsWithTheRestInTheLast) {
  const std::uint8_t bits[] = {0x80, 0x01, 0x00, 0x00, 0xFF, 0xFE};
  const ZqRasterOptions bands{2, 0};
  Bytes out(64, 0xEE);
  ASSERT_EQ(ZqEncodeRaster(bits, 2, 3, &bands, out.data(), out.size()), 2 * 8 + 6);
  const Bytes expected = {0x1D, 0x76, 0x30, 0x00, 2, 0, 2, 0, 0x80, 0x01, 0x00, 0x00,
                          0x1D, 0x76, 0x30, 0x00, 2, 0, 1, 0, 0xFF, 0xFE};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 22), expected);
  // Null options: plain, one command.
  ASSERT_EQ(ZqEncodeRaster(bits, 2, 3, nullptr, out.data(), out.size()), 8 + 6);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Bytes({0x1D, 0x76, 0x30, 0x00, 2, 0, 3, 0}));
}

TEST(CompactRasterTest, CompactCommandsAreFeedsMarginsAndNarrowBands) {
  // Rows of 40 bytes: one white, then ink in the third byte only: a feed of
  // one dot, the margin at dot 16, a band one byte wide, the margin back at 0.
  Bytes bits(80, 0);
  bits[40 + 2] = 0x18;
  const ZqRasterOptions compact{0, 1};
  Bytes out(128);
  ASSERT_EQ(ZqEncodeRaster(bits.data(), 40, 2, &compact, out.data(), out.size()), 3 + 4 + 9 + 4);
  const Bytes expected = {0x1B, 0x4A, 1, 0x1D, 0x4C, 16, 0, 0x1D, 0x76, 0x30, 0x00,
                          1,    0,    1, 0,    0x18, 0x1D, 0x4C, 0, 0};
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), expected);
  // Where compact would be no smaller (two rows of 4 bytes), the plain
  // bytes are given.
  const ZqRasterOptions plain{0, 0};
  const std::uint8_t small[8] = {0, 0, 0, 0, 0, 0, 0x18, 0};
  Bytes plainBytes(64), compactBytes(64);
  ASSERT_EQ(ZqEncodeRaster(small, 4, 2, &plain, plainBytes.data(), plainBytes.size()), 16);
  ASSERT_EQ(ZqEncodeRaster(small, 4, 2, &compact, compactBytes.data(), compactBytes.size()), 16);
  EXPECT_EQ(compactBytes, plainBytes);
}

TEST(CompactRasterTest, SizeIsToldWithoutWritingWhenItDoesNotFit) {
  Rows rows(10);
  rows.Box(8, 16, 2, 5);
  const ZqRasterOptions compact{0, 1};
  const std::int32_t size = ZqEncodeRaster(rows.bits.data(), kRowBytes, 10, &compact, nullptr, 0);
  ASSERT_GT(size, 0);
  Bytes out(static_cast<std::size_t>(size) - 1, 0xEE);
  EXPECT_EQ(ZqEncodeRaster(rows.bits.data(), kRowBytes, 10, &compact, out.data(), out.size()), size);
  EXPECT_EQ(out, Bytes(out.size(), 0xEE));
  EXPECT_EQ(ZqEncodeRaster(nullptr, kRowBytes, 0, &compact, nullptr, 0), 0);
}

TEST(CompactRasterTest, BadArgumentsAreRefused) {
  const std::uint8_t row[4] = {1, 2, 3, 4};
  const ZqRasterOptions good{0, 1};
  struct BadCase {
    const char* name;
    const std::uint8_t* bits;
    std::int32_t bytesPerRow, rows;
    ZqRasterOptions options;
  };
  const BadCase cases[] = {
      {"null bits with rows", nullptr, 4, 1, good},
      {"no bytes a row", row, 0, 1, good},
      {"negative bytes a row", row, -4, 1, good},
      {"a row wider than the field", row, 65536, 0, good},
      {"negative rows", row, 4, -1, good},
      {"negative band height", row, 4, 1, {-1, 1}},
      {"band height beyond the field", row, 4, 1, {65536, 0}},
      {"compact neither 0 nor 1", row, 4, 1, {0, 2}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::uint8_t out[64];
    EXPECT_EQ(ZqEncodeRaster(c.bits, c.bytesPerRow, c.rows, &c.options, out, sizeof out),
              ZQ_STATUS_INVALID_ARGUMENT);
  }
}

TEST(CompactRasterTest, EncodingsBeyondInt32AreRefused) {
  // 65535 bytes a row and 32800 rows is over 2 GiB of plain raster; the
  // rows are untouched zero pages, never committed.
  const std::size_t length = std::size_t{65535} * 32800;
  void* rows = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(rows, MAP_FAILED);
  const ZqRasterOptions plain{0, 0};
  EXPECT_EQ(ZqEncodeRaster(static_cast<const std::uint8_t*>(rows), 65535, 32800, &plain, nullptr, 0),
            ZQ_STATUS_INVALID_ARGUMENT);
  ::munmap(rows, length);
}

}  // namespace
}  // namespace pelcor::test
