#pragma once

// Reading a rendered receipt back as text: tesseract (Debian tesseract-ocr)
// on the page as drawn, the characters the interpreter placed, and how close
// a line sent is to what was read.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "support/utf8_text.h"
#include "virtual_printer/interpreter.h"
#include "virtual_printer/png_output.h"

namespace vprinter::test {

// A line counts as read back when at most a fifth of its characters differ
// (edit distance over its length): tesseract may slip on a character or two
// of a short line, while a missing line, or one printed in the wrong code
// page, is far off.
inline constexpr double kLineTolerance = 0.2;

inline std::u32string DecodeUtf8(const std::string& text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
    char32_t c = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < text.size(); ++k) c = (c << 6) | (text[i + k] & 0x3F);
    out.push_back(c);
    i += extra + 1;
  }
  return out;
}

inline std::string EncodeUtf8(const std::u32string& text) {
  std::string out;
  for (char32_t c : text) out += pelcor::test::Utf8Of(c);
  return out;
}

// Runs of blanks as one space, none at the ends.
inline std::u32string Squeezed(const std::u32string& text) {
  std::u32string out;
  for (char32_t c : text) {
    const bool blank = c == U' ' || c == U'\t' || c == U'\u00A0';
    if (blank && (out.empty() || out.back() == U' ')) continue;
    out.push_back(blank ? U' ' : c);
  }
  while (!out.empty() && out.back() == U' ') out.pop_back();
  return out;
}

// The fewest edits that turn `wanted` into some part of `line` (the rest of
// the line is free): a line read together with its neighbour on the same
// row, as two columns are, still matches.
inline int EditsWithin(const std::u32string& wanted, const std::u32string& line) {
  std::vector<int> previous(line.size() + 1, 0), current(line.size() + 1);
  for (std::size_t i = 1; i <= wanted.size(); ++i) {
    current[0] = static_cast<int>(i);
    for (std::size_t j = 1; j <= line.size(); ++j) {
      const int substitute = previous[j - 1] + (wanted[i - 1] == line[j - 1] ? 0 : 1);
      current[j] = std::min({substitute, previous[j] + 1, current[j - 1] + 1});
    }
    std::swap(previous, current);
  }
  return *std::min_element(previous.begin(), previous.end());
}

// The letter without its accents: tesseract's English model reads "ü" as
// "u" (or worse), so the page is compared on base letters. Which accented
// letter was printed is checked exactly on the decoded characters instead.
inline char32_t BaseLetter(char32_t c) {
  static const std::u32string accented = U"ÀÁÂÃÄÅàáâãäåÇçÈÉÊËèéêëÌÍÎÏìíîïÑñÒÓÔÕÖØòóôõöøÙÚÛÜùúûüÝýÿ";
  static const std::u32string base = U"AAAAAAaaaaaaCcEEEEeeeeIIIIiiiiNnOOOOOOooooooUUUUuuuuYyy";
  const std::size_t at = accented.find(c);
  return at == std::u32string::npos ? c : base[at];
}

inline std::u32string WithoutAccents(std::u32string text) {
  std::transform(text.begin(), text.end(), text.begin(), BaseLetter);
  return text;
}

inline void TurnBackIfInverted(DotBlock& block, const PlacedCell& cell) {
  int ink = 0;
  for (int y = cell.y; y < cell.y + cell.height; ++y) {
    for (int x = cell.x; x < cell.x + cell.width; ++x) ink += block.Dot(x, y) ? 1 : 0;
  }
  if (2 * ink <= cell.width * cell.height) return;
  for (int y = std::max(cell.y, 0); y < std::min(cell.y + cell.height, block.height); ++y) {
    for (int x = std::max(cell.x, 0); x < std::min(cell.x + cell.width, block.width); ++x) {
      block.Row(y)[x >> 3] = static_cast<std::uint8_t>(block.Row(y)[x >> 3] ^ (0x80 >> (x & 7)));
    }
  }
}

struct LineMatch {
  double distance = 1.0;  // edits over the length of the line sent
  std::string closest;
};

inline LineMatch BestMatch(const std::string& wanted, const std::vector<std::string>& lines, bool baseLetters = false) {
  const auto prepared = [baseLetters](const std::string& text) {
    const std::u32string squeezed = Squeezed(DecodeUtf8(text));
    return baseLetters ? WithoutAccents(squeezed) : squeezed;
  };
  const std::u32string w = prepared(wanted);
  LineMatch best;
  if (w.empty()) return best;
  for (const std::string& line : lines) {
    const double d = static_cast<double>(EditsWithin(w, prepared(line))) / static_cast<double>(w.size());
    if (d < best.distance || best.closest.empty()) best = {d, line};
  }
  return best;
}

inline bool TesseractInstalled() { return std::system("command -v tesseract > /dev/null 2>&1") == 0; }

// The lines tesseract reads in a picture, in English with the page read as
// one block of text (--psm 6), which keeps a receipt's lines in order.
inline std::vector<std::string> ReadWithTesseract(const std::filesystem::path& picture) {
  const std::string command = "tesseract '" + picture.string() + "' - -l eng --psm 6 2>/dev/null";
  std::vector<std::string> lines;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  std::string all;
  char chunk[4096];
  std::size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) all.append(chunk, n);
  ::pclose(pipe);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    if (end == std::string::npos) end = all.size();
    if (end > start) lines.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The text the interpreter placed, one line per row of cells, in order of
// their x; a gap of a cell's width or more reads as a space.
inline std::vector<std::string> PlacedLines(const std::vector<PlacedCell>& cells) {
  std::map<std::pair<std::size_t, int>, std::vector<const PlacedCell*>> rows;
  for (const PlacedCell& cell : cells) rows[{cell.page, cell.y + cell.height}].push_back(&cell);
  std::vector<std::string> lines;
  for (auto& [where, row] : rows) {
    std::sort(row.begin(), row.end(), [](const PlacedCell* a, const PlacedCell* b) { return a->x < b->x; });
    std::u32string text;
    int end = row.front()->x;
    for (const PlacedCell* cell : row) {
      if (cell->x >= end + cell->width) text.push_back(U' ');
      text.push_back(cell->character);
      end = cell->x + cell->width;
    }
    lines.push_back(EncodeUtf8(text));
  }
  return lines;
}

// The picture tesseract reads: the pages one below the other, every dot made
// `scale` × `scale` dots (tesseract reads the 12 × 24 dot font most surely at
// three times its size), and characters printed white on black turned back
// to black on white (tesseract skips such a line). A cell counts as inverted
// when ink covers more than half of it; an ordinary glyph covers far less.
inline void WriteReadableStrip(const RenderResult& result, const std::filesystem::path& path, int scale) {
  std::vector<Page> scaled;
  for (std::size_t index = 0; index < result.pages.size(); ++index) {
    const Page& page = result.pages[index];
    DotBlock block(page.Width(), page.Length());
    for (int y = 0; y < page.Length(); ++y) {
      std::copy_n(page.Row(y), std::min(block.bytesPerRow, page.BytesPerRow()), block.Row(y));
    }
    for (const PlacedCell& cell : result.cells) {
      if (cell.page == index) TurnBackIfInverted(block, cell);
    }
    const DotBlock big = Scaled(block, scale, scale);
    Page out(big.width, big.height + 1);
    out.Lay(big, 0, 0);
    out.Advance(big.height);
    scaled.push_back(std::move(out));
  }
  WritePngStrip(scaled, path.string(), 20 * scale);
}

}  // namespace vprinter::test
