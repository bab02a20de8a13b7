// Every bar code system, QR and PDF417, in both forms: the printer's own
// commands and a picture. The virtual printer prints the bytes and zbarimg
// reads the page back to exactly the data; PDF417, which zbar cannot read,
// is checked by its bytes and against libzint's own symbol.
#include <gtest/gtest.h>
#include <zint.h>

#include <memory>

#include "codes/code_symbols.h"
#include "symbol_helpers.h"

namespace pelcor {
namespace {

using test::ProfileWithEverySymbol;
using test::ProfileWithoutSymbols;
using Bytes = std::vector<std::uint8_t>;

struct ScanCase {
  const char* name;
  const char* system;  // empty: a QR code
  std::string data;
  std::string scanned;  // what zbarimg reports
};

std::ostream& operator<<(std::ostream& out, const ScanCase& c) { return out << c.name; }

const ScanCase kScanCases[] = {
    {"upca", "UPC-A", "01234567890", "EAN-13:0012345678905"},
    {"upca_with_check_digit", "UPCA", "012345678905", "EAN-13:0012345678905"},
    // zbarimg writes UPC-A and UPC-E out as the EAN-13 number they stand for.
    {"upce", "UPC-E", "0123456", "EAN-13:0012345000065"},
    {"ean13", "EAN13", "690123456789", "EAN-13:6901234567892"},
    {"ean13_with_check_digit", "ean-13", "6901234567892", "EAN-13:6901234567892"},
    {"ean8", "EAN8", "1234567", "EAN-8:12345670"},
    {"code39", "CODE39", "ABC-123 $", "CODE-39:ABC-123 $"},
    {"itf", "ITF", "12345678", "I2/5:12345678"},
    {"codabar", "CODABAR", "A40156B", "Codabar:A40156B"},
    {"code93", "CODE93", "Test93", "CODE-93:Test93"},
    {"code128_text", "CODE128", "Hello, {world}", "CODE-128:Hello, {world}"},
    {"code128_digits", "CODE128", "No. 123456789 ok", "CODE-128:No. 123456789 ok"},
    {"qr", "", "https://example.com/receipt?id=42", "QR-Code:https://example.com/receipt?id=42"},
    {"qr_long", "", std::string(300, 'q'), "QR-Code:" + std::string(300, 'q')},
};

SymbolBytes MakeSymbol(const ScanCase& c, const PrinterProfile& profile, SymbolForm form) {
  if (c.system[0] == '\0') {
    QrRequest request;
    request.data = c.data;
    request.form = form;
    return QrBytes(request, profile);
  }
  BarcodeRequest request;
  EXPECT_TRUE(BarcodeSystemByName(c.system, request.system));
  request.data = c.data;
  request.form = form;
  return BarcodeBytes(request, profile);
}

// A picture is raster bit images; the printer's own forms are GS k / GS ( k.
bool IsPicture(const Bytes& bytes) { return bytes.size() > 3 && bytes[0] == 0x1D && bytes[1] == 0x76; }

class Scanned : public ::testing::TestWithParam<ScanCase> {
 protected:
  void SetUp() override {
    if (!vprinter::test::ZbarInstalled()) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  }
};

TEST_P(Scanned, NativeCommandsReadBackToTheData) {
  const SymbolBytes symbol = MakeSymbol(GetParam(), ProfileWithEverySymbol(), SymbolForm::kAsProfileAllows);
  ASSERT_EQ(symbol.problem, "");
  EXPECT_FALSE(IsPicture(symbol.bytes));
  EXPECT_EQ(test::ScanPrinted(symbol.bytes), std::vector<std::string>{GetParam().scanned});
}

TEST_P(Scanned, PictureReadsBackToTheData) {
  const SymbolBytes symbol = MakeSymbol(GetParam(), ProfileWithEverySymbol(), SymbolForm::kPicture);
  ASSERT_EQ(symbol.problem, "");
  EXPECT_TRUE(IsPicture(symbol.bytes));
  EXPECT_EQ(test::ScanPrinted(symbol.bytes), std::vector<std::string>{GetParam().scanned});
}

// A printer whose profile lacks the system gets the picture unasked.
TEST_P(Scanned, PrinterWithoutTheSymbolGetsThePicture) {
  const SymbolBytes asked = MakeSymbol(GetParam(), ProfileWithEverySymbol(), SymbolForm::kPicture);
  const SymbolBytes unasked = MakeSymbol(GetParam(), ProfileWithoutSymbols(), SymbolForm::kAsProfileAllows);
  ASSERT_EQ(unasked.problem, "");
  EXPECT_EQ(unasked.bytes, asked.bytes);
}

INSTANTIATE_TEST_SUITE_P(Symbols, Scanned, ::testing::ValuesIn(kScanCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The human-readable text lies above, below, both or nowhere in the
// picture as in the printer's own form: ink in the bands around the bars.
TEST(BarcodePicture, TextGoesWhereAsked) {
  const auto inkAboveAndBelow = [](HumanReadable where) {
    BarcodeRequest request;
    request.system = BarcodeSystem::kCode128;
    request.data = "TEXT42";
    request.heightDots = 60;
    request.text = where;
    request.form = SymbolForm::kPicture;
    const vprinter::RenderResult result = vprinter::Render(BarcodeBytes(request, ProfileWithEverySymbol()).bytes);
    const vprinter::Page& page = result.pages.at(0);
    // The bars are the 60 rows where the first column of ink is dark all the way.
    int firstBarRow = -1, lastBarRow = -1;
    for (int y = 0; y < page.Length(); ++y) {
      bool rowHasInk = false;
      for (int x = 0; x < page.Width() && !rowHasInk; ++x) rowHasInk = page.Dot(x, y);
      if (rowHasInk && page.Dot(0, y)) {
        if (firstBarRow < 0) firstBarRow = y;
        lastBarRow = y;
      }
    }
    int above = 0, below = 0;
    for (int y = 0; y < page.Length(); ++y) {
      for (int x = 0; x < page.Width(); ++x) {
        if (!page.Dot(x, y)) continue;
        if (y < firstBarRow) ++above;
        if (y > lastBarRow) ++below;
      }
    }
    EXPECT_EQ(lastBarRow - firstBarRow + 1, 60);
    return std::pair<bool, bool>(above > 0, below > 0);
  };
  EXPECT_EQ(inkAboveAndBelow(HumanReadable::kNone), std::make_pair(false, false));
  EXPECT_EQ(inkAboveAndBelow(HumanReadable::kBelow), std::make_pair(false, true));
  EXPECT_EQ(inkAboveAndBelow(HumanReadable::kAbove), std::make_pair(true, false));
  EXPECT_EQ(inkAboveAndBelow(HumanReadable::kBoth), std::make_pair(true, true));
}

// The printer's own bar code: its settings, then GS k with the length byte
// and CODE128's code sets (C for the run of digits).
TEST(BarcodeCommands, Code128BytesChooseCodeSets) {
  BarcodeRequest request;
  request.system = BarcodeSystem::kCode128;
  request.data = "No{123456";
  request.heightDots = 100;
  request.moduleWidth = 3;
  request.text = HumanReadable::kBoth;
  request.textFont = 1;
  const SymbolBytes symbol = BarcodeBytes(request, ProfileWithEverySymbol());
  const Bytes expected{0x1D, 0x68, 100, 0x1D, 0x77, 3, 0x1D, 0x48, 3, 0x1D, 0x66, 1, 0x1D, 0x6B, 73, 11,
                       '{',  'B',  'N', 'o',  '{',  '{', '{',  'C',  12, 34,   56};
  EXPECT_EQ(symbol.bytes, expected) << symbol.problem;
}

TEST(BarcodeCommands, Code128OddDigitRunStartsInSetB) {
  BarcodeRequest request;
  request.system = BarcodeSystem::kCode128;
  request.data = "12345";
  const SymbolBytes symbol = BarcodeBytes(request, ProfileWithEverySymbol());
  const Bytes tail(symbol.bytes.end() - 8, symbol.bytes.end());
  EXPECT_EQ(tail, (Bytes{7, '{', 'B', '1', '{', 'C', 23, 45}));
}

// PDF417 ---------------------------------------------------------------

Pdf417Request SamplePdf417(SymbolForm form) {
  Pdf417Request request;
  request.data = "PDF417 receipt 0042";
  request.columns = 4;
  request.moduleWidth = 2;
  request.rowHeight = 3;
  request.errorLevel = 2;
  request.form = form;
  return request;
}

TEST(Pdf417, NativeBytesAreTheFunctionsInOrder) {
  const SymbolBytes symbol = Pdf417Bytes(SamplePdf417(SymbolForm::kAsProfileAllows), ProfileWithEverySymbol());
  Bytes expected{0x1D, 0x28, 0x6B, 3, 0, 48, 65, 4,      // columns
                 0x1D, 0x28, 0x6B, 3, 0, 48, 66, 0,      // rows: automatic
                 0x1D, 0x28, 0x6B, 3, 0, 48, 67, 2,      // module width
                 0x1D, 0x28, 0x6B, 3, 0, 48, 68, 3,      // row height
                 0x1D, 0x28, 0x6B, 4, 0, 48, 69, 48, 50, // error level 2
                 0x1D, 0x28, 0x6B, 3, 0, 48, 70, 0,      // standard, not truncated
                 0x1D, 0x28, 0x6B, 22, 0, 48, 80, 48};   // store 19 bytes
  const std::string data = "PDF417 receipt 0042";
  expected.insert(expected.end(), data.begin(), data.end());
  expected.insert(expected.end(), {0x1D, 0x28, 0x6B, 3, 0, 48, 81, 48});  // print
  EXPECT_EQ(symbol.bytes, expected) << symbol.problem;
}

// The picture is libzint's own symbol, module for module, at the module
// width and row height asked; and it prints as the printer's own form does.
TEST(Pdf417, PictureIsLibzintsSymbol) {
  const SymbolBytes picture = Pdf417Bytes(SamplePdf417(SymbolForm::kPicture), ProfileWithEverySymbol());
  ASSERT_EQ(picture.problem, "");
  ASSERT_TRUE(IsPicture(picture.bytes));

  std::unique_ptr<zint_symbol, void (*)(zint_symbol*)> zint(ZBarcode_Create(), ZBarcode_Delete);
  zint->symbology = BARCODE_PDF417;
  zint->option_1 = 2;
  zint->option_2 = 4;
  const std::string data = "PDF417 receipt 0042";
  ASSERT_LT(ZBarcode_Encode(zint.get(), reinterpret_cast<const unsigned char*>(data.data()),
                            static_cast<int>(data.size())),
            ZINT_ERROR);

  const vprinter::RenderResult result = vprinter::Render(picture.bytes);
  ASSERT_EQ(result.pages.size(), 1u);
  const vprinter::Page& page = result.pages[0];
  ASSERT_EQ(page.Length(), zint->rows * 6);
  int mismatches = 0;
  for (int y = 0; y < page.Length(); ++y) {
    for (int x = 0; x < page.Width(); ++x) {
      const int row = y / 6, column = x / 2;
      const bool module = column < zint->width && ((zint->encoded_data[row][column >> 3] >> (column & 7)) & 1);
      if (page.Dot(x, y) != module) ++mismatches;
    }
  }
  EXPECT_EQ(mismatches, 0);

  const SymbolBytes native = Pdf417Bytes(SamplePdf417(SymbolForm::kAsProfileAllows), ProfileWithEverySymbol());
  const vprinter::RenderResult printed = vprinter::Render(native.bytes);
  ASSERT_EQ(printed.pages.size(), 1u);
  EXPECT_TRUE(test::SameDots(printed.pages[0], page)) << "the printer's own PDF417 differs from the picture";
}

// QR ------------------------------------------------------------------

TEST(QrCommands, NativeBytesAreModelSizeLevelStorePrint) {
  QrRequest request;
  request.data = "abc";
  request.moduleSize = 6;
  request.errorCorrection = QrErrorCorrection::kQ;
  const SymbolBytes symbol = QrBytes(request, ProfileWithEverySymbol());
  const Bytes expected{0x1D, 0x28, 0x6B, 4, 0, 49, 65, 50, 0,  0x1D, 0x28, 0x6B, 3, 0, 49, 67, 6,
                       0x1D, 0x28, 0x6B, 3, 0, 49, 69, 50,     0x1D, 0x28, 0x6B, 6, 0, 49, 80, 48,
                       'a',  'b',  'c',  0x1D, 0x28, 0x6B, 3, 0, 49, 81, 48};
  EXPECT_EQ(symbol.bytes, expected) << symbol.problem;
}

// A printer that holds QR codes only up to a version gets a picture of a
// larger symbol; one that holds larger ones gets its own commands.
TEST(QrCommands, LargerThanThePrintersLargestVersionIsAPicture) {
  QrRequest request;
  request.data = std::string(200, 'x');  // version 9 or so at level M
  request.moduleSize = 2;
  PrinterProfile small = ProfileWithEverySymbol();
  small.qrLargestVersion = 5;
  EXPECT_TRUE(IsPicture(QrBytes(request, small).bytes));
  PrinterProfile large = ProfileWithEverySymbol();
  large.qrLargestVersion = 20;
  EXPECT_FALSE(IsPicture(QrBytes(request, large).bytes));
}

}  // namespace
}  // namespace pelcor

namespace pelcor {
namespace {

// The picture of a QR code is the symbol the printer draws for its own
// commands, dot for dot.
TEST(QrPicture, PrintsAsThePrintersOwnSymbol) {
  QrRequest request;
  request.data = "same symbol either way";
  request.moduleSize = 5;
  request.errorCorrection = QrErrorCorrection::kH;
  const SymbolBytes native = QrBytes(request, test::ProfileWithEverySymbol());
  request.form = SymbolForm::kPicture;
  const SymbolBytes picture = QrBytes(request, test::ProfileWithEverySymbol());
  const vprinter::RenderResult a = vprinter::Render(native.bytes);
  const vprinter::RenderResult b = vprinter::Render(picture.bytes);
  ASSERT_EQ(a.pages.size(), 1u);
  ASSERT_EQ(b.pages.size(), 1u);
  EXPECT_TRUE(test::SameDots(a.pages[0], b.pages[0]));
}

}  // namespace
}  // namespace pelcor

namespace pelcor {
namespace {

// Both forms are placed by the current alignment (ESC a): centred, the
// symbol's ink is as far from the left edge as from the right.
TEST(SymbolPlacement, CentredByTheAlignment) {
  for (const SymbolForm form : {SymbolForm::kAsProfileAllows, SymbolForm::kPicture}) {
    QrRequest request;
    request.data = "centre";
    request.form = form;
    const vprinter::RenderResult result = test::RenderCentred(QrBytes(request, test::ProfileWithEverySymbol()).bytes);
    ASSERT_EQ(result.pages.size(), 1u);
    const vprinter::Page& page = result.pages[0];
    int left = page.Width(), right = 0;
    for (int y = 0; y < page.Length(); ++y) {
      for (int x = 0; x < page.Width(); ++x) {
        if (!page.Dot(x, y)) continue;
        left = std::min(left, x);
        right = std::max(right, x + 1);
      }
    }
    ASSERT_GT(right, left);
    // A picture's rows are whole bytes: up to 7 dots of its width are blank.
    EXPECT_LE(std::abs(left - (page.Width() - right)), 8) << "form " << static_cast<int>(form);
    EXPECT_GT(left, 200);
  }
}

}  // namespace
}  // namespace pelcor
