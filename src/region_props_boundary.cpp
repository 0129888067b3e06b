// The boundary patterns of the raster pass: 2 x 2 windows for the Euler number and the Crofton
// perimeter, and the border pixels with their border neighbours for the perimeter. The rows
// come as runs, so the work follows the runs and the border, not the width: a window inside one
// region or the background adds nothing to either sum, and a stretch where two rows keep their
// labels repeats one pattern.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "region_props_internal.h"

namespace binimg::detail {

namespace {

// Pattern bits: 1 bottom-right, 2 top-right, 4 bottom-left, 8 top-left.
void add_window(std::int32_t tl, std::int32_t tr, std::int32_t bl, std::int32_t br,
                std::int64_t count, const RegionSlots& slots, std::vector<RegionPass>& regions) {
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
    regions[static_cast<std::size_t>(slots.find(label))]
        .windows[static_cast<std::size_t>(pattern)] += count;
  }
}

// Calls f(start, end, labels...) for each stretch of columns where every row keeps one run.
template <std::size_t N, typename F>
void for_each_stretch(const RowRuns* const (&rows)[N], int width, F f) {
  std::size_t at[N] = {};
  int x = 0;
  while (x < width) {
    int end = width;
    for (std::size_t k = 0; k < N; ++k) {
      end = std::min(end, (*rows[k])[at[k]].end);
    }
    f(x, end, at);
    for (std::size_t k = 0; k < N; ++k) {
      if ((*rows[k])[at[k]].end == end) {
        ++at[k];
      }
    }
    x = end;
  }
}

}  // namespace

void add_windows(const RowRuns& above, const RowRuns& row, int width, const RegionSlots& slots,
                 std::vector<RegionPass>& regions) {
  const RowRuns* const rows[2] = {&above, &row};
  std::int32_t left_up = 0, left_down = 0;  // the labels of the column before the stretch
  for_each_stretch(rows, width, [&](int start, int end, const std::size_t(&at)[2]) {
    const std::int32_t up = above[at[0]].label;
    const std::int32_t down = row[at[1]].label;
    add_window(left_up, up, left_down, down, 1, slots, regions);
    if (up != down && end - start > 1) {
      add_window(up, up, down, down, end - start - 1, slots, regions);
    }
    left_up = up;
    left_down = down;
  });
  add_window(left_up, 0, left_down, 0, 1, slots, regions);
}

void flag_border(const RowRuns& above, const RowRuns& row, const RowRuns& below, int width,
                 std::uint8_t* flags, std::vector<Segment>& ranges) {
  std::memset(flags, 0, static_cast<std::size_t>(width) + 2);
  ranges.clear();
  const auto flag = [&](int start, int end, std::int32_t label) {
    if (start >= end) {
      return;
    }
    std::memset(flags + start + 1, 1, static_cast<std::size_t>(end - start));
    if (!ranges.empty() && ranges.back().end == start && ranges.back().label == label) {
      ranges.back().end = end;
    } else {
      ranges.push_back({start, end, label});
    }
  };
  const RowRuns* const rows[3] = {&above, &row, &below};
  for_each_stretch(rows, width, [&](int start, int end, const std::size_t(&at)[3]) {
    const Segment& run = row[at[1]];
    if (run.label <= 0) {
      return;
    }
    if (above[at[0]].label != run.label || below[at[2]].label != run.label) {
      flag(start, end, run.label);
      return;
    }
    // Inside the run only its two ends meet another label, beside them.
    if (start == run.start) {
      flag(start, start + 1, run.label);
    }
    if (end == run.end) {
      flag(std::max(end - 1, start == run.start ? start + 1 : start), end, run.label);
    }
  });
}

void add_border_codes(const std::int32_t* above, const std::int32_t* row, const std::int32_t* below,
                      const std::uint8_t* flags_above, const std::uint8_t* flags,
                      const std::uint8_t* flags_below, const std::vector<Segment>& ranges,
                      const RegionSlots& slots, std::vector<RegionPass>& regions) {
  for (const Segment& range : ranges) {
    const std::int32_t label = range.label;
    std::array<std::int64_t, 50>& codes =
        regions[static_cast<std::size_t>(slots.find(label))].border_codes;
    // A flag outside the image is 0, so its label is never read.
    const auto same = [label](const std::uint8_t* f, const std::int32_t* r, int at) {
      return f[at + 1] != 0 && r[at] == label ? 1 : 0;
    };
    for (int x = range.start; x < range.end; ++x) {
      const int sides = same(flags, row, x - 1) + same(flags, row, x + 1) +
                        same(flags_above, above, x) + same(flags_below, below, x);
      const int corners = same(flags_above, above, x - 1) + same(flags_above, above, x + 1) +
                          same(flags_below, below, x - 1) + same(flags_below, below, x + 1);
      const int code = 1 + 2 * sides + 10 * corners;
      ++codes[static_cast<std::size_t>(code)];
    }
  }
}

}  // namespace binimg::detail
