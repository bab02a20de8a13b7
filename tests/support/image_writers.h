#pragma once
// Picture files for tests and benchmarks, written with the encoders of
// libpng and libjpeg, one row at a time so that very long pictures need no
// whole-picture buffer; and Windows bitmaps, plain (WriteBmp) or put
// together field by field (BuildBmp) for the decoder's odd and broken cases.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <jpeglib.h>

namespace pelcor::test {

struct Rgba {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  std::uint8_t alpha = 255;
};

inline constexpr Rgba kBlack{0, 0, 0, 255};
inline constexpr Rgba kWhite{255, 255, 255, 255};

// Fills the `width` pixels of row y.
using RowFiller = std::function<void(int y, Rgba* row)>;

// A picture drawn as text, one string a row: '#' black, anything else white.
inline RowFiller FromPattern(std::vector<std::string> rows) {
  return [rows = std::move(rows)](int y, Rgba* row) {
    const std::string& line = rows.at(static_cast<std::size_t>(y));
    for (std::size_t x = 0; x < line.size(); ++x) row[x] = line[x] == '#' ? kBlack : kWhite;
  };
}

// Every pixel of the picture the same colour.
inline RowFiller Filled(Rgba colour, int width) {
  return [colour, width](int, Rgba* row) {
    for (int x = 0; x < width; ++x) row[x] = colour;
  };
}

struct PngOptions {
  bool withAlpha = false;                // RGBA instead of RGB
  std::optional<Rgba> background;        // a bKGD chunk
  std::optional<Rgba> transparentColour; // a tRNS chunk (RGB pictures only)
  bool interlaced = false;               // Adam7: the rows come in seven passes
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixelsPerMetre;  // a pHYs chunk: across, down
};

inline bool WritePng(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
                     const PngOptions& options = {}) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  std::vector<Rgba> pixels(static_cast<std::size_t>(width));
  const int channels = options.withAlpha ? 4 : 3;
  std::vector<png_byte> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(channels));
  volatile bool ok = false;  // set after setjmp, read after a possible longjmp
  if (info != nullptr && setjmp(png_jmpbuf(png)) == 0) {
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 options.withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options.background) {
      png_color_16 colour{};
      colour.red = options.background->red;
      colour.green = options.background->green;
      colour.blue = options.background->blue;
      png_set_bKGD(png, info, &colour);
    }
    if (options.transparentColour && !options.withAlpha) {
      png_color_16 colour{};
      colour.red = options.transparentColour->red;
      colour.green = options.transparentColour->green;
      colour.blue = options.transparentColour->blue;
      png_set_tRNS(png, info, nullptr, 0, &colour);
    }
    if (options.pixelsPerMetre) {
      png_set_pHYs(png, info, options.pixelsPerMetre->first, options.pixelsPerMetre->second, PNG_RESOLUTION_METER);
    }
    png_write_info(png, info);
    auto writeRow = [&](int y) {
      fill(y, pixels.data());
      for (int x = 0; x < width; ++x) {
        png_byte* out = row.data() + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
        const Rgba& p = pixels[static_cast<std::size_t>(x)];
        out[0] = p.red;
        out[1] = p.green;
        out[2] = p.blue;
        if (options.withAlpha) out[3] = p.alpha;
      }
      png_write_row(png, row.data());
    };
    // libpng picks each pass's pixels out of whole rows: every row goes in
    // once a pass.
    const int passes = options.interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
      for (int y = 0; y < height; ++y) writeRow(y);
    }
    png_write_end(png, nullptr);
    ok = true;
  }
  png_destroy_write_struct(&png, &info);
  return std::fclose(file) == 0 && ok;
}

namespace detail {
struct JpegErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};
inline void JumpOnJpegError(j_common_ptr info) {
  std::longjmp(reinterpret_cast<JpegErrorManager*>(info->err)->jump, 1);
}
}  // namespace detail

// The JFIF density a JPEG file records: unit 0 none (an aspect ratio only),
// 1 per inch, 2 per centimetre.
struct JpegDensity {
  std::uint8_t unit = 0;
  std::uint16_t across = 1;
  std::uint16_t down = 1;
};

inline bool WriteJpeg(const std::filesystem::path& path, int width, int height, const RowFiller& fill,
                      int quality = 95, const JpegDensity& density = {}) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  jpeg_compress_struct jpeg{};
  detail::JpegErrorManager errors{};
  jpeg.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = &detail::JumpOnJpegError;
  std::vector<Rgba> pixels(static_cast<std::size_t>(width));
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * 3);
  volatile bool ok = false;  // set after setjmp, read after a possible longjmp
  if (setjmp(errors.jump) == 0) {
    jpeg_create_compress(&jpeg);
    jpeg_stdio_dest(&jpeg, file);
    jpeg.image_width = static_cast<JDIMENSION>(width);
    jpeg.image_height = static_cast<JDIMENSION>(height);
    jpeg.input_components = 3;
    jpeg.in_color_space = JCS_RGB;
    jpeg_set_defaults(&jpeg);
    jpeg_set_quality(&jpeg, quality, TRUE);
    jpeg.density_unit = density.unit;
    jpeg.X_density = density.across;
    jpeg.Y_density = density.down;
    jpeg_start_compress(&jpeg, TRUE);
    for (int y = 0; y < height; ++y) {
      fill(y, pixels.data());
      for (int x = 0; x < width; ++x) {
        const Rgba& p = pixels[static_cast<std::size_t>(x)];
        row[static_cast<std::size_t>(x) * 3] = p.red;
        row[static_cast<std::size_t>(x) * 3 + 1] = p.green;
        row[static_cast<std::size_t>(x) * 3 + 2] = p.blue;
      }
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&jpeg, rows, 1);
    }
    jpeg_finish_compress(&jpeg);
    ok = true;
  }
  jpeg_destroy_compress(&jpeg);
  return std::fclose(file) == 0 && ok;
}

namespace detail {
inline void PutLe(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value, int width) {
  for (int i = 0; i < width; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace detail

// A Windows bitmap put together field by field: file header, an info
// header of `headerSize` bytes (fields past the first 40 left 0 unless
// `headerTail` fills them), then `beforePixels` (masks, palette) and the
// pixel bytes; the pixel offset points right after `beforePixels`. Odd and
// broken layouts are made by setting the fields so.
struct BmpParts {
  std::uint32_t headerSize = 40;
  std::int32_t width = 1;
  std::int32_t height = 1;  // positive: bottom row first
  std::uint16_t bitsPerPixel = 24;
  std::uint32_t compression = 0;
  std::uint32_t imageSize = 0;  // the pixel bytes' size, 0 where the layout gives it
  std::uint32_t colorsUsed = 0;
  std::vector<std::uint8_t> headerTail;  // header bytes from offset 40 on (V2 and later masks)
  std::vector<std::uint8_t> beforePixels;
  std::vector<std::uint8_t> pixels;
};

inline std::vector<std::uint8_t> BuildBmp(const BmpParts& parts) {
  std::vector<std::uint8_t> file(14 + parts.headerSize, 0);
  file[0] = 'B';
  file[1] = 'M';
  const auto offset = static_cast<std::uint32_t>(file.size() + parts.beforePixels.size());
  detail::PutLe(file, 10, offset, 4);
  detail::PutLe(file, 14, parts.headerSize, 4);
  detail::PutLe(file, 18, static_cast<std::uint32_t>(parts.width), 4);
  detail::PutLe(file, 22, static_cast<std::uint32_t>(parts.height), 4);
  detail::PutLe(file, 26, 1, 2);  // planes
  detail::PutLe(file, 28, parts.bitsPerPixel, 2);
  detail::PutLe(file, 30, parts.compression, 4);
  detail::PutLe(file, 34, parts.imageSize, 4);
  detail::PutLe(file, 46, parts.colorsUsed, 4);
  std::copy(parts.headerTail.begin(), parts.headerTail.end(), file.begin() + 14 + 40);
  file.insert(file.end(), parts.beforePixels.begin(), parts.beforePixels.end());
  file.insert(file.end(), parts.pixels.begin(), parts.pixels.end());
  detail::PutLe(file, 2, static_cast<std::uint32_t>(file.size()), 4);
  return file;
}

// 32-bit little-endian values one after the other (masks, palettes).
inline std::vector<std::uint8_t> Le32(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t v : values) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  return bytes;
}

// A Windows bitmap, 24 bits a pixel, stored bottom row first.
inline bool WriteBmp(const std::filesystem::path& path, int width, int height, const RowFiller& fill) {
  const std::uint32_t stride = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  BmpParts parts;
  parts.width = width;
  parts.height = height;
  parts.imageSize = stride * static_cast<std::uint32_t>(height);
  parts.pixels.assign(parts.imageSize, 0);
  std::vector<Rgba> pixels(static_cast<std::size_t>(width));
  for (int y = 0; y < height; ++y) {
    fill(y, pixels.data());
    std::uint8_t* out = parts.pixels.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    for (int x = 0; x < width; ++x) {
      const Rgba& p = pixels[static_cast<std::size_t>(x)];
      out[x * 3] = p.blue;
      out[x * 3 + 1] = p.green;
      out[x * 3 + 2] = p.red;
    }
  }
  const std::vector<std::uint8_t> file = BuildBmp(parts);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool written = std::fwrite(file.data(), 1, file.size(), f) == file.size();
  return std::fclose(f) == 0 && written;
}

}  // namespace pelcor::test
