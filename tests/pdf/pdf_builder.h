#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelcor::test {

// One page of a hand-made PDF: its media box in points, its content stream
// (Helvetica is /F1, Courier /F2), and its /Rotate.
struct PdfPageSource {
  double width = 298;   // A6
  double height = 420;
  std::string content;
  int rotate = 0;
};

// A PDF document with cross-reference table and trailer, as small as a
// reader accepts. `encrypted` adds a standard security handler whose
// password is not empty (the document is locked to a reader without it).
std::string BuildPdf(const std::vector<PdfPageSource>& pages, bool encrypted = false);

bool WriteFileText(const std::filesystem::path& path, const std::string& bytes);

// Content streams for the tests: an invoice in text lines with rules and a
// filled box; a line of large text; nothing at all.
std::string InvoiceContent(double width, double height);
std::string BannerContent(const std::string& text, double x, double y, double size);

}  // namespace pelcor::test
