#pragma once

// What the printer reports about itself, and the bytes it reports it in:
// the real-time status replies (DLE EOT n), the automatic status blocks
// (GS a), the paper sensor replies (GS r) and the answers about its
// graphics memory (GS ( L).
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace vprinter {

struct PrinterCondition {
  bool paperNearEnd = false;
  bool paperEnd = false;
  bool coverOpen = false;
  bool drawerPinHigh = false;  // drawer kick-out connector pin 3 (drawer open)
  bool offline = false;        // taken offline (its button, say), whatever the paper and cover
};

// The printer stops printing (and reports itself offline) while the paper
// is out, the cover open, or it was taken offline.
bool PrintingStopped(const PrinterCondition& condition);

// The status byte that DLE EOT n (1..4) is answered with; the fixed bits 1
// and 4 are set, as the printers of this family send them.
std::uint8_t StatusByte(const PrinterCondition& condition, int n);

// The kinds of change GS a n asks to be told of: bits of n.
namespace automatic_status {
inline constexpr std::uint8_t kDrawer = 0x01;
inline constexpr std::uint8_t kOnline = 0x02;  // offline, cover, feed button
inline constexpr std::uint8_t kError = 0x04;
inline constexpr std::uint8_t kPaper = 0x08;  // roll paper sensors
}  // namespace automatic_status

using AutomaticStatusBlock = std::array<std::uint8_t, 4>;

// The 4-byte block the printer sends unasked while GS a is on.
AutomaticStatusBlock MakeAutomaticStatusBlock(const PrinterCondition& condition);

// The GS a kinds whose bits differ between two blocks.
std::uint8_t ChangedKinds(const AutomaticStatusBlock& before, const AutomaticStatusBlock& after);

// The answer to GS r n: n 1 or 49 the paper sensors, 2 or 50 the drawer
// pin; nothing for the others.
std::optional<std::uint8_t> PaperStatusByte(const PrinterCondition& condition, int n);

// The answer to GS ( L fn 48 (the NV graphics memory) or 51 (what is left
// of it): header, identifier, the number of bytes in decimal digits, NUL.
std::vector<std::uint8_t> GraphicsMemoryReply(int function, std::uint64_t bytes);

// One block of the NV graphics key code list (GS ( L fn 64): header,
// identifier, a status saying whether more blocks follow, the kc1 kc2
// pairs, NUL.
std::vector<std::uint8_t> KeyCodeListReply(const std::vector<std::uint8_t>& keys, bool more);

}  // namespace vprinter
