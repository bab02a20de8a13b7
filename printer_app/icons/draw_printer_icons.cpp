// Build step: draws the printer icon of pelcor-printer-app (a receipt
// printer with a receipt coming out of its slot) at the three sizes PAPPL
// shows, and writes them as PNG byte arrays into a C++ source file that the
// program is built with (see printer_icons.h).
//
// Usage: draw_printer_icons OUT.cpp
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Channels run from 0 to 1 and are not premultiplied by a; Draw does that while it sums samples.
struct Colour {
  double r, g, b, a;
};

constexpr Colour kClear{0, 0, 0, 0};
constexpr Colour kBody{0x37 / 255.0, 0x47 / 255.0, 0x4f / 255.0, 1};
constexpr Colour kTopFace{0x54 / 255.0, 0x6e / 255.0, 0x7a / 255.0, 1};
constexpr Colour kSlot{0x1c / 255.0, 0x26 / 255.0, 0x2b / 255.0, 1};
constexpr Colour kPaper{1, 1, 1, 1};
constexpr Colour kPaperEdge{0x90 / 255.0, 0x9a / 255.0, 0xa4 / 255.0, 1};
constexpr Colour kPrint{0x45 / 255.0, 0x4f / 255.0, 0x5a / 255.0, 1};
constexpr Colour kLamp{0x4c / 255.0, 0xaf / 255.0, 0x50 / 255.0, 1};
constexpr Colour kButton{0xb0 / 255.0, 0xbe / 255.0, 0xc5 / 255.0, 1};

// The point is clamped into the rectangle shrunk by the radius, and its distance to that nearest
// point decides. Beside a straight edge one difference is 0, so only the corners come out round.
// The radius may be at most half the shorter side, or the clamp bounds would cross.
bool InRoundedRect(double u, double v, double x0, double y0, double x1, double y1, double radius) {
  if (u < x0 || u > x1 || v < y0 || v > y1) return false;
  const double cu = std::clamp(u, x0 + radius, x1 - radius);
  const double cv = std::clamp(v, y0 + radius, y1 - radius);
  return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= radius * radius;
}

bool InCircle(double u, double v, double cu, double cv, double radius) {
  return (u - cu) * (u - cu) + (v - cv) * (v - cv) <= radius * radius;
}

// The receipt's torn top edge: a zigzag across the paper.
double TornEdge(double u) {
  const double tooth = 0.0575;
  // The phase runs from 0 to 2 over two tooth widths, so the edge goes from 0.085 at u = 0.27 up
  // to 0.06 at 0.3275 and back to 0.085 at 0.385. The paper is 0.46 wide, which makes four whole
  // teeth. Left of 0.27 the phase turns negative, but PaintAt tests the paper's left side first.
  const double phase = std::fmod((u - 0.27) / tooth, 2.0);
  return 0.06 + 0.025 * std::fabs(phase - 1.0);
}

// The icon at one point of the unit square, painted back to front.
Colour PaintAt(double u, double v) {
  Colour c = kClear;
  const double bodyTop = 0.40, bodyBottom = 0.90, radius = 0.09;
  // Each later shape overwrites the colour of the earlier ones, so the order of these tests is the
  // stacking order.
  if (InRoundedRect(u, v, 0.08, bodyTop, 0.92, bodyBottom, radius)) c = v < 0.56 ? kTopFace : kBody;
  if (InRoundedRect(u, v, 0.20, 0.465, 0.80, 0.495, 0.015)) c = kSlot;
  // The receipt, from its torn edge down into the slot.
  const double paperLeft = 0.27, paperRight = 0.73, paperBottom = 0.48, edge = 0.012;
  // The paper stops at the middle of the slot's height (0.465 to 0.495), so a dark strip stays
  // visible below it and the receipt seems to come out of the slot.
  if (u >= paperLeft && u <= paperRight && v >= TornEdge(u) && v <= paperBottom) {
    const bool border = u < paperLeft + edge || u > paperRight - edge || v < TornEdge(u) + edge;
    c = border ? kPaperEdge : kPaper;
    const double lineEnds[] = {0.67, 0.58, 0.64, 0.50, 0.62};
    // The five lines start at 0.15, 0.21 and so on to 0.39; the last ends at 0.415, still above
    // the slot.
    for (int i = 0; i < 5; ++i) {
      const double top = 0.15 + 0.06 * i;
      if (v >= top && v <= top + 0.025 && u >= 0.33 && u <= lineEnds[i]) c = kPrint;
    }
  }
  if (InCircle(u, v, 0.80, 0.76, 0.04)) c = kLamp;
  // The radius is half the height, so the button's ends are full half circles.
  if (InRoundedRect(u, v, 0.16, 0.73, 0.52, 0.79, 0.03)) c = kButton;
  return c;
}

// size × size RGBA pixels, each the average of 4 × 4 samples.
std::vector<std::uint8_t> Draw(int size) {
  constexpr int kSamples = 4;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      double r = 0, g = 0, b = 0, a = 0;  // premultiplied sums
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          // Samples sit at the centres of a 4 by 4 grid inside the pixel, at offsets 0.125, 0.375,
          // 0.625 and 0.875, and are scaled to the unit square, so one drawing serves every size.
          const Colour c = PaintAt((x + (sx + 0.5) / kSamples) / size, (y + (sy + 0.5) / kSamples) / size);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      std::uint8_t* out = &pixels[(static_cast<std::size_t>(y) * size + x) * 4];
      const auto byte = [](double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
      // Dividing by the summed alpha undoes the premultiplying, so clear samples thin an edge
      // without darkening it. With 8 of 16 samples white and the rest clear, r and a are both 8:
      // the colour stays 255 and alpha becomes 128. A fully clear pixel skips the division by
      // zero.
      out[0] = byte(a > 0 ? r / a : 0);
      out[1] = byte(a > 0 ? g / a : 0);
      out[2] = byte(a > 0 ? b / a : 0);
      out[3] = byte(a / (kSamples * kSamples));
    }
  }
  return pixels;
}

// libpng hands over the encoded file in pieces and in order; the io pointer is the vector that
// EncodeRgbaPng registered.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

std::vector<std::uint8_t> EncodeRgbaPng(const std::vector<std::uint8_t>& pixels, int size) {
  std::vector<std::uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // libpng reports an error by jumping back to this setjmp, which then returns nonzero. Both that
  // path and a failed allocation free the structs and give an empty vector, which main takes as
  // failure.
  if (info == nullptr || setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(size), static_cast<png_uint_32>(size), 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < size; ++y) png_write_row(png, &pixels[static_cast<std::size_t>(y) * size * 4]);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return out;
}

void WriteArray(std::FILE* file, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  std::fprintf(file, "const unsigned char %s[] = {", name.c_str());
  // A line break comes before every 24th value, and the comma after the last one is legal in an
  // initialiser.
  for (std::size_t i = 0; i < bytes.size(); ++i) std::fprintf(file, "%s%u,", i % 24 == 0 ? "\n" : "", bytes[i]);
  std::fprintf(file, "\n};\n");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUT.cpp\n", argv[0]);
    return 2;
  }
  // PAPPL's small, medium and large printer icons.
  const int sizes[] = {48, 128, 512};
  std::FILE* file = std::fopen(argv[1], "w");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(file, "// Drawn by draw_printer_icons.cpp at build time.\n#include \"printer_icons.h\"\n\n"
                     "namespace pelcor::app {\n\nnamespace {\n\n");
  // The arrays must be written before the table below, which takes their sizeof and so needs them
  // complete in the same source file.
  for (const int size : sizes) {
    const std::vector<std::uint8_t> png = EncodeRgbaPng(Draw(size), size);
    if (png.empty()) {
      std::fprintf(stderr, "cannot encode the %d-pixel icon\n", size);
      std::fclose(file);
      return 1;
    }
    WriteArray(file, "kIcon" + std::to_string(size), png);
  }
  std::fprintf(file, "\n}  // namespace\n\nconst PrinterIcon kPrinterIcons[3] = {\n");
  // The table keeps the order of sizes, smallest first, and its declared length of 3 has to match
  // that list.
  for (const int size : sizes) std::fprintf(file, "    {kIcon%d, sizeof kIcon%d, %d},\n", size, size, size);
  std::fprintf(file, "};\n\n}  // namespace pelcor::app\n");
  // Buffered output may reach the disk only at fclose, so a full disk can first show here and must
  // fail the build step.
  return std::fclose(file) == 0 ? 0 : 1;
}
