#pragma once

#include <span>

// The main dialog's template: every control with its id, kind, caption and
// place, the entries of its drop-down lists, and which controls need an open
// link. Positions are in dialog units; CZqRaveloDlg converts them through the
// dialog font.
namespace zqravelo {

enum class ControlKind {
  GroupBox,
  Label,
  DropDownList,
  Button,
  MultiLineButton,  // a button whose caption wraps onto two lines
  EditBox,
};

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* caption;  // UTF-8; empty for lists and the edit box
  int x;
  int y;
  int width;
  int height;  // for drop-down lists: the height with the list open
};

// The dialog's own size in dialog units (client area) and its title.
inline constexpr int kDialogWidthUnits = 425;
inline constexpr int kDialogHeightUnits = 437;
inline constexpr const char* kDialogTitle = "Ravelo";

// Control ids used by name in the handlers.
namespace ctl {
inline constexpr int kPortLabel = 1000;
inline constexpr int kConnectGroup = 1001;
inline constexpr int kBaudLabel = 1002;
inline constexpr int kPrinterTypeLabel = 1003;
inline constexpr int kPortList = 1004;
inline constexpr int kBaudList = 1005;
inline constexpr int kConnectButton = 1006;
inline constexpr int kSettingsBaudList = 1026;
inline constexpr int kDensityList = 1028;
inline constexpr int kLanguageButton = 1032;
inline constexpr int kStatusButton = 1033;
inline constexpr int kPrinterTypeList = 1034;
inline constexpr int kCodePageList = 1036;
inline constexpr int kStatusLabel = 1037;
inline constexpr int kCodePageLabel = 1038;
inline constexpr int kPrinterTypeNote = 1048;
inline constexpr int kCommandEdit = 1051;
inline constexpr int kVersionLabel = 1055;
}  // namespace ctl

// All controls, in template order, which is also the tab order.
std::span<const ControlTemplate> DialogControls();

// The template entry of one control, or nullptr for an unknown id.
const ControlTemplate* FindControl(int id);

// The buttons that only work with an open link, in the order in which
// EnableLinkControls switches them.
std::span<const int> LinkDependentControls();

// Entries of the fixed drop-down lists, in insertion order.
std::span<const char* const> PortListEntries();
std::span<const char* const> BaudListEntries();
std::span<const char* const> DensityListEntries();
std::span<const char* const> PrinterTypeEntries();
std::span<const char* const> CodePageEntries();  // position = code table number

// Speeds of the baud list, by position.
std::span<const int> BaudTable();

// The settings baud list (1026) for the two printer types.
std::span<const char* const> DipBaudEntries();
std::span<const char* const> CommandBaudEntries();

// Positions selected when the lists are filled.
inline constexpr int kDefaultPort = 0;      // "USB"
inline constexpr int kDefaultBaud = 4;      // "38400"
inline constexpr int kDefaultDensity = 0;   // "1"
inline constexpr int kDefaultPrinterType = 0;  // "DIP"
inline constexpr int kDefaultCodePage = 0;
inline constexpr int kDipBaudSelection = 2;      // "38400" of four
inline constexpr int kCommandBaudSelection = 4;  // "38400" of seven

}  // namespace zqravelo
