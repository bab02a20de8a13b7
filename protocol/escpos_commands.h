#pragma once

// Whole commands, composed once from the bytes of escpos_bytes.h, for every
// part of the project that sends them: the library's exports, the command,
// the printer application and the dialog. Header only and free of the
// library for the same reason as escpos_bytes.h. Arguments are taken as
// given; the callers check their ranges (each has its own way to refuse).
#include <array>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "escpos_bytes.h"

namespace pelcor::escpos {

// ESC @: back to the power-on settings.
constexpr std::array<std::uint8_t, 2> InitializeCommand() { return {kEsc, esc::kInitialize}; }

// GS V 66 n: feed to the cutting position plus `units`, then cut partly.
constexpr std::array<std::uint8_t, 4> CutCommand(std::uint8_t units = 0) {
  return {kGs, gs::kCut, gs::kCutPartialAfterFeed, units};
}

// A pulse on a drawer kick-out connector. The printer counts the times in
// 2 ms steps (at most 255): a time is rounded up to the next step, so that a
// pulse is never shorter than asked.
struct DrawerPulse {
  int pin;    // 2 or 5
  int onMs;   // 0..510
  int offMs;  // 0..510
};
inline constexpr int kDrawerPulseLongestMs = 510;

// What a drawer opens with unless asked otherwise: pin 2, 50 ms on, 500 ms
// off. Drawer solenoids open with 50 ms; this is the pulse POS programs
// commonly send, and the long rest keeps a drawer kicked twice in a row
// from heating its solenoid.
inline constexpr DrawerPulse kDefaultDrawerPulse{2, 50, 500};
// The dialog's "open drawer" button: 448 ms on, 480 ms off, the bytes the
// button has always sent, kept for drawers that want a longer push.
inline constexpr DrawerPulse kLongDrawerPulse{2, 448, 480};

constexpr bool IsValidDrawerPulse(const DrawerPulse& pulse) {
  return (pulse.pin == 2 || pulse.pin == 5) && pulse.onMs >= 0 && pulse.onMs <= kDrawerPulseLongestMs &&
         pulse.offMs >= 0 && pulse.offMs <= kDrawerPulseLongestMs;
}

// "ON,OFF" in ms (as the command and the printer application take a pulse
// from their users) on pin 2; nullopt unless both are times from 0 to 510.
constexpr std::optional<DrawerPulse> ParseDrawerPulseTimes(std::string_view text) {
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const auto time = [](std::string_view digits) -> std::optional<int> {
    int value = -1;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
  };
  const auto on = time(text.substr(0, comma));
  const auto off = time(text.substr(comma + 1));
  if (!on || !off) return std::nullopt;
  const DrawerPulse pulse{2, *on, *off};
  if (!IsValidDrawerPulse(pulse)) return std::nullopt;
  return pulse;
}

// ESC p m t1 t2 for a pulse that IsValidDrawerPulse accepts.
constexpr std::array<std::uint8_t, 5> DrawerPulseCommand(const DrawerPulse& pulse = kDefaultDrawerPulse) {
  return {kEsc, esc::kDrawerPulse, static_cast<std::uint8_t>(pulse.pin == 5 ? 1 : 0),
          static_cast<std::uint8_t>((pulse.onMs + 1) / 2), static_cast<std::uint8_t>((pulse.offMs + 1) / 2)};
}

// GS v 0 m xL xH yL yH: a raster of `rows` rows of `widthBytes` bytes follows.
constexpr std::array<std::uint8_t, 8> RasterHeader(std::uint16_t widthBytes, std::uint16_t rows,
                                                   std::uint8_t mode = gs::kRasterNormal) {
  return {kGs,
          gs::kRasterImage,
          gs::kRasterImageFunction,
          mode,
          static_cast<std::uint8_t>(widthBytes & 0xFF),
          static_cast<std::uint8_t>(widthBytes >> 8),
          static_cast<std::uint8_t>(rows & 0xFF),
          static_cast<std::uint8_t>(rows >> 8)};
}

// ESC t n: the single-byte character table n.
constexpr std::array<std::uint8_t, 3> CodeTableCommand(std::uint8_t table) {
  return {kEsc, esc::kCodeTable, table};
}

// ESC FD d: one of the printer's four print density steps, 0 (light) to 3.
inline constexpr int kDensitySteps = 4;
constexpr std::array<std::uint8_t, 3> DensityCommand(std::uint8_t step) {
  return {kEsc, esc::kVendorSetting, step};
}

// A command as a byte vector, for the callers that build jobs in one.
template <std::size_t N>
std::vector<std::uint8_t> AsBytes(const std::array<std::uint8_t, N>& command) {
  return {command.begin(), command.end()};
}

}  // namespace pelcor::escpos
