#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "codes/code_symbols.h"
#include "layout/table_layout.h"

namespace pelcor::receipt {

// One thing a receipt prints, in order. Which fields count depends on the
// kind; every operation knows the markup line it came from.
struct ReceiptOperation {
  enum class Kind {
    kText,     // `line`: one printed line, columns laid out and padded
    kRule,     // `line`: a line drawn across the paper
    kFeed,     // `feedLines` empty lines
    kCut,      // feed to the cutter and cut
    kBarcode,  // `barcode`, placed by `align`
    kQrCode,   // `qr`, placed by `align`
    kPicture,  // `bytes`: a PNG file, placed by `align`
    kCommand,  // `bytes`: sent to the printer as they are
  };
  Kind kind = Kind::kFeed;
  int sourceLine = 0;  // 1 for the markup's first line
  layout::PrintedLine line;
  int feedLines = 0;
  BarcodeRequest barcode;
  QrRequest qr;
  std::vector<std::uint8_t> bytes;
  layout::Alignment align = layout::Alignment::kCenter;
};

// Something the markup asks that cannot be printed as asked, and what was
// done instead (left out, or printed another way).
struct MarkupProblem {
  int line = 0;  // 1 for the markup's first line
  std::string what;
};

struct ReceiptDocument {
  int paperCells = 0;  // the line width the text was laid out for
  std::vector<ReceiptOperation> operations;
  std::vector<MarkupProblem> problems;
};

}  // namespace pelcor::receipt
