#include "template/dialog_template.h"

#include <algorithm>
#include <array>

namespace zqravelo {

namespace {

using K = ControlKind;

// Dialog template 102. Chinese captions use ASCII punctuation.
constexpr std::array kControls = std::to_array<ControlTemplate>({
    {1001, K::GroupBox, "连接打印机", 7, 2, 92, 94},
    {1000, K::Label, "端口:", 12, 20, 28, 8},
    {1002, K::Label, "波特率:", 12, 36, 28, 8},
    {1004, K::DropDownList, "", 43, 18, 48, 74},
    {1005, K::DropDownList, "", 43, 36, 48, 74},
    {1006, K::Button, "连接", 19, 65, 68, 25},
    {1007, K::Button, "打印样张", 113, 15, 54, 21},
    {1008, K::GroupBox, "测试打印机", 108, 2, 310, 95},
    {1010, K::Button, "打开钱箱", 175, 43, 54, 21},
    {1011, K::Button, "打印自检", 113, 71, 54, 21},
    {1012, K::Button, "打开电控门", 299, 15, 54, 21},
    {1013, K::GroupBox, "设置打印机", 8, 103, 410, 186},
    {1014, K::Button, "打印图片", 113, 43, 54, 21},
    {1015, K::Button, "切纸", 237, 15, 54, 21},
    {1016, K::Button, "恢复出厂设置", 361, 15, 54, 21},
    {1017, K::Button, "重启打印机", 237, 43, 54, 21},
    {1018, K::Button, "走一段纸", 175, 15, 54, 21},
    {1019, K::MultiLineButton, "开启黑标", 155, 182, 54, 21},
    {1020, K::MultiLineButton, "关闭黑标", 222, 182, 54, 21},
    {1021, K::Button, "设置全切", 291, 182, 54, 21},
    {1022, K::Button, "设置半切", 354, 182, 54, 21},
    {1023, K::Button, "设置80纸宽", 16, 182, 54, 21},
    {1024, K::Button, "设置58纸宽", 85, 182, 54, 21},
    {1025, K::Button, "设置波特率", 16, 153, 54, 21},
    {1026, K::DropDownList, "", 85, 156, 52, 74},
    {1027, K::Button, "设置浓度", 155, 153, 54, 21},
    {1028, K::DropDownList, "", 222, 156, 52, 74},
    {1029, K::GroupBox, "多国语言设置", 18, 207, 394, 75},
    {1030, K::MultiLineButton, "打开黑标设置工具", 81, 406, 63, 21},
    {1031, K::MultiLineButton, "打开位图下载工具", 9, 406, 63, 21},
    {1032, K::Button, "English", 359, 409, 63, 21},
    {1033, K::Button, "检查状态", 175, 71, 54, 21},
    {1034, K::DropDownList, "", 76, 122, 48, 74},
    {1003, K::Label, "打印机类型:", 20, 124, 53, 8},
    {1037, K::Label, "status", 234, 72, 63, 16},
    {1036, K::DropDownList, "", 77, 224, 315, 74},
    {1038, K::Label, "CodePage:", 28, 226, 44, 8},
    {1039, K::Button, "设置代码页", 273, 250, 54, 21},
    {1040, K::Button, "测试代码页", 334, 250, 54, 21},
    {1041, K::MultiLineButton, "退出中文模式", 90, 250, 54, 21},
    {1042, K::MultiLineButton, "进入中文模式", 29, 250, 54, 21},
    {1043, K::MultiLineButton, "进入繁体模式", 151, 250, 54, 21},
    {1044, K::MultiLineButton, "退出繁体模式", 212, 250, 54, 21},
    {1035, K::MultiLineButton, "设置低速模式", 291, 153, 54, 21},
    {1045, K::MultiLineButton, "关闭低速模式", 354, 153, 54, 21},
    {1046, K::MultiLineButton, "设置上纸后切纸", 291, 120, 54, 21},
    {1047, K::MultiLineButton, "关闭上纸后切纸", 354, 120, 54, 21},
    {1048, K::Label,
     "DIP表示带软拨码的机器,设置后需要重启打印机生效;\nCOMMAND表示不带拨码的机器,用指令设置", 132,
     113, 150, 36},
    {1009, K::MultiLineButton, "打印标签60*40", 299, 43, 54, 21},
    {1049, K::MultiLineButton, "打印标签40*30", 361, 43, 54, 21},
    {1050, K::GroupBox, "指令", 8, 295, 230, 105},
    {1051, K::EditBox, "", 15, 309, 154, 83},
    {1052, K::MultiLineButton, "发送指令", 176, 369, 54, 21},
    {1053, K::Label, "示例:1D 56 42 00", 176, 318, 56, 25},
    {1054, K::Button, "获取版本", 299, 71, 54, 21},
    {1055, K::Label, "version", 358, 73, 52, 16},
});

constexpr std::array kLinkDependent = {
    1007, 1010, 1011, 1012, 1014, 1015, 1016, 1017, 1018, 1019, 1020,
    1021, 1022, 1023, 1024, 1025, 1027, 1033, 1039, 1040, 1041, 1042,
    1043, 1044, 1035, 1045, 1046, 1047, 1009, 1049, 1052, 1054,
};

constexpr std::array kPorts = {"USB",  "COM1", "COM2", "COM3", "COM4",  "COM5", "COM6",
                               "COM7", "COM8", "COM9", "COM10", "LPT1", "LPT2"};
constexpr std::array kBauds = {"2400", "4800", "9600", "19200", "38400", "57600", "115200"};
constexpr std::array kBaudValues = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr std::array kDensities = {"1", "2", "3", "4"};
constexpr std::array kPrinterTypes = {"DIP", "COMMAND"};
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
static_assert(kCodePages.size() == 93);
static_assert(kLinkDependent.size() == 32);
static_assert(kControls.size() == 56);

}  // namespace

std::span<const ControlTemplate> DialogControls() { return kControls; }

const ControlTemplate* FindControl(int id) {
  const auto found = std::find_if(kControls.begin(), kControls.end(),
                                  [id](const ControlTemplate& c) { return c.id == id; });
  return found == kControls.end() ? nullptr : &*found;
}

std::span<const int> LinkDependentControls() { return kLinkDependent; }
std::span<const char* const> PortListEntries() { return kPorts; }
std::span<const char* const> BaudListEntries() { return kBauds; }
std::span<const char* const> DensityListEntries() { return kDensities; }
std::span<const char* const> PrinterTypeEntries() { return kPrinterTypes; }
std::span<const char* const> CodePageEntries() { return kCodePages; }
std::span<const int> BaudTable() { return kBaudValues; }
std::span<const char* const> DipBaudEntries() { return kDipBauds; }
std::span<const char* const> CommandBaudEntries() { return kBauds; }

}  // namespace zqravelo
