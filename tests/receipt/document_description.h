/*
 * Turns a receipt document into short strings, one per operation, so that a test can compare a
 * whole receipt with a list of literals and get a readable difference. The document overload of
 * Describe calls the operation overload in printing order, and that one uses Marked for text and
 * rules and the two name helpers for codes and pictures. Only operations are described, so a test
 * has to check the document's problems itself.
 */
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "receipt/receipt_document.h"

namespace pelcor::receipt::test {

// A line's text with its styled pieces marked: {B} emphasis, {U} underline,
// {I} invert, {WxH} size, as "{BU2x1:text}".
inline std::string Marked(const layout::PrintedLine& line) {
  std::string out;
  for (const layout::PrintedSpan& span : line.spans) {
    if (span.style.IsPlain()) {
      out += span.utf8;
      continue;
    }
    // Flags come in the fixed order B, U, I, then size, so a style has one spelling. Underlined
    // bold text at double width gives "{BU2x1:text}".
    std::string flags;
    if (span.style.emphasis) flags += 'B';
    if (span.style.underline) flags += 'U';
    if (span.style.invert) flags += 'I';
    // Both factors are written as soon as one differs from 1, so double height alone reads "1x2".
    if (span.style.width != 1 || span.style.height != 1) {
      flags += std::to_string(span.style.width) + "x" + std::to_string(span.style.height);
    }
    out += "{" + flags + ":" + span.utf8 + "}";
  }
  return out;
}

inline const char* AlignName(layout::Alignment align) {
  return align == layout::Alignment::kLeft ? "left" : align == layout::Alignment::kCenter ? "center" : "right";
}

inline const char* SystemName(BarcodeSystem system) {
  // The enum's numeric value is the index, so the names must stay in the order of the enumerators.
  static const char* names[] = {"UPC-A", "UPC-E", "EAN13", "EAN8", "CODE39", "ITF", "CODABAR", "CODE93", "CODE128"};
  return names[static_cast<int>(system)];
}

// One operation as a short line of text, to compare with what a test
// expects.
inline std::string Describe(const ReceiptOperation& op) {
  using Kind = ReceiptOperation::Kind;
  switch (op.kind) {
    // The closing bar makes trailing padding visible in a failure message.
    case Kind::kText: return "T|" + Marked(op.line) + "|";
    case Kind::kRule: return "R|" + Marked(op.line) + "|";
    case Kind::kFeed: return "feed " + std::to_string(op.feedLines);
    case Kind::kCut: return "cut";
    case Kind::kBarcode:
      return std::string("barcode ") + SystemName(op.barcode.system) + " w" + std::to_string(op.barcode.moduleWidth) +
             " h" + std::to_string(op.barcode.heightDots) +
             (op.barcode.text == HumanReadable::kNone ? " nohri" : " hri") + " '" + op.barcode.data + "' " +
             AlignName(op.align);
    case Kind::kQrCode:
      // Indexing the literal picks one letter by the level's numeric value, 0 giving L and 3
      // giving H.
      return "qr cell" + std::to_string(op.qr.moduleSize) + " " + "LMQH"[static_cast<int>(op.qr.errorCorrection)] +
             " '" + op.qr.data + "' " + AlignName(op.align);
    case Kind::kPicture: return "picture " + std::to_string(op.bytes.size()) + " bytes " + AlignName(op.align);
    case Kind::kCommand: {
      std::string hex = "command";
      // Holds a space, two hex digits and the terminating zero, exactly four bytes.
      char two[4];
      for (std::uint8_t b : op.bytes) {
        std::snprintf(two, sizeof two, " %02x", b);
        hex += two;
      }
      return hex;
    }
  }
  return "?";
}

inline std::vector<std::string> Describe(const ReceiptDocument& document) {
  std::vector<std::string> lines;
  for (const ReceiptOperation& op : document.operations) lines.push_back(Describe(op));
  return lines;
}

}  // namespace pelcor::receipt::test
