/*
 * Holds the main dialog as constant data: each table row gives a control's id, kind, rectangle,
 * caption, need for a printer link and click handler. The compiler checks the rows against each
 * other and derives the list of link-dependent ids from them, so that list cannot drift from the
 * table. Beside the table stand the fixed entries of four lists, whose order matters wherever a
 * position carries meaning. Other code reaches all of this through read-only spans over static
 * arrays, so nothing is built or freed at run time and the functions can be called in any order.
 */
#include "template/dialog_template.h"

#include <algorithm>
#include <array>
#include <cstddef>

#include "ZqRaveloDlg.h"

namespace zqravelo {

namespace {

using K = ControlKind;
using D = CZqRaveloDlg;

// Names for the needsLink field, so that a row does not carry a bare true or false. Four buttons
// take kAnyTime: connect, which is pressed to make the link, the two that open companion tools,
// and the language switch.
constexpr bool kNeedsLink = true;
constexpr bool kAnyTime = false;
// Fills the caption field of the drop-down lists and the command edit box, which carry no caption
// of their own; the labels and group boxes around them do the naming.
constexpr LanguageText kNoCaption{""};

// Dialog template 102, one row per control. Chinese captions use ASCII
// punctuation, as the English ones do.
constexpr std::array kControls = std::to_array<ControlTemplate>({
    {ctl::kConnectGroup, K::GroupBox, {7, 2, 92, 94}, kConnectGroupText, kAnyTime, nullptr},
    {ctl::kPortLabel, K::Label, {12, 20, 28, 8}, kPortLabelText, kAnyTime, nullptr},
    {ctl::kBaudLabel, K::Label, {12, 36, 28, 8}, kBaudLabelText, kAnyTime, nullptr},
    {ctl::kPortList, K::DropDownList, {43, 18, 48, 74}, kNoCaption, kAnyTime, nullptr},
    {ctl::kBaudList, K::DropDownList, {43, 36, 48, 74}, kNoCaption, kAnyTime, nullptr},
    {ctl::kConnectButton, K::Button, {19, 65, 68, 25}, kConnectText, kAnyTime, &D::OnConnect},
    {ctl::kSampleButton, K::Button, {113, 15, 54, 21}, {"打印样张", "PRINTSAMPLE"}, kNeedsLink,
     &D::OnPrintSample},
    {ctl::kTestGroup, K::GroupBox, {108, 2, 310, 95}, {"测试打印机", "TESTPRINTER"}, kAnyTime,
     nullptr},
    {ctl::kCashDrawerButton, K::Button, {175, 43, 54, 21}, {"打开钱箱", "OPENCASHBOX"},
     kNeedsLink, &D::OnOpenCashDrawer},
    {ctl::kSelfTestButton, K::Button, {113, 71, 54, 21}, {"打印自检", "SELFCHECK"}, kNeedsLink,
     &D::OnPrintSelfTest},
    {ctl::kDoorButton, K::Button, {299, 15, 54, 21}, {"打开电控门", "OPENDOOR"}, kNeedsLink,
     &D::OnOpenDoor},
    {ctl::kSettingsGroup, K::GroupBox, {8, 103, 410, 186}, {"设置打印机", "SETPRINTER"}, kAnyTime,
     nullptr},
    {ctl::kPictureButton, K::Button, {113, 43, 54, 21}, {"打印图片", "PRINTPIC"}, kNeedsLink,
     &D::OnPrintPicture},
    {ctl::kCutButton, K::Button, {237, 15, 54, 21}, {"切纸", "CUTPAPER"}, kNeedsLink,
     &D::OnCutPaper},
    {ctl::kFactoryResetButton, K::Button, {361, 15, 54, 21}, {"恢复出厂设置", "RESETFLASH"},
     kNeedsLink, &D::OnRestoreFactory},
    {ctl::kRestartButton, K::Button, {237, 43, 54, 21}, {"重启打印机", "RESTART"}, kNeedsLink,
     &D::OnRestartPrinter},
    {ctl::kFeedButton, K::Button, {175, 15, 54, 21}, {"走一段纸", "FEEDPAPER"}, kNeedsLink,
     &D::OnFeedPaper},
    {ctl::kBlackMarkOnButton, K::MultiLineButton, {155, 182, 54, 21},
     {"开启黑标", "OPENBLACKLABEL"}, kNeedsLink, &D::OnBlackMarkOn},
    {ctl::kBlackMarkOffButton, K::MultiLineButton, {222, 182, 54, 21},
     {"关闭黑标", "CLOSEBLACKLABEL"}, kNeedsLink, &D::OnBlackMarkOff},
    {ctl::kFullCutButton, K::Button, {291, 182, 54, 21}, {"设置全切", "SETFULLCUT"}, kNeedsLink,
     &D::OnSetFullCut},
    {ctl::kHalfCutButton, K::Button, {354, 182, 54, 21}, {"设置半切", "SETHALFCUT"}, kNeedsLink,
     &D::OnSetHalfCut},
    {ctl::kPaper80Button, K::Button, {16, 182, 54, 21}, {"设置80纸宽", "SET80PAPER"}, kNeedsLink,
     &D::OnSetPaper80},
    {ctl::kPaper58Button, K::Button, {85, 182, 54, 21}, {"设置58纸宽", "SET58PAPER"}, kNeedsLink,
     &D::OnSetPaper58},
    {ctl::kSetBaudButton, K::Button, {16, 153, 54, 21}, {"设置波特率", "SETBAUD"}, kNeedsLink,
     &D::OnSetBaud},
    {ctl::kSettingsBaudList, K::DropDownList, {85, 156, 52, 74}, kNoCaption, kAnyTime, nullptr},
    {ctl::kSetDensityButton, K::Button, {155, 153, 54, 21}, {"设置浓度", "SETDENSITY"},
     kNeedsLink, &D::OnSetDensity},
    {ctl::kDensityList, K::DropDownList, {222, 156, 52, 74}, kNoCaption, kAnyTime, nullptr},
    {ctl::kCodePageGroup, K::GroupBox, {18, 207, 394, 75}, {"多国语言设置", "SETLANGUAGE"},
     kAnyTime, nullptr},
    {ctl::kHalvertButton, K::MultiLineButton, {81, 406, 63, 21}, {"打开黑标设置工具", "BMSETTOOL"},
     kAnyTime, &D::OnOpenHalvertTool},
    {ctl::kDornexButton, K::MultiLineButton, {9, 406, 63, 21},
     {"打开位图下载工具", "NVDORNEXTOOL"}, kAnyTime, &D::OnOpenDornexTool},
    // The language button names the language it switches to.
    {ctl::kLanguageButton, K::Button, {359, 409, 63, 21}, {"English", "Chinese"}, kAnyTime,
     &D::OnSwitchLanguage},
    {ctl::kStatusButton, K::Button, {175, 71, 54, 21}, {"检查状态", "CHECKSTATUS"}, kNeedsLink,
     &D::OnCheckStatus},
    {ctl::kPrinterTypeList, K::DropDownList, {76, 122, 48, 74}, kNoCaption, kAnyTime, nullptr},
    {ctl::kPrinterTypeLabel, K::Label, {20, 124, 53, 8}, {"打印机类型:", "SETTYPE:"}, kAnyTime,
     nullptr},
    {ctl::kStatusLabel, K::Label, {234, 72, 63, 16}, {"status"}, kAnyTime, nullptr},
    {ctl::kCodePageList, K::DropDownList, {77, 224, 315, 74}, kNoCaption, kAnyTime, nullptr},
    {ctl::kCodePageLabel, K::Label, {28, 226, 44, 8}, {"CodePage:"}, kAnyTime, nullptr},
    {ctl::kSetCodePageButton, K::Button, {273, 250, 54, 21}, {"设置代码页", "SETCODEPAGE"},
     kNeedsLink, &D::OnSetCodePage},
    {ctl::kTestCodePageButton, K::Button, {334, 250, 54, 21}, {"测试代码页", "TESTCODEPAGE"},
     kNeedsLink, &D::OnTestCodePage},
    {ctl::kChineseOffButton, K::MultiLineButton, {90, 250, 54, 21},
     {"退出中文模式", "EXITCHINESEMODE"}, kNeedsLink, &D::OnExitChineseMode},
    {ctl::kChineseOnButton, K::MultiLineButton, {29, 250, 54, 21},
     {"进入中文模式", "ENTERCHINESEMODE"}, kNeedsLink, &D::OnEnterChineseMode},
    {ctl::kBig5OnButton, K::MultiLineButton, {151, 250, 54, 21}, {"进入繁体模式", "ENTERBIG5MODE"},
     kNeedsLink, &D::OnEnterBig5Mode},
    {ctl::kBig5OffButton, K::MultiLineButton, {212, 250, 54, 21}, {"退出繁体模式", "EXITBIG5MODE"},
     kNeedsLink, &D::OnExitBig5Mode},
    {ctl::kLowSpeedOnButton, K::MultiLineButton, {291, 153, 54, 21},
     {"设置低速模式", "SETLOWSPEED"}, kNeedsLink, &D::OnLowSpeedOn},
    {ctl::kLowSpeedOffButton, K::MultiLineButton, {354, 153, 54, 21},
     {"关闭低速模式", "CLOSELOWSPEED"}, kNeedsLink, &D::OnLowSpeedOff},
    {ctl::kCutAfterReloadOnButton, K::MultiLineButton, {291, 120, 54, 21},
     {"设置上纸后切纸", "SETCUTAFTERRELOAD"}, kNeedsLink, &D::OnCutAfterReloadOn},
    {ctl::kCutAfterReloadOffButton, K::MultiLineButton, {354, 120, 54, 21},
     {"关闭上纸后切纸", "CLOSECUTAFTERRELOAD"}, kNeedsLink, &D::OnCutAfterReloadOff},
    {ctl::kPrinterTypeNote, K::Label, {132, 113, 150, 36},
     {"DIP表示带软拨码的机器,设置后需要重启打印机生效;\nCOMMAND表示不带拨码的机器,用指令设置",
      "Dip indicates that the machine with soft switch, needs to restart the printer to take "
      "effect after setting; Command indicates the machine without switch, which is set by "
      "command"},
     kAnyTime, nullptr},
    {ctl::kLabel6040Button, K::MultiLineButton, {299, 43, 54, 21},
     {"打印标签60*40", "PRINTLABEL60*40"}, kNeedsLink, &D::OnPrintLabel6040},
    {ctl::kLabel4030Button, K::MultiLineButton, {361, 43, 54, 21},
     {"打印标签40*30", "PRINTLABEL40*30"}, kNeedsLink, &D::OnPrintLabel4030},
    {ctl::kCommandGroup, K::GroupBox, {8, 295, 230, 105}, {"指令", "COMMAND"}, kAnyTime, nullptr},
    {ctl::kCommandEdit, K::EditBox, {15, 309, 154, 83}, kNoCaption, kAnyTime, nullptr},
    {ctl::kSendCommandButton, K::MultiLineButton, {176, 369, 54, 21}, {"发送指令", "SENDCOMMAND"},
     kNeedsLink, &D::OnSendCommand},
    {ctl::kCommandExample, K::Label, {176, 318, 56, 25},
     {"示例:1D 56 42 00", "SAMPLE:1D 56 42 00"}, kAnyTime, nullptr},
    {ctl::kVersionButton, K::Button, {299, 71, 54, 21}, {"获取版本", "GET VERSION"}, kNeedsLink,
     &D::OnGetVersion},
    {ctl::kVersionLabel, K::Label, {358, 73, 52, 16}, {"version"}, kAnyTime, nullptr},
});

// Both button kinds count, since they differ in kind but follow the same rules for handlers and
// links. A new clickable kind has to be added here too, or its rows fail the handler check in
// RowsAreSound and the build stops.
constexpr bool IsButton(const ControlTemplate& control) {
  return control.kind == K::Button || control.kind == K::MultiLineButton;
}

// Each id names one control; a click handler belongs to every button and
// to nothing else; only buttons wait for a link.
constexpr bool RowsAreSound() {
  // The first broken rule ends the walk with false, so a failed build says that some row is wrong
  // but not which one. Look first at the rows changed last.
  for (std::size_t i = 0; i < kControls.size(); ++i) {
    const ControlTemplate& row = kControls[i];
    // Starting at i + 1 compares each pair of rows once and keeps a row from being compared with
    // itself, which would match every time. For rows 0, 1 and 2 the pairs are 0-1, 0-2 and 1-2.
    for (std::size_t j = i + 1; j < kControls.size(); ++j) {
      if (kControls[j].id == row.id) return false;
    }
    // Comparing the two answers catches both mistakes in one test. A button with nullptr gives
    // true != false and fails, and a label with a handler gives false != true and fails. The cut
    // button with its handler gives true on both sides and passes, as does the status label with
    // false on both.
    if (IsButton(row) != (row.onClick != nullptr)) return false;
    // Keeps kLinkDependent a list of buttons only: a drop-down list, label or group box marked
    // kNeedsLink fails here. A button may carry either value.
    if (row.needsLink && !IsButton(row)) return false;
  }
  return true;
}
// Runs the check during compilation, so a bad table never reaches a running program. For example,
// a row copied from the cut button that still carries kCutButton as its id stops the build.
static_assert(RowsAreSound());

// Collects the ids of the rows marked kNeedsLink, in table order, by a lambda called on the spot
// at compile time. Marking a row in the table is enough to get it listed; there is no second list
// to keep in step.
constexpr auto kLinkDependent = [] {
  // The count comes first because an array's size must be a constant. The member pointer serves as
  // the predicate: count_if reads needsLink from each row and counts those where it is true, 32 in
  // the present table.
  constexpr auto kCount = std::ranges::count_if(kControls, &ControlTemplate::needsLink);
  // count_if returns a signed number, while the array size is a std::size_t, hence the cast.
  std::array<int, static_cast<std::size_t>(kCount)> ids{};
  std::size_t next = 0;
  for (const ControlTemplate& row : kControls) {
    // next moves on only for a marked row, so the ids lie without gaps. The sample button fills
    // slot 0 and the cash drawer button slot 1, although the test group's row stands between them.
    // The same flag gave the array its size, so next ends exactly at that size and no slot keeps
    // its initial zero.
    if (row.needsLink) ids[next++] = row.id;
  }
  return ids;
}();

// Text and position differ by one: position 0 reads "1" and position 3 reads "4".
constexpr std::array kDensities = {"1", "2", "3", "4"};
// DIP is at position 0 here, whereas HalvertWindow adds COMMAND first to its own list. A position
// taken from one list therefore means the other type in the other list; the text means the same in
// both.
constexpr std::array kPrinterTypes = {"DIP", "COMMAND"};
// Ordered from slowest to fastest, position 0 being 9600 and position 3 being 115200. Inserting a
// speed would move the ones after it.
constexpr std::array kDipBauds = {"9600", "19200", "38400", "115200"};

// The position of an entry is the code table number sent to the printer;
// tables the printers lack read "none".
constexpr std::array kCodePages = {
    "0:PC437(IBM437)-OEM United States",
    "1:katakana",
    "2:PC850(ibm850)-OEM Multilingual Latin 1; Western European (DOS)",
    "3:PC860(IBM860)-OEM Portuguese; Portuguese (DOS)",
    "4:PC863(IBM863)-OEM French Canadian; French Canadian (DOS)",
    "5:PC865(IBM865)-OEM Nordic; Nordic (DOS)",
    "6:West Europe",
    "7:Greek",
    "8:Hebrew",
    "9:Ease Europe",
    "10:Iran",
    "none",
    "none",
    "none",
    "none",
    "none",
    "16:WPC1252(windows-1252)-ANSI Latin 1; Western European (Windows)",
    "17:PC866(cp866)-OEM Russian; Cyrillic (DOS)",
    "18:PC852(ibm852)-OEM Latin 2; Central European (DOS)",
    "19:PC858(IBM00858)-OEM Multilingual Latin 1 + Euro symbol",
    "20:IranII",
    "21:Latvian",
    "22:Arabic",
    "23:PT152, 1251",
    "24:PC747",
    "25:WPC1257(windows-1257)-ANSI Baltic; Baltic (Windows)",
    "none",
    "27:Vietram",
    "28:PC864(IBM864)-OEM Arabic; Arabic (864)",
    "29:PC1001",
    "30:Uigur",
    "31:Hebrew",
    "32:WPC1255(windows-1255)-ANSI Hebrew; Hebrew (Windows)",
    "none",  // 33
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",
    "none",  // 49
    "50:PC437(IBM437)-OEM United States",
    "51:Katakana",
    "52:PC437(IBM437)-OEM United States",
    "53:PC858(IBM00858)-OEM Multilingual Latin 1 + Euro symbol",
    "54:PC852(ibm852)-OEM Latin 2; Central European (DOS)",
    "55:PC860(IBM860)-OEM Portuguese; Portuguese (DOS)",
    "56:PC861(ibm861)-OEM Icelandic; Icelandic (DOS)",
    "57:PC863(IBM863)-OEM French Canadian; French Canadian (DOS)",
    "58:PC865(IBM865)-OEM Nordic; Nordic (DOS)",
    "59:PC866(cp866)-OEM Russian; Cyrillic (DOS)",
    "60:PC855(IBM855)-OEM Cyrillic (primarily Russian)",
    "61:PC857(ibm857)-OEM Turkish; Turkish (DOS)",
    "62:PC862(DOS-862)-OEM Hebrew; Hebrew (DOS)",
    "63:PC864(IBM864)-OEM Arabic; Arabic (864)",
    "64:PC737(ibm737)-OEM Greek (formerly 437G); Greek (DOS)",
    "65:PC851",
    "66:PC869(ibm869)-OEM Modern Greek; Greek, Modern (DOS)",
    "67:PC928",
    "68:PC722",
    "69:PC774",
    "70:PC874(windows-874)-ANSI/OEM Thai (ISO 8859-11); Thai (Windows)",
    "71:WPC1252(windows-1252)-ANSI Latin 1; Western European (Windows)",
    "72:WPC1250(windows-1250)-ANSI Central European; Central European (Windows)",
    "73:WPC1251(windows-1251)-ANSI Cyrillic; Cyrillic (Windows)",
    "74:PC3840",
    "75:PC3841",
    "76:PC3843",
    "77:PC3844",
    "78:PC3845",
    "79:PC3846",
    "80:PC3847",
    "81:PC3848",
    "82:PC1001",
    "83:PC2001",
    "84:PC3001",
    "85:PC3002",
    "86:PC3011",
    "87:PC3012",
    "88:PC3021",
    "89:PC3041",
    "90:PC1254(windows-1254)-ANSI Turkish; Turkish (Windows)",
    "91:PC1257(windows-1257)-ANSI Baltic; Baltic (Windows)",
    "92:PC1256(windows-1256)-ANSI Arabic; Arabic (Windows)",
};
// Numbers 0 to 92 make 93 entries. Losing one "none" from the run 33 to 49 would move entry 50 to
// position 49 and leave 92 entries, which stops the build here. Swapped entries, or one dropped
// and another added, keep the size and pass, so after an edit compare each leading number with its
// position.
static_assert(kCodePages.size() == 93);

}  // namespace

// The span points into an array with static storage, so it stays valid for the whole run; callers
// may keep it, have nothing to free and cannot change the rows through it.
std::span<const ControlTemplate> DialogControls() { return kControls; }

// These are control ids, not positions in DialogControls, so a row has to be looked up by its id.
std::span<const int> LinkDependentControls() { return kLinkDependent; }
std::span<const char* const> DensityListEntries() { return kDensities; }
std::span<const char* const> PrinterTypeEntries() { return kPrinterTypes; }
// The "none" entries are part of the result and hold places open. A caller that left them out
// while filling a list would shift what follows: without the five after entry 10, entry 16 would
// sit at position 11, and its position would no longer be its code table number.
std::span<const char* const> CodePageEntries() { return kCodePages; }
std::span<const char* const> DipBaudEntries() { return kDipBauds; }

}  // namespace zqravelo
