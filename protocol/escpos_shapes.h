#pragma once

// The shape of each command of the printers' command language: how many
// parameter bytes follow the command's letter, and what data comes after
// them. Everything that walks a byte stream command by command (the
// library's estimate of the paper a job feeds, its finder of real-time
// requests among a terminal's bytes) reads the lengths from here, so that
// two readers never disagree on where a command ends.
//
// A command not in the table has no parameters; a control byte right
// after its prefix is read as itself (ESC LF is an unknown ESC command,
// then a line feed).
#include <cstdint>

#include "escpos_bytes.h"

namespace pelcor::escpos::shapes {

// What follows a command's fixed parameters.
enum class Data : std::uint8_t {
  kNone,
  kUntilNul,         // ESC D: bytes up to and with a NUL
  kBitImageColumns,  // ESC * m nL nH: n columns of 1 byte (m 0, 1) or 3 bytes (m 32, 33)
  kUserCharacters,   // ESC & y c1 c2: for each character c1..c2, x then y * x bytes
  kRasterImage,      // GS v 0 m xL xH yL yH: x * y bytes
  kBarcode,          // GS k m: m 0..6 up to a NUL; m 65..79 n, then n bytes
  kDownloadImage,    // GS * x y: 8 * x * y bytes
  kNvImages,         // FS q n: n times (xL xH yL yH, then 8 * x * y bytes)
  kLength16,         // GS ( fn pL pH, FS ( fn pL pH: p bytes
  kLength32,         // GS 8 L p1 p2 p3 p4: p bytes
  kCutFeed,          // GS V m: the feeding modes (65, 66, 97, 98, 103, 104) take n
};

struct Shape {
  bool known = false;
  std::uint8_t parameters = 0;
  Data data = Data::kNone;
};

inline constexpr Shape Plain(std::uint8_t parameters) { return {true, parameters, Data::kNone}; }
inline constexpr Shape With(std::uint8_t parameters, Data data) { return {true, parameters, data}; }

// The commands after ESC.
inline constexpr Shape AfterEsc(std::uint8_t letter) {
  switch (letter) {
    case '!': case ' ': case '%': case esc::kUnderline: case esc::kLineSpacing: case '=': case '?':
    case esc::kEmphasized: case esc::kDoubleStrike: case esc::kFeedDots: case 'K': case 'M': case 'R':
    case 'T': case 'U': case 'V': case esc::kAlign: case esc::kFeedLines: case 'e': case 'r':
    case esc::kCodeTable: case 'u': case '{': case esc::kVendorSetting:
      return Plain(1);
    case esc::kAbsolutePosition: case '\\': case esc::kBeep: case 'c': return Plain(2);
    case esc::kDrawerPulse: return Plain(3);
    case 'W': return Plain(8);
    case '2': case esc::kInitialize: case '<': case 'i': case 'm': return Plain(0);
    case 'D': return With(0, Data::kUntilNul);
    case esc::kBitImage: return With(3, Data::kBitImageColumns);
    case '&': return With(3, Data::kUserCharacters);
    default: return {};
  }
}

// The commands after GS.
inline constexpr Shape AfterGs(std::uint8_t letter) {
  switch (letter) {
    case gs::kCharacterSize: case '/': case gs::kReverse: case 'E': case gs::kBarcodeTextPosition:
    case gs::kPrinterId: case 'T': case gs::kAutomaticStatus: case 'b': case gs::kBarcodeTextFont:
    case gs::kBarcodeHeight: case 'j': case gs::kPaperSensorStatus: case gs::kBarcodeModule:
      return Plain(1);
    case '$': case gs::kLeftMargin: case 'P': case gs::kPrintAreaWidth: case '\\': return Plain(2);
    case '^': case 'z': return Plain(3);
    case 'g': return Plain(4);
    case gs::kNextPage: case ':': return Plain(0);
    case gs::kExtended: return With(3, Data::kLength16);
    case '8': return With(5, Data::kLength32);
    case '*': return With(2, Data::kDownloadImage);
    case gs::kCut: return With(1, Data::kCutFeed);
    case gs::kRasterImage: return With(6, Data::kRasterImage);
    case gs::kBarcode: return With(1, Data::kBarcode);
    default: return {};
  }
}

// The commands after FS.
inline constexpr Shape AfterFs(std::uint8_t letter) {
  switch (letter) {
    case '!': case fs::kUnderline: case 'C': case 'W': return Plain(1);
    case 'S': case 'p': return Plain(2);
    case '2': return Plain(74);
    case fs::kSelectKanji: case fs::kCancelKanji: return Plain(0);
    case '(': return With(3, Data::kLength16);
    case fs::kDefineNvImages: return With(1, Data::kNvImages);
    default: return {};
  }
}

// The commands after DLE.
inline constexpr Shape AfterDle(std::uint8_t letter) {
  switch (letter) {
    case dle::kTransmitStatus: case 0x05: return Plain(1);
    case 0x14: return Plain(3);  // DLE DC4 fn a b: the shortest form
    default: return {};
  }
}

// Of GS V's modes, those followed by a feed amount.
inline constexpr bool CutFeeds(std::uint8_t mode) {
  return mode == 65 || mode == 66 || mode == 97 || mode == 98 || mode == 103 || mode == 104;
}

// Real-time requests, answered by the printer as they arrive: DLE EOT n
// (n 1..4) asks one status byte; GS r n (1, 2 or 49, 50) the paper sensor
// or drawer byte.
inline constexpr bool IsTransmitStatusRequest(std::uint8_t n) { return n >= 1 && n <= 4; }
inline constexpr bool IsPaperSensorRequest(std::uint8_t n) { return n == 1 || n == 2 || n == 49 || n == 50; }

}  // namespace pelcor::escpos::shapes
