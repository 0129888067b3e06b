// region_props (binimg/region_props.h) of a label image held in pieces (tiles on disk, chunks on
// a cluster's workers): the exact sums that region_props derives most of its properties from,
// gathered tile by tile, merged, and derived once. The values are region_props' own on the whole
// image, to the last bit: the merged sums are the whole image's sums, exactly, and the same code
// derives them.
//
// The properties that come from sums (region_property_summed): label, area, area_bbox, bbox,
// centroid, centroid_local, the moments (raw, central, normalized, Hu), the inertia tensor and its
// eigenvalues, the axis lengths, eccentricity, orientation, equivalent_diameter_area and extent,
// and with a grey image intensity_min, intensity_mean, intensity_max, the weighted centroids and
// the weighted moments. The others (perimeter, perimeter_crofton, euler_number, area_convex,
// area_filled, feret_diameter_max, solidity) rest on a region's pixels together: measure them
// with region_props on the region's own crop (its box, other labels made background).
//
// RegionSums::of_tile(tile, x, y, width, height, properties, intensity): the sums of every label
// above 0 over the tile's pixels; the tile is the rectangle of a width x height label image whose
// first pixel lies at (x, y), and intensity the grey image beside the tile (of its size), or
// empty for none. Memory follows the tile's regions: one record of about 600 bytes a label.
// merge(other): adds the sums of another tile of the same image gathered for the same
// properties. Tiles must not overlap: a pixel merged twice counts twice.
// labels(): the labels held, increasing. size(): how many.
// props(properties, threads): one RegionProps a label held, in increasing label order, with the
// asked properties (and what they rest on) as region_props gives them; threads share the
// regions, the results the same for every count.
// to_bytes() and from_bytes(bytes): the sums as bytes, for another process on a machine of the
// same byte order.
//
// Refusals, with binimg::Error: a property that does not come from sums ("region property NAME
// does not come from sums over pieces"); an intensity property without a grey image ("property
// NAME needs an intensity image"); a grey image not of the tile's size ("intensity image W x H
// does not match labels W x H"); a tile not inside the image ("the tile at (X, Y) of W x H is not
// inside the W x H image"); moments of an image too large for exact sums ("label image W x H is
// too large for exact moments"); merging sums of other properties or of another image ("region
// sums of other properties or another image do not merge"); props asking for what was not
// gathered ("region property NAME was not gathered"); bytes that are not region sums ("these
// bytes are not region sums"). std::bad_alloc when memory cannot be had.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/image_file.h"
#include "binimg/label.h"
#include "binimg/region_props.h"
#include "binimg/threads.h"

namespace binimg {

// True for the properties that RegionSums derives from sums over pieces.
BINIMG_API bool region_property_summed(RegionProperty property) noexcept;

class BINIMG_API RegionSums {
 public:
  RegionSums();
  ~RegionSums();
  RegionSums(RegionSums&&) noexcept;
  RegionSums& operator=(RegionSums&&) noexcept;
  RegionSums(const RegionSums&) = delete;
  RegionSums& operator=(const RegionSums&) = delete;

  static RegionSums of_tile(ConstLabelView tile, int x, int y, int width, int height,
                            std::span<const RegionProperty> properties,
                            ConstImageView intensity = {});
  // The same with grey values of up to 16 bits (its refusals as region_props' with a GreyImage).
  static RegionSums of_tile(ConstLabelView tile, int x, int y, int width, int height,
                            std::span<const RegionProperty> properties, const GreyImage& intensity);

  void merge(const RegionSums& other);
  std::vector<std::int32_t> labels() const;
  std::size_t size() const noexcept;
  std::vector<RegionProps> props(std::span<const RegionProperty> properties,
                                 Threads threads = Threads()) const;

  std::string to_bytes() const;
  static RegionSums from_bytes(std::string_view bytes);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace binimg
