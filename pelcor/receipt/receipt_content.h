#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codes/code_symbols.h"
#include "profiles/printer_profile.h"
#include "receipt/receipt_writer.h"
#include "text/text_encoder.h"

namespace pelcor::receipt {

// How a receipt's content is made where the printer leaves a choice.
struct ContentChoices {
  UnprintableCharacter unprintable = UnprintableCharacter::kRefuse;
  SymbolForm codeForm = SymbolForm::kAsProfileAllows;
};

// The largest picture a receipt takes, in pixels of the PNG file: a
// picture wider than the paper is held whole while it is scaled, so this
// bounds the memory one picture of a markup can claim (4 bytes a pixel).
inline constexpr std::int64_t kLargestReceiptPicturePixels = std::int64_t{4096} * 4096;

// A receipt's content as the printer `profile` describes prints it: text in
// the printer's tables (one TextEncoderState for the whole receipt, so that
// a table is selected only where the text changes it), bar codes and QR
// codes as the profile allows, PNG pictures decoded by the library's own
// decoders and scaled down to the printable width.
class PrinterReceiptContent final : public ReceiptContent {
 public:
  PrinterReceiptContent(const PrinterProfile& profile, ContentChoices choices);

  std::string Text(std::string_view utf8, std::vector<std::uint8_t>& out) override;
  std::string Barcode(const BarcodeRequest& request, std::vector<std::uint8_t>& out) override;
  std::string Qr(const QrRequest& request, std::vector<std::uint8_t>& out) override;
  std::string Picture(const std::vector<std::uint8_t>& png, std::vector<std::uint8_t>& out) override;
  void CommandSent() override { tables_ = TextEncoderState{}; }

 private:
  const PrinterProfile& profile_;
  ContentChoices choices_;
  TextEncoderState tables_;  // after ESC @ the table in force is taken as not known
};

// The receipt `markup` for the printer `profile`, laid out for `paperCells`
// cells of font A a line (0: the profile's, layout::PaperCells): ESC @ so
// that the printer is in the plain state the writer starts from, then the
// receipt. The problems of the markup and of printing it, by line; the
// bytes are not to be sent when there is any.
EscposReceipt PrinterReceipt(std::string_view markup, const PrinterProfile& profile, ContentChoices choices,
                             int paperCells = 0);

// The problems as the exports hand them out: "line N: why", one a line.
std::string ProblemLines(const std::vector<MarkupProblem>& problems);

}  // namespace pelcor::receipt
