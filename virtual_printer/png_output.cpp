#include "png_output.h"

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vprinter {

namespace {

constexpr int kCutGap = 16;  // rows between pages in a strip

// The rows of one picture, produced one at a time: PNG's 1-bit grey has 1
// for white, the page 1 for ink, so every byte is inverted.
class RowSource {
 public:
  RowSource(const std::vector<const Page*>& pages, int border) : pages_(pages), border_(border) {
    for (const Page* page : pages) {
      width_ = std::max(width_, page->Width());
      height_ += page->Length();
    }
    height_ += kCutGap * static_cast<int>(pages.size() > 0 ? pages.size() - 1 : 0);
    width_ += 2 * border;
    height_ += 2 * border;
    row_.resize(static_cast<std::size_t>((width_ + 7) / 8));
  }

  int Width() const { return width_; }
  int Height() const { return height_; }

  // Row y of the picture, ready for libpng.
  const std::uint8_t* Row(int y) {
    std::fill(row_.begin(), row_.end(), 0xFF);
    int top = border_;
    for (std::size_t i = 0; i < pages_.size(); ++i) {
      const Page& page = *pages_[i];
      if (y >= top && y < top + page.Length()) {
        const std::uint8_t* ink = page.Row(y - top);
        OrInverted(ink, page.Width());
        return row_.data();
      }
      top += page.Length();
      if (i + 1 < pages_.size()) {
        if (y == top + kCutGap / 2) DashedLine();
        top += kCutGap;
      }
    }
    return row_.data();
  }

 private:
  void OrInverted(const std::uint8_t* ink, int widthDots) {
    if (border_ % 8 == 0) {
      // Whole bytes: the usual case, and the one that has to be quick.
      const int fullBytes = widthDots / 8;
      std::uint8_t* out = row_.data() + border_ / 8;
      for (int i = 0; i < fullBytes; ++i) out[i] = static_cast<std::uint8_t>(~ink[i]);
      for (int x = fullBytes * 8; x < widthDots; ++x) {
        if ((ink[x >> 3] >> (7 - (x & 7))) & 1) Clear(border_ + x);
      }
      return;
    }
    for (int x = 0; x < widthDots; ++x) {
      if ((ink[x >> 3] >> (7 - (x & 7))) & 1) Clear(border_ + x);
    }
  }
  void DashedLine() {
    for (int x = 0; x < width_; ++x) {
      if ((x / 8) % 2 == 0) Clear(x);
    }
  }
  void Clear(int x) { row_[x >> 3] = static_cast<std::uint8_t>(row_[x >> 3] & ~(0x80 >> (x & 7))); }

  std::vector<const Page*> pages_;
  int border_;
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint8_t> row_;
};

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  PngWriter() {
    png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png != nullptr) info = png_create_info_struct(png);
    if (png == nullptr || info == nullptr) throw std::runtime_error("libpng could not start");
  }
  ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

// Writes the rows through an already set up writer. libpng reports errors
// by longjmp; nothing with a destructor lives between setjmp and the end.
bool WriteRows(PngWriter& writer, RowSource& source) {
  if (setjmp(png_jmpbuf(writer.png))) return false;
  png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(source.Width()),
               static_cast<png_uint_32>(std::max(source.Height(), 1)), 1, PNG_COLOR_TYPE_GRAY,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // 203 dots per inch = 7992 per metre.
  png_set_pHYs(writer.png, writer.info, 7992, 7992, PNG_RESOLUTION_METER);
  png_write_info(writer.png, writer.info);
  for (int y = 0; y < std::max(source.Height(), 1); ++y) {
    png_write_row(writer.png, const_cast<png_bytep>(source.Row(y)));
  }
  png_write_end(writer.png, writer.info);
  return true;
}

void WriteFile(const std::vector<const Page*>& pages, const std::string& path, int border) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file) throw std::runtime_error("cannot write " + path);
  RowSource source(pages, border);
  PngWriter writer;
  png_init_io(writer.png, file.get());
  if (!WriteRows(writer, source)) throw std::runtime_error("PNG encoding failed for " + path);
  if (std::fflush(file.get()) != 0) throw std::runtime_error("cannot write " + path);
}

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void FlushNothing(png_structp) {}

}  // namespace

void WritePng(const Page& page, const std::string& path, int border) { WriteFile({&page}, path, border); }

void WritePngStrip(const std::vector<Page>& pages, const std::string& path, int border) {
  std::vector<const Page*> all;
  for (const Page& page : pages) all.push_back(&page);
  WriteFile(all, path, border);
}

std::vector<std::uint8_t> EncodePng(const Page& page, int border) {
  std::vector<std::uint8_t> out;
  RowSource source({&page}, border);
  PngWriter writer;
  png_set_write_fn(writer.png, &out, &AppendToVector, &FlushNothing);
  if (!WriteRows(writer, source)) throw std::runtime_error("PNG encoding failed");
  return out;
}

}  // namespace vprinter
