/*
 * Brings a PDF into memory and accepts or refuses it, giving either a document or a reason.
 * OpenPdfFile checks the path and size, reads the whole file and hands it to OpenPdfBytes, which
 * checks size and marks before poppler parses anything, then the lock and the page count.
 * Poppler's messages collect in a string per thread, emptied before each opening so that a refusal
 * quotes only its own document.
 */
#include "pdf/pdf_document.h"

#include <poppler-document.h>
#include <poppler-global.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>

namespace pelcor::pdf {

namespace {

// The header may follow some bytes of junk and the end-of-file mark may be
// followed by some (mail gateways add both); readers look within the first
// and last kilobyte.
constexpr std::size_t kMarkWindow = 1024;

thread_local std::string firstComplaint;

// Later messages are often consequences of the first, so that one stays until it is taken.
void KeepComplaint(const std::string& message, void*) {
  if (firstComplaint.empty()) firstComplaint = message;
}

bool HoldsWithin(std::string_view window, std::string_view mark) { return window.find(mark) != std::string_view::npos; }

std::string CheckMarks(const std::vector<char>& bytes) {
  const std::string_view all(bytes.data(), bytes.size());
  if (!HoldsWithin(all.substr(0, kMarkWindow), "%PDF-")) return "the file is not a PDF document";
  // A file of 5000 bytes is searched from byte 3976; one of up to 1024 bytes is searched whole.
  const std::size_t tail = all.size() > kMarkWindow ? all.size() - kMarkWindow : 0;
  // Without the mark the file was cut short: poppler would rebuild what it
  // can and print part of it without a word.
  if (!HoldsWithin(all.substr(tail), "%%EOF")) return "the PDF document is truncated (it has no end-of-file mark)";
  return "";
}

std::string Damaged() {
  std::string complaint = TakePopplerComplaint();
  if (complaint.empty()) return "the PDF document is damaged and cannot be read";
  return "the PDF document is damaged and cannot be read (" + complaint + ")";
}

}  // namespace

// Poppler is given the member's bytes, not the argument's, since they must outlive the document.
// Its length is an int, so a larger buffer is left unloaded, as is one poppler rejects.
PdfDocument::PdfDocument(std::vector<char> bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() > static_cast<std::size_t>(INT_MAX)) return;
  document_.reset(poppler::document::load_from_raw_data(bytes_.data(), static_cast<int>(bytes_.size())));
}

// Defined here because deleting the document needs poppler's complete type, which the header only
// declares.
PdfDocument::~PdfDocument() = default;

// Needs a loaded document: the pointer is not checked.
int PdfDocument::PageCount() const { return document_->pages(); }

void SilencePoppler() {
  static std::once_flag once;
  // The handler is set for the whole process, so once is enough for all threads.
  std::call_once(once, [] { poppler::set_debug_error_function(&KeepComplaint, nullptr); });
}

std::string TakePopplerComplaint() {
  std::string complaint;
  complaint.swap(firstComplaint);
  return complaint;
}

OpenedPdf OpenPdfBytes(std::vector<char> bytes) {
  SilencePoppler();
  TakePopplerComplaint();
  OpenedPdf opened;
  // This limit also keeps the length well within the int that poppler takes.
  if (bytes.size() > kMaxFileBytes) {
    opened.reason = "the PDF document is larger than 256 MiB";
    return opened;
  }
  if (std::string marks = CheckMarks(bytes); !marks.empty()) {
    opened.reason = std::move(marks);
    return opened;
  }
  auto document = std::make_unique<PdfDocument>(std::move(bytes));
  if (!document->Loaded()) {
    opened.reason = Damaged();
    return opened;
  }
  // Empty passwords open a document whose author restricted only what may
  // be done with it; anything more needs a password nobody gave.
  if (document->Poppler().is_locked()) document->Poppler().unlock("", "");
  if (document->Poppler().is_locked()) {
    opened.reason = "the PDF document is encrypted: it needs a password";
    return opened;
  }
  const int pages = document->Poppler().pages();
  if (pages <= 0) {
    opened.reason = "the PDF document has no pages";
    return opened;
  }
  if (pages > kMaxPages) {
    opened.reason = "the PDF document has " + std::to_string(pages) + " pages, more than the " +
                    std::to_string(kMaxPages) + " that are printed";
    return opened;
  }
  // Warnings about a document that opened all the same are dropped, so they are not blamed for
  // something later.
  TakePopplerComplaint();
  opened.document = std::move(document);
  return opened;
}

OpenedPdf OpenPdfFile(const char* path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) return OpenedPdf{nullptr, std::string("cannot open ") + path};
  // Opening a directory as a stream can succeed on some systems, so it is refused by kind first.
  if (!std::filesystem::is_regular_file(path, error)) {
    return OpenedPdf{nullptr, std::string(path) + " is not a file"};
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return OpenedPdf{nullptr, std::string("cannot open ") + path};
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  // A failed seek or tell gives -1, which must be caught before the unsigned cast turns it into a
  // huge size.
  if (size < 0) return OpenedPdf{nullptr, std::string("cannot read ") + path};
  if (static_cast<std::uint64_t>(size) > kMaxFileBytes) {
    return OpenedPdf{nullptr, "the PDF document is larger than 256 MiB"};
  }
  std::vector<char> bytes(static_cast<std::size_t>(size));
  file.seekg(0);
  // A file that shrank since it was measured fails here instead of being passed on with zeros at
  // its end. An empty one reads without error and is refused by CheckMarks.
  if (!file.read(bytes.data(), size)) return OpenedPdf{nullptr, std::string("cannot read ") + path};
  return OpenPdfBytes(std::move(bytes));
}

}  // namespace pelcor::pdf
