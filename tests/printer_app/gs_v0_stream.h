#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace pelcor::test {

// A printer's byte stream read back as the printer would: the commands
// this program sends, in order, with the dots of every GS v 0 band
// gathered into one picture. Bytes it does not know end the reading with
// an error naming their offset.
struct PrintedStream {
  std::vector<std::string> commands;  // "ESC @", "GS v 0", "GS V 66 0", "ESC p", "DLE EOT 4", "GS r 1", ...
  int widthBytes = 0;                 // of the bands (all must agree)
  std::vector<std::vector<bool>> rows;  // dots, true = black
  std::string error;                  // empty when the whole stream was understood
};

PrintedStream ReadPrintedStream(const std::vector<std::uint8_t>& bytes);

// The commands that act on paper: without the status requests sent around
// jobs (DLE EOT n, GS a n, GS r n).
std::vector<std::string> PaperCommands(const PrintedStream& stream);

}  // namespace pelcor::test
