// The boundary patterns of the raster pass: 2 x 2 windows for the Euler number and the Crofton
// perimeter, and the border pixels with their border neighbours for the perimeter. Only windows
// and pixels where labels change are looked at; a window inside one region or the background
// adds nothing to either sum.
#include <cstdint>
#include <vector>

#include "region_props_internal.h"

namespace binimg::detail {

namespace {

void add_window(std::int32_t tl, std::int32_t tr, std::int32_t bl, std::int32_t br,
                const RegionSlots& slots, std::vector<RegionSums>& regions) {
  const std::int32_t corners[4] = {br, tr, bl, tl};
  for (int k = 0; k < 4; ++k) {
    const std::int32_t label = corners[k];
    bool first = label > 0;
    for (int e = 0; e < k && first; ++e) {
      first = corners[e] != label;
    }
    if (!first) {
      continue;
    }
    const int pattern = (br == label ? 1 : 0) | (tr == label ? 2 : 0) | (bl == label ? 4 : 0) |
                        (tl == label ? 8 : 0);
    ++regions[static_cast<std::size_t>(slots.find(label))].windows[static_cast<std::size_t>(
        pattern)];
  }
}

}  // namespace

void add_windows(const std::int32_t* above, const std::int32_t* row, int width,
                 const RegionSlots& slots, std::vector<RegionSums>& regions) {
  const auto at = [width](const std::int32_t* r, int x) {
    return r != nullptr && x >= 0 && x < width ? r[x] : 0;
  };
  add_window(0, at(above, 0), 0, at(row, 0), slots, regions);
  if (above != nullptr && row != nullptr) {
    for (int x = 1; x < width; ++x) {
      const std::int32_t tl = above[x - 1], tr = above[x], bl = row[x - 1], br = row[x];
      if (tl == tr && bl == br && tr == br) {
        continue;
      }
      add_window(tl, tr, bl, br, slots, regions);
    }
  } else {
    const std::int32_t* const only = above != nullptr ? above : row;
    for (int x = 1; x < width; ++x) {
      if (only[x - 1] == 0 && only[x] == 0) {
        continue;
      }
      if (above != nullptr) {
        add_window(only[x - 1], only[x], 0, 0, slots, regions);
      } else {
        add_window(0, 0, only[x - 1], only[x], slots, regions);
      }
    }
  }
  add_window(at(above, width - 1), 0, at(row, width - 1), 0, slots, regions);
}

void flag_border(const std::int32_t* above, const std::int32_t* row, const std::int32_t* below,
                 int width, std::uint8_t* flags) {
  flags[0] = 0;
  flags[width + 1] = 0;
  for (int x = 0; x < width; ++x) {
    const std::int32_t label = row[x];
    const bool inner = label > 0 && x > 0 && x + 1 < width && row[x - 1] == label &&
                       row[x + 1] == label && above != nullptr && above[x] == label &&
                       below != nullptr && below[x] == label;
    flags[x + 1] = label > 0 && !inner ? 1 : 0;
  }
}

void add_border_codes(const std::int32_t* above, const std::int32_t* row,
                      const std::int32_t* below, const std::uint8_t* flags_above,
                      const std::uint8_t* flags, const std::uint8_t* flags_below, int width,
                      const RegionSlots& slots, std::vector<RegionSums>& regions) {
  std::int32_t last_label = 0;
  std::int32_t last_slot = -1;
  for (int x = 0; x < width; ++x) {
    if (flags[x + 1] == 0) {
      continue;
    }
    const std::int32_t label = row[x];
    // A flag outside the image is 0, so its label is never read.
    const auto same = [label](const std::uint8_t* f, const std::int32_t* r, int at) {
      return f[at + 1] != 0 && r[at] == label ? 1 : 0;
    };
    const int sides = same(flags, row, x - 1) + same(flags, row, x + 1) +
                      same(flags_above, above, x) + same(flags_below, below, x);
    const int corners = same(flags_above, above, x - 1) + same(flags_above, above, x + 1) +
                        same(flags_below, below, x - 1) + same(flags_below, below, x + 1);
    if (label != last_label) {
      last_label = label;
      last_slot = slots.find(label);
    }
    ++regions[static_cast<std::size_t>(last_slot)]
          .border_codes[static_cast<std::size_t>(1 + 2 * sides + 10 * corners)];
  }
}

}  // namespace binimg::detail
