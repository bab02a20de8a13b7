#include "receipt/receipt_content.h"

#include <algorithm>
#include <cstdio>

#include "escpos_bytes.h"
#include "escpos_commands.h"
#include "layout/table_layout.h"
#include "raster/picture_commands.h"
#include "raster/picture_job.h"
#include "receipt/receipt_markup.h"

namespace pelcor::receipt {

namespace {

// The printable width when the profile does not know it: 80 mm paper.
constexpr int kUsualPrintableDots = 576;

std::string CodePointName(char32_t character) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(character));
  return name;
}

std::string TextProblemText(std::string_view utf8, const TextProblem& problem) {
  if (problem.character == U'\uFFFD') return "the text is not UTF-8";
  // The character as the markup wrote it, so the user sees which one.
  std::size_t end = problem.byteOffset + 1;
  while (end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) ++end;
  const std::string_view shown = utf8.substr(problem.byteOffset, end - problem.byteOffset);
  return "no character table of the printer has '" + std::string(shown) + "' (" + CodePointName(problem.character) +
         ")";
}

// A picture the receipt can take, judged from the PNG header: within the
// pixel bound, and not so long that one raster image per band of the
// printer's could not carry it.
bool ReceiptPictureSize(int width, int height) {
  if (width <= 0 || height <= 0) return false;
  return static_cast<std::int64_t>(width) * height <= kLargestReceiptPicturePixels;
}

}  // namespace

PrinterReceiptContent::PrinterReceiptContent(const PrinterProfile& profile, ContentChoices choices)
    : profile_(profile), choices_(choices) {}

std::string PrinterReceiptContent::Text(std::string_view utf8, std::vector<std::uint8_t>& out) {
  // ASCII is the same bytes in every table and mode, and needs no switch:
  // what EncodeText would give, without its work.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    out.insert(out.end(), utf8.begin(), utf8.end());
    return "";
  }
  EncodedText encoded = EncodeText(utf8, profile_, tables_, choices_.unprintable);
  if (encoded.problem) return TextProblemText(utf8, *encoded.problem);
  out.insert(out.end(), encoded.bytes.begin(), encoded.bytes.end());
  return "";
}

std::string PrinterReceiptContent::Barcode(const BarcodeRequest& request, std::vector<std::uint8_t>& out) {
  BarcodeRequest asked = request;
  if (choices_.codeForm == SymbolForm::kPicture) asked.form = SymbolForm::kPicture;
  SymbolBytes symbol = BarcodeBytes(asked, profile_);
  if (!symbol.problem.empty()) return "the bar code: " + symbol.problem;
  out.insert(out.end(), symbol.bytes.begin(), symbol.bytes.end());
  return "";
}

std::string PrinterReceiptContent::Qr(const QrRequest& request, std::vector<std::uint8_t>& out) {
  QrRequest asked = request;
  if (choices_.codeForm == SymbolForm::kPicture) asked.form = SymbolForm::kPicture;
  SymbolBytes symbol = QrBytes(asked, profile_);
  if (!symbol.problem.empty()) return "the QR code: " + symbol.problem;
  out.insert(out.end(), symbol.bytes.begin(), symbol.bytes.end());
  return "";
}

std::string PrinterReceiptContent::Picture(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& out) {
  const int widest = profile_.printableDots > 0 ? profile_.printableDots : kUsualPrintableDots;
  const raster::LoadedPicture loaded =
      raster::PictureFromMemory(png.data(), png.size(), raster::PictureFormat::Png, widest, &ReceiptPictureSize);
  if (loaded.sizeRefused) {
    return "the image is larger than a receipt takes (at most " + std::to_string(kLargestReceiptPicturePixels) +
           " pixels)";
  }
  if (loaded.picture.Empty()) return "the image is not a PNG file that can be decoded";
  // One raster image carries at most 65535 rows; the profile may know a
  // smaller band its printer takes.
  int band = 0;
  const int largest = profile_.largestBandRows > 0 ? profile_.largestBandRows
                                                   : static_cast<int>(raster::kHeaderFieldLimit);
  if (loaded.picture.Height() > largest) band = largest;
  const std::vector<std::uint8_t> bytes = raster::RasterImageBytes(loaded.picture, band);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return "";
}

EscposReceipt PrinterReceipt(std::string_view markup, const PrinterProfile& profile, ContentChoices choices,
                             int paperCells) {
  MarkupSettings settings;
  settings.paperCells = paperCells > 0 ? paperCells : layout::PaperCells(profile);
  const ReceiptDocument document = ReadReceiptMarkup(markup, settings);
  PrinterReceiptContent content(profile, choices);
  EscposReceipt receipt = RenderEscpos(document, content);
  const auto initialize = escpos::InitializeCommand();
  receipt.bytes.insert(receipt.bytes.begin(), initialize.begin(), initialize.end());
  return receipt;
}

std::string ProblemLines(const std::vector<MarkupProblem>& problems) {
  std::string lines;
  for (const MarkupProblem& problem : problems) {
    lines += "line " + std::to_string(problem.line) + ": " + problem.what + "\n";
  }
  return lines;
}

}  // namespace pelcor::receipt
