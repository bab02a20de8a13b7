// Bytes on the wire for receipt pictures, compact raster against plain
// full-width GS v 0, and what they take on a 115200-baud serial line (ten
// bits a byte). The pictures are made here: text receipts drawn by the
// virtual printer from ESC/POS text (80 and 58 mm), a receipt with a logo,
// a dense dithered photo, and the benchmarks' own text-like picture.
//
// Goal: compact at most 0.5x the bytes of plain on the text receipts, and
// never more bytes than plain on any picture. The time counter is the
// compact encoder's own time per picture.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "escpos_bytes.h"
#include "pelcor.h"
#include "receipt_picture.h"
#include "virtual_printer/interpreter.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
namespace escpos = pelcor::escpos;

constexpr double kBaud = 115200;

struct Rows {
  int bytesPerRow = 0;
  int height = 0;
  Bytes bits;
};

// The dots a stream of ESC/POS text puts on paper, as a picture.
Rows Printed(const Bytes& stream, int widthDots) {
  vprinter::PrinterConfig config;
  config.widthDots = widthDots;
  const vprinter::RenderResult result = vprinter::Render(stream, config);
  Rows rows;
  if (result.pages.empty()) return rows;
  const vprinter::Page& page = result.pages.front();
  rows.bytesPerRow = static_cast<int>(page.BytesPerRow());
  rows.height = page.Length();
  for (int y = 0; y < page.Length(); ++y) rows.bits.insert(rows.bits.end(), page.Row(y), page.Row(y) + page.BytesPerRow());
  return rows;
}

void Add(Bytes& to, std::initializer_list<std::uint8_t> bytes) { to.insert(to.end(), bytes); }
void Add(Bytes& to, const std::string& text) { to.insert(to.end(), text.begin(), text.end()); }

std::string Padded(const std::string& left, const std::string& right, std::size_t columns) {
  const std::size_t gap = columns > left.size() + right.size() ? columns - left.size() - right.size() : 1;
  return left + std::string(gap, ' ') + right + "\n";
}

// A shop receipt: a centred double-size name, the address, an order line,
// items with their prices at the right, totals, and a centred footer, with
// blank lines between the parts. `columns` is font A's characters a line.
Bytes ReceiptText(int items, std::size_t columns) {
  Bytes s;
  Add(s, {escpos::kEsc, escpos::esc::kInitialize});
  Add(s, {escpos::kEsc, escpos::esc::kAlign, 1});
  Add(s, {escpos::kGs, escpos::gs::kCharacterSize, 0x11});
  Add(s, "HARBOUR CAFE\n");
  Add(s, {escpos::kGs, escpos::gs::kCharacterSize, 0x00});
  Add(s, "12 Harbour Road, Portsmouth\nTel 023 9255 0142\n\n");
  Add(s, {escpos::kEsc, escpos::esc::kAlign, 0});
  Add(s, Padded("Order 0042", "2026-12-18 09:41", columns));
  Add(s, "Table 7    Server: Ana\n\n");
  static const char* const kNames[] = {"Flat white", "Latte grande", "Croissant", "Orange juice", "Bagel, salmon",
                                       "Tea", "Muffin", "Porridge with honey"};
  for (int i = 0; i < items; ++i) {
    const std::string name = std::string(kNames[i % 8]) + (i % 3 == 0 ? " x2" : "");
    Add(s, Padded(name, std::to_string(2 + i % 7) + "." + std::to_string(10 + (i * 7) % 90), columns));
  }
  Add(s, "\n");
  Add(s, Padded("Subtotal", "48.60", columns));
  Add(s, Padded("VAT 20%", "8.10", columns));
  Add(s, {escpos::kEsc, escpos::esc::kEmphasized, 1});
  Add(s, Padded("TOTAL", "56.70", columns));
  Add(s, {escpos::kEsc, escpos::esc::kEmphasized, 0});
  Add(s, "\nCard ****1234\n\n");
  Add(s, {escpos::kEsc, escpos::esc::kAlign, 1});
  Add(s, "Thank you for your visit!\nwww.harbour-cafe.example\n\n\n");
  return s;
}

// A round logo 200 dots across above a short receipt.
Rows LogoReceipt() {
  Rows text = Printed(ReceiptText(6, 48), 576);
  Rows rows;
  rows.bytesPerRow = 72;
  rows.height = 230 + text.height;
  rows.bits.assign(static_cast<std::size_t>(rows.bytesPerRow) * rows.height, 0);
  for (int y = 10; y < 210; ++y) {
    for (int x = 188; x < 388; ++x) {
      const int dx = x - 288, dy = y - 110;
      const int r2 = dx * dx + dy * dy;
      const bool ring = r2 < 100 * 100 && r2 > 80 * 80;
      const bool letter = dx > -40 && dx < 40 && dy > -40 && dy < 40 && (dx < -25 || dy < -25 || (dy > -8 && dy < 8));
      if (ring || letter) rows.bits[static_cast<std::size_t>(y) * 72 + x / 8] |= 0x80 >> (x % 8);
    }
  }
  std::copy(text.bits.begin(), text.bits.end(), rows.bits.begin() + 230 * 72);
  return rows;
}

// A photo dithered to dots: a smooth scene, each dot dark by chance as dark
// as its grey (the texture of error diffusion, no white to skip).
Rows DitheredPhoto() {
  Rows rows;
  rows.bytesPerRow = 72;
  rows.height = 800;
  rows.bits.assign(72u * 800u, 0);
  for (int y = 0; y < 800; ++y) {
    for (int x = 0; x < 576; ++x) {
      const int grey = 40 + (x * 3 + y * 2) % 180;
      if (static_cast<int>(pelcor::bench::Mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 256) > grey) {
        rows.bits[static_cast<std::size_t>(y) * 72 + x / 8] |= 0x80 >> (x % 8);
      }
    }
  }
  return rows;
}

// The benchmarks' text-like picture (bench/receipt_picture.h), dark below 200.
Rows DenseTextPicture() {
  Rows rows;
  rows.bytesPerRow = 72;
  rows.height = 2000;
  rows.bits.assign(72u * 2000u, 0);
  for (int y = 0; y < rows.height; ++y) {
    for (int x = 0; x < 576; ++x) {
      if (pelcor::bench::ReceiptLevel(x, y) < 200) rows.bits[static_cast<std::size_t>(y) * 72 + x / 8] |= 0x80 >> (x % 8);
    }
  }
  return rows;
}

struct Subject {
  const char* label;
  Rows (*make)();
};

const Subject kSubjects[] = {
    {"text receipt 80 mm, 12 items", [] { return Printed(ReceiptText(12, 48), 576); }},
    {"text receipt 80 mm, 60 items", [] { return Printed(ReceiptText(60, 48), 576); }},
    {"text receipt 58 mm, 12 items", [] { return Printed(ReceiptText(12, 32), 384); }},
    {"logo receipt 80 mm", &LogoReceipt},
    {"dithered photo 576 x 800", &DitheredPhoto},
    {"dense text-like picture 576 x 2000", &DenseTextPicture},
};

std::int32_t Encoded(const Rows& rows, int compact, Bytes* out) {
  const ZqRasterOptions options{0, compact};
  const std::int32_t size = ZqEncodeRaster(rows.bits.data(), rows.bytesPerRow, rows.height, &options, nullptr, 0);
  if (out != nullptr && size > 0) {
    out->resize(static_cast<std::size_t>(size));
    ZqEncodeRaster(rows.bits.data(), rows.bytesPerRow, rows.height, &options, out->data(), out->size());
  }
  return size;
}

void BM_CompactAgainstPlain(benchmark::State& state) {
  const Subject& subject = kSubjects[state.range(0)];
  const Rows rows = subject.make();
  Bytes out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Encoded(rows, 1, &out));
  }
  const double plain = Encoded(rows, 0, nullptr);
  const double compact = Encoded(rows, 1, nullptr);
  state.counters["plain_bytes"] = plain;
  state.counters["compact_bytes"] = compact;
  state.counters["ratio"] = compact / plain;
  state.counters["plain_s_115200"] = plain * 10 / kBaud;
  state.counters["compact_s_115200"] = compact * 10 / kBaud;
  state.SetLabel(std::string(subject.label) + ", " + std::to_string(rows.height) + " rows");
}
BENCHMARK(BM_CompactAgainstPlain)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
