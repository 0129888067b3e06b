// The one raster pass of the region measurements: area, box and exact moment sums from each row's
// runs, grey-value sums from their pixels, and, row by row behind them, the boundary patterns.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <string>
#include <vector>

#include "binimg/region_props.h"
#include "region_props_internal.h"

namespace binimg::detail {

RegionSlots::RegionSlots(std::int64_t pixels)
    : direct_limit_(static_cast<std::size_t>(std::max<std::int64_t>(pixels, 1) + 1)) {}

std::int32_t RegionSlots::find_far(std::int32_t label) const {
  const auto it = far_.find(label);
  return it == far_.end() ? -1 : it->second;
}

void RegionSlots::add(std::int32_t label, std::int32_t slot) {
  const auto l = static_cast<std::size_t>(label);
  if (l < direct_limit_) {
    if (l >= direct_.size()) {
      direct_.resize(std::min(direct_limit_, std::max(l + 1, 2 * direct_.size())), -1);
    }
    direct_[l] = slot;
  } else {
    far_.emplace(label, slot);
  }
}

namespace {

// Σ t^j for t in [a, b), j = 0..3, from the closed forms of Σ_{t<n} t^j, which hold for negative
// ends too and divide exactly.
std::array<Int128, 4> power_sums(Int128 a, Int128 b) {
  const auto f1 = [](Int128 n) { return n * (n - 1) / 2; };
  const auto f2 = [](Int128 n) { return (n - 1) * n * (2 * n - 1) / 6; };
  const auto f3 = [&](Int128 n) { return f1(n) * f1(n); };
  return {b - a, f1(b) - f1(a), f2(b) - f2(a), f3(b) - f3(a)};
}

// Adds Σ over a run's pixels of dy^i · p_j for row offset dy.
void add_row_sums(Sums4& sums, const std::array<Int128, 4>& p, Int128 dy, int order) {
  Int128 yi = 1;
  for (int i = 0; i <= order; ++i) {
    for (int j = 0; j <= order; ++j) {
      sums[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] +=
          yi * p[static_cast<std::size_t>(j)];
    }
    yi *= dy;
  }
}

// The grey-weighted Σ I x^j of the run's pixels, j = 0..3, and its extremes: chunks of 1024
// pixels keep the sums of I t^j (t the offset in the chunk, below 2^10; I below 2^16) within
// 64 bits; each chunk's sums move to the column origin exactly.
template <typename Grey>
void add_grey_run(RegionPass& r, const Grey* grey, int start, int end, bool weighted) {
  std::array<Int128, 4> p{};
  for (int c0 = start; c0 < end; c0 += 1024) {
    const int c1 = std::min(end, c0 + 1024);
    std::int64_t q0 = 0, q1 = 0, q2 = 0, q3 = 0;
    std::int64_t lo = r.intensity_min, hi = r.intensity_max;
    for (int x = c0; x < c1; ++x) {
      const std::int64_t v = grey[x];
      lo = std::min(lo, v);
      hi = std::max(hi, v);
      q0 += v;
      if (weighted) {
        const std::int64_t t = x - c0;
        q1 += v * t;
        q2 += v * t * t;
        q3 += v * t * t * t;
      }
    }
    r.intensity_min = lo;
    r.intensity_max = hi;
    const Int128 c = c0;
    p[0] += q0;
    if (weighted) {
      // Σ I (c + t)^j by the binomial expansion.
      p[1] += Int128{q1} + c * q0;
      p[2] += Int128{q2} + 2 * c * q1 + c * c * q0;
      p[3] += Int128{q3} + 3 * c * q2 + 3 * c * c * q1 + c * c * c * q0;
    }
  }
  const Int128 dy = r.bottom - r.top;
  if (weighted) {
    add_row_sums(r.weighted, p, dy, 3);
  } else {
    r.weighted[0][0] += p[0];
  }
}

// The runs of equal labels of a row.
void runs_of(const std::int32_t* row, int width, RowRuns& out) {
  out.clear();
  int x = 0;
  while (x < width) {
    const std::int32_t label = row[x];
    const int start = x;
    ++x;
    // Four labels a step while they match: label images are mostly long runs.
    const std::uint64_t pair = static_cast<std::uint32_t>(label) * 0x100000001ULL;
    while (x + 4 <= width) {
      std::uint64_t a, b;
      std::memcpy(&a, row + x, sizeof a);
      std::memcpy(&b, row + x + 2, sizeof b);
      if ((a ^ pair) != 0 || (b ^ pair) != 0) {
        break;
      }
      x += 4;
    }
    while (x < width && row[x] == label) {
      ++x;
    }
    out.push_back({start, x, label});
  }
}

}  // namespace

void check_moment_range(int width, int height, int grey_bits) {
  const double w = width;
  const double h = height;
  const double bits = std::log2(w) + std::log2(h) + 6.0 * std::log2(std::max(w, h)) + grey_bits;
  if (bits >= 126.0) {
    throw Error("label image " + std::to_string(width) + " x " + std::to_string(height) +
                " is too large for exact moments");
  }
}

std::vector<RegionPass> gather_regions(ConstLabelView labels, const GreyRows& intensity,
                                       const PassNeeds& needs) {
  const int width = labels.width();
  const int height = labels.height();
  if (needs.moment_order > 1 || needs.weighted) {
    check_moment_range(width, height, needs.weighted ? (intensity.wide ? 16 : 8) : 0);
  }
  std::vector<RegionPass> regions;
  if (labels.empty()) {
    return regions;
  }
  RegionSlots slots(static_cast<std::int64_t>(width) * height);
  const int order = needs.moment_order;
  const bool grey = needs.intensity || needs.weighted;
  // The runs of rows y - 1, y and y + 1 (one run of 0 outside the image), and the border flags
  // of rows y - 2, y - 1 and y, each width + 2 bytes with a zero at both ends.
  const RowRuns outside = {Segment{0, width, 0}};
  RowRuns above = outside, row_runs, below;
  runs_of(labels.row(0), width, row_runs);
  const bool perimeter = needs.perimeter;
  const std::size_t flag_width = static_cast<std::size_t>(width) + 2;
  std::vector<std::uint8_t> flag_rows(perimeter ? 3 * flag_width : 0);
  const std::vector<std::uint8_t> no_flags(perimeter ? flag_width : 0);
  std::vector<Segment> ranges, previous_ranges;
  const auto flags_of = [&](int y) {
    return flag_rows.data() + static_cast<std::size_t>(y % 3) * flag_width;
  };
  for (int y = 0; y < height; ++y) {
    if (y + 1 < height) {
      runs_of(labels.row(y + 1), width, below);
    } else {
      below = outside;
    }
    // The row's grey values, at one byte or two.
    const auto* const grey_row =
        grey ? static_cast<const std::uint8_t*>(intensity.data) +
                   static_cast<std::ptrdiff_t>(y) * intensity.stride * (intensity.wide ? 2 : 1)
             : nullptr;
    std::int32_t last_label = 0;
    std::int32_t last_slot = -1;
    for (const Segment& run : row_runs) {
      const std::int32_t label = run.label;
      if (label <= 0) {
        continue;
      }
      std::int32_t slot = label == last_label ? last_slot : slots.find(label);
      if (slot < 0) {
        slot = static_cast<std::int32_t>(regions.size());
        slots.add(label, slot);
        RegionPass& added = regions.emplace_back();
        added.label = label;
        added.top = y;
        added.left = run.start;
        added.right = run.end - 1;
        added.intensity_min = intensity.wide ? 65535 : 255;
        added.intensity_max = 0;
      }
      last_label = label;
      last_slot = slot;
      RegionPass& r = regions[static_cast<std::size_t>(slot)];
      r.area += run.end - run.start;
      r.left = std::min(r.left, run.start);
      r.right = std::max(r.right, run.end - 1);
      r.bottom = y;
      const Int128 dy = y - r.top;
      if (order == 1) {
        const Int128 n = run.end - run.start;
        const Int128 columns = (Int128{run.start} + run.end - 1) * n / 2;
        r.sums[0][0] += n;
        r.sums[0][1] += columns;
        r.sums[1][0] += dy * n;
      } else {
        add_row_sums(r.sums, power_sums(run.start, run.end), dy, order);
      }
      if (grey) {
        if (intensity.wide) {
          add_grey_run(r, reinterpret_cast<const std::uint16_t*>(grey_row), run.start, run.end,
                       needs.weighted);
        } else {
          add_grey_run(r, grey_row, run.start, run.end, needs.weighted);
        }
      }
      if (needs.runs) {
        r.runs.push_back(Run{y, run.start, run.end});
      }
    }
    if (needs.windows) {
      add_windows(above, row_runs, width, slots, regions);
    }
    if (perimeter) {
      previous_ranges.swap(ranges);
      flag_border(above, row_runs, below, width, flags_of(y), ranges);
      if (y > 0) {
        add_border_codes(y > 1 ? labels.row(y - 2) : nullptr, labels.row(y - 1), labels.row(y),
                         y > 1 ? flags_of(y - 2) : no_flags.data(), flags_of(y - 1), flags_of(y),
                         previous_ranges, slots, regions);
      }
    }
    above.swap(row_runs);
    row_runs.swap(below);
  }
  if (needs.windows) {
    add_windows(above, outside, width, slots, regions);
  }
  if (perimeter) {
    add_border_codes(height > 1 ? labels.row(height - 2) : nullptr, labels.row(height - 1), nullptr,
                     height > 1 ? flags_of(height - 2) : no_flags.data(), flags_of(height - 1),
                     no_flags.data(), ranges, slots, regions);
  }
  std::sort(regions.begin(), regions.end(),
            [](const RegionPass& a, const RegionPass& b) { return a.label < b.label; });
  return regions;
}

}  // namespace binimg::detail
