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

}  // namespace binimg
