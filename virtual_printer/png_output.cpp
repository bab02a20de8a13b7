/*
 * Streams pages as rows of a one-bit PNG, so only one row of the picture is buffered here. The
 * header states the height, so a StripSize is first counted over the pages, then a PngStrip is
 * constructed, which writes the header and top border. Add writes one page's rows, with a gap
 * before every page but the first, and Finish fills up the remaining rows and ends the file. Rows
 * go out through WriteRow, which keeps the count that Add and Finish check against the height.
 */
#include "png_output.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace vprinter {

namespace {

constexpr int kCutGap = 16;  // rows between pages in a strip

// libpng reports errors by longjmp: each call into it sets its own jump
// point, in a frame where nothing has a destructor.
bool PngStart(png_structp png, png_infop info, int width, std::uint64_t height) {
  // An error inside libpng comes back here with a nonzero value and turns into false; the caller
  // then throws through Fail, so destructors run as usual.
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 1,
               PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // 203 dots per inch = 7992 per metre.
  png_set_pHYs(png, info, 7992, 7992, PNG_RESOLUTION_METER);
  png_write_info(png, info);
  return true;
}

bool PngRow(png_structp png, const std::uint8_t* row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_row(png, const_cast<png_bytep>(row));
  return true;
}

bool PngEnd(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_write_end(png, info);
  return true;
}

// The io pointer is the vector handed to png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Needed because libpng, given no flush function, falls back on one that treats the io pointer as
// a FILE.
void FlushNothing(png_structp) {}

}  // namespace

// Owns the libpng structures and, once `file` is set, the open file.
struct PngStrip::Writer {
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  Writer() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png != nullptr) info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr) {
      // The destructor does not run when the constructor throws, so whatever was created is freed
      // here.
      png_destroy_write_struct(&png, &info);
      throw std::runtime_error("libpng could not start");
    }
  }
  ~Writer() {
    png_destroy_write_struct(&png, &info);
    if (file != nullptr) std::fclose(file);
  }
};

void StripSize::Count(const Page& page) {
  widthDots = std::max(widthDots, page.Width());
  pageRows += static_cast<std::uint64_t>(page.Length());
  ++pages;
}

// The file belongs to this constructor until the writer takes it over: the catch closes it if the
// writer cannot be made. After that, a throw from Start closes it through `writer_`.
PngStrip::PngStrip(const std::string& path, const StripSize& size, int border)
    : name_(path), size_(size), border_(border) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + path);
  try {
    writer_ = std::make_unique<Writer>();
  } catch (...) {
    std::fclose(file);
    throw;
  }
  writer_->file = file;
  png_init_io(writer_->png, file);
  Start();
}

// `out` is held by pointer and must outlive the strip.
PngStrip::PngStrip(std::vector<std::uint8_t>& out, const StripSize& size, int border)
    : writer_(std::make_unique<Writer>()), size_(size), border_(border) {
  png_set_write_fn(writer_->png, &out, &AppendToVector, &FlushNothing);
  Start();
}

// Defined here, where Writer is a complete type, as unique_ptr needs to delete it.
PngStrip::~PngStrip() = default;

void PngStrip::Fail() const {
  throw std::runtime_error(name_.empty() ? "PNG encoding failed" : "PNG encoding failed for " + name_);
}

// A picture is at least one row high, even with nothing in it.
void PngStrip::Start() {
  width_ = size_.widthDots + 2 * border_;
  // Two pages of 100 rows with a border of 16 make 200 + 32 + 16 for the gap = 248 rows.
  height_ = size_.pageRows + 2 * static_cast<std::uint64_t>(border_);
  if (size_.pages > 1) height_ += static_cast<std::uint64_t>(kCutGap) * (size_.pages - 1);
  height_ = std::max<std::uint64_t>(height_, 1);
  // PNG sizes end at 2^31 - 1; checked before PngStart narrows the height to 32 bits.
  if (height_ > PNG_UINT_31_MAX || !PngStart(writer_->png, writer_->info, width_, height_)) Fail();
  row_.assign(static_cast<std::size_t>((width_ + 7) / 8), 0xFF);
  for (int y = 0; y < border_; ++y) WriteRow();
}

// The checks keep OrInverted inside `row_` and leave room for the bottom border. A page narrower
// than the strip sits at the left, with white to its right.
void PngStrip::Add(const Page& page) {
  if (pagesAdded_ > 0) Gap();
  const std::uint64_t bottom = rowsWritten_ + static_cast<std::uint64_t>(page.Length()) + border_;
  if (pagesAdded_ == size_.pages || page.Width() > size_.widthDots || bottom > height_) {
    throw std::runtime_error("a page that the strip's size did not count");
  }
  for (int y = 0; y < page.Length(); ++y) {
    OrInverted(page.Row(y), page.Width());
    WriteRow();
  }
  ++pagesAdded_;
}

void PngStrip::Gap() {
  for (int y = 0; y < kCutGap; ++y) {
    if (y == kCutGap / 2) DashedLine();
    WriteRow();
  }
}

// The rows still missing are the bottom border, or the single row of a picture with no content.
void PngStrip::Finish() {
  if (pagesAdded_ != size_.pages) throw std::runtime_error("the strip did not get every page it counted");
  while (rowsWritten_ < height_) WriteRow();
  if (!PngEnd(writer_->png, writer_->info)) Fail();
  // Flushing here reports a failed write, such as a full disk, which the destructor's fclose would
  // lose.
  if (writer_->file != nullptr && std::fflush(writer_->file) != 0) {
    throw std::runtime_error("cannot write " + name_);
  }
}

// Writes the row and starts the next one white.
void PngStrip::WriteRow() {
  if (rowsWritten_ == height_ || !PngRow(writer_->png, row_.data())) Fail();
  ++rowsWritten_;
  std::fill(row_.begin(), row_.end(), 0xFF);
}

// PNG's 1-bit grey has 1 for white, the page 1 for ink, so every byte is
// inverted.
void PngStrip::OrInverted(const std::uint8_t* ink, int widthDots) {
  // A border that is a multiple of 8 keeps page bytes and row bytes aligned: with 16, the page
  // starts at byte 2.
  if (border_ % 8 == 0) {
    // Whole bytes: the usual case, and the one that has to be quick.
    const int fullBytes = widthDots / 8;
    std::uint8_t* out = row_.data() + border_ / 8;
    for (int i = 0; i < fullBytes; ++i) out[i] = static_cast<std::uint8_t>(~ink[i]);
    // The last dots of a width that is not a multiple of 8 go one by one, so padding bits are not
    // read as ink: 580 dots are 72 bytes and 4 dots.
    for (int x = fullBytes * 8; x < widthDots; ++x) {
      if ((ink[x >> 3] >> (7 - (x & 7))) & 1) Clear(border_ + x);
    }
    return;
  }
  for (int x = 0; x < widthDots; ++x) {
    if ((ink[x >> 3] >> (7 - (x & 7))) & 1) Clear(border_ + x);
  }
}

// Eight dots black, eight white, across the full picture with its borders.
void PngStrip::DashedLine() {
  for (int x = 0; x < width_; ++x) {
    if ((x / 8) % 2 == 0) Clear(x);
  }
}

// Makes one dot black: x 10 is bit 0x20 of byte 1.
void PngStrip::Clear(int x) { row_[x >> 3] = static_cast<std::uint8_t>(row_[x >> 3] & ~(0x80 >> (x & 7))); }

void WritePng(const Page& page, const std::string& path, int border) {
  StripSize size;
  size.Count(page);
  PngStrip strip(path, size, border);
  strip.Add(page);
  strip.Finish();
}

// Walks the pages twice, since their sizes must be known before the first row.
void WritePngStrip(const std::vector<Page>& pages, const std::string& path, int border) {
  StripSize size;
  for (const Page& page : pages) size.Count(page);
  PngStrip strip(path, size, border);
  for (const Page& page : pages) strip.Add(page);
  strip.Finish();
}

std::vector<std::uint8_t> EncodePng(const Page& page, int border) {
  // Declared before the strip, so that it outlives it.
  std::vector<std::uint8_t> out;
  StripSize size;
  size.Count(page);
  PngStrip strip(out, size, border);
  strip.Add(page);
  strip.Finish();
  return out;
}

}  // namespace vprinter
