// libFuzzer harness for RequestScanner: any stream, fed whole and in pieces
// cut where its first byte says, gives the same bytes and requests; every
// byte comes out once, as passed or as part of a request, and every request
// is a whole DLE EOT 1..4 or GS r 1, 2, 49, 50.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "commands/request_scanner.h"

namespace {

struct Collected : pelcor::commands::RequestScanner::Sink {
  std::vector<std::uint8_t> passed;
  std::vector<std::uint8_t> requests;
  void Pass(const std::uint8_t* bytes, std::size_t size) override {
    if (size == 0) std::abort();  // nothing to say is said by silence
    passed.insert(passed.end(), bytes, bytes + size);
  }
  void Request(const std::uint8_t* bytes, std::size_t size) override {
    if (size != 3) std::abort();
    const bool status = bytes[0] == 0x10 && bytes[1] == 0x04 && bytes[2] >= 1 && bytes[2] <= 4;
    const bool paper = bytes[0] == 0x1D && bytes[1] == 'r' &&
                       (bytes[2] == 1 || bytes[2] == 2 || bytes[2] == 49 || bytes[2] == 50);
    if (!status && !paper) std::abort();
    requests.insert(requests.end(), bytes, bytes + size);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t step = data[0] % 13 + 1;
  const std::uint8_t* stream = data + 1;
  const std::size_t length = size - 1;

  pelcor::commands::RequestScanner whole;
  Collected all;
  whole.Feed(stream, length, all);
  whole.Finish(all);

  pelcor::commands::RequestScanner pieces;
  Collected cut;
  for (std::size_t at = 0; at < length;) {
    const std::size_t piece = length - at < step ? length - at : step;
    pieces.Feed(stream + at, piece, cut);
    at += piece;
  }
  pieces.Finish(cut);

  if (all.passed != cut.passed || all.requests != cut.requests) std::abort();
  if (all.passed.size() + all.requests.size() != length) std::abort();
  return 0;
}
