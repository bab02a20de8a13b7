#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelcor::escpos::shapes {
struct Shape;  // escpos_shapes.h
}  // namespace pelcor::escpos::shapes

namespace pelcor {

// How much paper the bytes sent to a printer make it feed, read as they go
// out, in pieces cut anywhere. It bounds a wait for the printer to finish
// them (ZqConfirmPrinted), so wherever it cannot know it takes the longer
// way: a vertical motion unit and a dot row are taken as 1/180 inch (most
// receipt printers have 1/203), a line as at least font A's 24 dots times
// the height multiple, text as wrapping at the narrowest line, every cut as
// feeding to the cutter, and a command it does not know as having no
// parameters (so that a byte after it that looks like a line feed is
// counted as one rather than skipped).
//
// What moves paper: LF (and CR, with the LF right after it counted once),
// FF, ESC J, ESC d, text that fills a line, GS v 0 and GS ( L / GS 8 L
// graphics rows, downloaded and NV bit images (GS *, GS /, FS q, FS p), bar
// codes (GS k at the GS h height), QR and PDF417 symbols (sized from their
// data), GS V with feed. The data of images, symbols and other commands
// with a length is skipped, never read as text.
class PaperAdvance {
 public:
  // dotsPerInch and charsPerLine of the printer model (font A); 0: not known.
  void Configure(int dotsPerInch, int charsPerLine);

  void Feed(const std::uint8_t* bytes, std::size_t size);
  // The paper fed by the bytes since the last Restart, in millimetres.
  double Millimetres() const { return unitsFed_ * unitMm_; }
  // Counts again from zero; the printer's modes (line spacing, size) stay.
  void Restart() { unitsFed_ = 0; }

 private:
  enum class Stage : std::uint8_t {
    kText,
    kAfterEsc,
    kAfterGs,
    kAfterFs,
    kAfterDle,
    kParameters,   // collecting parameters_ for command_
    kSkip,         // skipping skip_ data bytes
    kUntilNul,     // skipping to a NUL
  };
  // Commands whose parameters say more than how many bytes follow.
  enum class Command : std::uint8_t {
    kPlain,          // the parameters are all: nothing more to do
    kEscBang,        // ESC ! n
    kEscJ,           // ESC J n
    kEscD,           // ESC d n
    kEsc3,           // ESC 3 n
    kEscBitImage,    // ESC * m nL nH
    kEscUserChars,   // ESC & y c1 c2
    kUserCharWidth,  // ... x, then y * x bytes
    kGsBang,         // GS ! n
    kGsH,            // GS h n
    kGsCut,          // GS V m
    kGsCutFeed,      // GS V m n
    kGsRaster,       // GS v 0 m xL xH yL yH
    kGsBarcode,      // GS k m
    kGsBarcodeLength,  // GS k m n
    kGsDownload,     // GS * x y
    kGsPrintDownload,  // GS / m
    kFsDefineNv,     // FS q n
    kFsNvSize,       // ... xL xH yL yH of one image
    kFsPrintNv,      // FS p n m
    kLengthHeader,   // GS ( X pL pH / FS ( X pL pH
    kLength32Header, // GS 8 L p1 p2 p3 p4
    kLengthPayload,  // the first bytes of such a command's data
  };

  void Text(std::uint8_t byte);
  // Starts the command of that shape; false when the table does not know it.
  bool Begin(const escpos::shapes::Shape& shape, std::uint8_t byte, Command command);
  void Escape(std::uint8_t byte);
  void Group(std::uint8_t byte);
  void FileSeparator(std::uint8_t byte);
  void DataLink(std::uint8_t byte);
  void Expect(Command command, std::size_t count);
  void Parameters();
  void AfterLengthHeader();
  void AfterLengthPayload();
  void LineFeed();
  void Cells(int count);
  void Reset();
  double LineUnits() const;

  // In vertical motion units (unitMm_ each).
  double unitMm_ = 25.4 / 180;
  int charsPerLine_ = 32;
  double unitsFed_ = 0;

  // The printer's modes as the bytes set them.
  int lineSpacing_ = 30;  // ESC 2: 1/6 inch
  int widthMultiple_ = 1;
  int heightMultiple_ = 1;
  bool escBangTall_ = false;
  bool escBangWide_ = false;
  int barcodeHeight_ = 162;
  int cellsOnLine_ = 0;
  bool afterCr_ = false;
  int qrModule_ = 3;
  int pdfModule_ = 3;
  int pdfRowHeight_ = 3;
  std::uint32_t qrDataLength_ = 0;
  std::uint32_t pdfDataLength_ = 0;
  std::uint32_t graphicsRows_ = 0;      // the last stored GS ( L graphics
  std::uint32_t downloadedRows_ = 0;    // GS *
  std::array<std::uint32_t, 256> nvRows_{};  // FS q, by image number

  Stage stage_ = Stage::kText;
  Command command_ = Command::kPlain;
  std::array<std::uint8_t, 12> parameters_{};
  std::size_t have_ = 0;
  std::size_t need_ = 0;
  std::uint64_t skip_ = 0;
  std::uint64_t skipAfterPayload_ = 0;
  std::uint32_t payloadLength_ = 0;
  std::uint8_t group_ = 0;  // the letter after GS ( or FS (, 'k' or 'L'
  bool lengthFromFs_ = false;  // FS (: nothing there prints
  int remainingImages_ = 0;   // FS q
  int remainingChars_ = 0;    // ESC &
  int userCharHeight_ = 0;
  int nvImageIndex_ = 0;
};

}  // namespace pelcor
