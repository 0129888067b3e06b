// Pieces that the region measurements' translation units share: what the raster pass gathers for
// one region, and the per-region steps that work on its runs.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "binimg/image.h"
#include "binimg/image_file.h"
#include "binimg/label.h"
#include "binimg/region_props.h"

namespace binimg::detail {

// Exact sums of powers of coordinates: 128 bits hold what 64 cannot (a region's sum of
// row^3 column^3 passes 2^63 from about 2000 x 2000 pixels on).
using Int128 = __int128;
using Sums4 = std::array<std::array<Int128, 4>, 4>;  // [row power][column power]

// What the pass is asked to gather.
struct PassNeeds {
  int moment_order = 1;    // 1: area and first moments; 3: every sum up to row^3 column^3
  bool intensity = false;  // minimum, maximum, sum of the grey values
  bool weighted = false;   // the grey-weighted sums up to row^3 column^3 (order 3 whatever
                           // moment_order says)
  bool perimeter = false;  // border pixels and their border neighbours
  bool windows = false;    // 2 x 2 window patterns (Euler number, Crofton perimeter)
  bool runs = false;       // the region's runs, for the per-region steps
};

// A run of a region's pixels [start, end) in row y.
struct Run {
  int y = 0;
  int start = 0;
  int end = 0;
};

// What the pass gathers for one region. The sums are Σ (row - top)^i column^j over the
// region's pixels (weighted by the grey value for `weighted`), exact.
struct RegionPass {
  std::int32_t label = 0;
  std::int64_t area = 0;
  int top = 0, left = 0, bottom = 0, right = 0;  // inclusive
  Sums4 sums{};
  Sums4 weighted{};
  std::int64_t intensity_min = 0;
  std::int64_t intensity_max = 0;
  // Border pixels by 1 + 2 (border 4-neighbours) + 10 (border diagonal neighbours).
  std::array<std::int64_t, 50> border_codes{};
  // 2 x 2 windows by pattern: 1 bottom-right, 2 top-right, 4 bottom-left, 8 top-left.
  std::array<std::int64_t, 16> windows{};
  std::vector<Run> runs;  // in raster order
};

// The grey values beside the labels: 8 or 16 bits, rows `stride` values apart; none when null.
struct GreyRows {
  const void* data = nullptr;
  std::ptrdiff_t stride = 0;
  bool wide = false;  // 16 bits
  int width = 0;
  int height = 0;
};

// The image's largest sums, area · extent^6 (· the largest grey value with weights), must stay
// within 2^126; refuses, with Error, an image size where they could not.
void check_moment_range(int width, int height, int grey_bits);

// The grey values of an image; refuses, with Error, a GreyImage whose values do not fill its
// size ("intensity image W x H does not hold its values").
GreyRows grey_rows(ConstImageView intensity);
GreyRows grey_rows(const GreyImage& intensity);

// The one raster pass: every region with a label above 0, in increasing label order.
std::vector<RegionPass> gather_regions(ConstLabelView labels, const GreyRows& grey,
                                       const PassNeeds& needs);

// The regions' places in the pass's table by label: a direct table for labels up to the image's
// pixel count (its size follows the image), a hash table past it, so that a few huge labels
// cost no memory.
class RegionSlots {
 public:
  explicit RegionSlots(std::int64_t pixels);
  // The slot of a label above 0, or -1 when it has none yet.
  std::int32_t find(std::int32_t label) const {
    const auto l = static_cast<std::size_t>(label);
    if (l < direct_.size()) {
      return direct_[l];
    }
    return find_far(label);
  }
  void add(std::int32_t label, std::int32_t slot);

 private:
  std::int32_t find_far(std::int32_t label) const;
  std::size_t direct_limit_;
  std::vector<std::int32_t> direct_;
  std::unordered_map<std::int32_t, std::int32_t> far_;
};

// A row as runs of equal labels [start, end), 0 and negative labels included, covering it.
struct Segment {
  int start = 0;
  int end = 0;
  std::int32_t label = 0;
};
using RowRuns = std::vector<Segment>;

// The 2 x 2 windows whose bottom-right pixel lies in `row` (x = 0..width, so they reach one
// pixel past each side), `above` the row before; a row outside the image is one run of 0.
void add_windows(const RowRuns& above, const RowRuns& row, int width, const RegionSlots& slots,
                 std::vector<RegionPass>& regions);

// The border pixels of `row` (of a region, with a 4-neighbour outside it) as ranges [start, end)
// and as bytes: flags[x + 1] is 1 for a border pixel, and flags[0] and flags[width + 1] are 0.
void flag_border(const RowRuns& above, const RowRuns& row, const RowRuns& below, int width,
                 std::uint8_t* flags, std::vector<Segment>& ranges);

// The border codes of a row's border pixels (`ranges`, as flag_border() gave them), from the
// flags of the rows beside it (zero rows outside the image) and the labels: a neighbour counts
// when flagged and of the same label. above and below are only read where flagged.
void add_border_codes(const std::int32_t* above, const std::int32_t* row, const std::int32_t* below,
                      const std::uint8_t* flags_above, const std::uint8_t* flags,
                      const std::uint8_t* flags_below, const std::vector<Segment>& ranges,
                      const RegionSlots& slots, std::vector<RegionPass>& regions);

// The pixels of the convex hull of a region's pixels (the polygon of their edge midpoints) whose
// centres lie inside or on it, and the longest distance between two boundary crossings of that
// hull image (its Feret diameter), from the region's runs.
struct ConvexMeasures {
  std::int64_t area = 0;
  double feret_diameter = 0.0;
};
ConvexMeasures convex_measures(const RegionPass& region, bool feret);

// The region's area with its holes filled: the pixels of its box outside it that no path of
// 8-connected such pixels joins to the box's edge.
std::int64_t filled_area(const RegionPass& region);

// The asked properties with everything they are derived from, and what the pass must gather
// for them.
using PropertySet = std::bitset<kRegionPropertyCount>;
PropertySet property_closure(std::span<const RegionProperty> properties);
PassNeeds pass_needs(const PropertySet& s);
// Refuses, with Error, an asked property that reads the grey image when there is none.
void require_intensity(std::span<const RegionProperty> properties, const PropertySet& s,
                       bool with_intensity);
// The sums moved to an origin (dr, dc) whole rows and columns away, exactly.
Sums4 shifted(const Sums4& s, Int128 dr, Int128 dc);
// A region's properties (those of the set) from what the pass gathered of it.
void derive(const RegionPass& g, const PropertySet& s, RegionProps& r);

}  // namespace binimg::detail
