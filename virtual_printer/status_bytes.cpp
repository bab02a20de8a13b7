/*
 * Packs a PrinterCondition into the bytes a printer answers with, and builds the replies about
 * graphics memory. The functions keep no state: the same input gives the same bytes. The automatic
 * block is used in two steps: MakeAutomaticStatusBlock makes one for the state before and one for
 * the state after, and ChangedKinds tells which kinds of change lie between them. The paper sensor
 * bits are shared by that block and the GS r reply, while DLE EOT has a layout of its own.
 */
#include "status_bytes.h"

#include <string>

#include "escpos_bytes.h"

namespace vprinter {

namespace {

constexpr std::uint8_t kRealTimeFixedBits = 0x12;  // bits 1 and 4 of every DLE EOT reply
constexpr std::uint8_t kBlockFixedBits = 0x10;     // bit 4 of the block's first byte

// Bits of the block, byte by byte.
constexpr std::uint8_t kBlockDrawer = 0x04;
constexpr std::uint8_t kBlockOffline = 0x08;
constexpr std::uint8_t kBlockCoverOpen = 0x20;
constexpr std::uint8_t kBlockFeedButton = 0x40;
constexpr std::uint8_t kPaperNearEndBits = 0x03;  // block byte 3 and the GS r 1 reply
constexpr std::uint8_t kPaperEndBits = 0x0C;

// An open cover or missing paper counts as offline even when `offline` itself is false.
bool ReportsOffline(const PrinterCondition& c) { return c.offline || c.coverOpen || c.paperEnd; }

std::uint8_t Bits(bool on, std::uint8_t bits) { return on ? bits : std::uint8_t{0}; }

// The two pairs are independent: both sensors together give 0x0F.
std::uint8_t PaperSensorBits(const PrinterCondition& c) {
  return static_cast<std::uint8_t>(Bits(c.paperNearEnd, kPaperNearEndBits) | Bits(c.paperEnd, kPaperEndBits));
}

}  // namespace

bool PrintingStopped(const PrinterCondition& c) { return c.paperEnd || c.coverOpen || c.offline; }

// An open cover alone gives 0x1A for n 1 (0x12 with 0x08) and 0x16 for n 2 (0x12 with 0x04).
std::uint8_t StatusByte(const PrinterCondition& c, int n) {
  std::uint8_t status = kRealTimeFixedBits;
  const auto set = [&status](bool on, std::uint8_t bits) {
    status = static_cast<std::uint8_t>(status | Bits(on, bits));
  };
  switch (n) {
    case 1:
      set(c.drawerPinHigh, 0x04);
      set(ReportsOffline(c), 0x08);
      break;
    case 2:
      set(c.coverOpen, 0x04);
      set(c.paperEnd, 0x20);
      break;
    // No errors are emulated, so only the fixed bits go out.
    case 3: break;
    case 4:
      set(c.paperNearEnd, 0x0C);
      set(c.paperEnd, 0x60);
      break;
    // An n outside 1 to 4 also yields the bare fixed bits.
    default: break;
  }
  return status;
}

// With only the cover open, the first byte is 0x10 | 0x08 | 0x20 = 0x38.
AutomaticStatusBlock MakeAutomaticStatusBlock(const PrinterCondition& c) {
  const auto first =
      static_cast<std::uint8_t>(kBlockFixedBits | Bits(c.drawerPinHigh, kBlockDrawer) |
                                Bits(ReportsOffline(c), kBlockOffline) | Bits(c.coverOpen, kBlockCoverOpen));
  // No errors are emulated: the second byte stays clear.
  return {first, 0x00, PaperSensorBits(c), 0x00};
}

// Compares bit groups by XOR. Opening the cover turns byte 0 from 0x10 to 0x38 and reports kOnline
// alone; running out of paper changes bytes 0 and 2 and reports kOnline and kPaper, 0x0A.
std::uint8_t ChangedKinds(const AutomaticStatusBlock& before, const AutomaticStatusBlock& after) {
  namespace kind = automatic_status;
  const auto differ = [&](std::size_t byte, std::uint8_t bits) {
    return ((before[byte] ^ after[byte]) & bits) != 0;
  };
  std::uint8_t kinds = 0;
  if (differ(0, kBlockDrawer)) kinds |= kind::kDrawer;
  if (differ(0, kBlockOffline | kBlockCoverOpen | kBlockFeedButton)) kinds |= kind::kOnline;
  if (differ(1, 0xFF)) kinds |= kind::kError;
  if (differ(2, 0xFF)) kinds |= kind::kPaper;
  return kinds;
}

// n may be a number or its ASCII digit: 49 is '1', 50 is '2'.
std::optional<std::uint8_t> PaperStatusByte(const PrinterCondition& c, int n) {
  if (n == 1 || n == 49) return PaperSensorBits(c);
  if (n == 2 || n == 50) return Bits(c.drawerPinHigh, 0x01);
  return std::nullopt;
}

std::vector<std::uint8_t> GraphicsMemoryReply(int function, std::uint64_t bytes) {
  namespace reply = pelcor::escpos::reply;
  // Any other function number gets the identifier for the remaining memory.
  const bool all = function == pelcor::escpos::gs::kGraphicsCapacity;
  std::vector<std::uint8_t> out{reply::kGraphicsHeader, all ? reply::kGraphicsCapacityId : reply::kGraphicsRemainingId};
  // Plain digits without padding, so the length varies and the NUL marks the end: 1024 makes a
  // reply of 7 bytes.
  for (char digit : std::to_string(bytes)) out.push_back(static_cast<std::uint8_t>(digit));
  out.push_back(0x00);
  return out;
}

// The caller cuts the list into blocks and sets `more` on all but the last. `keys` is copied as it
// comes, two bytes a key.
std::vector<std::uint8_t> KeyCodeListReply(const std::vector<std::uint8_t>& keys, bool more) {
  namespace reply = pelcor::escpos::reply;
  std::vector<std::uint8_t> out;
  // The 4 are header, identifier, status and closing NUL.
  out.reserve(keys.size() + 4);
  out.push_back(reply::kGraphicsHeader);
  out.push_back(reply::kGraphicsKeyListId);
  out.push_back(more ? reply::kKeyListMoreBlocks : reply::kKeyListLastBlock);
  out.insert(out.end(), keys.begin(), keys.end());
  out.push_back(0x00);
  return out;
}

}  // namespace vprinter
