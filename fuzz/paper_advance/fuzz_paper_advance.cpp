// libFuzzer harness for PaperAdvance: any job, fed whole and in pieces cut
// where its first byte says, feeds the same paper, a finite amount that
// never goes down as bytes come.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "link/paper_advance.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = data[0] % 13 + 1;
  const std::uint8_t* job = data + 1;
  const std::size_t length = size - 1;

  pelcor::PaperAdvance whole;
  whole.Configure(203, 48);
  whole.Feed(job, length);

  pelcor::PaperAdvance pieces;
  pieces.Configure(203, 48);
  double before = 0;
  for (std::size_t at = 0; at < length;) {
    const std::size_t piece = std::min(step, length - at);
    pieces.Feed(job + at, piece);
    at += piece;
    const double now = pieces.Millimetres();
    if (!std::isfinite(now) || now < before) std::abort();
    before = now;
  }
  if (std::fabs(whole.Millimetres() - pieces.Millimetres()) > 1e-6 * (1 + whole.Millimetres())) std::abort();
  return 0;
}
