// libFuzzer harness for the virtual printer's interpreter: any byte stream,
// whole or in pieces, must finish without a crash, a hang or memory beyond
// its page, and the pieces must give the same paper as the whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "virtual_printer/glyphs.h"
#include "virtual_printer/interpreter.h"

namespace {

// A short page limit keeps each run quick; the limit is what bounds memory.
constexpr int kPageLimit = 2048;

std::shared_ptr<vprinter::GlyphCells> SharedGlyphs() {
  static const auto glyphs = std::make_shared<vprinter::GlyphCells>();
  return glyphs;
}

struct Paper {
  std::vector<std::vector<std::uint8_t>> pages;
  std::size_t events = 0;
};

// Renders `data`, fed `piece` bytes at a time (0: all at once).
Paper Run(const std::uint8_t* data, std::size_t size, std::size_t piece) {
  vprinter::PrinterConfig config;
  config.maxPageLength = kPageLimit;
  config.explain = true;
  config.recordCells = true;
  config.widthDots = (size % 2) ? 384 : 576;
  vprinter::Interpreter interpreter(config, SharedGlyphs());
  Paper paper;
  interpreter.OnPage([&paper](vprinter::Page&& page) {
    if (page.Length() > kPageLimit) std::abort();
    std::vector<std::uint8_t> bits;
    for (int y = 0; y < page.Length(); ++y)
      bits.insert(bits.end(), page.Row(y), page.Row(y) + page.BytesPerRow());
    paper.pages.push_back(std::move(bits));
  });
  interpreter.OnEvent([&paper](const vprinter::PrinterEvent&) { ++paper.events; });
  if (piece == 0) {
    interpreter.Feed(data, size);
  } else {
    for (std::size_t at = 0; at < size; at += piece) interpreter.Feed(data + at, std::min(piece, size - at));
  }
  interpreter.Finish();
  return paper;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Paper whole = Run(data, size, 0);
  const std::size_t piece = size == 0 ? 1 : data[size - 1] % 13 + 1;
  const Paper pieces = Run(data, size, piece);
  if (whole.pages != pieces.pages || whole.events != pieces.events) std::abort();
  return 0;
}
