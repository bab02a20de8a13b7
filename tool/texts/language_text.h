#pragma once

#include <QString>

// Texts that the dialog shows in Chinese or in English.
namespace zqravelo {

struct LanguageText {
  const char* chinese;            // UTF-8
  const char* english = nullptr;  // nullptr: the text reads the same in both languages

  constexpr bool HasEnglish() const { return english != nullptr; }
  QString In(bool inEnglish) const {
    return QString::fromUtf8(inEnglish && HasEnglish() ? english : chinese);
  }
};

// The connect group, as the dialog and the companion programs show it.
inline constexpr LanguageText kConnectGroupText{"连接打印机", "CONNECTPRINTER"};
inline constexpr LanguageText kPortLabelText{"端口:", "PORT:"};
inline constexpr LanguageText kBaudLabelText{"波特率:", "BAUD:"};
inline constexpr LanguageText kConnectText{"连接", "Connect"};
inline constexpr LanguageText kDisconnectText{"断开", "Disconnect"};
inline constexpr LanguageText kConnectFailedText{
    "连接失败,请检查打印机是否连接或者端口是否被占用",
    "Connection failed. Please check whether the printer is connected or whether the port is "
    "occupied"};

}  // namespace zqravelo
