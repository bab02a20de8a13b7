#pragma once

#include <span>

#include "template/dialog_units.h"
#include "texts/language_text.h"

// The main dialog's template: one row per control with everything the
// dialog needs to know about it (id, kind, place, captions in both
// languages, whether it needs an open link, what a click does), and the
// entries of its fixed drop-down lists. The dialog builds its controls,
// switches the link-dependent ones, wires the clicks and switches the
// language from these rows alone.
namespace zqravelo {

class CZqRaveloDlg;

enum class ControlKind {
  GroupBox,
  Label,
  DropDownList,
  Button,
  MultiLineButton,  // a button whose caption wraps onto two lines
  EditBox,
};

// What a click on a button runs: a handler of the dialog.
using ClickHandler = void (CZqRaveloDlg::*)();

struct ControlTemplate {
  int id;  // the control's objectName is "ctl<id>"
  ControlKind kind;
  DialogRect area;  // for drop-down lists: the area with the list open
  // UTF-8; empty for the lists and the edit box. A caption without an
  // English column is left alone by the language button: the status and
  // version labels show what the printer answered, "CodePage:" reads the
  // same in both languages.
  LanguageText caption;
  bool needsLink;  // disabled while no link is open
  ClickHandler onClick;  // buttons only; nullptr for every other kind
};

// The dialog's own size in dialog units (client area) and its title.
inline constexpr int kDialogWidthUnits = 425;
inline constexpr int kDialogHeightUnits = 437;
inline constexpr const char* kDialogTitle = "Ravelo";

// Every control's id by name.
namespace ctl {
inline constexpr int kPortLabel = 1000;
inline constexpr int kConnectGroup = 1001;
inline constexpr int kBaudLabel = 1002;
inline constexpr int kPrinterTypeLabel = 1003;
inline constexpr int kPortList = 1004;
inline constexpr int kBaudList = 1005;
inline constexpr int kConnectButton = 1006;
inline constexpr int kSampleButton = 1007;
inline constexpr int kTestGroup = 1008;
inline constexpr int kLabel6040Button = 1009;
inline constexpr int kCashDrawerButton = 1010;
inline constexpr int kSelfTestButton = 1011;
inline constexpr int kDoorButton = 1012;
inline constexpr int kSettingsGroup = 1013;
inline constexpr int kPictureButton = 1014;
inline constexpr int kCutButton = 1015;
inline constexpr int kFactoryResetButton = 1016;
inline constexpr int kRestartButton = 1017;
inline constexpr int kFeedButton = 1018;
inline constexpr int kBlackMarkOnButton = 1019;
inline constexpr int kBlackMarkOffButton = 1020;
inline constexpr int kFullCutButton = 1021;
inline constexpr int kHalfCutButton = 1022;
inline constexpr int kPaper80Button = 1023;
inline constexpr int kPaper58Button = 1024;
inline constexpr int kSetBaudButton = 1025;
inline constexpr int kSettingsBaudList = 1026;
inline constexpr int kSetDensityButton = 1027;
inline constexpr int kDensityList = 1028;
inline constexpr int kCodePageGroup = 1029;
inline constexpr int kHalvertButton = 1030;
inline constexpr int kDornexButton = 1031;
inline constexpr int kLanguageButton = 1032;
inline constexpr int kStatusButton = 1033;
inline constexpr int kPrinterTypeList = 1034;
inline constexpr int kLowSpeedOnButton = 1035;
inline constexpr int kCodePageList = 1036;
inline constexpr int kStatusLabel = 1037;
inline constexpr int kCodePageLabel = 1038;
inline constexpr int kSetCodePageButton = 1039;
inline constexpr int kTestCodePageButton = 1040;
inline constexpr int kChineseOffButton = 1041;
inline constexpr int kChineseOnButton = 1042;
inline constexpr int kBig5OnButton = 1043;
inline constexpr int kBig5OffButton = 1044;
inline constexpr int kLowSpeedOffButton = 1045;
inline constexpr int kCutAfterReloadOnButton = 1046;
inline constexpr int kCutAfterReloadOffButton = 1047;
inline constexpr int kPrinterTypeNote = 1048;
inline constexpr int kLabel4030Button = 1049;
inline constexpr int kCommandGroup = 1050;
inline constexpr int kCommandEdit = 1051;
inline constexpr int kSendCommandButton = 1052;
inline constexpr int kCommandExample = 1053;
inline constexpr int kVersionButton = 1054;
inline constexpr int kVersionLabel = 1055;
}  // namespace ctl

// All controls, in template order, which is also the tab order.
std::span<const ControlTemplate> DialogControls();

// The ids of the controls that need an open link, in template order.
std::span<const int> LinkDependentControls();

// Entries of the fixed drop-down lists, in insertion order. The port and
// speed lists come from the printer actions (actions/printer_link.h).
std::span<const char* const> DensityListEntries();
std::span<const char* const> PrinterTypeEntries();
std::span<const char* const> CodePageEntries();  // position = code table number

// The settings baud list of a DIP printer; a COMMAND printer's is the
// speed list.
std::span<const char* const> DipBaudEntries();

// Positions selected when the lists are filled.
inline constexpr int kDefaultDensity = 0;      // "1"
inline constexpr int kDefaultPrinterType = 0;  // "DIP"
inline constexpr int kDefaultCodePage = 0;
inline constexpr int kDipBaudSelection = 2;  // "38400" of four

}  // namespace zqravelo
