// Reading receipt markup and writing it as ESC/POS: a receipt of 200 items
// (Latin and Chinese names, some that wrap, prices, rules, a total) read
// for 48-cell paper, then written through content that passes the text's
// bytes on; and measuring text in cells alone. Reported per receipt and as
// markup bytes per second.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "layout/cell_width.h"
#include "receipt/receipt_markup.h"
#include "receipt/receipt_writer.h"

namespace {

using namespace pelcor;

std::string Receipt(int items) {
  std::string markup = "^^^\"Pelcor Grocery\"\n123 Example Street\n---\n{width: * 10}\n\"Item\" | \"Price\"\n";
  for (int i = 0; i < items; ++i) {
    switch (i % 3) {
      case 0: markup += "Asparagus " + std::to_string(i) + " | 0.99\n"; break;
      case 1: markup += "西兰花和胡萝卜的沙拉需要换行打印才放得下的长名字 | 12.50\n"; break;
      default: markup += "_Very long English product name that has to wrap_ | `123.00`\n"; break;
    }
  }
  markup += "---\n^TOTAL | ^5.97\n{width: auto}\n|Thank you!\n=\n";
  return markup;
}

class PassThrough : public receipt::ReceiptContent {
 public:
  std::string Text(std::string_view utf8, std::vector<std::uint8_t>& out) override {
    out.insert(out.end(), utf8.begin(), utf8.end());
    return "";
  }
  std::string Barcode(const BarcodeRequest&, std::vector<std::uint8_t>&) override { return ""; }
  std::string Qr(const QrRequest&, std::vector<std::uint8_t>&) override { return ""; }
  std::string Picture(const std::vector<std::uint8_t>&, std::vector<std::uint8_t>&) override { return ""; }
};

void BM_ReadMarkup(benchmark::State& state) {
  const std::string markup = Receipt(200);
  receipt::MarkupSettings settings;
  settings.paperCells = 48;
  for (auto _ : state) {
    receipt::ReceiptDocument document = receipt::ReadReceiptMarkup(markup, settings);
    benchmark::DoNotOptimize(document.operations.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * markup.size()));
}
BENCHMARK(BM_ReadMarkup)->Unit(benchmark::kMicrosecond);

void BM_WriteEscpos(benchmark::State& state) {
  receipt::MarkupSettings settings;
  settings.paperCells = 48;
  const receipt::ReceiptDocument document = receipt::ReadReceiptMarkup(Receipt(200), settings);
  PassThrough content;
  std::size_t bytes = 0;
  for (auto _ : state) {
    receipt::EscposReceipt printed = receipt::RenderEscpos(document, content);
    bytes = printed.bytes.size();
    benchmark::DoNotOptimize(printed.bytes.data());
  }
  state.counters["escpos_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_WriteEscpos)->Unit(benchmark::kMicrosecond);

void BM_CellsOfText(benchmark::State& state) {
  const std::string text = Receipt(200);
  for (auto _ : state) benchmark::DoNotOptimize(layout::CellsOf(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CellsOfText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
