#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "page.h"

namespace vprinter {

// Writes pages as one-bit greyscale PNG files (ink black, paper white).
// `border` adds that many white dots around the paper, which bar code
// readers want as a quiet zone. Throws std::runtime_error on failure.
void WritePng(const Page& page, const std::string& path, int border = 0);
// Several pages one below the other in one picture, a dashed line across
// the gap where the paper was cut.
void WritePngStrip(const std::vector<Page>& pages, const std::string& path, int border = 0);

// PNG bytes in memory (for tests and the benchmark).
std::vector<std::uint8_t> EncodePng(const Page& page, int border = 0);

// What a strip needs to know before its first row (PNG states the size
// first): counted over the pages it will hold.
struct StripSize {
  int widthDots = 0;           // of the widest page
  std::uint64_t pageRows = 0;  // the pages' lengths added up
  std::size_t pages = 0;
  void Count(const Page& page);
};

// A strip written a page at a time, so no more than one page need be in
// memory: the same picture as WritePngStrip of the pages counted in `size`,
// which must then be added in order. Throws std::runtime_error on failure.
class PngStrip {
 public:
  PngStrip(const std::string& path, const StripSize& size, int border = 0);
  // Into `out` instead of a file.
  PngStrip(std::vector<std::uint8_t>& out, const StripSize& size, int border = 0);
  ~PngStrip();
  PngStrip(const PngStrip&) = delete;
  PngStrip& operator=(const PngStrip&) = delete;

  void Add(const Page& page);
  // Ends the picture; throws when the pages added are not those counted.
  void Finish();

 private:
  struct Writer;
  void Start();
  // The white rows, and the cut line, between the last page and the next.
  void Gap();
  void WriteRow();
  void Fail() const;
  void OrInverted(const std::uint8_t* ink, int widthDots);
  void DashedLine();
  void Clear(int x);

  std::string name_;
  std::unique_ptr<Writer> writer_;
  StripSize size_;
  int border_;
  int width_ = 0;
  std::uint64_t height_ = 0;
  std::uint64_t rowsWritten_ = 0;
  std::size_t pagesAdded_ = 0;
  std::vector<std::uint8_t> row_;
};

}  // namespace vprinter
