/*
 * Checks a printer command's argument and link, then writes the command out in one piece under the
 * link's lock. Calls funnel down: the forms without a link pick the process's link, the list forms
 * become spans, and Run ends in Send. Run holds the mutex while LinkIsOpen and Send lock it again
 * on the same thread, so LinkMutex has to allow that.
 */
#include "commands/command_frame.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "link/process_link.h"
#include "pelcor.h"

namespace pelcor::commands {

namespace {
// The longest command that the family builds in place; text goes through
// Send directly.
constexpr std::size_t kCommandBufferSize = 20;
}  // namespace

std::unique_lock<LinkMutex> HoldLink(Link& link) {
  return std::unique_lock<LinkMutex>(link.Mutex());
}

std::unique_lock<LinkMutex> HoldProcessLink() { return HoldLink(ProcessLink()); }

bool LinkIsOpen(Link& link) {
  const LinkLock hold(link.Mutex());
  return link.OpenPort() != nullptr;
}

bool LinkIsOpen() { return LinkIsOpen(ProcessLink()); }

std::int32_t Send(Link& link, const std::uint8_t* bytes, int length) {
  const LinkLock hold(link.Mutex());
  if (link.OpenPort() == nullptr) return ZQ_STATUS_NOT_DONE;
  return link.Write(bytes, length, kWriteTimeoutMs) == length ? ZQ_STATUS_OK : ZQ_STATUS_NOT_DONE;
}

std::int32_t Send(const std::uint8_t* bytes, int length) {
  return Send(ProcessLink(), bytes, length);
}

// A bad argument under CheckFirst::Argument returns before the lock is taken, so it does not wait
// for another thread. Under CheckFirst::Link a closed link wins: a bad argument without a port
// gives -4, not -3.
std::int32_t Run(Link& link, CheckFirst first, bool argumentValid, std::span<const std::uint8_t> bytes) {
  if (first == CheckFirst::Argument && !argumentValid) return ZQ_STATUS_INVALID_ARGUMENT;
  const LinkLock hold(link.Mutex());
  if (!LinkIsOpen(link)) return ZQ_STATUS_NO_LINK;
  if (!argumentValid) return ZQ_STATUS_INVALID_ARGUMENT;

  std::array<std::uint8_t, kCommandBufferSize> buffer{};
  std::size_t length = 0;
  // at() throws std::out_of_range on a 21st byte, before anything is sent.
  for (std::uint8_t b : bytes) buffer.at(length++) = b;
  return Send(link, buffer.data(), static_cast<int>(length));
}

std::int32_t Run(Link& link, CheckFirst first, bool argumentValid,
                 std::initializer_list<std::uint8_t> bytes) {
  return Run(link, first, argumentValid, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

std::int32_t Run(CheckFirst first, bool argumentValid, std::initializer_list<std::uint8_t> bytes) {
  return Run(ProcessLink(), first, argumentValid, bytes);
}

std::int32_t Run(CheckFirst first, bool argumentValid, std::span<const std::uint8_t> bytes) {
  return Run(ProcessLink(), first, argumentValid, bytes);
}

void HandOutText(std::string_view text, char* buffer, std::int32_t length) {
  if (buffer == nullptr || length <= 0) return;
  std::size_t count = std::min(text.size(), static_cast<std::size_t>(length) - 1);
  // For 61 C3 A9 and a length of 3, count starts at 2; text[2] is a continuation byte, so count
  // drops to 1 and only 61 and the NUL are stored.
  if (count < text.size()) {
    while (count > 0 && (static_cast<unsigned char>(text[count]) & 0xC0) == 0x80) --count;
  }
  std::memcpy(buffer, text.data(), count);
  buffer[count] = '\0';
}

}  // namespace pelcor::commands
