// Region measurements: the properties of every region of a label image, with the definitions of
// scikit-image's regionprops (0.19), chosen by the caller and paid for only when asked.
//
// region_props(labels, properties, intensity) measures every label above 0 that the image holds
// (labels need not be consecutive; negative labels count as background, as scikit-image's
// find_objects treats them) and returns one RegionProps a region, in increasing label order.
// A region is the set of pixels of one label, connected or not. Coordinates are row and column
// of pixel centres; the box is half-open, (min_row, min_col, max_row, max_col); local values
// are relative to the box's first row and column. Only the fields of the asked properties, and
// of what they are derived from, are filled; the others keep their defaults.
//
// The work is one raster pass over the labels (and the grey image) for area, box, centroid,
// moments of rows and columns up to third order each (exact integer sums), intensity sums, and
// the boundary patterns of the perimeter (4-neighbourhood border pixels weighted by their border
// neighbours), the Crofton perimeter (2 x 2 windows, 4 directions) and the Euler number (2 x 2
// windows, 8-connected regions); the convex hull (of the pixels' edge midpoints, its pixels
// those whose centres lie inside or on it), the Feret diameter (the longest distance between
// the hull image's boundary crossings) and the filled area (holes 8-connected within the box)
// are per-region work on the runs of the regions that need them. Memory follows the number of
// regions and, for the per-region properties, their runs; no region's box is copied.
//
// Refusals, with binimg::Error:
//   - an intensity property without a grey image: "property NAME needs an intensity image";
//   - a grey image of another size: "intensity image W x H does not match labels W x H";
//   - moments past second order of a label image so large that their exact sums could pass
//     128 bits: "label image W x H is too large for exact moments".
// Memory that cannot be had is std::bad_alloc.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/image_file.h"
#include "binimg/label.h"
#include "binimg/threads.h"

namespace binimg {

// The properties, by scikit-image's names (region_property_name()).
enum class RegionProperty : std::uint8_t {
  label,
  area,
  area_bbox,
  area_convex,
  area_filled,
  axis_major_length,
  axis_minor_length,
  bbox,
  centroid,
  centroid_local,
  centroid_weighted,
  centroid_weighted_local,
  eccentricity,
  equivalent_diameter_area,
  euler_number,
  extent,
  feret_diameter_max,
  inertia_tensor,
  inertia_tensor_eigvals,
  intensity_max,
  intensity_mean,
  intensity_min,
  moments,
  moments_central,
  moments_hu,
  moments_normalized,
  moments_weighted,
  moments_weighted_central,
  moments_weighted_hu,
  moments_weighted_normalized,
  orientation,
  perimeter,
  perimeter_crofton,
  solidity,
};
inline constexpr int kRegionPropertyCount = static_cast<int>(RegionProperty::solidity) + 1;

// scikit-image's name of a property ("area_convex").
BINIMG_API std::string_view region_property_name(RegionProperty property) noexcept;
// The property of a name: scikit-image's current names and its older lower-case ones
// ("convex_area", "major_axis_length", ...); nullopt for any other.
BINIMG_API std::optional<RegionProperty> region_property_named(std::string_view name) noexcept;
// True for the properties that read the grey image.
BINIMG_API bool region_property_needs_intensity(RegionProperty property) noexcept;
// Every property in name order (scikit-image's order of a region's iteration); with_intensity
// false leaves out those that read the grey image.
BINIMG_API std::vector<RegionProperty> all_region_properties(bool with_intensity);

using Moments4 = std::array<std::array<double, 4>, 4>;  // [row power][column power]

struct RegionProps {
  std::int32_t label = 0;
  std::int64_t area = 0;
  std::array<int, 4> bbox{};  // min_row, min_col, max_row, max_col (half-open)
  std::int64_t area_bbox = 0;
  std::array<double, 2> centroid{};        // row, column
  std::array<double, 2> centroid_local{};  // relative to the box
  Moments4 moments{};                      // raw, relative to the box
  Moments4 moments_central{};
  Moments4 moments_normalized{};  // NaN where row + column power < 2
  std::array<double, 7> moments_hu{};
  std::array<double, 4> inertia_tensor{};          // row-major 2 x 2
  std::array<double, 2> inertia_tensor_eigvals{};  // descending, clipped at 0
  double axis_major_length = 0.0;
  double axis_minor_length = 0.0;
  double eccentricity = 0.0;
  double orientation = 0.0;  // radians in [-pi/2, pi/2], from the row axis to the major axis
  double equivalent_diameter_area = 0.0;
  double extent = 0.0;
  double perimeter = 0.0;
  double perimeter_crofton = 0.0;
  std::int64_t euler_number = 0;
  std::int64_t area_convex = 0;
  std::int64_t area_filled = 0;
  double feret_diameter_max = 0.0;
  double solidity = 0.0;
  // With a grey image:
  double intensity_min = 0.0;
  double intensity_mean = 0.0;
  double intensity_max = 0.0;
  std::array<double, 2> centroid_weighted{};
  std::array<double, 2> centroid_weighted_local{};
  Moments4 moments_weighted{};
  Moments4 moments_weighted_central{};
  Moments4 moments_weighted_normalized{};
  std::array<double, 7> moments_weighted_hu{};
};

// The regions of `labels` (a LabelImage, or a view of any buffer of 32-bit labels) with the asked
// properties (and what they rest on); `intensity` is the grey image beside the labels, or an
// empty view for none. `threads` share the per-region work (the values derived from the sums,
// the hulls, the fillings) region by region; the raster pass is one thread's. The results are
// the same for every count (binimg/threads.h). Refusals as above.
BINIMG_API std::vector<RegionProps> region_props(ConstLabelView labels,
                                                 std::span<const RegionProperty> properties,
                                                 ConstImageView intensity = {},
                                                 Threads threads = Threads());
// The same with grey values of up to 16 bits (binimg/image_file.h's GreyImage, as the readers
// give them; its alpha is not read). Refuses, with Error, an image whose values do not fill its
// size: "intensity image W x H does not hold its values".
BINIMG_API std::vector<RegionProps> region_props(ConstLabelView labels,
                                                 std::span<const RegionProperty> properties,
                                                 const GreyImage& intensity,
                                                 Threads threads = Threads());

// The properties of names, in their order (region_property_named()). Refuses with Error a name
// of a property that is not a column of numbers ("region property image is an image, not a
// number") and any other name ("unknown region property NAME").
BINIMG_API std::vector<RegionProperty> parse_region_properties(
    const std::vector<std::string>& names);

// One column of a table of region properties: scikit-image's regionprops_table key ("area",
// "bbox-2", "moments_hu-3", "inertia_tensor-0-1") and one value a region. Integer columns hold
// whole numbers (exact in a double below 2^53).
struct RegionColumn {
  std::string name;
  bool integer = false;
  std::vector<double> values;
};

// The columns of the named properties in their order, each split as regionprops_table splits
// it and keyed by the name as given (an older name keeps its spelling, as there). Refuses names
// as parse_region_properties() does.
BINIMG_API std::vector<RegionColumn> region_props_table(const std::vector<RegionProps>& regions,
                                                        const std::vector<std::string>& names);

}  // namespace binimg
