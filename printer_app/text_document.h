#pragma once

// A text/plain job made into the printer's own characters, free of PAPPL:
// the document checked as UTF-8 and tidied for a receipt printer (line
// ends, control characters, pages at form feeds), then converted by the
// library's text export (ZqEncodeText) for the link's printer model.
//
// A character that no table of the printer holds does not stop the job: a
// receipt with one odd symbol in a name is still the receipt the shop
// needs. It prints as '?' (one cell, so the columns of the line stay where
// they were), and the caller names every such character in the job's
// message, so nothing is lost unseen.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "escpos_page.h"
#include "pelcor.h"

namespace pelcor::app {

// The longest text printed: 256 KiB is about 16 m of receipt at 48
// characters a line, the length of the longest raster page printed.
inline constexpr std::size_t kMaxTextBytes = 256 * 1024;

// Where the document stops being UTF-8.
struct NotUtf8 {
  std::size_t byteOffset = 0;  // from the start of the file
  std::size_t line = 1;        // from 1
  std::uint8_t byte = 0;       // the first byte that does not fit
};

// The document ready to convert: its pages (split at form feeds), each a
// series of lines ending in '\n'. CR LF and lone CR became '\n'; a leading
// byte order mark, and control characters a printer would take as commands
// (everything below U+0020 but tab and line feed, and DEL), were left out
// and counted.
struct TextPages {
  std::vector<std::string> pages;
  std::vector<std::size_t> firstLines;  // the document's line each page starts on, from 1
  std::size_t controlsLeftOut = 0;
};

struct PreparedText {
  std::optional<TextPages> text;  // empty when the document is not UTF-8
  NotUtf8 notUtf8;                // where, when it is not
};
PreparedText PrepareText(std::string_view document);

// A character that none of the printer's tables holds, printed as '?'.
struct UnheldCharacter {
  std::uint32_t codePoint = 0;
  std::string utf8;      // the character itself
  std::size_t line = 1;  // in the document, from 1
};

// The most characters ZqEncodeText converts in one call: a line of
// characters no table holds costs one call per character, each reading
// the rest of its piece.
inline constexpr std::size_t kMaxPieceBytes = 4096;

// One page converted for the link's printer model and appended to out,
// `state` carried from the bytes before (ZqTextState); the page starts on
// line `firstLine` of the document. Unheld characters are appended to
// `conversion.unheld`. False, with `failure` saying why, when the
// library cannot convert at all (no open link to tell the profile, a
// table this system cannot convert into).
struct PageConversion {
  std::vector<UnheldCharacter> unheld;
  std::string failure;
};
bool AppendConvertedPage(ZqLink* link, std::string_view page, std::size_t firstLine, ZqTextState& state,
                         Bytes& out, PageConversion& conversion);

// "U+1F600 '😀' on line 3" for the job's message.
std::string DescribeUnheld(const UnheldCharacter& character);

}  // namespace pelcor::app
