/*
 * Assembles small PDF files as text and writes the content streams that go into them. BuildPdf
 * adds each body to a PdfObjects, which returns the object number that other bodies use in their
 * references; Write then joins the bodies and derives the cross-reference table from the byte
 * positions reached. The catalog has to be added first, because the trailer names object 1 as the
 * root. The content helpers return drawing operators in points, with y measured up from the bottom
 * of the page.
 */
#include "pdf/pdf_builder.h"

#include <cstdio>
#include <fstream>

namespace pelcor::test {

namespace {

// Fixed notation, because PDF numbers have no exponent form: 283465 becomes 283465.00.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// Objects numbered from 1 in the order added; the table of offsets is
// written from where each one starts.
class PdfObjects {
 public:
  int Add(const std::string& body) {
    bodies_.push_back(body);
    return static_cast<int>(bodies_.size());
  }
  // Fills in a body reserved earlier. The number must be one that Add returned, since 0 or a
  // number past the last would index outside the vector.
  void Set(int number, const std::string& body) { bodies_[static_cast<std::size_t>(number - 1)] = body; }

  std::string Write(const std::string& trailerExtra) const {
    std::string out = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < bodies_.size(); ++i) {
      // Taken before the object is appended, so the entry points at the object's own number, where
      // a reader looks for it.
      offsets.push_back(out.size());
      out += std::to_string(i + 1) + " 0 obj\n" + bodies_[i] + "\nendobj\n";
    }
    const std::size_t table = out.size();
    // The count is one more than the objects because entry 0, the head of the free list, is always
    // there: six objects give "0 7".
    out += "xref\n0 " + std::to_string(bodies_.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
      char line[24];
      // An entry must be exactly 20 bytes, since readers find one by multiplying; the space before
      // the newline makes up the last byte.
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(bodies_.size() + 1) + " /Root 1 0 R" + trailerExtra + " >>\n";
    out += "startxref\n" + std::to_string(table) + "\n%%EOF\n";
    return out;
  }

 private:
  std::vector<std::string> bodies_;
};

}  // namespace

std::string BuildPdf(const std::vector<PdfPageSource>& pages, bool encrypted) {
  PdfObjects objects;
  // Both are reserved empty: pages need the tree's number as their parent, while the tree's own
  // list of kids is known only after the loop.
  const int catalog = objects.Add("");
  const int tree = objects.Add("");
  const int helvetica = objects.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const int courier = objects.Add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  objects.Set(catalog, "<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>");
  std::string kids;
  for (const PdfPageSource& page : pages) {
    // The length covers the content alone; the newline before endstream is not counted.
    const int stream = objects.Add("<< /Length " + std::to_string(page.content.size()) + " >>\nstream\n" +
                                   page.content + "\nendstream");
    const int number = objects.Add(
        "<< /Type /Page /Parent " + std::to_string(tree) + " 0 R /MediaBox [0 0 " + Number(page.width) + " " +
        Number(page.height) + "] /Rotate " + std::to_string(page.rotate) + " /Resources << /Font << /F1 " +
        std::to_string(helvetica) + " 0 R /F2 " + std::to_string(courier) + " 0 R >> >> /Contents " +
        std::to_string(stream) + " 0 R >>");
    kids += std::to_string(number) + " 0 R ";
  }
  objects.Set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>");
  std::string trailer;
  if (encrypted) {
    // RC4 40-bit with owner and user entries that no empty password
    // produces: the key cannot be made without the real password.
    const std::string filler(64, 'A');
    const int encrypt = objects.Add("<< /Filter /Standard /V 1 /R 2 /P -44 /O <" + filler + "> /U <" + filler + "> >>");
    // The file identifier goes in with the encryption entry because the standard handler mixes its
    // first string into the key.
    trailer = " /Encrypt " + std::to_string(encrypt) +
              " 0 R /ID [<0123456789ABCDEF0123456789ABCDEF> <0123456789ABCDEF0123456789ABCDEF>]";
  }
  return objects.Write(trailer);
}

bool WriteFileText(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file);
}

std::string InvoiceContent(double width, double height) {
  std::string content = "0 g\n";
  double y = height - 30;
  // Each call moves y down by 1.4 times the font size: on a page 420 high the 16-point title sits
  // at 390 and the next line at 367.60. The text goes between parentheses unescaped, so it must
  // hold no backslash or unbalanced parenthesis.
  const auto line = [&](const std::string& font, double size, double x, const std::string& text) {
    content += "BT /" + font + " " + Number(size) + " Tf " + Number(x) + " " + Number(y) + " Td (" + text + ") Tj ET\n";
    y -= size * 1.4;
  };
  line("F1", 16, 20, "INVOICE 2024-000123");
  line("F2", 8, 20, "Maple Street Bakery, 12 Maple St");
  content += "0.8 w 20 " + Number(y) + " m " + Number(width - 20) + " " + Number(y) + " l S\n";
  y -= 12;
  const char* items[] = {"Maple muffin      2 x 3.50    7.00", "Latte             1 x 4.20    4.20",
                         "Rye bread         1 x 5.10    5.10", "Shipping                      4.90"};
  for (const char* item : items) line("F2", 9, 20, item);
  content += "0.25 w 20 " + Number(y) + " m " + Number(width - 20) + " " + Number(y) + " l S\n";
  y -= 14;
  line("F1", 12, 20, "TOTAL  21.20");
  // A grey box and a black one, and a thin diagonal rule.
  content += "0.6 g 20 " + Number(y - 40) + " 60 30 re f 0 g " + Number(width - 80) + " " + Number(y - 40) +
             " 40 30 re f\n";
  content += "0.3 w 20 40 m " + Number(width - 20) + " 90 l S\n";
  return content;
}

std::string BannerContent(const std::string& text, double x, double y, double size) {
  return "0 g BT /F1 " + Number(size) + " Tf " + Number(x) + " " + Number(y) + " Td (" + text + ") Tj ET\n";
}

}  // namespace pelcor::test
