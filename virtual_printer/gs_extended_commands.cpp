// The interpreter: GS ( commands: 2D codes, settings, requests.
#include <algorithm>
#include <cmath>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;

// Handles the commands that start with GS ( by reading a letter and a two-byte length, then
// choosing the handler for that letter. The 2D code functions mostly store settings and data in
// the interpreter's state; function 81 then encodes what was stored and prints it, so settings and
// data have to come before it. The other groups draw nothing and end as events and explain lines.
// A handler returns the whole command's length even when it rejects the parameters, so the stream
// goes on at the next command.
std::size_t Interpreter::State::Extended(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 5) return kNeedMore;
  const std::uint8_t what = p[2];
  // The length is sent low byte first: 03 00 is a body of 3 bytes and a command of 8. It is at
  // most 65535, so the sum cannot overflow.
  const std::size_t body = static_cast<std::size_t>(U16(p + 3));
  const std::size_t length = 5 + body;
  // Graphics are laid as their data arrives, and a function the printer
  // does not draw is passed over the same way: neither waits for its body.
  if (what == pelcor::escpos::gs::kExtendedGraphics) return GraphicsCommand(at, p, n, 5, body, "GS ( L");
  // A letter given its own case in the switch must be listed here too, or it is skipped before it
  // gets there.
  if (what != 'k' && what != 'A' && what != 'B' && what != 'E') return SkipFunction(at, p, n, "GS (", 2);
  // From here the whole body is in memory, so the code below checks its reads against `body`
  // alone, not against `n`.
  if (n < length) return kNeedMore;
  const std::uint8_t* b = p + 5;
  switch (what) {
    case 'k': return TwoDimensional(at, b, body, length);
    case 'A': {
      // The length is tested first, so b[0] and b[1] are read only when they belong to this
      // command. Any other body counts as a test print.
      if (body == 2 && b[0] == 0 && b[1] == 6) {
        Note(at, "GS ( A", "firmware version request");
        Emit(PrinterEvent::Kind::kVersionRequest, at, "firmware version request");
      } else {
        Note(at, "GS ( A", "test print");
        Emit(PrinterEvent::Kind::kOther, at, "test print", body >= 2 ? b[1] : 0);
      }
      return length;
    }
    case 'B': {
      if (body != 2 || b[0] > 3)
        return Malformed(at, "GS ( B", "soft switch request of " + std::to_string(body) + " bytes", length);
      // The first byte holds two choices: bit 0 is the bank and bit 1 means read. So 3 reads bank
      // 1 and 0 writes bank 0.
      const int bank = b[0] & 1;
      if (b[0] >= 2) {
        Note(at, "GS ( B", "read soft switch bank " + std::to_string(bank));
        Emit(PrinterEvent::Kind::kSoftSwitchRead, at, "read bank " + std::to_string(bank), bank);
      } else {
        Note(at, "GS ( B", "write soft switch bank " + std::to_string(bank) + " = 0x" + Hex2(b[1]));
        Emit(PrinterEvent::Kind::kSoftSwitchWrite, at, "bank " + std::to_string(bank) + " = 0x" + Hex2(b[1]),
             bank, b[1]);
      }
      return length;
    }
    case 'E': {
      std::string detail = "user setting";
      if (body >= 1) detail += " function " + std::to_string(b[0]);
      if (body >= 1 && b[0] == 0x0B) {
        const auto* quote = std::find(b + 1, b + body, '"');
        std::string digits;
        // Takes the text between the quotes: a body of 0B 01 "9600" gives 9600. A missing closing
        // quote ends the text at the end of the body.
        for (const auto* q = quote + 1; q < b + body && *q != '"'; ++q) digits += static_cast<char>(*q);
        if (!digits.empty()) detail = "serial speed " + digits;
      }
      Note(at, "GS ( E", detail);
      Emit(PrinterEvent::Kind::kSetting, at, "GS ( E " + detail, body >= 1 ? b[0] : 0);
      return length;
    }
    default: return length;  // not reached: the others are skipped above
  }
}

std::size_t Interpreter::State::TwoDimensional(std::size_t at, const std::uint8_t* b, std::size_t body,
                                               std::size_t length) {
  if (body < 2) return Malformed(at, "GS ( k", "too short", length);
  const int symbol = b[0], fn = b[1];
  // The check above keeps body - 2 from wrapping below zero. The arguments point into the input
  // and are not a copy, so they must not be kept after the call.
  const FunctionArgs args{b + 2, body - 2};
  if (symbol == 49) return QrFunction(at, fn, args, length);
  if (symbol == 48) return Pdf417Function(at, fn, args, length);
  Note(at, "GS ( k",
       "2D code " + std::to_string(symbol) + " function " + std::to_string(fn) + " (not supported)");
  Emit(PrinterEvent::Kind::kOther, at, "2D code " + std::to_string(symbol) + " not supported", symbol);
  return length;
}

std::size_t Interpreter::State::QrFunction(std::size_t at, int fn, const FunctionArgs& args,
                                           std::size_t length) {
  switch (fn) {
    case 65: {
      // 49 selects model 1 and 51 micro QR; any other value, or none at all (-1), selects model 2.
      const int model = args.At(0) == 49 ? 1 : args.At(0) == 51 ? 3 : 2;
      qrModel = model;
      Note(at, "GS ( k", model == 3 ? "QR model: micro QR" : "QR model " + std::to_string(model));
      return length;
    }
    case 67: {
      const int size = args.At(0);
      // A missing argument reads as -1 and is rejected here too; the size set before stays in
      // force.
      if (size < 1 || size > 16)
        return Malformed(at, "GS ( k", "QR module size " + std::to_string(size), length);
      qrModule = size;
      Note(at, "GS ( k", "QR module size " + std::to_string(size) + " dots");
      return length;
    }
    case 69: {
      // The digits '0' to '3' become 0 to 3, which index "LMQH" below: 50 gives level 2, Q. A
      // missing argument gives -49 and is rejected.
      const int level = args.At(0) - 48;
      if (level < 0 || level > 3) return Malformed(at, "GS ( k", "QR error level", length);
      qrLevel = level;
      Note(at, "GS ( k", std::string("QR error correction ") + "LMQH"[level]);
      return length;
    }
    case 80:
      if (args.size < 1) return Malformed(at, "GS ( k", "QR store without data", length);
      // The first argument byte is not part of the data. A store of that byte alone is accepted
      // and leaves the data empty.
      qrData.assign(args.data + 1, args.data + args.size);
      Note(at, "GS ( k", "QR store " + std::to_string(qrData.size()) + " bytes");
      return length;
    case 81: {
      if (qrModel != 2) {
        // libzint draws neither the first QR model nor micro QR the way
        // these printers select them; a model-2 code in their place would
        // be a different symbol, so nothing is drawn.
        const std::string what = qrModel == 1 ? "QR model 1" : "micro QR";
        Note(at, "GS ( k", what + " print: not drawn (this virtual printer cannot draw " + what + ")");
        Emit(PrinterEvent::Kind::kOther, at, what + " not drawn", qrModel);
        return length;
      }
      const EncodedSymbol symbol = EncodeQr(qrData, qrLevel);
      // A failed encoding leaves before PrintBlock, so no part of a symbol is printed.
      if (!symbol.Ok()) return Malformed(at, "GS ( k", "QR not printed: " + symbol.error, length);
      PrintBlock(DrawSymbol(symbol, qrModule, {qrModule}));
      Note(at, "GS ( k",
           "QR print " + std::to_string(symbol.columns) + "×" + std::to_string(symbol.rows.size()) +
               " modules of " + std::to_string(qrModule) + " dots");
      return length;
    }
    default: Note(at, "GS ( k", "QR function " + std::to_string(fn) + " (recorded)"); return length;
  }
}

std::size_t Interpreter::State::Pdf417Function(std::size_t at, int fn, const FunctionArgs& args,
                                               std::size_t length) {
  // Cases that break leave their text here for the one Note at the end; those that return report
  // for themselves.
  std::string meaning;
  switch (fn) {
    case 65:
      // Unlike the QR settings, PDF417 values out of range are moved to the nearest limit, not
      // rejected: 45 becomes 30, and a missing argument (-1) becomes 0.
      pdf.columns = std::clamp(args.At(0), 0, 30);
      meaning = "PDF417 columns " + std::to_string(pdf.columns);
      break;
    case 66:
      // Zero is kept as it is, while 1 and 2 are raised to 3.
      pdf.rows = args.At(0) == 0 ? 0 : std::clamp(args.At(0), 3, 90);
      meaning = "PDF417 rows " + std::to_string(pdf.rows);
      break;
    case 67:
      pdfModule = std::clamp(args.At(0), 1, 8);
      meaning = "PDF417 module width " + std::to_string(pdfModule) + " dots";
      break;
    case 68:
      pdfRowHeight = std::clamp(args.At(0), 1, 8);
      meaning = "PDF417 row height " + std::to_string(pdfRowHeight) + " modules";
      break;
    case 69:
      if (args.At(0) == 48) {
        pdf.securityLevel = std::clamp(args.At(1) - 48, 0, 8);
        // A ratio above zero overrides the level when printing, so choosing a level has to clear
        // it.
        pdfErrorRatio = 0;
        meaning = "PDF417 error correction level " + std::to_string(pdf.securityLevel);
      } else {
        // The ratio counts tenths: 15 means 150 per cent. The lower limit of 1 keeps it above
        // zero, which is how PrintPdf417 knows that a ratio is in force.
        pdfErrorRatio = std::clamp(args.At(1), 1, 40);
        meaning = "PDF417 error correction " + std::to_string(pdfErrorRatio * 10) + " per cent";
      }
      break;
    case 70:
      pdf.truncated = args.At(0) == 1;
      meaning = pdf.truncated ? "PDF417 truncated" : "PDF417 standard";
      break;
    case 80:
      if (args.size < 1) return Malformed(at, "GS ( k", "PDF417 store without data", length);
      pdfData.assign(args.data + 1, args.data + args.size);
      meaning = "PDF417 store " + std::to_string(pdfData.size()) + " bytes";
      break;
    case 81: return PrintPdf417(at, length);
    default: meaning = "PDF417 function " + std::to_string(fn) + " (recorded)"; break;
  }
  Note(at, "GS ( k", meaning);
  return length;
}

std::size_t Interpreter::State::PrintPdf417(std::size_t at, std::size_t length) {
  // Works on a copy, so a level derived from this data's size does not replace the stored one.
  Pdf417Options options = pdf;
  if (pdfErrorRatio > 0) {
    // A ratio asks for that share of the data as error codewords; a level
    // gives 2^(level+1) of them.
    const double wanted = std::max(2.0, static_cast<double>(pdfData.size()) * pdfErrorRatio / 10.0);
    // 100 bytes at ratio 1 ask for 10 codewords; log2 is about 3.3, rounded up to 4, so level 3
    // with 16 codewords. The floor of 2 above keeps log2 away from zero when there is no data.
    options.securityLevel = std::clamp(static_cast<int>(std::ceil(std::log2(wanted))) - 1, 1, 8);
  }
  const EncodedSymbol symbol = EncodePdf417(pdfData, options);
  if (!symbol.Ok()) return Malformed(at, "GS ( k", "PDF417 not printed: " + symbol.error, length);
  // The row height is stored in modules and turned into dots only here, so a later change of
  // module width scales it too: 3 dots times 3 modules is 9 dots.
  PrintBlock(DrawSymbol(symbol, pdfModule, {pdfModule * pdfRowHeight}));
  Note(at, "GS ( k",
       "PDF417 print " + std::to_string(symbol.columns) + " modules × " + std::to_string(symbol.rows.size()) +
           " rows");
  return length;
}

}  // namespace vprinter
