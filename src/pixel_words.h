// Eight pixels at a time: tests on a 64-bit word of pixel bytes, for passes that skip long
// stretches of background or foreground.
#pragma once

#include <cstdint>
#include <cstring>

#include "binimg/image.h"

namespace binimg {

inline std::uint64_t pixel_word(const std::uint8_t* pixels) {
  std::uint64_t word;
  std::memcpy(&word, pixels, sizeof word);
  return word;
}

// True when one of the eight pixels from `pixels` is foreground (255): the complement of the
// word has a zero byte there.
inline bool any_foreground(const std::uint8_t* pixels) {
  const std::uint64_t inverse = ~pixel_word(pixels);
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighs = 0x8080808080808080;
  return ((inverse - kOnes) & ~inverse & kHighs) != 0;
}

inline bool all_foreground(const std::uint8_t* pixels) {
  static_assert(kForeground == 0xff);
  return pixel_word(pixels) == ~std::uint64_t{0};
}

// Bit i set when pixel i of the n (at most 64) from `pixels` is foreground.
inline std::uint64_t foreground_bits(const std::uint8_t* pixels, int n) {
  std::uint64_t bits = 0;
  if (n == 64) {
    for (int w = 0; w < 8; ++w) {
      // The high bit of each byte of `other` is set where the byte is not 255; the
      // multiplication gathers the eight high bits of the complement into the top byte, pixel k
      // at bit 56 + k, every partial product on a bit of its own.
      const std::uint64_t inverse = ~pixel_word(pixels + 8 * w);
      constexpr std::uint64_t kLows = 0x7f7f7f7f7f7f7f7f;
      constexpr std::uint64_t kHighs = 0x8080808080808080;
      const std::uint64_t other = (((inverse & kLows) + kLows) | inverse) & kHighs;
      const std::uint64_t foreground = (other ^ kHighs) >> 7;
      bits |= ((foreground * 0x0102040810204080) >> 56) << (8 * w);
    }
    return bits;
  }
  for (int i = 0; i < n; ++i) {
    bits |= static_cast<std::uint64_t>(pixels[i] == kForeground) << i;
  }
  return bits;
}

}  // namespace binimg
