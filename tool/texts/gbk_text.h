#pragma once

#include <QString>
#include <string>
#include <string_view>

// Text that crosses between the dialog (Unicode) and the printer side
// (narrow GBK bytes, code page 936), converted with glibc's iconv.
namespace zqravelo {

// The command box's text as the narrow bytes handed to the hex converter:
// ASCII as it is, every other character as its GBK bytes ('?' for one that
// GBK lacks), so the converter sees as many bytes as the typed text has
// always had. No byte of a Chinese character reads as a hex digit: a GBK
// second byte in the ASCII range ("丄" is 81 41, an "A") is handed over as
// its first byte instead, so Chinese text stays a separator.
std::string CommandTextBytes(const QString& text);

// Bytes a printer sent, shown as text: decoded as GBK where they form GBK
// characters, and byte by byte as Latin-1 where they do not, so every byte
// shows as something.
QString PrinterBytesToText(std::string_view bytes);

}  // namespace zqravelo
