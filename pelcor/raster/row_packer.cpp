#include "raster/row_packer.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "raster/picture.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define PELCOR_PACKER_X86 1
#endif

namespace pelcor::raster {

namespace {

constexpr int kBytesPerPixel = 4;

// Packs pixels of `pixelBytes` bytes from `firstPixel` (a multiple of 8) to
// the end of the row one by one: the definition that the vector versions
// must match, and their tail.
void PackScalarFrom(const std::uint8_t* pixels, int pixelBytes, int width, int firstPixel, std::uint8_t* out) {
  for (int x0 = firstPixel; x0 < width; x0 += 8) {
    const int count = std::min(8, width - x0);
    std::uint8_t byte = 0;
    for (int i = 0; i < count; ++i) {
      const std::uint8_t* pixel = pixels + static_cast<std::ptrdiff_t>(x0 + i) * pixelBytes;
      const bool dark = pixel[0] < kDarkBelow || pixel[1] < kDarkBelow || pixel[2] < kDarkBelow;
      if (dark) byte = static_cast<std::uint8_t>(byte | (0x80u >> i));
    }
    out[x0 / 8] = byte;
  }
}

void PackScalarFrom(const std::uint8_t* bgra, int width, int firstPixel, std::uint8_t* out) {
  PackScalarFrom(bgra, kBytesPerPixel, width, firstPixel, out);
}

void PackScalar(const std::uint8_t* bgra, int width, std::uint8_t* out) {
  PackScalarFrom(bgra, width, 0, out);
}

void PackRgbScalar(const std::uint8_t* rgb, int width, std::uint8_t* out) {
  PackScalarFrom(rgb, 3, width, 0, out);
}

#if PELCOR_PACKER_X86

// Blue, green and red at kDarkBelow, alpha at 0: a saturating subtraction of
// a pixel from this leaves a non-zero lane exactly when some colour component
// is below kDarkBelow; the alpha byte always gives 0 and so never decides.
constexpr int kThresholdLane = kDarkBelow * 0x010101;

// All ones in every 32-bit pixel lane whose dot is light.
inline __m128i LightLanes(__m128i pixels) {
  const __m128i below = _mm_subs_epu8(_mm_set1_epi32(kThresholdLane), pixels);
  return _mm_cmpeq_epi32(below, _mm_setzero_si128());
}

// Four pixel lanes in reverse order, so that after packing the leftmost
// pixel of each group of 8 ends in the mask's most significant bit.
inline __m128i Reversed(__m128i lanes) { return _mm_shuffle_epi32(lanes, 0x1B); }

// 16 pixels (64 bytes) a step; SSE2 is part of every x86-64 processor.
void PackSse2(const std::uint8_t* bgra, int width, std::uint8_t* out) {
  int x = 0;
  for (; x + 16 <= width; x += 16) {
    const std::uint8_t* p = bgra + static_cast<std::ptrdiff_t>(x) * kBytesPerPixel;
    const __m128i a = LightLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
    const __m128i b = LightLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    const __m128i c = LightLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)));
    const __m128i d = LightLanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)));
    // Signed saturation keeps 0 and -1 as they are: bytes p7..p0, p15..p8.
    const __m128i first = _mm_packs_epi32(Reversed(b), Reversed(a));
    const __m128i second = _mm_packs_epi32(Reversed(d), Reversed(c));
    const int light = _mm_movemask_epi8(_mm_packs_epi16(first, second));
    const unsigned dark = ~static_cast<unsigned>(light);
    out[x / 8] = static_cast<std::uint8_t>(dark & 0xFF);
    out[x / 8 + 1] = static_cast<std::uint8_t>((dark >> 8) & 0xFF);
  }
  PackScalarFrom(bgra, width, x, out);
}

// The byte of dots of 8 pixels in 4-byte lanes, pixel 0 in lane 0: bit 7
// for pixel 0, set where the pixel is dark.
__attribute__((target("avx2"))) inline std::uint8_t DotsOfEightLanes(__m256i pixels) {
  const __m256i below = _mm256_subs_epu8(_mm256_set1_epi32(kThresholdLane), pixels);
  const __m256i light = _mm256_cmpeq_epi32(below, _mm256_setzero_si256());
  // Pixel 0 goes to lane 7, whose sign becomes bit 7 of the mask.
  const __m256i ordered = _mm256_permutevar8x32_epi32(light, _mm256_setr_epi32(7, 6, 5, 4, 3, 2, 1, 0));
  const int lightBits = _mm256_movemask_ps(_mm256_castsi256_ps(ordered));
  return static_cast<std::uint8_t>(~static_cast<unsigned>(lightBits) & 0xFF);
}

// 8 pixels (32 bytes) a step; only called where the processor has AVX2.
__attribute__((target("avx2"))) void PackAvx2(const std::uint8_t* bgra, int width,
                                                std::uint8_t* out) {
  int x = 0;
  for (; x + 8 <= width; x += 8) {
    const std::uint8_t* p = bgra + static_cast<std::ptrdiff_t>(x) * kBytesPerPixel;
    out[x / 8] = DotsOfEightLanes(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
  }
  // Leave no upper register halves dirty for the SSE code of the decoders
  // that runs next (the compiler omits this before the tail call).
  _mm256_zeroupper();
  PackScalarFrom(bgra, width, x, out);
}

// 3-byte pixels, 8 a step: each 128-bit half takes 4 pixels (12 bytes) and
// spreads them to 4-byte lanes with a zero fourth byte, after which the test
// is the one of PackAvx2. The second half loads 16 bytes from byte 12 on, so
// a step reads 28 bytes: steps stop 4 bytes early and the tail goes one by
// one.
__attribute__((target("avx2"))) void PackRgbAvx2(const std::uint8_t* rgb, int width, std::uint8_t* out) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                          0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  int x = 0;
  for (; x + 10 <= width; x += 8) {
    const std::uint8_t* p = rgb + static_cast<std::ptrdiff_t>(x) * 3;
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 12));
    const __m256i pixels = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
    out[x / 8] = DotsOfEightLanes(pixels);
  }
  _mm256_zeroupper();
  PackScalarFrom(rgb, 3, width, x, out);
}

#endif  // PELCOR_PACKER_X86

using PackFunction = void (*)(const std::uint8_t*, int, std::uint8_t*);

PackFunction FunctionFor(PackerKind kind) {
  switch (kind) {
#if PELCOR_PACKER_X86
    case PackerKind::Sse2:
      return &PackSse2;
    case PackerKind::Avx2:
      return &PackAvx2;
#endif
    default:
      return &PackScalar;
  }
}

PackFunction RgbFunctionFor(PackerKind kind) {
#if PELCOR_PACKER_X86
  if (kind == PackerKind::Avx2) return &PackRgbAvx2;
#endif
  (void)kind;
  return &PackRgbScalar;
}

PackerKind BestAvailable() {
  if (PackerAvailable(PackerKind::Avx2)) return PackerKind::Avx2;
  if (PackerAvailable(PackerKind::Sse2)) return PackerKind::Sse2;
  return PackerKind::Scalar;
}

}  // namespace

bool PackerAvailable(PackerKind kind) {
  switch (kind) {
    case PackerKind::Scalar:
      return true;
#if PELCOR_PACKER_X86
    case PackerKind::Sse2:
      return true;
    case PackerKind::Avx2:
      return __builtin_cpu_supports("avx2") != 0;
#endif
    default:
      return false;
  }
}

PackerKind ChosenPacker() {
  static const PackerKind chosen = BestAvailable();
  return chosen;
}

void PackDarkRowWith(PackerKind kind, const std::uint8_t* bgra, int width, std::uint8_t* out) {
  FunctionFor(kind)(bgra, width, out);
}

void PackDarkRow(const std::uint8_t* bgra, int width, std::uint8_t* out) {
  static const PackFunction chosen = FunctionFor(ChosenPacker());
  chosen(bgra, width, out);
}

bool RgbPackingIsFast() { return ChosenPacker() == PackerKind::Avx2; }

void PackDarkRgbRowWith(PackerKind kind, const std::uint8_t* rgb, int width, std::uint8_t* out) {
  RgbFunctionFor(kind)(rgb, width, out);
}

void PackDarkRgbRow(const std::uint8_t* rgb, int width, std::uint8_t* out) {
  static const PackFunction chosen = RgbFunctionFor(ChosenPacker());
  chosen(rgb, width, out);
}

}  // namespace pelcor::raster
