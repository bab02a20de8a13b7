// A one-page A6 invoice PDF to the bytes on the wire (ZqPrintPdf into a
// capture file: reading, poppler drawing it 576 dots wide, dots, trimming
// and raster commands) against poppler alone opening the same file and
// drawing the page at the same size in grey. Both take turns in one run.
//
// Goal: the whole print at most twice poppler's time.
#include <benchmark/benchmark.h>
#include <poppler-document.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include "pdf/pdf_builder.h"
#include "pelcor.h"

namespace {

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

void PopplerAlone(const std::string& path, int width) {
  std::unique_ptr<poppler::document> document(poppler::document::load_from_file(path));
  std::unique_ptr<poppler::page> page(document->create_page(0));
  const double dpi = 72.0 * width / page->page_rect().width();
  poppler::page_renderer renderer;
  renderer.set_image_format(poppler::image::format_gray8);
  renderer.set_render_hints(poppler::page_renderer::antialiasing | poppler::page_renderer::text_antialiasing);
  benchmark::DoNotOptimize(renderer.render_page(page.get(), dpi, dpi));
}

void BM_A6InvoiceToBytes(benchmark::State& state) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pelcor-bench-pdf";
  std::filesystem::create_directories(folder);
  const std::filesystem::path pdf = folder / "invoice.pdf";
  const std::filesystem::path capture = folder / "job.bin";
  pelcor::test::WriteFileText(pdf, pelcor::test::BuildPdf({{298, 420, pelcor::test::InvoiceContent(298, 420)}}));
  ZqLink* link = nullptr;
  if (ZqOpenLink(("file:" + capture.string()).c_str(), &link) != ZQ_STATUS_OK) {
    state.SkipWithError("no capture link");
    return;
  }
  std::vector<double> popplerTimes, printTimes;
  for (auto _ : state) {
    const auto start = Clock::now();
    PopplerAlone(pdf.string(), 576);
    const auto middle = Clock::now();
    if (ZqPrintPdf(link, pdf.c_str(), nullptr, nullptr, 0) != ZQ_STATUS_OK) state.SkipWithError("not printed");
    const auto end = Clock::now();
    popplerTimes.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    printTimes.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  ZqCloseLink(link);
  state.counters["poppler_ms"] = Median(popplerTimes);
  state.counters["print_ms"] = Median(printTimes);
  state.counters["ratio"] = Median(printTimes) / Median(popplerTimes);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(capture)) / state.iterations();
  std::filesystem::remove_all(folder);
}
BENCHMARK(BM_A6InvoiceToBytes)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
