/*
 * Holds the Chinese and English captions of the controls whose text changes with the language,
 * keyed by control id, and hands the table out as a read-only span. The ids are the ctl numbers of
 * template/dialog_template.h written as plain literals, so renumbering a control there means
 * changing its row here too. The texts of 1000, 1001 and 1002 repeat constants in language_text.h.
 */
#include "texts/language_text.h"

#include <array>

namespace zqravelo {

namespace {

// Punctuation is ASCII in both columns.
constexpr std::array kSwitchedCaptions = std::to_array<SwitchedCaption>({
    {1000, {"端口:", "PORT:"}},
    {1001, {"连接打印机", "CONNECTPRINTER"}},
    {1002, {"波特率:", "BAUD:"}},
    {1003, {"打印机类型:", "SETTYPE:"}},
    {1007, {"打印样张", "PRINTSAMPLE"}},
    {1008, {"测试打印机", "TESTPRINTER"}},
    {1010, {"打开钱箱", "OPENCASHBOX"}},
    {1011, {"打印自检", "SELFCHECK"}},
    {1012, {"打开电控门", "OPENDOOR"}},
    {1013, {"设置打印机", "SETPRINTER"}},
    {1014, {"打印图片", "PRINTPIC"}},
    {1015, {"切纸", "CUTPAPER"}},
    {1016, {"恢复出厂设置", "RESETFLASH"}},
    {1017, {"重启打印机", "RESTART"}},
    {1018, {"走一段纸", "FEEDPAPER"}},
    {1019, {"开启黑标", "OPENBLACKLABEL"}},
    {1020, {"关闭黑标", "CLOSEBLACKLABEL"}},
    {1021, {"设置全切", "SETFULLCUT"}},
    {1022, {"设置半切", "SETHALFCUT"}},
    {1023, {"设置80纸宽", "SET80PAPER"}},
    {1024, {"设置58纸宽", "SET58PAPER"}},
    {1025, {"设置波特率", "SETBAUD"}},
    {1027, {"设置浓度", "SETDENSITY"}},
    {1029, {"多国语言设置", "SETLANGUAGE"}},
    {1033, {"检查状态", "CHECKSTATUS"}},
    {1039, {"设置代码页", "SETCODEPAGE"}},
    {1040, {"测试代码页", "TESTCODEPAGE"}},
    {1041, {"退出中文模式", "EXITCHINESEMODE"}},
    {1042, {"进入中文模式", "ENTERCHINESEMODE"}},
    {1043, {"进入繁体模式", "ENTERBIG5MODE"}},
    {1044, {"退出繁体模式", "EXITBIG5MODE"}},
    {1035, {"设置低速模式", "SETLOWSPEED"}},
    {1045, {"关闭低速模式", "CLOSELOWSPEED"}},
    {1046, {"设置上纸后切纸", "SETCUTAFTERRELOAD"}},
    {1047, {"关闭上纸后切纸", "CLOSECUTAFTERRELOAD"}},
    {1048,
     {"DIP表示带软拨码的机器,设置后需要重启打印机生效;\nCOMMAND表示不带拨码的机器,用指令设置",
      "Dip indicates that the machine with soft switch, needs to restart the printer to take "
      "effect after setting; Command indicates the machine without switch, which is set by "
      "command"}},
    {1009, {"打印标签60*40", "PRINTLABEL60*40"}},
    {1049, {"打印标签40*30", "PRINTLABEL40*30"}},
    {1052, {"发送指令", "SENDCOMMAND"}},
    {1050, {"指令", "COMMAND"}},
    {1053, {"示例:1D 56 42 00", "SAMPLE:1D 56 42 00"}},
    {1031, {"打开位图下载工具", "NVDORNEXTOOL"}},
    {1030, {"打开黑标设置工具", "BMSETTOOL"}},
    {1054, {"获取版本", "GET VERSION"}},
});
// Adding or dropping a row stops the build until this count is changed with it.
static_assert(kSwitchedCaptions.size() == 44);

}  // namespace

// The table has static storage, so the span stays valid for the whole run. Rows are not sorted by
// id (1035 follows 1044), so a lookup has to scan.
std::span<const SwitchedCaption> SwitchedCaptions() { return kSwitchedCaptions; }

}  // namespace zqravelo
