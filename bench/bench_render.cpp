// The virtual printer's speed.
//
// BM_Receipt: a typical receipt (40 lines of mixed Latin and Chinese text, a
// 576 x 400 picture, a QR code, a cut) through one long-lived interpreter,
// as the emulator runs. Goal: at least 1000 receipts a second on one core.
//
// BM_RasterAgainstPng: a 576 x 20000 raster picture (GS v 0) rendered, and a
// PNG of the same dots decoded with libpng, taking turns in one benchmark so
// both see the same machine; the counters give the medians of their processor
// time and the ratio.
// Goal: ratio (render / decode) at most 1.
//
// BM_GraphicsAgainstRaster: a 576 x 2000 picture stored with GS ( L
// function 112 and printed with function 50 (in bands, as a GS ( L body holds
// at most 64 KiB), and once more as one GS 8 L, each taking turns with the
// same picture as one GS v 0; the counters give the medians of their
// processor time and the ratios against GS v 0.
// Goal: ratio (graphics / raster) at most 1.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <png.h>

#include <algorithm>
#include <ctime>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "receipt_picture.h"
#include "virtual_printer/glyphs.h"
#include "virtual_printer/interpreter.h"
#include "virtual_printer/png_output.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

std::string ToGbk(const std::string& utf8) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  std::string in = utf8;
  std::string out(in.size() * 2 + 4, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

void Append(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }
void Append(Bytes& to, std::initializer_list<int> values) {
  for (int v : values) to.push_back(static_cast<std::uint8_t>(v));
}

// The benchmarks' receipt-like picture (text strokes, bar codes), dark where
// the library would print a dot.
bool PictureDot(int x, int y) { return pelcor::bench::ReceiptLevel(x, y) < 200; }

// Rows [top, top + height) of the picture, packed.
void AppendRows(Bytes& to, int width, int top, int height) {
  const int xBytes = width / 8;
  for (int y = top; y < top + height; ++y) {
    for (int b = 0; b < xBytes; ++b) {
      std::uint8_t byte = 0;
      for (int bit = 0; bit < 8; ++bit) {
        if (PictureDot(b * 8 + bit, y)) byte = static_cast<std::uint8_t>(byte | (0x80 >> bit));
      }
      to.push_back(byte);
    }
  }
}

void AppendRaster(Bytes& to, int width, int height) {
  const int xBytes = width / 8;
  Append(to, {0x1D, 0x76, 0x30, 0x00, xBytes & 0xFF, xBytes >> 8, height & 0xFF, height >> 8});
  AppendRows(to, width, 0, height);
}

// GS ( L (bands of at most 64 KiB) or GS 8 L (one command): store each
// part in the print buffer (function 112), then print it (function 50).
void AppendGraphics(Bytes& to, int width, int height, bool longForm) {
  const int band = longForm ? height : 65000 / (width / 8);
  for (int top = 0; top < height; top += band) {
    const int rows = std::min(band, height - top);
    const std::size_t body = 10 + static_cast<std::size_t>(width / 8) * static_cast<std::size_t>(rows);
    if (longForm) {
      Append(to, {0x1D, 0x38, 0x4C, static_cast<int>(body & 0xFF), static_cast<int>((body >> 8) & 0xFF),
                  static_cast<int>((body >> 16) & 0xFF), static_cast<int>(body >> 24)});
    } else {
      Append(to, {0x1D, 0x28, 0x4C, static_cast<int>(body & 0xFF), static_cast<int>(body >> 8)});
    }
    Append(to, {0x30, 0x70, 0x30, 1, 1, 0x31, width & 0xFF, width >> 8, rows & 0xFF, rows >> 8});
    AppendRows(to, width, top, rows);
    Append(to, {0x1D, 0x28, 0x4C, 0x02, 0x00, 0x30, 0x32});
  }
}

Bytes TypicalReceipt() {
  Bytes r;
  Append(r, {0x1B, 0x40, 0x1B, 0x61, 0x01});
  AppendRaster(r, 576, 400);
  Append(r, {0x1D, 0x21, 0x11});
  Append(r, ToGbk("欢迎光临 WELCOME\n"));
  Append(r, {0x1D, 0x21, 0x00, 0x1B, 0x61, 0x00});
  const char* items[] = {"牛肉面 Beef noodles", "拿铁咖啡 Latte", "小笼包 Dumplings", "绿茶 Green tea"};
  for (int i = 0; i < 36; ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%-24s x%d %9.2f\n", items[i % 4], i % 3 + 1, 12.5 + i);
    Append(r, ToGbk(line));
  }
  Append(r, {0x1B, 0x45, 0x01});
  Append(r, ToGbk("合计 TOTAL                  1,088.00\n"));
  Append(r, {0x1B, 0x45, 0x00});
  Append(r, ToGbk("谢谢惠顾 Thank you, see you again\n"));
  Append(r, "Order 2026-12-16 08:00 No. 000123\n");
  const std::string qr = "https://example.com/receipt/000123";
  Append(r, {0x1B, 0x61, 0x01, 0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, 0x05});
  Append(r, {0x1D, 0x28, 0x6B, static_cast<int>(qr.size() + 3), 0x00, 0x31, 0x50, 0x30});
  Append(r, qr);
  Append(r, {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30, 0x1D, 0x56, 0x42, 0x00});
  return r;
}

void BM_Receipt(benchmark::State& state) {
  const Bytes receipt = TypicalReceipt();
  vprinter::Interpreter printer(vprinter::PrinterConfig{}, std::make_shared<vprinter::GlyphCells>());
  std::size_t pages = 0;
  printer.OnPage([&pages](vprinter::Page&& page) { pages += page.Length() > 0; });
  for (auto _ : state) printer.Feed(receipt);
  if (pages != static_cast<std::size_t>(state.iterations()))
    state.SkipWithError("a receipt did not end in a page");
  state.counters["receipts_per_second"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * receipt.size()));
}
BENCHMARK(BM_Receipt)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

constexpr int kLongHeight = 20000;

// Decodes a PNG held in memory into rows with libpng; returns the rows read.
int DecodePng(const Bytes& png, std::vector<std::uint8_t>& row) {
  struct Reader {
    const Bytes* data;
    std::size_t at;
  } reader{&png, 0};
  png_structp read = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(read);
  png_set_read_fn(read, &reader, [](png_structp p, png_bytep out, png_size_t length) {
    auto* r = static_cast<Reader*>(png_get_io_ptr(p));
    const std::size_t n = std::min(length, r->data->size() - r->at);
    std::copy_n(r->data->data() + r->at, n, out);
    r->at += n;
  });
  png_read_info(read, info);
  const int height = static_cast<int>(png_get_image_height(read, info));
  row.resize(png_get_rowbytes(read, info));
  for (int y = 0; y < height; ++y) png_read_row(read, row.data(), nullptr);
  png_read_end(read, nullptr);
  png_destroy_read_struct(&read, &info, nullptr);
  return height;
}

// This thread's processor time in milliseconds: what one core spends,
// whatever else the shared machine runs meanwhile.
double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples.empty() ? 0 : samples[samples.size() / 2];
}

void BM_RasterAgainstPng(benchmark::State& state) {
  Bytes stream;
  AppendRaster(stream, 576, kLongHeight);
  auto glyphs = std::make_shared<vprinter::GlyphCells>();
  const vprinter::RenderResult reference = vprinter::Render(stream, {}, glyphs);
  const Bytes png = vprinter::EncodePng(reference.pages.at(0));
  std::vector<std::uint8_t> row;
  std::vector<double> renderMs, decodeMs;
  for (auto _ : state) {
    const double start = ThreadMilliseconds();
    vprinter::Interpreter printer(vprinter::PrinterConfig{}, glyphs);
    int length = 0;
    printer.OnPage([&length](vprinter::Page&& page) { length = page.Length(); });
    printer.Feed(stream);
    printer.Finish();
    const double rendered = ThreadMilliseconds();
    const int rows = DecodePng(png, row);
    const double decoded = ThreadMilliseconds();
    if (length != kLongHeight || rows != kLongHeight) state.SkipWithError("wrong picture height");
    renderMs.push_back(rendered - start);
    decodeMs.push_back(decoded - rendered);
  }
  const double render = Median(renderMs), decode = Median(decodeMs);
  state.counters["render_ms"] = render;
  state.counters["png_decode_ms"] = decode;
  state.counters["ratio"] = decode > 0 ? render / decode : 0;
  state.counters["png_bytes"] = static_cast<double>(png.size());
}
BENCHMARK(BM_RasterAgainstPng)->Unit(benchmark::kMillisecond)->Iterations(31);

constexpr int kPictureHeight = 2000;

// Processor milliseconds of one stream through a long-lived interpreter;
// the stream ends in a cut, so its page is handed over.
double RenderMs(vprinter::Interpreter& printer, const Bytes& stream) {
  const double start = ThreadMilliseconds();
  printer.Feed(stream);
  return ThreadMilliseconds() - start;
}

void BM_GraphicsAgainstRaster(benchmark::State& state) {
  Bytes raster, graphics, longGraphics;
  AppendRaster(raster, 576, kPictureHeight);
  AppendGraphics(graphics, 576, kPictureHeight, false);
  AppendGraphics(longGraphics, 576, kPictureHeight, true);
  for (Bytes* stream : {&raster, &graphics, &longGraphics}) Append(*stream, {0x1D, 0x56, 0x42, 0x00});
  auto glyphs = std::make_shared<vprinter::GlyphCells>();
  vprinter::Interpreter rasterPrinter(vprinter::PrinterConfig{}, glyphs);
  vprinter::Interpreter graphicsPrinter(vprinter::PrinterConfig{}, glyphs);
  vprinter::Interpreter longPrinter(vprinter::PrinterConfig{}, glyphs);
  std::vector<std::vector<std::uint8_t>> lastPages(3);
  // The first page of each is kept to compare; the others cost nothing.
  const auto keep = [](std::vector<std::uint8_t>& into) {
    return [&into](vprinter::Page&& page) {
      if (!into.empty()) return;
      for (int y = 0; y < page.Length(); ++y) into.insert(into.end(), page.Row(y), page.Row(y) + page.BytesPerRow());
    };
  };
  rasterPrinter.OnPage(keep(lastPages[0]));
  graphicsPrinter.OnPage(keep(lastPages[1]));
  longPrinter.OnPage(keep(lastPages[2]));
  std::vector<double> rasterMs, graphicsMs, longMs;
  for (auto _ : state) {
    rasterMs.push_back(RenderMs(rasterPrinter, raster));
    graphicsMs.push_back(RenderMs(graphicsPrinter, graphics));
    longMs.push_back(RenderMs(longPrinter, longGraphics));
  }
  // The same paper, or the comparison means nothing.
  if (lastPages[0].size() != 72u * kPictureHeight || lastPages[1] != lastPages[0] || lastPages[2] != lastPages[0])
    state.SkipWithError("the graphics did not print as the raster image");
  const double r = Median(rasterMs), g = Median(graphicsMs), l = Median(longMs);
  state.counters["raster_ms"] = r;
  state.counters["graphics_ms"] = g;
  state.counters["graphics_long_ms"] = l;
  state.counters["ratio"] = r > 0 ? g / r : 0;
  state.counters["ratio_long"] = r > 0 ? l / r : 0;
}
BENCHMARK(BM_GraphicsAgainstRaster)->Unit(benchmark::kMillisecond)->Iterations(201);

}  // namespace

BENCHMARK_MAIN();
