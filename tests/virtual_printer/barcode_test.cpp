// Every bar code system of GS k prints a symbol that a scanner reads back to
// the data sent, at the module width and height the commands set.
#include <gtest/gtest.h>

#include "render_helpers.h"
#include "support/temp_work_dir.h"
#include "virtual_printer/glyphs.h"
#include "virtual_printer/png_output.h"
#include "zbar_reader.h"

namespace vprinter {
namespace {

using test::Bytes;
using test::Join;
using test::Text;

struct BarcodeCase {
  const char* name;
  int system;  // GS k m, with a length byte (65..73)
  std::string data;
  std::string scanned;  // what zbarimg reports
};

std::ostream& operator<<(std::ostream& out, const BarcodeCase& c) { return out << c.name; }

class Barcode : public ::testing::TestWithParam<BarcodeCase> {};

TEST_P(Barcode, ScansBackToItsData) {
  if (!test::ZbarInstalled()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  const BarcodeCase& c = GetParam();
  const Bytes bytes = Join({{0x1D, 0x68, 80, 0x1D, 0x77, 2, 0x1D, 0x48, 2, 0x1D, 0x6B,
                             static_cast<std::uint8_t>(c.system), static_cast<std::uint8_t>(c.data.size())},
                            Text(c.data)});
  const RenderResult result = Render(bytes);
  ASSERT_TRUE(result.events.empty()) << result.events[0].detail;
  ASSERT_EQ(result.pages.size(), 1u);
  const Page& page = result.pages[0];
  // 80 dots of bars, then the human-readable line of font A.
  EXPECT_EQ(page.Length(), 80 + 24);
  EXPECT_EQ(test::InkIn(page, 0, 0, page.Width(), 80).count > 0, true);
  pelcor::test::TempWorkDir folder;
  WritePng(page, (folder.Path() / "code.png").string(), 40);
  const std::vector<std::string> symbols = test::ScanWithZbar(folder.Path() / "code.png");
  ASSERT_EQ(symbols.size(), 1u) << ::testing::PrintToString(symbols);
  EXPECT_EQ(symbols[0], c.scanned);
}

INSTANTIATE_TEST_SUITE_P(
    Systems, Barcode,
    ::testing::Values(BarcodeCase{"ean13", 67, "690123456789", "EAN-13:6901234567892"},
                      BarcodeCase{"ean13_with_check_digit", 67, "6901234567892", "EAN-13:6901234567892"},
                      BarcodeCase{"ean8", 68, "1234567", "EAN-8:12345670"},
                      BarcodeCase{"upca", 65, "01234567890", "EAN-13:0012345678905"},
                      BarcodeCase{"code39", 69, "ABC-123", "CODE-39:ABC-123"},
                      BarcodeCase{"itf", 70, "12345678", "I2/5:12345678"},
                      BarcodeCase{"codabar", 71, "A40156B", "Codabar:A40156B"},
                      BarcodeCase{"code93", 72, "TEST93", "CODE-93:TEST93"},
                      BarcodeCase{"code128_set_b", 73, "{Bhello", "CODE-128:hello"},
                      BarcodeCase{"code128_set_c", 73, std::string("{C\x0C\x22\x38", 5), "CODE-128:123456"}),
    [](const auto& test_info) { return std::string(test_info.param.name); });

// The module width sets the width of every bar: twice the width, twice the
// symbol.
TEST(Barcode, ModuleWidthScalesTheSymbol) {
  const auto width = [](int module) {
    const Bytes bytes =
        Join({{0x1D, 0x77, static_cast<std::uint8_t>(module), 0x1D, 0x6B, 73, 7}, Text("{Bhello")});
    const RenderResult result = Render(bytes);
    return result.pages.empty() ? 0 : test::InkOf(result.pages[0]).right - test::InkOf(result.pages[0]).left;
  };
  EXPECT_GT(width(2), 0);
  EXPECT_EQ(width(4), 2 * width(2));
  EXPECT_EQ(width(6), 3 * width(2));
}

// GS ( k QR functions: select the model (n1 49, 50 or 51), store, print.
Bytes QrModel(std::uint8_t n1) { return {0x1D, 0x28, 0x6B, 4, 0, 49, 65, n1, 0}; }
Bytes QrStoreAndPrint(const std::string& data) {
  const auto n = static_cast<int>(data.size()) + 3;
  return Join({{0x1D, 0x28, 0x6B, static_cast<std::uint8_t>(n & 0xFF), static_cast<std::uint8_t>(n >> 8), 49, 80, 48},
               Text(data), {0x1D, 0x28, 0x6B, 3, 0, 49, 81, 48}});
}

// The first QR model (and micro QR) cannot be drawn here: reported, never a
// model-2 symbol in its place; ESC @ returns to model 2.
TEST(Barcode, QrModelOneIsReportedNotDrawnAsModelTwo) {
  struct Case {
    Bytes bytes;
    bool drawn;
    const char* reported;
  };
  const Case kCases[] = {
      {Join({QrModel(49), QrStoreAndPrint("model one")}), false, "QR model 1 not drawn"},
      {Join({QrModel(51), QrStoreAndPrint("micro")}), false, "micro QR not drawn"},
      {Join({QrModel(50), QrStoreAndPrint("model two")}), true, nullptr},
      {Join({QrModel(49), {0x1B, 0x40}, QrStoreAndPrint("after reset")}), true, nullptr},
  };
  for (const Case& c : kCases) {
    PrinterConfig config;
    config.explain = true;
    const RenderResult result = Render(c.bytes, config);
    const int ink = result.pages.empty() ? 0 : test::InkOf(result.pages[0]).count;
    EXPECT_EQ(ink > 0, c.drawn);
    if (c.reported == nullptr) {
      EXPECT_TRUE(result.events.empty());
      continue;
    }
    ASSERT_EQ(result.events.size(), 1u);
    EXPECT_EQ(result.events[0].kind, PrinterEvent::Kind::kOther);
    EXPECT_EQ(result.events[0].detail, c.reported);
    ASSERT_FALSE(result.explain.empty());
    EXPECT_NE(result.explain.back().meaning.find("not drawn"), std::string::npos);
  }
}

TEST(Fonts, MissingFontFileIsNamedWithItsPackage) {
  try {
    GlyphCells cells(FontFiles{"/nonexistent/DejaVuSansMono.ttf", DefaultFontFiles().chinese});
    FAIL() << "no exception";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent/DejaVuSansMono.ttf"), std::string::npos);
    EXPECT_NE(std::string(error.what()).find("fonts-dejavu-core"), std::string::npos);
  }
}

}  // namespace
}  // namespace vprinter
