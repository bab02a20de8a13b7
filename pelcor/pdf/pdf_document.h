#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace poppler {
class document;
}

namespace pelcor::pdf {

// The most pages a document may have: a longer one is refused when it is
// opened, so that printing it has a bound in time.
inline constexpr int kMaxPages = 500;
// The largest file read: PDF documents meant for receipt paper are small.
inline constexpr std::size_t kMaxFileBytes = std::size_t{256} << 20;

// A PDF document that poppler has read, with the bytes it reads from (poppler
// keeps pointers into them for the document's life).
class PdfDocument {
 public:
  // Poppler reads the bytes; Loaded() says whether it could.
  explicit PdfDocument(std::vector<char> bytes);
  ~PdfDocument();
  bool Loaded() const { return document_ != nullptr; }
  int PageCount() const;
  poppler::document& Poppler() const { return *document_; }

 private:
  std::vector<char> bytes_;
  std::unique_ptr<poppler::document> document_;
};

// A document, or the reason there is none (an English sentence).
struct OpenedPdf {
  std::unique_ptr<PdfDocument> document;
  std::string reason;
};

// The checks every document passes: it starts as a PDF and ends with the
// end-of-file mark, poppler reads it, it is not locked by a password (one
// that opens with empty passwords is not locked), it has 1 to kMaxPages
// pages.
OpenedPdf OpenPdfBytes(std::vector<char> bytes);
// The same for a file.
OpenedPdf OpenPdfFile(const char* path);

// Poppler's complaints about damaged files go to standard error unless told
// otherwise: they are kept here instead, per thread, so that a refusal can
// quote the first of them. Taken (and cleared) by TakePopplerComplaint.
void SilencePoppler();
std::string TakePopplerComplaint();

}  // namespace pelcor::pdf
