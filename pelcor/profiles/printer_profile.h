#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelcor {

// What one printer model can do, as its profile file says. Every fact a
// profile does not state stays unknown; callers choose their own safe way
// for an unknown fact (a picture for a code, no page switch for a page)
// rather than guess that the printer has it.
enum class Capability { kUnknown, kNo, kYes };

// A resident font: the number ESC M selects it by and its character cell.
struct ProfileFont {
  int number = 0;           // ESC M n
  int cellWidthDots = 0;    // 0: unknown
  int cellHeightDots = 0;   // 0: unknown
  int charsPerLine = 0;     // on the printable width; 0: unknown
};

// A single-byte character table the printer has, by the project's name of
// the table ("cp437", "cp858", "wpc1252", "katakana", ...) and the ESC t
// number that selects it on this model.
struct ProfileCodePage {
  std::string name;
  int escT = 0;
};

// How the printer reads two-byte characters once FS & switches them on.
enum class TwoByteMode { kUnknown, kNone, kGb18030, kGbk, kBig5, kShiftJis, kKsc5601 };

// The raster command a model prints pictures with best.
enum class RasterCommand { kUnknown, kGsV0, kGraphics };

struct PrinterProfile {
  std::string name;         // how users choose it: "generic-80mm"
  std::string description;  // one line for people
  // What GS I answers on this model, to find the profile by asking; empty
  // when not known.
  std::string identityMaker;
  std::string identityModel;

  int dotsPerInch = 0;      // 0: unknown
  int paperWidthMm = 0;     // 0: unknown
  int printableDots = 0;    // 0: unknown
  std::vector<ProfileFont> fonts;              // font A first; empty: unknown
  std::optional<std::vector<ProfileCodePage>> codePages;  // nullopt: unknown
  TwoByteMode twoByte = TwoByteMode::kUnknown;

  // Bar-code systems GS k prints natively, by the names the bar-code
  // functions use ("CODE128", "EAN13", ...); nullopt: unknown.
  std::optional<std::vector<std::string>> barcodeSystems;
  Capability nativeQr = Capability::kUnknown;
  int qrLargestVersion = 0;  // 0: unknown
  Capability nativePdf417 = Capability::kUnknown;

  RasterCommand raster = RasterCommand::kUnknown;
  int largestBandRows = 0;  // 0: unknown

  Capability fullCut = Capability::kUnknown;
  Capability partialCut = Capability::kUnknown;
  std::optional<std::vector<int>> drawerPins;  // 2 and/or 5; nullopt: unknown

  Capability automaticStatus = Capability::kUnknown;  // GS a
  Capability identityReplies = Capability::kUnknown;  // GS I
  // GS r: the printer answers once everything before it has printed.
  Capability paperStatusReply = Capability::kUnknown;
  // Paper the printer feeds a second while printing, at least (pictures
  // included); 0: unknown.
  int printSpeedMmS = 0;
};

using ProfileHandle = std::shared_ptr<const PrinterProfile>;

}  // namespace pelcor
