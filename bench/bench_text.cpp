// The text conversion: a receipt's worth of lines into a model's tables,
// one table or several per line, and Chinese in two-byte mode.
#include <benchmark/benchmark.h>

#include <string>

#include "profiles/printer_profile.h"
#include "text/text_encoder.h"

namespace {

pelcor::PrinterProfile Model() {
  pelcor::PrinterProfile model;
  model.codePages = std::vector<pelcor::ProfileCodePage>{{"cp437", 0}, {"cp737", 14}, {"cp866", 17}, {"cp858", 19}};
  model.twoByte = pelcor::TwoByteMode::kGb18030;
  return model;
}

std::string Receipt(const std::string& line) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += line;
  return text;
}

void Convert(benchmark::State& state, const std::string& text) {
  const pelcor::PrinterProfile model = Model();
  for (auto _ : state) {
    pelcor::TextEncoderState tables;
    benchmark::DoNotOptimize(pelcor::EncodeText(text, model, tables, pelcor::UnprintableCharacter::kRefuse));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void AsciiLines(benchmark::State& state) { Convert(state, Receipt("Espresso 2x            3.00\n")); }
void OneTablePerLine(benchmark::State& state) { Convert(state, Receipt("Café crème ½          5,00 €\n")); }
void ThreeTablesPerLine(benchmark::State& state) { Convert(state, Receipt("café λόγος Мир       12.50\n")); }
void ChineseLines(benchmark::State& state) { Convert(state, Receipt("合计：小票 谢谢惠顾 12.50元\n")); }

// One cell of a table at a time: a fresh conversion for a few characters.
void ShortPieces(benchmark::State& state) { Convert(state, "Мир"); }

BENCHMARK(AsciiLines);
BENCHMARK(OneTablePerLine);
BENCHMARK(ThreeTablesPerLine);
BENCHMARK(ChineseLines);
BENCHMARK(ShortPieces);

}  // namespace

BENCHMARK_MAIN();
