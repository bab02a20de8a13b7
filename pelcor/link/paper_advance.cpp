#include "link/paper_advance.h"

#include <algorithm>
#include <cstring>

#include "escpos_bytes.h"
#include "escpos_shapes.h"

namespace pelcor {

namespace {

namespace esc = escpos::esc;
namespace gs = escpos::gs;
namespace fs = escpos::fs;
namespace shapes = escpos::shapes;

constexpr int kFontAHeightDots = 24;
constexpr int kDefaultLineSpacing = 30;  // 1/6 inch in 1/180 inch units
constexpr int kDefaultBarcodeHeight = 162;
// Room for a bar code's human-readable line above and below it.
constexpr int kBarcodeTextDots = 2 * kFontAHeightDots;
// From the print head to the cutter: more than any receipt printer has.
constexpr double kCutterFeedMm = 20;
// An NV image defined before this link's bytes: its height is not known here.
constexpr std::uint32_t kUnknownImageRows = 1024;
// PDF417 has at most 90 rows.
constexpr std::uint32_t kMostPdf417Rows = 90;
// Of a command with a length, the first bytes of its data that say what it is.
constexpr std::size_t kPayloadLooked = 10;

// Bytes a QR symbol of version 1..40 holds at error correction level H,
// byte mode: the data's length gives the largest version it can need.
constexpr std::uint16_t kQrBytesAtLevelH[40] = {
    7,   14,  24,  34,  44,  58,  64,  84,  98,  119, 137, 155, 177, 194,  220,  250,  280,  310,  338,  382,
    403, 439, 461, 511, 535, 593, 625, 658, 698, 742, 790, 842, 898, 958, 983, 1051, 1093, 1139, 1219, 1273};

// A QR symbol's side in modules, quiet zone included.
std::uint32_t QrSideModules(std::uint32_t dataLength) {
  int version = 40;
  for (int v = 1; v <= 40; ++v) {
    if (kQrBytesAtLevelH[v - 1] >= dataLength) {
      version = v;
      break;
    }
  }
  return 17 + 4 * static_cast<std::uint32_t>(version) + 8;
}

bool IsTall(std::uint8_t mode) { return (mode & 0x02) != 0; }

std::uint32_t Word(std::uint8_t low, std::uint8_t high) { return low + 256u * high; }

}  // namespace

void PaperAdvance::Configure(int dotsPerInch, int charsPerLine) {
  const int dpi = dotsPerInch > 0 ? std::min(dotsPerInch, 180) : 180;
  unitMm_ = 25.4 / dpi;
  charsPerLine_ = charsPerLine > 0 ? charsPerLine : 32;
}

void PaperAdvance::Reset() {
  lineSpacing_ = kDefaultLineSpacing;
  widthMultiple_ = 1;
  heightMultiple_ = 1;
  escBangTall_ = false;
  escBangWide_ = false;
  barcodeHeight_ = kDefaultBarcodeHeight;
  cellsOnLine_ = 0;
  downloadedRows_ = 0;
}

double PaperAdvance::LineUnits() const {
  const int height = std::max(heightMultiple_, escBangTall_ ? 2 : 1);
  return std::max(lineSpacing_, kFontAHeightDots * height);
}

void PaperAdvance::LineFeed() {
  unitsFed_ += LineUnits();
  cellsOnLine_ = 0;
}

void PaperAdvance::Cells(int count) {
  const int width = std::max(widthMultiple_, escBangWide_ ? 2 : 1);
  const int perLine = std::max(1, charsPerLine_ / width);
  cellsOnLine_ += count;
  // A line that is full prints by itself and the text goes on on the next.
  while (cellsOnLine_ > perLine) {
    unitsFed_ += LineUnits();
    cellsOnLine_ -= perLine;
  }
}

void PaperAdvance::Feed(const std::uint8_t* bytes, std::size_t size) {
  std::size_t i = 0;
  while (i < size) {
    if (stage_ == Stage::kSkip) {
      const std::uint64_t step = std::min<std::uint64_t>(skip_, size - i);
      i += static_cast<std::size_t>(step);
      skip_ -= step;
      if (skip_ == 0) {
        stage_ = Stage::kText;
        Parameters();  // the command may go on after its data (ESC &, FS q)
      }
      continue;
    }
    if (stage_ == Stage::kUntilNul) {
      const void* nul = std::memchr(bytes + i, 0, size - i);
      if (nul == nullptr) return;
      i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(nul) - bytes) + 1;
      stage_ = Stage::kText;
      continue;
    }
    const std::uint8_t byte = bytes[i++];
    switch (stage_) {
      case Stage::kText: Text(byte); break;
      case Stage::kAfterEsc: stage_ = Stage::kText; Escape(byte); break;
      case Stage::kAfterGs: stage_ = Stage::kText; Group(byte); break;
      case Stage::kAfterFs: stage_ = Stage::kText; FileSeparator(byte); break;
      case Stage::kAfterDle: stage_ = Stage::kText; DataLink(byte); break;
      case Stage::kParameters:
        parameters_[have_++] = byte;
        if (have_ == need_) {
          stage_ = Stage::kText;
          Parameters();
        }
        break;
      case Stage::kSkip:
      case Stage::kUntilNul: break;  // handled above
    }
  }
}

void PaperAdvance::Text(std::uint8_t byte) {
  const bool lineFeedAfterCr = afterCr_ && byte == escpos::kLf;
  afterCr_ = false;
  switch (byte) {
    case escpos::kLf:
      if (!lineFeedAfterCr) LineFeed();
      return;
    case escpos::kCr:
      // A printer set to feed on CR feeds here; CR LF is one line.
      LineFeed();
      afterCr_ = true;
      return;
    case escpos::kFf: LineFeed(); return;
    case escpos::kHt: Cells(8); return;
    case escpos::kEsc: stage_ = Stage::kAfterEsc; return;
    case escpos::kGs: stage_ = Stage::kAfterGs; return;
    case escpos::kFs: stage_ = Stage::kAfterFs; return;
    case escpos::kDle: stage_ = Stage::kAfterDle; return;
    default:
      if (byte >= 0x20) Cells(1);
      return;
  }
}

void PaperAdvance::Expect(Command command, std::size_t count) {
  if (command == Command::kPlain) {  // parameters that say nothing here: skipped
    command_ = command;
    if (count > 0) {
      skip_ = count;
      stage_ = Stage::kSkip;
    }
    return;
  }
  command_ = command;
  have_ = 0;
  need_ = std::min(count, parameters_.size());
  if (need_ == 0) {
    Parameters();
    return;
  }
  stage_ = Stage::kParameters;
}

// How many parameters each command has, and whether data up to a NUL
// follows, comes from the one table of command shapes; the switches below
// only say which commands move paper or set what does.
bool PaperAdvance::Begin(const shapes::Shape& shape, std::uint8_t byte, Command command) {
  if (!shape.known) {
    // An unknown command has no parameters: a control byte after it is
    // read as itself.
    if (byte < 0x20) Text(byte);
    return false;
  }
  if (shape.data == shapes::Data::kUntilNul) {
    stage_ = Stage::kUntilNul;
    return true;
  }
  Expect(command, shape.parameters);
  return true;
}

void PaperAdvance::Escape(std::uint8_t byte) {
  Command command = Command::kPlain;
  switch (byte) {
    case '!': command = Command::kEscBang; break;
    case '&': command = Command::kEscUserChars; break;
    case esc::kBitImage: command = Command::kEscBitImage; break;
    case '2': lineSpacing_ = kDefaultLineSpacing; break;
    case esc::kLineSpacing: command = Command::kEsc3; break;
    case esc::kInitialize: Reset(); break;
    case esc::kFeedDots: command = Command::kEscJ; break;
    case esc::kFeedLines: command = Command::kEscD; break;
    default: break;
  }
  Begin(shapes::AfterEsc(byte), byte, command);
}

void PaperAdvance::Group(std::uint8_t byte) {
  Command command = Command::kPlain;
  switch (byte) {
    case gs::kCharacterSize: command = Command::kGsBang; break;
    case gs::kExtended: lengthFromFs_ = false; command = Command::kLengthHeader; break;
    case '*': command = Command::kGsDownload; break;
    case '/': command = Command::kGsPrintDownload; break;
    case '8': command = Command::kLength32Header; break;
    case gs::kBarcodeHeight: command = Command::kGsH; break;
    case gs::kCut: command = Command::kGsCut; break;
    case gs::kRasterImage: command = Command::kGsRaster; break;
    case gs::kBarcode: command = Command::kGsBarcode; break;
    case gs::kNextPage: LineFeed(); break;
    default: break;
  }
  Begin(shapes::AfterGs(byte), byte, command);
}

void PaperAdvance::FileSeparator(std::uint8_t byte) {
  Command command = Command::kPlain;
  switch (byte) {
    case '(': lengthFromFs_ = true; command = Command::kLengthHeader; break;
    case 'p': command = Command::kFsPrintNv; break;
    case fs::kDefineNvImages: command = Command::kFsDefineNv; break;
    default: break;
  }
  Begin(shapes::AfterFs(byte), byte, command);
}

void PaperAdvance::DataLink(std::uint8_t byte) {
  const shapes::Shape shape = shapes::AfterDle(byte);
  // Unknown after DLE: the byte is read as itself, whatever it is.
  if (!shape.known) {
    Text(byte);
    return;
  }
  Begin(shape, byte, Command::kPlain);
}

// Runs when a command's parameters are in, and again when data it skipped
// is over (a skip that ends calls it with the same command).
void PaperAdvance::Parameters() {
  const auto& p = parameters_;
  const auto skip = [this](std::uint64_t count) {
    if (count == 0) return false;
    skip_ = count;
    stage_ = Stage::kSkip;
    return true;
  };
  const Command command = command_;
  command_ = Command::kPlain;  // unless set again below
  switch (command) {
    case Command::kPlain: return;
    case Command::kEscBang:
      escBangTall_ = (p[0] & 0x10) != 0;
      escBangWide_ = (p[0] & 0x20) != 0;
      return;
    case Command::kEscJ:
      unitsFed_ += p[0];
      cellsOnLine_ = 0;
      return;
    case Command::kEscD:
      unitsFed_ += p[0] * LineUnits();
      cellsOnLine_ = 0;
      return;
    case Command::kEsc3: lineSpacing_ = p[0]; return;
    case Command::kEscBitImage: {
      const std::uint32_t columns = Word(p[1], p[2]);
      skip((p[0] == 32 || p[0] == 33) ? 3ull * columns : columns);
      return;
    }
    case Command::kEscUserChars:
      userCharHeight_ = p[0];
      remainingChars_ = p[2] >= p[1] ? p[2] - p[1] + 1 : 0;
      if (remainingChars_ > 0) Expect(Command::kUserCharWidth, 1);
      return;
    case Command::kUserCharWidth:
      if (have_ == 1) {  // the width byte, not the end of a character's data
        have_ = 0;
        --remainingChars_;
        command_ = Command::kUserCharWidth;
        if (skip(static_cast<std::uint64_t>(userCharHeight_) * p[0])) return;
      }
      if (remainingChars_ > 0) Expect(Command::kUserCharWidth, 1);
      return;
    case Command::kGsBang:
      widthMultiple_ = ((p[0] >> 4) & 0x07) + 1;
      heightMultiple_ = (p[0] & 0x07) + 1;
      return;
    case Command::kGsH:
      if (p[0] > 0) barcodeHeight_ = p[0];
      return;
    case Command::kGsCut:
      if (shapes::CutFeeds(p[0])) {
        Expect(Command::kGsCutFeed, 1);
      }
      cellsOnLine_ = 0;
      return;
    case Command::kGsCutFeed:
      unitsFed_ += p[0] + kCutterFeedMm / unitMm_;
      return;
    case Command::kGsRaster: {
      if (p[0] != '0' && p[0] != 0) return;
      const std::uint64_t rowBytes = Word(p[2], p[3]);
      const std::uint64_t rows = Word(p[4], p[5]);
      unitsFed_ += static_cast<double>(rows) * (IsTall(p[1]) ? 2 : 1);
      cellsOnLine_ = 0;
      skip(rowBytes * rows);
      return;
    }
    case Command::kGsBarcode:
      if (p[0] <= 6) {
        stage_ = Stage::kUntilNul;
      } else if (p[0] >= 65 && p[0] <= 79) {
        Expect(Command::kGsBarcodeLength, 1);
      } else {
        return;
      }
      unitsFed_ += barcodeHeight_ + kBarcodeTextDots;
      cellsOnLine_ = 0;
      return;
    case Command::kGsBarcodeLength: skip(p[0]); return;
    case Command::kGsDownload:
      downloadedRows_ = 8u * p[1];
      skip(8ull * p[0] * p[1]);
      return;
    case Command::kGsPrintDownload:
      unitsFed_ += static_cast<double>(downloadedRows_) * (IsTall(p[0]) ? 2 : 1);
      cellsOnLine_ = 0;
      return;
    case Command::kFsDefineNv:
      remainingImages_ = p[0];
      nvImageIndex_ = 1;
      if (remainingImages_ > 0) Expect(Command::kFsNvSize, 4);
      return;
    case Command::kFsNvSize:
      if (have_ == 4) {  // an image's size, not the end of its data
        have_ = 0;
        const std::uint64_t columns = Word(p[0], p[1]);
        const std::uint32_t rowGroups = Word(p[2], p[3]);
        nvRows_[static_cast<std::size_t>(nvImageIndex_ & 0xFF)] = 8 * rowGroups;
        ++nvImageIndex_;
        --remainingImages_;
        command_ = Command::kFsNvSize;
        if (skip(8ull * columns * rowGroups)) return;
      }
      if (remainingImages_ > 0) Expect(Command::kFsNvSize, 4);
      return;
    case Command::kFsPrintNv: {
      const std::uint32_t rows = nvRows_[p[0]] != 0 ? nvRows_[p[0]] : kUnknownImageRows;
      unitsFed_ += static_cast<double>(rows) * (IsTall(p[1]) ? 2 : 1);
      cellsOnLine_ = 0;
      return;
    }
    case Command::kLengthHeader:
      group_ = p[0];
      payloadLength_ = Word(p[1], p[2]);
      AfterLengthHeader();
      return;
    case Command::kLength32Header:
      if (p[0] != 'L') return;
      lengthFromFs_ = false;
      group_ = 'L';
      payloadLength_ = p[1] | (p[2] << 8) | (p[3] << 16) | (static_cast<std::uint32_t>(p[4]) << 24);
      AfterLengthHeader();
      return;
    case Command::kLengthPayload: AfterLengthPayload(); return;
  }
}

void PaperAdvance::AfterLengthHeader() {
  const std::size_t looked = std::min<std::size_t>(payloadLength_, kPayloadLooked);
  skipAfterPayload_ = payloadLength_ - looked;
  Expect(Command::kLengthPayload, looked);
}

// GS ( k and GS ( L / GS 8 L: what prints and how tall; the rest of the
// data is skipped.
void PaperAdvance::AfterLengthPayload() {
  const auto& p = parameters_;
  const std::size_t n = have_;
  const bool symbol = !lengthFromFs_ && group_ == gs::kExtendedSymbol && n >= 2;
  if (symbol && p[0] == gs::kSymbolQr) {
    if (p[1] == gs::kQrModuleSize && n >= 3 && p[2] > 0) qrModule_ = p[2];
    if (p[1] == gs::kSymbolStore) qrDataLength_ = payloadLength_ >= 3 ? payloadLength_ - 3 : 0;
    if (p[1] == gs::kSymbolPrint) {
      unitsFed_ += static_cast<double>(QrSideModules(qrDataLength_)) * qrModule_;
      cellsOnLine_ = 0;
    }
  } else if (symbol && p[0] == gs::kSymbolPdf417) {
    if (p[1] == gs::kPdf417ModuleWidth && n >= 3 && p[2] > 0) pdfModule_ = p[2];
    if (p[1] == gs::kPdf417RowHeight && n >= 3 && p[2] > 0) pdfRowHeight_ = p[2];
    if (p[1] == gs::kSymbolStore) pdfDataLength_ = payloadLength_ >= 3 ? payloadLength_ - 3 : 0;
    if (p[1] == gs::kSymbolPrint) {
      // One codeword a byte plus room for error correction, one column:
      // more rows than the printer will make, capped at what PDF417 allows.
      const std::uint32_t rows = std::min<std::uint32_t>(kMostPdf417Rows, pdfDataLength_ + 19);
      unitsFed_ += static_cast<double>(rows) * pdfRowHeight_ * pdfModule_;
      cellsOnLine_ = 0;
    }
  } else if (!lengthFromFs_ && group_ == 'L' && n >= 2) {
    const std::uint8_t function = p[1];
    if (function == 112 && n >= 10) graphicsRows_ = Word(p[8], p[9]) * std::max<std::uint32_t>(p[4], 1);
    if (function == 2 || function == 50) {
      unitsFed_ += graphicsRows_;
      cellsOnLine_ = 0;
    }
    if (function == 69) {  // an NV graphic stored before: its height is not known
      unitsFed_ += kUnknownImageRows;
      cellsOnLine_ = 0;
    }
  }
  if (skipAfterPayload_ > 0) {
    skip_ = skipAfterPayload_;
    skipAfterPayload_ = 0;
    stage_ = Stage::kSkip;
  }
}

}  // namespace pelcor
