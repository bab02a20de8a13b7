#pragma once

// The bytes of the printers' command language, named once for everything
// of the project that writes or reads them: the library's exports, the
// dialog's actions, the printer app, the virtual printer and the printer
// simulator of the tests. Plain constants and nothing else, so that code
// that may only reach the library through pelcor.h (the dialog) can still
// spell the same bytes. Not installed: callers of the library send these
// through the exports and never need their values.
#include <cstdint>

namespace pelcor::escpos {

// Control characters.
inline constexpr std::uint8_t kEot = 0x04;
inline constexpr std::uint8_t kAck = 0x06;
inline constexpr std::uint8_t kHt = 0x09;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kFf = 0x0C;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kDle = 0x10;
inline constexpr std::uint8_t kXon = 0x11;
inline constexpr std::uint8_t kXoff = 0x13;
inline constexpr std::uint8_t kNak = 0x15;
inline constexpr std::uint8_t kCan = 0x18;
inline constexpr std::uint8_t kEsc = 0x1B;
inline constexpr std::uint8_t kFs = 0x1C;
inline constexpr std::uint8_t kGs = 0x1D;

// The byte that follows ESC.
namespace esc {
inline constexpr std::uint8_t kAbsolutePosition = 0x24;  // nL nH
inline constexpr std::uint8_t kExtended = 0x28;          // '(' then a function letter, pL pH
inline constexpr std::uint8_t kBitImage = 0x2A;          // mode, nL nH, columns
inline constexpr std::uint8_t kUnderline = 0x2D;         // n: 0 off, 1 on
inline constexpr std::uint8_t kLineSpacing = 0x33;       // n dots
inline constexpr std::uint8_t kInitialize = 0x40;
inline constexpr std::uint8_t kBeep = 0x42;              // times, duration
inline constexpr std::uint8_t kEmphasized = 0x45;        // n: 0 off, 1 on
inline constexpr std::uint8_t kDoubleStrike = 0x47;      // n: 0 off, 1 on
inline constexpr std::uint8_t kFeedDots = 0x4A;          // n dots
inline constexpr std::uint8_t kAlign = 0x61;             // 0 left, 1 centre, 2 right
inline constexpr std::uint8_t kFeedLines = 0x64;         // n lines
inline constexpr std::uint8_t kDrawerPulse = 0x70;       // pin, on time, off time
inline constexpr std::uint8_t kCodeTable = 0x74;         // table number
// The printers' own settings: ESC FD, then a density 0..3, or one of these.
inline constexpr std::uint8_t kVendorSetting = 0xFD;
inline constexpr std::uint8_t kVendorCutAfterReload = 0x15;  // n: 0 off, 1 on
inline constexpr std::uint8_t kVendorFactoryReset = 0xFD;    // then "flashE"
}  // namespace esc

// The byte that follows GS.
namespace gs {
inline constexpr std::uint8_t kNextPage = 0x0C;
inline constexpr std::uint8_t kCharacterSize = 0x21;   // width << 4 | height
inline constexpr std::uint8_t kReverse = 0x42;         // n: 0 off, 1 white on black
inline constexpr std::uint8_t kExtended = 0x28;        // '(' then a function letter
inline constexpr std::uint8_t kLongExtended = 0x38;    // '8' then a letter and a 4-byte length
inline constexpr std::uint8_t kPrinterId = 0x49;       // which id
inline constexpr std::uint8_t kLeftMargin = 0x4C;      // nL nH
inline constexpr std::uint8_t kCut = 0x56;             // mode, then for kCutPartialAfterFeed n
inline constexpr std::uint8_t kPrintAreaWidth = 0x57;  // nL nH
inline constexpr std::uint8_t kRasterImage = 0x76;     // '0', mode, xL xH yL yH, rows
inline constexpr std::uint8_t kRasterImageFunction = 0x30;  // the '0' after GS v
inline constexpr std::uint8_t kRasterNormal = 0x00;         // mode: one dot a dot
inline constexpr std::uint8_t kBarcodeHeight = 0x68;   // n dots, 1..255
inline constexpr std::uint8_t kBarcodeModule = 0x77;   // n dots, the narrow bar
inline constexpr std::uint8_t kBarcodeTextPosition = 0x48;  // 0 none, 1 above, 2 below, 3 both
inline constexpr std::uint8_t kBarcodeTextFont = 0x66;      // 0 font A, 1 font B
inline constexpr std::uint8_t kBarcode = 0x6B;         // m, then n and n data bytes
inline constexpr std::uint8_t kAutomaticStatus = 0x61; // n: the kinds of change reported unasked
inline constexpr std::uint8_t kPaperSensorStatus = 0x72;  // n: answered once all before it is printed

// GS a's n: each bit enables one kind of automatic status report; 0 none.
inline constexpr std::uint8_t kAutomaticStatusDrawer = 0x01;
inline constexpr std::uint8_t kAutomaticStatusOnline = 0x02;
inline constexpr std::uint8_t kAutomaticStatusError = 0x04;
inline constexpr std::uint8_t kAutomaticStatusPaper = 0x08;
// GS r's n: the roll paper sensors (1 byte back).
inline constexpr std::uint8_t kPaperSensorRoll = 0x01;

// GS V's mode: feed to the cutting position plus n units, then cut partly.
inline constexpr std::uint8_t kCutPartialAfterFeed = 0x42;
// GS ( functions.
inline constexpr std::uint8_t kExtendedTransmitInfo = 0x41;  // 'A'
inline constexpr std::uint8_t kExtendedSettingBank = 0x42;   // 'B'
inline constexpr std::uint8_t kExtendedUserSetup = 0x45;     // 'E'
inline constexpr std::uint8_t kExtendedGraphics = 0x4C;      // 'L' (also after GS 8): m fn ...

// GS ( L / GS 8 L: m, then the function (fn) and its parameters. The
// functions below 64 are also sent as fn - 48 (0 for 48, 2 for 50...).
inline constexpr std::uint8_t kGraphicsM = 0x30;
inline constexpr std::uint8_t kGraphicsCapacity = 0x30;          // 48: NV graphics memory, answered
inline constexpr std::uint8_t kGraphicsDotDensity = 0x31;        // 49: x y, 50 or 51
inline constexpr std::uint8_t kGraphicsPrintBuffer = 0x32;       // 50: print what 112/113 stored
inline constexpr std::uint8_t kGraphicsRemaining = 0x33;         // 51: NV memory left, answered
inline constexpr std::uint8_t kGraphicsDownloadRemaining = 0x34; // 52: download memory left
inline constexpr std::uint8_t kGraphicsKeyList = 0x40;           // 64: 'K' 'C', answered in blocks
inline constexpr std::uint8_t kGraphicsDeleteAll = 0x41;         // 65: 'C' 'L' 'R'
inline constexpr std::uint8_t kGraphicsDeleteKey = 0x42;         // 66: kc1 kc2
inline constexpr std::uint8_t kGraphicsDefineRaster = 0x43;      // 67: a kc1 kc2 b xL xH yL yH [c data]b
inline constexpr std::uint8_t kGraphicsDefineColumn = 0x44;      // 68: the same in columns
inline constexpr std::uint8_t kGraphicsPrintKey = 0x45;          // 69: kc1 kc2 x y
inline constexpr std::uint8_t kGraphicsStoreRaster = 0x70;       // 112: a bx by c xL xH yL yH data
inline constexpr std::uint8_t kGraphicsStoreColumn = 0x71;       // 113: the same in columns
inline constexpr std::uint8_t kGraphicsMonochrome = 0x30;        // a: one bit a dot
inline constexpr std::uint8_t kGraphicsColour1 = 0x31;           // c: the first (black) colour
inline constexpr std::uint8_t kGraphicsKeyListAsk[] = {0x4B, 0x43};        // "KC"
inline constexpr std::uint8_t kGraphicsDeleteAllAsk[] = {0x43, 0x4C, 0x52};  // "CLR"
inline constexpr std::uint8_t kExtendedSymbol = 0x6B;        // 'k': pL pH cn fn ...

// GS k's m for the forms with a length byte: the first system, then one a
// system in the order UPC-A, UPC-E, EAN-13, EAN-8, CODE39, ITF, CODABAR,
// CODE93, CODE128.
inline constexpr std::uint8_t kBarcodeFirstWithLength = 0x41;
// CODE128 data: '{' and a letter choose the code set; "{{" is a brace.
inline constexpr std::uint8_t kCode128Escape = 0x7B;
inline constexpr std::uint8_t kCode128SetA = 0x41;
inline constexpr std::uint8_t kCode128SetB = 0x42;
inline constexpr std::uint8_t kCode128SetC = 0x43;

// GS ( k: the symbol (cn) and its functions (fn).
inline constexpr std::uint8_t kSymbolPdf417 = 0x30;         // cn 48
inline constexpr std::uint8_t kSymbolQr = 0x31;             // cn 49
inline constexpr std::uint8_t kQrModel = 0x41;              // n1 (50: model 2), n2 0
inline constexpr std::uint8_t kQrModel2 = 0x32;
inline constexpr std::uint8_t kQrModuleSize = 0x43;         // n dots
inline constexpr std::uint8_t kQrErrorCorrection = 0x45;    // 48 + level (L M Q H)
inline constexpr std::uint8_t kPdf417Columns = 0x41;        // n, 0 automatic
inline constexpr std::uint8_t kPdf417Rows = 0x42;           // n, 0 automatic
inline constexpr std::uint8_t kPdf417ModuleWidth = 0x43;    // n dots
inline constexpr std::uint8_t kPdf417RowHeight = 0x44;      // n times the module width
inline constexpr std::uint8_t kPdf417ErrorCorrection = 0x45;  // m, n
inline constexpr std::uint8_t kPdf417ErrorByLevel = 0x30;   // m: n is 48 + level
inline constexpr std::uint8_t kPdf417Options = 0x46;        // 0 standard, 1 truncated
// Functions of both symbols: store the data (m 48, then the data), print
// it (m 48).
inline constexpr std::uint8_t kSymbolStore = 0x50;
inline constexpr std::uint8_t kSymbolPrint = 0x51;
inline constexpr std::uint8_t kSymbolStorePrintMode = 0x30;
inline constexpr std::uint8_t kSymbolLevelBase = 0x30;      // '0' + level
}  // namespace gs

// What the printer sends back for the GS ( L requests: a header, an
// identifier, the data and a NUL.
namespace reply {
inline constexpr std::uint8_t kGraphicsHeader = 0x37;
inline constexpr std::uint8_t kGraphicsCapacityId = 0x30;   // then the bytes in decimal digits
inline constexpr std::uint8_t kGraphicsRemainingId = 0x31;  // then the bytes in decimal digits
inline constexpr std::uint8_t kGraphicsKeyListId = 0x72;    // then a status and key code pairs
inline constexpr std::uint8_t kKeyListLastBlock = 0x40;
inline constexpr std::uint8_t kKeyListMoreBlocks = 0x41;    // the host answers ACK for the next
inline constexpr std::size_t kKeyListBlockKeys = 40;
}  // namespace reply

// The byte that follows DLE.
namespace dle {
inline constexpr std::uint8_t kTransmitStatus = kEot;  // n: which status, 1 to 4
}  // namespace dle

// The byte that follows FS.
namespace fs {
inline constexpr std::uint8_t kSelectKanji = 0x26;
inline constexpr std::uint8_t kExtended = 0x28;     // '(' then a function letter, pL pH
inline constexpr std::uint8_t kUnderline = 0x2D;    // n: 0 off, 1 on
inline constexpr std::uint8_t kCancelKanji = 0x2E;
inline constexpr std::uint8_t kDefineNvImages = 0x71;
}  // namespace fs

}  // namespace pelcor::escpos
