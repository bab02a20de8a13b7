// Data a symbol cannot carry and options out of range: an empty result with
// a reason, and through the exports -3 with nothing written.
#include <gtest/gtest.h>

#include <functional>

#include "codes/code_symbols.h"
#include "support/capture_link.h"
#include "symbol_helpers.h"

namespace pelcor {
namespace {

// Bad input is kept as a table whose rows each hold two callables: one asks the internal builders
// for bytes, the other goes through the exported functions. Barcode, Qr and Pdf fill one request,
// let a row change it, and derive the options of the export from the result, so both routes are
// given the same settings. The parameterised tests run each row against two printer profiles and
// on a capturing link. A last test takes values close to some of the refused ones.
struct RefusedCase {
  const char* name;
  // Takes the profile at call time, so one row can be tried on several printers.
  std::function<SymbolBytes(const PrinterProfile&)> make;
  std::function<std::int32_t(ZqLink*)> exported;
};

// GoogleTest prints the parameter with this in its messages; the std::function members have no
// readable form.
std::ostream& operator<<(std::ostream& out, const RefusedCase& c) { return out << c.name; }

// system and systemName must mean the same bar code system: the first reaches only BarcodeBytes,
// the second only the export. A change must leave data and system alone, because the export is
// given the parameters, not the request's copies.
RefusedCase Barcode(const char* name, BarcodeSystem system, std::string data, const char* systemName,
                    std::function<void(BarcodeRequest&)> change = nullptr) {
  BarcodeRequest request;
  request.system = system;
  request.data = data;
  if (change) change(request);
  // Filled after change has run, so a height of 256 set by a row reaches the export too.
  ZqBarcodeOptions options{request.heightDots, request.moduleWidth, static_cast<int32_t>(request.text),
                           request.textFont, ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  // Both lambdas run long after this call returns, so they hold copies. Of systemName only the
  // pointer is copied, so it has to be a string literal or live as long.
  return {name, [request](const PrinterProfile& profile) { return BarcodeBytes(request, profile); },
          [=](ZqLink* link) { return ZqPrintBarcode(link, systemName, data.c_str(), &options); }};
}

// The export gets the data without a length: a row with a zero byte inside would test different
// data on the two routes.
RefusedCase Qr(const char* name, std::string data, std::function<void(QrRequest&)> change = nullptr) {
  QrRequest request;
  request.data = data;
  if (change) change(request);
  ZqQrOptions options{request.moduleSize, static_cast<int32_t>(request.errorCorrection), ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  return {name, [request](const PrinterProfile& profile) { return QrBytes(request, profile); },
          [=](ZqLink* link) { return ZqPrintQrCode(link, data.c_str(), &options); }};
}

RefusedCase Pdf(const char* name, std::string data, std::function<void(Pdf417Request&)> change = nullptr) {
  Pdf417Request request;
  request.data = data;
  if (change) change(request);
  // The values are matched to fields by position, so this order must follow the struct's
  // declaration.
  ZqPdf417Options options{request.columns,   request.rows,       request.moduleWidth,
                          request.rowHeight, request.errorLevel, ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  return {name, [request](const PrinterProfile& profile) { return Pdf417Bytes(request, profile); },
          [=](ZqLink* link) { return ZqPrintPdf417(link, data.c_str(), &options); }};
}

using S = BarcodeSystem;

// A row's name becomes part of a test name: unique, and only letters, digits and underscores. For
// 690123456789 the digits weighted 1 and 3 in turn sum to 128, so the check digit is 2 and the row
// ending in 3 is wrong. Forty x in CODE128 take a start, 40 characters and a check of 11 modules
// each and a stop of 13: 42 * 11 + 13 = 475 modules, or 950 dots at module width 2, against 576
// printable.
const RefusedCase kRefused[] = {
    Barcode("ean13_letters", S::kEan13, "69012345678A", "EAN13"),
    Barcode("ean13_too_short", S::kEan13, "69012345678", "EAN13"),
    Barcode("ean13_too_long", S::kEan13, "69012345678921", "EAN13"),
    Barcode("ean13_wrong_check_digit", S::kEan13, "6901234567893", "EAN13"),
    Barcode("ean8_wrong_check_digit", S::kEan8, "12345671", "EAN8"),
    Barcode("upca_wrong_check_digit", S::kUpcA, "012345678901", "UPC-A"),
    Barcode("upca_wrong_length", S::kUpcA, "0123456789", "UPC-A"),
    Barcode("upce_wrong_check_digit", S::kUpcE, "01234566", "UPC-E"),
    Barcode("upce_number_system_2", S::kUpcE, "2123456", "UPC-E"),
    Barcode("code39_lower_case", S::kCode39, "abc", "CODE39"),
    Barcode("code39_star", S::kCode39, "A*B", "CODE39"),
    Barcode("itf_odd_length", S::kItf, "12345", "ITF"),
    Barcode("itf_letter", S::kItf, "12A4", "ITF"),
    Barcode("codabar_without_start_stop", S::kCodabar, "40156", "CODABAR"),
    Barcode("codabar_letter_inside", S::kCodabar, "A40E56B", "CODABAR"),
    Barcode("code93_beyond_ascii", S::kCode93, "caf\xc3\xa9", "CODE93"),
    Barcode("code128_beyond_ascii", S::kCode128, "\xe4\xb8\xad", "CODE128"),
    Barcode("code128_longer_than_a_command", S::kCode128, std::string(300, 'x'), "CODE128"),
    Barcode("code128_wider_than_the_paper", S::kCode128, std::string(40, 'x'), "CODE128"),
    Barcode("height_0", S::kCode128, "x", "CODE128", [](BarcodeRequest& r) { r.heightDots = 0; }),
    Barcode("height_256", S::kCode128, "x", "CODE128", [](BarcodeRequest& r) { r.heightDots = 256; }),
    Barcode("module_1", S::kCode128, "x", "CODE128", [](BarcodeRequest& r) { r.moduleWidth = 1; }),
    Barcode("module_7", S::kCode128, "x", "CODE128", [](BarcodeRequest& r) { r.moduleWidth = 7; }),
    Barcode("font_2", S::kCode128, "x", "CODE128", [](BarcodeRequest& r) { r.textFont = 2; }),
    Barcode("empty", S::kCode128, "", "CODE128"),
    Qr("qr_over_version_40", std::string(1274, '#'),
       [](QrRequest& r) { r.errorCorrection = QrErrorCorrection::kH; r.moduleSize = 1; }),
    Qr("qr_wider_than_the_paper", std::string(500, 'x'), [](QrRequest& r) { r.moduleSize = 8; }),
    Qr("qr_module_0", "x", [](QrRequest& r) { r.moduleSize = 0; }),
    Qr("qr_module_17", "x", [](QrRequest& r) { r.moduleSize = 17; }),
    Qr("qr_empty", ""),
    Pdf("pdf417_over_its_capacity", std::string(2000, '\x7f'), [](Pdf417Request& r) { r.moduleWidth = 2; }),
    Pdf("pdf417_rows_too_few_for_the_data", std::string(400, 'a'),
        [](Pdf417Request& r) { r.rows = 3; r.columns = 2; }),
    Pdf("pdf417_columns_31", "x", [](Pdf417Request& r) { r.columns = 31; }),
    Pdf("pdf417_rows_2", "x", [](Pdf417Request& r) { r.rows = 2; }),
    Pdf("pdf417_module_9", "x", [](Pdf417Request& r) { r.moduleWidth = 9; }),
    Pdf("pdf417_row_height_1", "x", [](Pdf417Request& r) { r.rowHeight = 1; }),
    Pdf("pdf417_error_level_9", "x", [](Pdf417Request& r) { r.errorLevel = 9; }),
};

class Refused : public ::testing::TestWithParam<RefusedCase> {};

// Refused by every printer: the one with every symbol of its own, and the
// one that gets pictures.
TEST_P(Refused, GivesAReasonAndNoBytes) {
  // Both profiles have 576 printable dots, so rows about paper width meet the same limit on
  // either.
  for (const PrinterProfile& profile : {test::ProfileWithEverySymbol(), test::ProfileWithoutSymbols()}) {
    const SymbolBytes symbol = GetParam().make(profile);
    // Not an ASSERT, so the second profile is still tried when the first fails.
    EXPECT_NE(symbol.problem, "") << profile.name;
    EXPECT_TRUE(symbol.bytes.empty()) << profile.name;
  }
}

TEST_P(Refused, ExportSendsNothing) {
  test::CaptureLink capture;
  const test::CaptureLink::Result result = capture.Run(GetParam().exported);
  EXPECT_EQ(result.status, ZQ_STATUS_INVALID_ARGUMENT);
  // Checked apart from the status: settings sent before the error was found would show only here.
  EXPECT_TRUE(result.bytes.empty()) << result.bytes.size() << " bytes written";
}

INSTANTIATE_TEST_SUITE_P(Symbols, Refused, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return std::string(info.param.name); });

// The same data just inside the limits is taken: the refusals above are
// the data's, not the code's.
TEST(RefusedLimits, TheDataNextToEachRefusalIsTaken) {
  const PrinterProfile profile = test::ProfileWithEverySymbol();
  BarcodeRequest ean;
  ean.system = BarcodeSystem::kEan13;
  // Differs from the refused row in the check digit alone, 2 for 3; the UPC-E number below
  // likewise ends in 5 for 6.
  ean.data = "6901234567892";
  EXPECT_EQ(BarcodeBytes(ean, profile).problem, "");
  BarcodeRequest upce;
  upce.system = BarcodeSystem::kUpcE;
  upce.data = "01234565";
  EXPECT_EQ(BarcodeBytes(upce, profile).problem, "");
  BarcodeRequest wide;
  // Half the refused length. In CODE128 it makes 22 * 11 + 13 = 255 modules, 510 dots at module
  // width 2, which fits in 576.
  wide.data = std::string(20, 'x');
  EXPECT_EQ(BarcodeBytes(wide, profile).problem, "");
  QrRequest qr;
  qr.data = std::string(1273, '#');  // the most bytes version 40 holds at level H
  qr.errorCorrection = QrErrorCorrection::kH;
  // Version 40 is 177 modules wide. One dot each keeps paper width out of the test; at 4 dots it
  // would need 708.
  qr.moduleSize = 1;
  EXPECT_EQ(QrBytes(qr, profile).problem, "");
}

}  // namespace
}  // namespace pelcor
