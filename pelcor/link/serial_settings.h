#pragma once

#include <termios.h>

#include <optional>

namespace pelcor {

// The termios speed constant for `bitsPerSecond`, or nullopt when the line
// cannot be set to exactly that speed. 0 is never accepted: B0 hangs the
// line up.
std::optional<speed_t> SpeedConstant(int bitsPerSecond);

// `current` made raw 8N1 binary (no translation of line ends, no echo, no
// signal characters, no output processing) with the receiver on and modem
// control lines ignored for opening; its speed and its flow settings
// (RTS/CTS, XON/XOFF and their characters) stay as they are.
termios RawLineSettings(const termios& current);

// The settings a COM line gets from `current`: RawLineSettings, the speed,
// and the flow mode (1 DSR/DTR: the line's own RTS/CTS and XON/XOFF settings
// kept; 2 RTS/CTS on; 3 XON/XOFF both ways with 0x11/0x13; anything else: no
// flow control). nullopt when the speed cannot be set: the line then gets
// RawLineSettings alone.
std::optional<termios> LineSettings(const termios& current, int bitsPerSecond, int flowMode);

// Modem lines to raise and to drop after the settings, for lines whose
// driver has them: DTR held on in mode 1, RTS on in mode 2, both dropped
// without flow control, nothing touched in mode 3.
struct ModemLineChange {
  int raise = 0;
  int drop = 0;
};
ModemLineChange ModemLinesFor(int flowMode);

}  // namespace pelcor
