#pragma once

// A receipt as it came out of the virtual printer: the bytes a link wrote
// to its capture file, printed, and read back the ways a person would -
// text with tesseract, codes with zbarimg, lines by the printer's own
// record of where each character went.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/utf8_text.h"
#include "virtual_printer/interpreter.h"
#include "virtual_printer/png_output.h"
#include "virtual_printer/zbar_reader.h"

namespace pelcor::test {

inline std::string ReadFixture(const std::string& name) {
  std::ifstream file(std::string(PELCOR_RECEIPT_FIXTURES) + "/" + name, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

inline bool TesseractInstalled() { return std::system("command -v tesseract > /dev/null 2>&1") == 0; }

// What a program prints on standard output.
inline std::string OutputOf(const std::string& command) {
  std::string output;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, got);
  ::pclose(pipe);
  return output;
}

struct PrintedLine {
  std::string text;  // the characters of the line, spaces left out
  int top = 0;
  int bottom = 0;  // one past the last row
};

class PrintedReceipt {
 public:
  PrintedReceipt(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& folder) : folder_(folder) {
    vprinter::PrinterConfig config;
    config.recordCells = true;
    result_ = vprinter::Render(bytes, config);
  }

  const vprinter::RenderResult& Result() const { return result_; }
  std::size_t Pages() const { return result_.pages.size(); }

  int Cuts() const {
    return static_cast<int>(std::count_if(result_.events.begin(), result_.events.end(), [](const auto& event) {
      return event.kind == vprinter::PrinterEvent::Kind::kCut;
    }));
  }

  // The page as a PNG file with white round it (readers want a quiet zone).
  std::filesystem::path Png(std::size_t page) const {
    const std::filesystem::path path = folder_ / ("page" + std::to_string(page) + ".png");
    vprinter::WritePng(result_.pages.at(page), path.string(), 40);
    return path;
  }

  std::vector<std::string> Codes(std::size_t page) const { return vprinter::test::ScanWithZbar(Png(page)); }

  // What tesseract reads on the page, line by line.
  std::vector<std::string> Ocr(std::size_t page) const { return ReadText(Png(page)); }

  // What tesseract reads between two rows of the page: text next to a
  // symbol is read apart from it, which tesseract would take for text.
  std::vector<std::string> Ocr(std::size_t page, int top, int bottom) const {
    const vprinter::Page& paper = result_.pages.at(page);
    vprinter::Page band(paper.Width());
    for (int y = top; y < bottom; ++y) band.LayRow(paper.Row(y), paper.Width(), 0, y - top);
    band.Advance(bottom - top);
    const std::filesystem::path path = folder_ / "band.png";
    vprinter::WritePng(band, path.string(), 40);
    return ReadText(path);
  }

 private:
  static std::vector<std::string> ReadText(const std::filesystem::path& png) {
    const std::string text = OutputOf("tesseract '" + png.string() + "' stdout --psm 6 2>/dev/null");
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.find_first_not_of(" \t") != std::string::npos) lines.push_back(line);
    }
    return lines;
  }

 public:
  // The lines of text the printer placed on the page, top first, as it
  // decoded them (spaces left out).
  std::vector<PrintedLine> Lines(std::size_t page) const {
    std::vector<PrintedLine> lines;
    for (const vprinter::PlacedCell& cell : result_.cells) {
      if (cell.page != page || cell.character == U' ') continue;
      auto found = std::find_if(lines.begin(), lines.end(), [&](const PrintedLine& l) { return l.top == cell.y; });
      if (found == lines.end()) {
        lines.push_back({"", cell.y, cell.y + cell.height});
        found = lines.end() - 1;
      }
      found->text += Utf8Of(cell.character);
      found->bottom = std::max(found->bottom, cell.y + cell.height);
    }
    std::sort(lines.begin(), lines.end(), [](const auto& a, const auto& b) { return a.top < b.top; });
    return lines;
  }

  // The rightmost inked dot between two rows of the page; -1 for none.
  int InkEnd(std::size_t page, int top, int bottom) const {
    const vprinter::Page& paper = result_.pages.at(page);
    int end = -1;
    for (int y = std::max(top, 0); y < std::min(bottom, paper.Length()); ++y) {
      for (int x = paper.Width() - 1; x > end; --x) {
        if (paper.Dot(x, y)) {
          end = x;
          break;
        }
      }
    }
    return end;
  }

 private:
  std::filesystem::path folder_;
  vprinter::RenderResult result_;
};

// Edits (insertions, deletions, substitutions) from one text to another.
inline std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
    }
    std::swap(previous, current);
  }
  return previous[b.size()];
}

inline std::string WithoutSpaces(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t') out += c;
  }
  return out;
}

inline std::string DigitsOf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c >= '0' && c <= '9') out += c;
  }
  return out;
}

// True when some line tesseract read is `expected`: its digits exactly (a
// price one digit off is a wrong receipt), its letters give or take one
// misread character in ten, spaces not counted (the column padding reads
// as any number of them). A missing or garbled line is further off.
inline bool ReadsAs(const std::vector<std::string>& ocr, const std::string& expected) {
  const std::string want = WithoutSpaces(expected);
  const std::size_t allowed = want.size() / 10;
  return std::any_of(ocr.begin(), ocr.end(), [&](const std::string& line) {
    const std::string read = WithoutSpaces(line);
    return DigitsOf(read) == DigitsOf(want) && EditDistance(read, want) <= allowed;
  });
}

}  // namespace pelcor::test
