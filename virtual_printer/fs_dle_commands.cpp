// The interpreter: DLE and FS commands.
#include <algorithm>
#include <cmath>

#include "interpreter_state.h"

namespace vprinter {

using namespace detail;

// Decodes the DLE real-time requests and the FS commands for Chinese text and stored NV images. As
// with ESC, a handler returns the bytes it used or kNeedMore, and needs the first two bytes to be
// present. DLE requests are noted and emitted as events without changing the print style, while FS
// commands set the Chinese mode and style or work on nvImages. DefineNv replaces that image list
// and PrintNv picks from it by number, so a definition must come before its printing.
std::size_t Interpreter::State::Dle(std::size_t at, const std::uint8_t* p, std::size_t n) {
  switch (p[1]) {
    case 0x04:
      if (n < 3) return kNeedMore;
      Note(at, "DLE EOT", "real-time status request " + std::to_string(p[2]));
      Emit(PrinterEvent::Kind::kStatusRequest, at, "status " + std::to_string(p[2]), p[2]);
      return 3;
    case 0x05:
      if (n < 3) return kNeedMore;
      Note(at, "DLE ENQ", "real-time request " + std::to_string(p[2]));
      Emit(PrinterEvent::Kind::kOther, at, "real-time request " + std::to_string(p[2]), p[2]);
      return 3;
    case 0x14: {
      if (n < 3) return kNeedMore;
      const int fn = p[2];
      // The function number fixes the length: 10 bytes for 8, 5 for 1 and 2, and 4 for the rest.
      // The pulse time in function 1 counts in units of 100 ms, so 3 means 300 ms.
      const std::size_t length = fn == 8 ? 10 : (fn == 1 || fn == 2) ? 5 : 4;
      if (n < length) return kNeedMore;
      if (fn == 1) {
        const std::string detail =
            "pulse on pin " + std::to_string(p[3] & 1 ? 5 : 2) + " for " + std::to_string(p[4] * 100) + " ms";
        Note(at, "DLE DC4 1", "drawer " + detail);
        Emit(PrinterEvent::Kind::kDrawerPulse, at, detail, p[3] & 1, p[4] * 100);
      } else {
        Note(at, "DLE DC4 " + std::to_string(fn), "real-time command " + std::to_string(fn));
        Emit(PrinterEvent::Kind::kOther, at, "real-time command DLE DC4 " + std::to_string(fn), fn);
      }
      return length;
    }
    default: return Unknown(at, p, 2);
  }
}

std::size_t Interpreter::State::Fs(std::size_t at, const std::uint8_t* p, std::size_t n) {
  const std::uint8_t c = p[1];
  switch (c) {
    case '&':
      chinese = true;
      Note(at, "FS &", "Chinese character mode (GBK)");
      return 2;
    case '.':
      chinese = false;
      Note(at, "FS .", "leave Chinese character mode");
      return 2;
    case '!': {
      if (n < 3) return kNeedMore;
      // The three attributes are set together, so a clear bit turns its attribute off: 0x0C gives
      // double width and height without underline.
      style.fsDoubleWidth = (p[2] & 0x04) != 0;
      style.fsDoubleHeight = (p[2] & 0x08) != 0;
      style.chineseUnderline = (p[2] & 0x80) ? 1 : 0;
      Note(at, "FS !", "Chinese print mode 0x" + Hex2(p[2]));
      return 3;
    }
    case '-': {
      if (n < 3) return kNeedMore;
      const int u = SmallChoice(p[2]);
      if (u > 2) return Malformed(at, "FS -", "underline " + std::to_string(p[2]), 3);
      style.chineseUnderline = u;
      Note(at, "FS -", "Chinese underline " + std::to_string(u) + " dots");
      return 3;
    }
    case 'S':
      if (n < 4) return kNeedMore;
      style.chineseLeft = p[2];
      style.chineseRight = p[3];
      Note(at, "FS S", "Chinese spacing left " + std::to_string(p[2]) + ", right " + std::to_string(p[3]));
      return 4;
    case 'W':
      if (n < 3) return kNeedMore;
      // Writes the same two flags as FS !, so whichever command comes last decides the size.
      style.fsDoubleWidth = style.fsDoubleHeight = OnOff(p[2]);
      Note(at, "FS W", OnOff(p[2]) ? "Chinese quadruple size on" : "Chinese quadruple size off");
      return 3;
    case 'C': return Fixed(at, n, 3, "FS C", "Chinese code system (GBK kept)");
    case '2': return Fixed(at, n, 76, "FS 2", "user-defined Chinese character (kept, not drawn)");
    case pelcor::escpos::fs::kExtended: return SkipFunction(at, p, n, "FS (", 2);
    case 'q': return DefineNv(at, p, n);
    case 'p': return PrintNv(at, p, n);
    default: return Unknown(at, p, 2);
  }
}

std::size_t Interpreter::State::DefineNv(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 3) return kNeedMore;
  const int count = p[2];
  // First the whole command's length, image header by image header, so
  // nothing is built until every byte is there. The printer's NV memory
  // bounds what is gathered: a definition beyond it is refused and its
  // image data skipped as it arrives.
  std::size_t i = 3, total = 0;
  for (int k = 0; k < count; ++k) {
    if (n < i + 4) return kNeedMore;
    // Each image has xBytes * 8 columns of yBytes bytes: 2 by 3 gives 16 columns of 3 bytes, 48 in
    // all, for a picture 16×24 dots. The cast makes the product std::size_t before it can overflow
    // an int.
    const std::size_t data = static_cast<std::size_t>(U16(p + i)) * U16(p + i + 2) * 8;
    total += data;
    // The limit is tested on the header alone, before waiting for the image's data, so an
    // oversized size field cannot make the input buffer grow to match. The images already stored
    // stay in place.
    if (total > kNvCapacity) {
      discardLeft = data;
      discardOffset = at;
      discardName = "FS q";
      return Malformed(
          at, "FS q",
          "NV bit images larger than the printer's " + std::to_string(kNvCapacity / 1024) + " KiB", i + 4);
    }
    i += 4 + data;
  }
  if (n < i) return kNeedMore;
  std::vector<DotBlock> images;
  std::string sizes;
  // The second pass must step exactly as the first did, 4 header bytes plus the data. The capacity
  // check above also keeps these int offsets small.
  for (int k = 0, atImage = 3; k < count; ++k) {
    const int xBytes = U16(p + atImage), yBytes = U16(p + atImage + 2);
    images.push_back(FromColumns(p + atImage + 4, xBytes * 8, yBytes));
    sizes += (k ? ", " : "") + std::to_string(xBytes * 8) + "×" + std::to_string(yBytes * 8);
    atImage += 4 + xBytes * yBytes * 8;
  }
  // The new set replaces the old one as a whole, so numbering starts again at 1 and a count of 0
  // leaves no images.
  nvImages = std::move(images);
  Note(at, "FS q", "define " + std::to_string(count) + " NV bit image(s) " + sizes);
  Emit(PrinterEvent::Kind::kSetting, at, "NV bit images defined: " + std::to_string(count), count);
  return i;
}

std::size_t Interpreter::State::PrintNv(std::size_t at, const std::uint8_t* p, std::size_t n) {
  if (n < 4) return kNeedMore;
  const int number = p[2];
  // The mode may come as a number or as a digit, so 3 and '3' (0x33) mean the same; results above
  // 3 are refused below.
  const int mode = p[3] >= '0' ? p[3] - '0' : p[3];
  // Images are numbered from 1, so 0 is refused, as is any number when nothing is defined. This
  // check also keeps the index below within the list.
  if (number < 1 || number > static_cast<int>(nvImages.size())) {
    return Malformed(at, "FS p", "no NV bit image " + std::to_string(number), 4);
  }
  if (mode > 3) return Malformed(at, "FS p", "mode " + std::to_string(p[3]), 4);
  const DotBlock& image = nvImages[static_cast<std::size_t>(number - 1)];
  // Bit 0 doubles the width and bit 1 the height, so mode 3 turns a 16×24 image into 32×48.
  PrintBlock(Scaled(image, (mode & 1) ? 2 : 1, (mode & 2) ? 2 : 1));
  Note(at, "FS p", "print NV bit image " + std::to_string(number) + ", " + ScaleName(mode));
  return 4;
}

}  // namespace vprinter
