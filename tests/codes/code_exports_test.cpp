// The exports on links to capture files: the bytes they write are the
// library's symbol for the link's profile, null options are the defaults,
// and a closed link is -4.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "codes/code_symbols.h"
#include "support/capture_link.h"
#include "profiles/profile_catalog.h"
#include "support/capture_file.h"
#include "support/temp_work_dir.h"
#include "symbol_helpers.h"

namespace pelcor {
namespace {

// Null options print the request's defaults on the default profile (which
// knows no symbols of its own: a picture), and it reads back.
TEST(CodeExports, NullOptionsAreTheDefaults) {
  test::CaptureLink capture;
  // The name is spelled in lower case with a hyphen, where other tests write CODE128. The
  // comparison below sets only the data, so it also pins that this spelling selects the request's
  // default symbology.
  const auto written = capture.Run([](ZqLink* link) { return ZqPrintBarcode(link, "code-128", "Receipt 77", nullptr); });
  ASSERT_EQ(written.status, ZQ_STATUS_OK);
  BarcodeRequest request;
  request.data = "Receipt 77";
  EXPECT_EQ(written.bytes, BarcodeBytes(request, *DefaultProfile()).bytes);
  // Reading the symbol back needs an external scanner; the byte comparison above holds without it.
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

// The three options are module size, error correction level and form. Setting the same values on a
// QrRequest must give identical bytes, so an export that mixed up or dropped one of them would
// show as a difference.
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

// Null names, null data, an unknown symbology and out-of-range option values all have to end in
// the same status. The option structs are valid but for one field each: 4 as the text position, 2
// as the form, 4 as the QR level.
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
    // The status alone is not enough: part of a command left in the stream would make a printer
    // take the next job's first bytes as its parameters.
    EXPECT_TRUE(result.bytes.empty());
  }
}

// The encode-only exports give the bytes the print exports send, on the
// link's model, and say why they refuse.
TEST(CodeExports, EncodingGivesThePrintedBytesOrTheReason) {
  test::TempWorkDir folder;
  // The profile is named in the address because the cases below need a model that has some symbols
  // of its own and lacks EAN13, so that both native commands and a picture are compared.
  const std::string address = "file:" + (folder.Path() / "e.bin").string() + "?profile=pelcor-reference";
  ZqLink* link = nullptr;
  ASSERT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_OK);
  using Encode = std::function<std::int32_t(std::uint8_t*, size_t, char*, std::int32_t)>;
  using Print = std::function<std::int32_t()>;
  // Both calls of a case use the same link, data and null options, so their bytes may be compared
  // directly. The encode call takes the output buffer and its size, then the reason buffer and its
  // size.
  struct Case {
    const char* what;
    Encode encode;
    Print print;
  };
  const Case cases[] = {
      {"native CODE128",
       [&](std::uint8_t* out, size_t n, char* why, std::int32_t l) {
         return ZqEncodeBarcode(link, "CODE128", "A-42", nullptr, out, n, why, l);
       },
       [&] { return ZqPrintBarcode(link, "CODE128", "A-42", nullptr); }},
      {"EAN13 as a picture (the model has no EAN13)",
       [&](std::uint8_t* out, size_t n, char* why, std::int32_t l) {
         return ZqEncodeBarcode(link, "EAN13", "690123456789", nullptr, out, n, why, l);
       },
       [&] { return ZqPrintBarcode(link, "EAN13", "690123456789", nullptr); }},
      {"native QR",
       [&](std::uint8_t* out, size_t n, char* why, std::int32_t l) {
         return ZqEncodeQrCode(link, "https://example.com", nullptr, out, n, why, l);
       },
       [&] { return ZqPrintQrCode(link, "https://example.com", nullptr); }},
      {"native PDF417",
       [&](std::uint8_t* out, size_t n, char* why, std::int32_t l) {
         return ZqEncodePdf417(link, "ticket 42", nullptr, out, n, why, l);
       },
       [&] { return ZqPrintPdf417(link, "ticket 42", nullptr); }},
  };
  // Collects the encoded bytes of each case in the order they are printed, to be held against the
  // whole capture file at the end.
  std::vector<std::uint8_t> expected;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand, so that the check below proves a success empties the reason instead of
    // leaving the old text.
    char why[64] = "left over";
    // A null buffer of size 0 only asks for the length; the second call, with a buffer of exactly
    // that length, has to return the same number.
    const std::int32_t size = c.encode(nullptr, 0, why, sizeof why);
    ASSERT_GT(size, 0);
    EXPECT_STREQ(why, "");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    ASSERT_EQ(c.encode(bytes.data(), bytes.size(), nullptr, 0), size);
    // One byte too few: the call still returns the full size but must leave the buffer alone. The
    // 0xEE fill would reveal even a partial write.
    std::vector<std::uint8_t> tooSmall(bytes.size() - 1, 0xEE);
    EXPECT_EQ(c.encode(tooSmall.data(), tooSmall.size(), nullptr, 0), size);
    EXPECT_EQ(tooSmall, std::vector<std::uint8_t>(bytes.size() - 1, 0xEE)) << "written although it did not fit";
    ASSERT_EQ(c.print(), ZQ_STATUS_OK);
    expected.insert(expected.end(), bytes.begin(), bytes.end());
  }
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  // The file must hold the printed symbols and nothing else, so this also fails if an encode call
  // sent anything to the link.
  EXPECT_EQ(test::ReadFileBytes(folder.Path() / "e.bin"), expected);
  // The capture has been compared by now, so opening the same file again cannot disturb the
  // result.
  ASSERT_EQ(ZqOpenLink(address.c_str(), &link), ZQ_STATUS_OK);
  char why[128] = "";
  // Twelve characters, as many as the number accepted above, so the letter at the end is what gets
  // refused.
  EXPECT_EQ(ZqEncodeBarcode(link, "EAN13", "69012345678X", nullptr, nullptr, 0, why, sizeof why),
            ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_NE(std::string(why), "");
  char small[8] = "";
  // With 8 bytes of room the reason is cut to 7 characters and its terminating NUL.
  EXPECT_EQ(ZqEncodeBarcode(link, "CODE11", "1", nullptr, nullptr, 0, small, sizeof small), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_EQ(std::strlen(small), sizeof small - 1) << "the reason is cut to the buffer";
  std::uint8_t one = 0;
  // A null buffer that claims one byte is a contradiction and is refused, whereas a real buffer of
  // one byte is merely too small and gets the needed size, which is more than 1.
  EXPECT_EQ(ZqEncodeQrCode(link, "x", nullptr, nullptr, 1, nullptr, 0), ZQ_STATUS_INVALID_ARGUMENT);
  EXPECT_GT(ZqEncodeQrCode(link, "x", nullptr, &one, 1, nullptr, 0), 1);
  ASSERT_EQ(ZqCloseLink(link), ZQ_STATUS_OK);
  // Encoding sends nothing, yet it depends on the link's model, so a closed link is refused here
  // as well.
  EXPECT_EQ(ZqEncodePdf417(link, "x", nullptr, nullptr, 0, nullptr, 0), ZQ_STATUS_NO_LINK);
}

// ZqCloseLink takes the pointer by value, so the variable still holds the old handle. Each print
// export has to recognise it as closed and answer with a status.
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
