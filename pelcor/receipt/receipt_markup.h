#pragma once

#include <string_view>

#include "receipt/receipt_document.h"

namespace pelcor::receipt {

struct MarkupSettings {
  int paperCells = 48;            // the paper's line in normal-size cells (layout::PaperCells)
  char32_t ruleCharacter = U'-';  // what a line of '-' is drawn with
  char32_t borderLine = U'|';     // what `border: line` draws between columns
};

// Reads ReceiptLine markup (UTF-8) into the operations that print it, text
// laid out for `settings.paperCells`. Never throws for any input: what the
// markup asks that cannot be printed is left out or printed as near as
// possible, and named in the document's problems with its line.
ReceiptDocument ReadReceiptMarkup(std::string_view markup, const MarkupSettings& settings = {});

}  // namespace pelcor::receipt
