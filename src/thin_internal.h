// What the thinning's passes share with its deletion rule: the rule for one pixel, looked up.
#pragma once

#include <array>
#include <cstdint>

#include "binimg/thin.h"

namespace binimg::detail {

// A foreground pixel's fate depends on its eight neighbours alone, so it is looked up by a code:
// neighbour i (1..8, counter-clockwise from the right) contributes its trit (0 background,
// 1 foreground, 2 marked) times 3^(i-1).
inline constexpr int kNeighbourhoods = 6561;
using DeletionTable = std::array<bool, kNeighbourhoods>;

// Built on first use, once for each connectivity (thread-safe: a function-local static).
const DeletionTable& deletion_table(Connectivity connectivity);

// The trit of a pixel value.
constexpr int trit_of(std::uint8_t v) {
  return v == kForeground ? 1 : v == kThinMark ? 2 : 0;
}

}  // namespace binimg::detail
