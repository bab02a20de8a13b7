// UTF-8 to the printer's tables. Each character goes into the table in
// force when that holds it, so that a text switches tables only where it
// must; the single-byte tables come from text/code_page_table.h, their bytes
// from glibc's iconv (or the project's own table where iconv has none).
#include "text/text_encoder.h"

#include <map>
#include <memory>
#include <string>

#include "escpos_bytes.h"
#include "escpos_commands.h"
#include "text/character_picture.h"
#include "text/charset_converter.h"
#include "text/code_page_table.h"
#include "text/utf8_reader.h"

namespace pelcor {

namespace {

using text::CodePage;
using Bytes = std::vector<std::uint8_t>;

constexpr int kUsualCellWidth = 12;  // font A of an 80 mm printer, when the profile does not say

// A single-byte table of the printer and the number ESC t selects it by.
struct PrinterPage {
  const CodePage* page;
  int escT;
};

std::vector<PrinterPage> PagesOf(const PrinterProfile& profile) {
  std::vector<PrinterPage> pages;
  if (!profile.codePages) {
    // A profile that does not list its tables: the common numbering.
    for (const CodePage& page : text::kCodePages) {
      if (page.commonEscT >= 0) pages.push_back({&page, page.commonEscT});
    }
    return pages;
  }
  for (const ProfileCodePage& listed : *profile.codePages) {
    // A table this project has no chart of is never chosen: its bytes are
    // unknown; nor one ESC t cannot select.
    const CodePage* page = text::FindCodePage(listed.name);
    if (page != nullptr && listed.escT >= 0 && listed.escT <= 255) pages.push_back({page, listed.escT});
  }
  return pages;
}

const char* TwoByteCharset(TwoByteMode mode) {
  switch (mode) {
    case TwoByteMode::kGb18030: return "GB18030";
    case TwoByteMode::kGbk: return "GBK";
    case TwoByteMode::kBig5: return "BIG5";
    case TwoByteMode::kShiftJis: return "SHIFT_JIS";
    case TwoByteMode::kKsc5601: return "EUC-KR";
    case TwoByteMode::kUnknown:
    case TwoByteMode::kNone: return nullptr;
  }
  return nullptr;
}

int CellWidth(const PrinterProfile& profile) {
  if (!profile.fonts.empty() && profile.fonts.front().cellWidthDots > 0) return profile.fonts.front().cellWidthDots;
  return kUsualCellWidth;
}

// The tables of the conversions: iconv converters are opened once per
// thread and charset, not per text (opening one costs more than converting
// a receipt line; a converter is reset before each use).
class Tables {
 public:
  text::CharsetConverter& Converter(std::string_view charset) {
    thread_local std::map<std::string, std::unique_ptr<text::CharsetConverter>, std::less<>> converters;
    auto found = converters.find(charset);
    if (found == converters.end()) {
      found = converters.emplace(std::string(charset), std::make_unique<text::CharsetConverter>(std::string(charset)))
                  .first;
    }
    return *found->second;
  }

  // Appends the bytes of the character (`utf8` is its UTF-8 form); false
  // when the page lacks it.
  bool InPage(const CodePage& page, std::string_view utf8, char32_t character, Bytes& out) {
    if (page.ownUpperHalf == nullptr) return Converter(page.iconvName).Convert(utf8, out);
    if (character < 0x80) {
      out.push_back(static_cast<std::uint8_t>(character));
      return true;
    }
    for (int i = 0; i < 128; ++i) {
      if ((*page.ownUpperHalf)[i] == character) {
        out.push_back(static_cast<std::uint8_t>(0x80 + i));
        return true;
      }
    }
    return false;
  }

  // Appends the character's two-byte (or longer) code; false when the
  // charset has none. A one-byte answer is refused: in two-byte mode the
  // printer reads a byte above 0x7F as the first of two.
  bool InTwoByte(const char* charset, std::string_view utf8, Bytes& out) {
    const std::size_t before = out.size();
    if (!Converter(charset).Convert(utf8, out)) return false;
    if (out.size() - before >= 2) return true;
    out.resize(before);
    return false;
  }
};

void Append(Bytes& out, std::initializer_list<std::uint8_t> bytes) { out.insert(out.end(), bytes); }

// FS . (when the printer is or may be in two-byte mode) and ESC t n (when
// another table is in force).
void SelectPage(int escT, bool printerHasTwoByteMode, TextEncoderState& state, Bytes& out) {
  using namespace escpos;
  const bool mayBeInTwoByteMode = state.twoByte || (state.escT < 0 && printerHasTwoByteMode);
  if (mayBeInTwoByteMode) Append(out, {kFs, fs::kCancelKanji});
  state.twoByte = false;
  if (state.escT != escT) {
    const auto select = CodeTableCommand(static_cast<std::uint8_t>(escT));
    out.insert(out.end(), select.begin(), select.end());
  }
  state.escT = escT;
}

void SelectTwoByte(TextEncoderState& state, Bytes& out) {
  using namespace escpos;
  if (!state.twoByte) Append(out, {kFs, fs::kSelectKanji});
  state.twoByte = true;
}

TextProblem ProblemAt(std::string_view utf8, std::size_t at, char32_t character) {
  std::size_t index = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) ++index;
  }
  return TextProblem{at, index, character};
}

std::optional<TextProblem> FirstNonUtf8(std::string_view utf8) {
  char32_t ignored = 0;
  for (std::size_t at = 0; at < utf8.size();) {
    const int length = text::DecodeUtf8Character(utf8, at, ignored);
    if (length == 0) return ProblemAt(utf8, at, U'\uFFFD');
    at += static_cast<std::size_t>(length);
  }
  return std::nullopt;
}

// What stands for a character no table holds; false when it is refused.
bool StandIn(char32_t character, UnprintableCharacter unprintable, int cellWidth, Bytes& out) {
  switch (unprintable) {
    case UnprintableCharacter::kRefuse: return false;
    case UnprintableCharacter::kReplace: out.push_back('?'); return true;
    case UnprintableCharacter::kDrawAsPicture: {
      const Bytes picture = text::CharacterPicture(character, cellWidth);
      out.insert(out.end(), picture.begin(), picture.end());
      return !picture.empty();
    }
  }
  return false;
}

// Chooses the table for one character beyond ASCII: the one in force, then
// the profile's pages in its order, then two-byte mode.
class TableChooser {
 public:
  explicit TableChooser(const PrinterProfile& profile)
      : pages_(PagesOf(profile)),
        twoByteCharset_(TwoByteCharset(profile.twoByte)),
        hasTwoByteMode_(profile.twoByte != TwoByteMode::kNone) {}

  bool Place(std::string_view utf8, char32_t character, TextEncoderState& state, Bytes& out) {
    if (state.twoByte && twoByteCharset_ != nullptr && tables_.InTwoByte(twoByteCharset_, utf8, out)) return true;
    if (!state.twoByte) {
      for (const PrinterPage& p : pages_) {
        if (p.escT == state.escT && tables_.InPage(*p.page, utf8, character, out)) return true;
      }
    }
    Bytes bytes;
    for (const PrinterPage& p : pages_) {
      if (!tables_.InPage(*p.page, utf8, character, bytes)) continue;
      SelectPage(p.escT, hasTwoByteMode_, state, out);
      out.insert(out.end(), bytes.begin(), bytes.end());
      return true;
    }
    if (twoByteCharset_ != nullptr && tables_.InTwoByte(twoByteCharset_, utf8, bytes)) {
      SelectTwoByte(state, out);
      out.insert(out.end(), bytes.begin(), bytes.end());
      return true;
    }
    return false;
  }

 private:
  std::vector<PrinterPage> pages_;
  const char* twoByteCharset_;
  bool hasTwoByteMode_;
  Tables tables_;
};

int ForcedEscT(const CodePage& page, const PrinterProfile& profile) {
  if (profile.codePages) {
    for (const ProfileCodePage& listed : *profile.codePages) {
      if (text::FindCodePage(listed.name) == &page) return listed.escT;
    }
  }
  return page.commonEscT;
}

}  // namespace

EncodedText EncodeText(std::string_view utf8, const PrinterProfile& profile, TextEncoderState& state,
                       UnprintableCharacter unprintable) {
  EncodedText result;
  if ((result.problem = FirstNonUtf8(utf8))) return result;
  // Made at the first character beyond ASCII: finding the profile's pages
  // costs more than converting a line of ASCII, which most text is.
  std::optional<TableChooser> chooser;
  TextEncoderState now = state;  // the caller's state changes only when all is converted
  Bytes out;
  out.reserve(utf8.size() + 8);
  for (std::size_t at = 0; at < utf8.size();) {
    char32_t character = 0;
    const auto length = static_cast<std::size_t>(text::DecodeUtf8Character(utf8, at, character));
    if (character < 0x80) {
      out.push_back(static_cast<std::uint8_t>(character));  // the same byte in every table and mode
      at += length;
      continue;
    }
    if (!chooser) chooser.emplace(profile);
    if (!chooser->Place(utf8.substr(at, length), character, now, out) &&
               !StandIn(character, unprintable, CellWidth(profile), out)) {
      result.problem = ProblemAt(utf8, at, character);
      return result;
    }
    at += length;
  }
  state = now;
  result.bytes = std::move(out);
  return result;
}

std::optional<EncodedText> EncodeTextInTable(std::string_view utf8, std::string_view tableName,
                                             const PrinterProfile& profile, TextEncoderState& state,
                                             UnprintableCharacter unprintable) {
  const bool chinese = text::SameNameIgnoringCase(tableName, kChineseTableName);
  const CodePage* page = chinese ? nullptr : text::FindCodePage(tableName);
  if (!chinese && page == nullptr) return std::nullopt;
  Tables tables;
  text::CharsetConverter* converter = nullptr;
  if (chinese || page->ownUpperHalf == nullptr) {
    converter = &tables.Converter(chinese ? "GB18030" : page->iconvName);
    if (!converter->Available()) return std::nullopt;
  }
  EncodedText result;
  if ((result.problem = FirstNonUtf8(utf8))) return result;

  TextEncoderState now = state;
  Bytes out;
  if (chinese) {
    SelectTwoByte(now, out);
  } else {
    const int escT = ForcedEscT(*page, profile);
    if (now.twoByte || now.escT != escT) {
      now.escT = -1;  // the selection goes out whole, FS . included, as users of one table expect
      SelectPage(escT, true, now, out);
    }
  }
  for (std::size_t at = 0; at < utf8.size();) {
    if (converter != nullptr) {
      at += converter->ConvertUntilMissing(utf8.substr(at), out);
      if (at == utf8.size()) break;
    }
    char32_t character = 0;
    const auto length = static_cast<std::size_t>(text::DecodeUtf8Character(utf8, at, character));
    const bool placed = converter == nullptr && tables.InPage(*page, utf8.substr(at, length), character, out);
    if (!placed && !StandIn(character, unprintable, CellWidth(profile), out)) {
      result.problem = ProblemAt(utf8, at, character);
      return result;
    }
    at += length;
  }
  state = now;
  result.bytes = std::move(out);
  return result;
}

}  // namespace pelcor
