// libFuzzer harness for EncodeText and EncodeTextInTable: any bytes, under
// any model and rule, convert without a fault, and the result keeps the
// promises of text/text_encoder.h.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "profiles/printer_profile.h"
#include "text/code_page_table.h"
#include "text/text_encoder.h"
#include "text/utf8_reader.h"

namespace {

using pelcor::TwoByteMode;

// Whether the text is UTF-8 up to `end`, read the plain way.
bool IsUtf8(std::string_view text) {
  char32_t ignored = 0;
  for (std::size_t at = 0; at < text.size();) {
    const int length = pelcor::text::DecodeUtf8Character(text, at, ignored);
    if (length == 0) return false;
    at += static_cast<std::size_t>(length);
  }
  return true;
}

void Require(bool holds) {
  if (!holds) std::abort();
}

pelcor::PrinterProfile ModelFrom(std::uint8_t choice) {
  pelcor::PrinterProfile model;
  static constexpr TwoByteMode kModes[] = {TwoByteMode::kNone, TwoByteMode::kUnknown, TwoByteMode::kGb18030,
                                           TwoByteMode::kGbk, TwoByteMode::kBig5, TwoByteMode::kShiftJis,
                                           TwoByteMode::kKsc5601, TwoByteMode::kNone};
  model.twoByte = kModes[choice & 7];
  if ((choice & 8) == 0) {
    // Three tables chosen by the input, numbered 0, 1, 2.
    std::vector<pelcor::ProfileCodePage> pages;
    constexpr std::size_t kCount = std::size(pelcor::text::kCodePages);
    for (int i = 0; i < 3; ++i) {
      pages.push_back({std::string(pelcor::text::kCodePages[(choice >> 4) * (i + 1) % kCount].name), i});
    }
    model.codePages = pages;
  }
  return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const pelcor::PrinterProfile model = ModelFrom(data[0]);
  const auto rule = (data[1] & 1) ? pelcor::UnprintableCharacter::kReplace : pelcor::UnprintableCharacter::kRefuse;
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const bool utf8 = IsUtf8(text);

  pelcor::TextEncoderState state{(data[1] & 2) ? -1 : 0, (data[1] & 4) != 0};
  const pelcor::TextEncoderState before = state;
  const pelcor::EncodedText encoded = pelcor::EncodeText(text, model, state, rule);
  if (encoded.problem) {
    // Refused: nothing to send, the state as it was, the place inside the text.
    Require(encoded.bytes.empty());
    Require(state.escT == before.escT && state.twoByte == before.twoByte);
    Require(encoded.problem->byteOffset < text.size());
    Require(IsUtf8(text.substr(0, encoded.problem->byteOffset)));
    Require(encoded.problem->characterIndex <= encoded.problem->byteOffset);
  }
  // Only bytes that are not UTF-8 stop a conversion that replaces.
  if (rule == pelcor::UnprintableCharacter::kReplace) Require(encoded.problem.has_value() == !utf8);

  const std::string_view table = pelcor::text::kCodePages[data[0] % std::size(pelcor::text::kCodePages)].name;
  const auto forced = pelcor::EncodeTextInTable(text, (data[1] & 8) ? pelcor::kChineseTableName : table, model,
                                                state, rule);
  Require(forced.has_value());
  if (rule == pelcor::UnprintableCharacter::kReplace) Require(forced->problem.has_value() == !utf8);
  return 0;
}
