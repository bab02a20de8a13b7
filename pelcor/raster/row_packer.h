#pragma once

#include <cstdint>

namespace pelcor::raster {

// Turns one row of BGRA pixels into dots, 8 to a byte, leftmost dot in the
// most significant bit, 1 where IsDarkPixel holds. Writes all (width + 7) / 8
// bytes of `out`; the bits beyond the width are 0.
void PackDarkRow(const std::uint8_t* bgra, int width, std::uint8_t* out);

// The same for rows of 3 bytes a pixel, no alpha: what the PNG decoder
// gives for pictures without transparency, sparing libpng the filler byte
// of every pixel. The three components may come in either order (the PNG
// decoder gives red, green, blue): each one below 200 makes the dot dark.
void PackDarkRgbRow(const std::uint8_t* rgb, int width, std::uint8_t* out);

// Whether PackDarkRgbRow has a vector version on this machine (AVX2). Without
// one, 3-byte rows cost more to pack than libpng's filler saves, and the PNG
// decoder keeps to 4-byte rows.
bool RgbPackingIsFast();

// The implementations behind PackDarkRow. All give identical bytes; the
// fastest one that the processor runs is chosen once, at the first call.
enum class PackerKind { Scalar, Sse2, Avx2 };

bool PackerAvailable(PackerKind kind);
// Packs with one given implementation; it must be available. 3-byte rows
// have no SSE2 version of their own: that kind packs them one by one.
void PackDarkRowWith(PackerKind kind, const std::uint8_t* bgra, int width, std::uint8_t* out);
void PackDarkRgbRowWith(PackerKind kind, const std::uint8_t* rgb, int width, std::uint8_t* out);
// The implementation that PackDarkRow uses on this machine.
PackerKind ChosenPacker();

}  // namespace pelcor::raster
