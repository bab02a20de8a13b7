/*
 * Assembles a one-page PDF as a string in memory, then writes it to the file in one go. The
 * drawing commands come first, because the object holding them must state their byte count. The
 * numbered objects are then appended while the byte position of each is noted, and those positions
 * fill the table by which a reader finds them.
 */
#include "pdf_file.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace pelcor::test {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// Text inside a PDF string: parentheses and backslashes escaped.
std::string PdfString(const std::string& text) {
  std::string out = "(";
  for (const char c : text) {
    if (c == '(' || c == ')' || c == '\\') out += '\\';
    out += c;
  }
  return out + ")";
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

bool WriteTextPdf(const std::filesystem::path& path, double widthMm, double heightMm,
                  const std::vector<std::string>& lines, double fontPoints) {
  const double width = widthMm * kPointsPerMm;
  const double height = heightMm * kPointsPerMm;
  std::ostringstream content;
  // PDF's y axis grows upwards, so the first baseline is counted down from the top: height 200
  // with a 10 point font gives 186, and each T* drops 12.5 more. Long lines are not wrapped.
  content << "BT /F1 " << Number(fontPoints) << " Tf " << Number(fontPoints * 1.25) << " TL 6 "
          << Number(height - fontPoints - 4) << " Td\n";
  for (const std::string& line : lines) content << PdfString(line) << " Tj T*\n";
  content << "ET\n";
  const std::string stream = content.str();

  // An object's number is its place here plus one, and the references such as "4 0 R" rely on this
  // order.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(width) + " " + Number(height) +
          "] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
      "<< /Length " + std::to_string(stream.size()) + " >>\nstream\n" + stream + "endstream",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (const std::size_t offset : offsets) {
    char entry[24];
    // Every entry must be exactly 20 bytes, the space before the newline included.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    pdf += entry;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  std::ofstream out(path, std::ios::binary);
  out << pdf;
  return static_cast<bool>(out);
}

}  // namespace pelcor::test
