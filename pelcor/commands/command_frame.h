#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <span>
#include <string_view>

#include "link/link.h"

namespace pelcor::commands {

// Which check decides when both the argument and the link are bad.
enum class CheckFirst { Argument, Link };

// Ranges are tested as unsigned, so a negative value is out of every range.
constexpr bool InRange(std::int32_t value, std::uint32_t highest) {
  return static_cast<std::uint32_t>(value) <= highest;
}
constexpr std::uint8_t LowByte(std::int32_t n) { return static_cast<std::uint8_t>(n & 0xFF); }
constexpr std::uint8_t HighByte(std::int32_t n) { return static_cast<std::uint8_t>((n >> 8) & 0xFF); }
// A boolean argument is one byte, and any non-zero byte sends 01. The byte
// is read as it is, because callers that declare the function themselves
// may leave values other than 0 and 1 in it.
inline std::uint8_t Flag(bool on) {
  unsigned char raw = 0;
  std::memcpy(&raw, &on, 1);
  return raw != 0 ? 0x01 : 0x00;
}

// Every function below works on the link it is given; the forms without a
// link work on the process's link. Each holds the link's lock while it
// runs. An export made of several steps holds the lock across all of them
// (HoldLink), so that no other thread's bytes come between its writes or
// between a request and its answer.
[[nodiscard]] std::unique_lock<LinkMutex> HoldLink(Link& link);
[[nodiscard]] std::unique_lock<LinkMutex> HoldProcessLink();

bool LinkIsOpen(Link& link);
bool LinkIsOpen();

// The sending of a command: one write of the whole command with the write
// time-out through the link's port as it is at this moment; 0 when every
// byte went out, -6 when fewer did, the write failed or the link is gone.
std::int32_t Send(Link& link, const std::uint8_t* bytes, int length);
std::int32_t Send(const std::uint8_t* bytes, int length);

// The whole frame: the two checks in the given order (-3, -4), then Send
// of the command bytes, built in a fixed zero-filled buffer.
std::int32_t Run(Link& link, CheckFirst first, bool argumentValid, std::span<const std::uint8_t> bytes);
std::int32_t Run(Link& link, CheckFirst first, bool argumentValid,
                 std::initializer_list<std::uint8_t> bytes);
std::int32_t Run(CheckFirst first, bool argumentValid, std::initializer_list<std::uint8_t> bytes);
std::int32_t Run(CheckFirst first, bool argumentValid, std::span<const std::uint8_t> bytes);

// Copies as much of `text` into a caller's buffer of `length` bytes as fits,
// never half a UTF-8 character, and ends it with NUL; nothing for a null
// buffer or a length of 0 or less. For the exports that say why.
void HandOutText(std::string_view text, char* buffer, std::int32_t length);

}  // namespace pelcor::commands
