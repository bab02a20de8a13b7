#include "link/serial_settings.h"

#include <sys/ioctl.h>

#include <array>
#include <utility>

#include "pelcor.h"

namespace pelcor {
namespace {

constexpr cc_t kXon = 0x11;
constexpr cc_t kXoff = 0x13;
constexpr tcflag_t kSoftwareFlow = IXON | IXOFF | IXANY;

// Only exact matches: glibc's cfsetspeed would also take a B-constant's
// raw value (13 is B9600), which would set a speed nobody asked for.
constexpr std::array<std::pair<int, speed_t>, 30> kSpeeds{{
    {50, B50},         {75, B75},           {110, B110},         {134, B134},
    {150, B150},       {200, B200},         {300, B300},         {600, B600},
    {1200, B1200},     {1800, B1800},       {2400, B2400},       {4800, B4800},
    {9600, B9600},     {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000}, {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000},
}};

}  // namespace

std::optional<speed_t> SpeedConstant(int bitsPerSecond) {
  for (const auto& [value, constant] : kSpeeds) {
    if (value == bitsPerSecond) return constant;
  }
  return std::nullopt;
}

termios RawLineSettings(const termios& current) {
  termios next = current;
  ::cfmakeraw(&next);  // 8 data bits, no parity, binary, no echo
  next.c_cflag &= ~static_cast<tcflag_t>(CSTOPB | PARENB);
  next.c_cflag |= CS8 | CLOCAL | CREAD;
  next.c_cc[VMIN] = 1;
  next.c_cc[VTIME] = 0;
  // cfmakeraw also switches XON/XOFF output control off: that is a flow
  // setting, which is the caller's to decide.
  next.c_iflag = (next.c_iflag & ~kSoftwareFlow) | (current.c_iflag & kSoftwareFlow);
  return next;
}

std::optional<termios> LineSettings(const termios& current, int bitsPerSecond, int flowMode) {
  const std::optional<speed_t> speed = SpeedConstant(bitsPerSecond);
  if (!speed) return std::nullopt;
  termios next = RawLineSettings(current);
  if (::cfsetspeed(&next, *speed) != 0) return std::nullopt;

  // The raw settings kept the line's software flow: DTR/DSR and RTS/CTS
  // leave it so.
  switch (flowMode) {
    case ZQ_FLOW_DTR_DSR:
      break;
    case ZQ_FLOW_RTS_CTS:
      next.c_cflag |= CRTSCTS;
      break;
    case ZQ_FLOW_XON_XOFF:
      next.c_iflag = (next.c_iflag & ~static_cast<tcflag_t>(IXANY)) | IXON | IXOFF;
      next.c_cc[VSTART] = kXon;
      next.c_cc[VSTOP] = kXoff;
      break;
    default:
      next.c_cflag &= ~static_cast<tcflag_t>(CRTSCTS);
      next.c_iflag &= ~kSoftwareFlow;
      break;
  }
  return next;
}

ModemLineChange ModemLinesFor(int flowMode) {
  switch (flowMode) {
    case ZQ_FLOW_DTR_DSR:
      return {TIOCM_DTR, 0};
    case ZQ_FLOW_RTS_CTS:
      return {TIOCM_RTS, 0};
    case ZQ_FLOW_XON_XOFF:
      return {};
    default:
      return {0, TIOCM_DTR | TIOCM_RTS};
  }
}

}  // namespace pelcor
