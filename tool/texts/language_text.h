#pragma once

#include <QString>
#include <span>

// Texts that the dialog shows in Chinese or in English.
namespace zqravelo {

struct LanguageText {
  const char* chinese;  // UTF-8
  const char* english;

  QString In(bool inEnglish) const { return QString::fromUtf8(inEnglish ? english : chinese); }
};

// A control whose caption follows the interface language.
struct SwitchedCaption {
  int id;
  LanguageText text;
};

// The captions that the language button switches, in the order it sets them.
// The Chinese column is the dialog template's.
std::span<const SwitchedCaption> SwitchedCaptions();

// The language button names the language it switches to.
inline constexpr LanguageText kLanguageButtonText{"English", "Chinese"};

inline constexpr LanguageText kConnectText{"连接", "Connect"};
inline constexpr LanguageText kDisconnectText{"断开", "Disconnect"};
inline constexpr LanguageText kConnectFailedText{
    "连接失败,请检查打印机是否连接或者端口是否被占用",
    "Connection failed. Please check whether the printer is connected or whether the port is "
    "occupied"};

}  // namespace zqravelo
