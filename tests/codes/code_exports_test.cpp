// The exports on links to capture files: the bytes they write are the
// library's symbol for the link's profile, null options are the defaults,
// and a closed link is -4.
#include <gtest/gtest.h>

#include "codes/code_symbols.h"
#include "picture_options/capture_link.h"
#include "profiles/profile_catalog.h"
#include "symbol_helpers.h"

namespace pelcor {
namespace {

// Null options print the request's defaults on the default profile (which
// knows no symbols of its own: a picture), and it reads back.
TEST(CodeExports, NullOptionsAreTheDefaults) {
  test::CaptureLink capture;
  const auto written = capture.Run([](ZqLink* link) { return ZqPrintBarcode(link, "code-128", "Receipt 77", nullptr); });
  ASSERT_EQ(written.status, ZQ_STATUS_OK);
  BarcodeRequest request;
  request.data = "Receipt 77";
  EXPECT_EQ(written.bytes, BarcodeBytes(request, *DefaultProfile()).bytes);
  if (vprinter::test::ZbarInstalled()) {
    EXPECT_EQ(test::ScanPrinted(written.bytes), std::vector<std::string>{"CODE-128:Receipt 77"});
  }

  const auto qr = capture.Run([](ZqLink* link) { return ZqPrintQrCode(link, "qr default", nullptr); });
  ASSERT_EQ(qr.status, ZQ_STATUS_OK);
  QrRequest qrRequest;
  qrRequest.data = "qr default";
  EXPECT_EQ(qr.bytes, QrBytes(qrRequest, *DefaultProfile()).bytes);

  const auto pdf = capture.Run([](ZqLink* link) { return ZqPrintPdf417(link, "pdf default", nullptr); });
  ASSERT_EQ(pdf.status, ZQ_STATUS_OK);
  Pdf417Request pdfRequest;
  pdfRequest.data = "pdf default";
  EXPECT_EQ(pdf.bytes, Pdf417Bytes(pdfRequest, *DefaultProfile()).bytes);
}

TEST(CodeExports, OptionsReachTheSymbol) {
  test::CaptureLink capture;
  const ZqQrOptions options{7, ZQ_QR_LEVEL_Q, ZQ_SYMBOL_PICTURE};
  const auto written = capture.Run([&](ZqLink* link) { return ZqPrintQrCode(link, "options", &options); });
  ASSERT_EQ(written.status, ZQ_STATUS_OK);
  QrRequest request;
  request.data = "options";
  request.moduleSize = 7;
  request.errorCorrection = QrErrorCorrection::kQ;
  request.form = SymbolForm::kPicture;
  EXPECT_EQ(written.bytes, QrBytes(request, *DefaultProfile()).bytes);
}

TEST(CodeExports, BadArgumentsAreRefused) {
  test::CaptureLink capture;
  const ZqBarcodeOptions badText{80, 2, 4, 0, ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  const ZqBarcodeOptions badForm{80, 2, ZQ_BARCODE_TEXT_BELOW, 0, 2};
  const ZqQrOptions badLevel{4, 4, ZQ_SYMBOL_AS_PROFILE_ALLOWS};
  for (const auto& call : std::vector<std::function<std::int32_t(ZqLink*)>>{
           [](ZqLink* link) { return ZqPrintBarcode(link, "CODE11", "123", nullptr); },
           [](ZqLink* link) { return ZqPrintBarcode(link, nullptr, "123", nullptr); },
           [](ZqLink* link) { return ZqPrintBarcode(link, "EAN13", nullptr, nullptr); },
           [&](ZqLink* link) { return ZqPrintBarcode(link, "EAN13", "690123456789", &badText); },
           [&](ZqLink* link) { return ZqPrintBarcode(link, "EAN13", "690123456789", &badForm); },
           [&](ZqLink* link) { return ZqPrintQrCode(link, "x", &badLevel); },
           [](ZqLink* link) { return ZqPrintQrCode(link, nullptr, nullptr); },
           [](ZqLink* link) { return ZqPrintPdf417(link, nullptr, nullptr); }}) {
    const auto result = capture.Run(call);
    EXPECT_EQ(result.status, ZQ_STATUS_INVALID_ARGUMENT);
    EXPECT_TRUE(result.bytes.empty());
  }
}

TEST(CodeExports, ClosedLinkIsNoLink) {
  test::TempWorkDir folder;
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(("file:" + (folder.Path() / "c.bin").string()).c_str(), &link), ZQ_STATUS_OK);
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  EXPECT_EQ(ZqPrintBarcode(link, "EAN8", "1234567", nullptr), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqPrintQrCode(link, "x", nullptr), ZQ_STATUS_NO_LINK);
  EXPECT_EQ(ZqPrintPdf417(link, "x", nullptr), ZQ_STATUS_NO_LINK);
}

}  // namespace
}  // namespace pelcor
