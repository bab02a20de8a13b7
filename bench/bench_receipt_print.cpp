// A 40-line receipt in markup (a table of items with prices, rules, a
// total in double size, a CODE128 bar code, a QR code, a cut) printed with
// ZqPrintReceipt on a file: link under /tmp, one receipt per iteration on
// one core: receipts per second, the goal at least 20,000. The same markup
// is then transformed by the receiptline package in node, when installed
// in bench/receipt_node, for comparison in the same run.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "pelcor.h"

namespace {

const char* const kItems[] = {"Coffee", "Croissant", "Orange juice", "Club sandwich", "Muffin", "Tea",
                              "Bagel with cream cheese", "Water"};

// 40 lines of markup.
std::string FortyLineReceipt() {
  std::string markup =
      "^^^\"CORNER CAFE\"\n"
      "12 Station Road\n"
      "Receipt 0042 | 2026-12-16 09:41\n"
      "Table 7 | Server: Ana\n"
      "---\n"
      "{width: * 4 10}\n"
      "\"Item\" | \"Qty\" | \"Price\"\n";
  for (int i = 0; i < 24; ++i) {
    const int cents = 150 + 37 * i;
    markup += std::string(kItems[i % 8]) + " | " + std::to_string(1 + i % 3) + " | " + std::to_string(cents / 100) +
              "." + (cents % 100 < 10 ? "0" : "") + std::to_string(cents % 100) + "\n";
  }
  markup +=
      "---\n"
      "{width: auto}\n"
      "^^^TOTAL | ^^^123.45\n"
      "Paid by card | 123.45\n"
      "\n"
      "{code: CAFE-0042-20261216; option: code128 2 72 hri}\n"
      "{code: https://example.com/r/0042; option: qrcode 4 m}\n"
      "Thank you\n"
      "=\n";
  return markup;
}

int LinesOf(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n' ? 1 : 0;
  return lines;
}

// The printer model is the benchmark's argument: 0 the generic printer,
// whose codes are pictures drawn with libzint; 1 one that prints CODE128 and
// QR codes with its own commands.
const char* const kModels[] = {"generic-80mm", "pelcor-reference"};

void BM_PrintReceipt(benchmark::State& state) {
  const std::string markup = FortyLineReceipt();
  const char* model = kModels[state.range(0)];
  state.SetLabel(model);
  const std::string path = "/tmp/pelcor-bench-receipt-" + std::to_string(::getpid()) + ".bin";
  ZqLink* link = nullptr;
  if (ZqOpenLink(("file:" + path + "?profile=" + model).c_str(), &link) != ZQ_STATUS_OK) {
    state.SkipWithError("cannot open a file: link under /tmp");
    return;
  }
  char problems[1024];
  std::int64_t printed = 0;
  for (auto _ : state) {
    if (ZqPrintReceipt(link, markup.c_str(), nullptr, problems, sizeof problems) != ZQ_STATUS_OK) {
      state.SkipWithError(problems);
      break;
    }
    // The link appends: the file is emptied now and then so that the run
    // does not fill /tmp (the link's descriptor writes at the end either way).
    if (++printed % 4096 == 0) {
      state.PauseTiming();
      std::filesystem::resize_file(path, 0);
      state.ResumeTiming();
    }
  }
  const std::int32_t bytes = ZqEncodeReceipt(link, markup.c_str(), nullptr, nullptr, 0, nullptr, 0);
  ZqCloseLink(link);
  std::filesystem::remove(path);
  state.counters["receipts/s"] = benchmark::Counter(static_cast<double>(printed), benchmark::Counter::kIsRate);
  state.counters["markup_lines"] = LinesOf(markup);
  state.counters["escpos_bytes"] = bytes;
}
BENCHMARK(BM_PrintReceipt)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// receiptline's transform of the same markup, timed by its own script in
// node; nothing is fetched here: the package is used only when installed.
void RunReceiptlineInNode() {
  const std::filesystem::path folder = PELCOR_RECEIPT_NODE_DIR;
  std::cout << "\nThe same receipt through receiptline's transform (command escpos, cpl 48) in node:\n";
  if (!std::filesystem::exists(folder / "node_modules" / "receiptline")) {
    std::cout << "  not installed; install it with: npm ci --prefix " << folder.string() << "\n";
    return;
  }
  const std::string markupPath = "/tmp/pelcor-bench-receipt-" + std::to_string(::getpid()) + ".receipt";
  std::ofstream(markupPath) << FortyLineReceipt();
  const std::string command =
      "node '" + (folder / "time_transform.js").string() + "' '" + markupPath + "' 2 2>&1";
  std::fflush(stdout);
  const int status = std::system(command.c_str());
  std::filesystem::remove(markupPath);
  if (status != 0) std::cout << "  node failed (is node installed?)\n";
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  RunReceiptlineInNode();
  return 0;
}
