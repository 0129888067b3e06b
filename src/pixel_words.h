// Eight pixels at a time: tests on a 64-bit word of pixel bytes, for passes that skip long
// stretches of background or foreground.
#pragma once

#include <cstdint>

#include "binimg/image.h"
#include "simd.h"

namespace binimg {

// True when one of the eight pixels from `pixels` is foreground (255): the complement of the
// word has a zero byte there.
inline bool any_foreground(const std::uint8_t* pixels) {
  const std::uint64_t inverse = ~simd::word_at(pixels);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  return ((inverse - kOnes) & ~inverse & kHighs) != 0;
}

inline bool all_foreground(const std::uint8_t* pixels) {
  static_assert(kForeground == 0xff);
  return simd::word_at(pixels) == ~std::uint64_t{0};
}

// Bit i set when pixel i of the n (at most 64) from `pixels` is foreground.
inline std::uint64_t foreground_bits(const std::uint8_t* pixels, int n) {
  return simd::equal_bits(pixels, n, kForeground);
}

}  // namespace binimg
