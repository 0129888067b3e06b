// Region labeling: the 8-connected white regions of an image, their sizes, an automatic size
// threshold and the regions that reach it.
//
// label(image, options) gives every foreground pixel (exactly 255; every other byte is
// background) the label of its region and returns:
//   - the label image: 0 for background, 1..N for the regions, numbered in the raster order of
//     their first pixels (top to bottom, each row left to right);
//   - one record a region (label, area, bounding box, centroid, kept or dropped);
//   - the ranking: the labels from the largest region to the smallest, equal areas in label order;
//   - the size threshold and the figures that chose it (see SizeThreshold);
//   - the kept regions as an image, 255 on 0.
// Regions join through all eight neighbours, with one exception: two pixels that both lie in the
// outermost rows or columns join directly only when the later of them (in raster order) takes the
// earlier as the first white one of its upper-left, upper, upper-right and left neighbours;
// otherwise they join only through interior pixels. So "00000 / 00010 / 01100" holds two regions:
// the two touching pixels of the bottom row are never linked.
//
// The automatic threshold sits at the largest relative drop (a - b) / a between the areas a > b
// of consecutive regions of the ranking, computed in single precision, the first of equal drops
// winning; a region passes when its area is at least the larger area of that step. When the
// second-largest region covers more than 1.6 % of the image, the step from the largest region is
// not considered. No drop above 0 (fewer than two regions, or equal areas) keeps every region.
// LabelOptions::min_size replaces the automatic threshold by a fixed minimum area.
//
// Any image size that fits in memory is labeled. Refusals, with binimg::Error:
//   - a negative LabelOptions::min_size: "minimum region size N is negative";
//   - a label image whose size in bytes does not fit std::size_t: "label image size W x H is too
//     large";
//   - more provisional labels than a 32-bit label holds: "too many regions for 32-bit labels".
// Memory that cannot be had is std::bad_alloc. An empty view gives an empty result.
//
// The steps can also be run alone: label_regions() (the label image), measure_regions() (records,
// ranking, threshold) and kept_regions() / kept_regions_into() (the painting).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/threads.h"

namespace binimg {

// A view of 32-bit labels over a caller's buffer (a LabelImage, a numpy array): width x height,
// rows `stride` labels apart; it never owns or frees them. Refuses, with Error, what
// ConstImageView refuses: a negative size, a stride below the width, a null buffer for a
// non-empty view, a size whose last label cannot be addressed.
class BINIMG_API ConstLabelView {
 public:
  ConstLabelView() = default;
  ConstLabelView(const std::int32_t* data, int width, int height, std::ptrdiff_t stride);

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  std::ptrdiff_t stride() const noexcept { return stride_; }
  bool empty() const noexcept { return width_ == 0 || height_ == 0; }
  const std::int32_t* row(int y) const noexcept { return data_ + y * stride_; }

 private:
  const std::int32_t* data_ = nullptr;
  int width_ = 0;
  int height_ = 0;
  std::ptrdiff_t stride_ = 0;
};

// 32-bit labels, width x height, rows width apart; zero at creation; movable, copied by clone().
class BINIMG_API LabelImage {
 public:
  LabelImage() = default;
  // Refuses a zero or negative size like Image, and a byte count that does not fit, with Error.
  LabelImage(int width, int height);

  LabelImage(LabelImage&&) noexcept = default;
  LabelImage& operator=(LabelImage&&) noexcept = default;
  LabelImage(const LabelImage&) = delete;
  LabelImage& operator=(const LabelImage&) = delete;
  LabelImage clone() const;

  int width() const noexcept { return width_; }
  int height() const noexcept { return height_; }
  bool empty() const noexcept { return width_ == 0 || height_ == 0; }
  std::int32_t* data() noexcept { return cells_.get(); }
  const std::int32_t* data() const noexcept { return cells_.get(); }
  std::int32_t* row(int y) noexcept { return data() + static_cast<std::ptrdiff_t>(y) * width_; }
  const std::int32_t* row(int y) const noexcept {
    return data() + static_cast<std::ptrdiff_t>(y) * width_;
  }
  std::int32_t* operator[](int y) noexcept { return row(y); }
  const std::int32_t* operator[](int y) const noexcept { return row(y); }
  std::int32_t at(int x, int y) const noexcept { return row(y)[x]; }
  // A label image's size was checked when it was made, so the view's checks cannot throw.
  // NOLINTNEXTLINE(bugprone-exception-escape)
  operator ConstLabelView() const noexcept { return {data(), width_, height_, width_}; }

 private:
  struct Free {
    void operator()(std::int32_t* p) const noexcept;
  };
  std::unique_ptr<std::int32_t[], Free> cells_;
  int width_ = 0;
  int height_ = 0;
};

struct Region {
  std::int32_t label = 0;
  std::int64_t area = 0;  // pixels
  // Bounding box: left column, top row and size.
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  // Mean column and row of the region's pixels.
  double centroid_x = 0.0;
  double centroid_y = 0.0;
  bool kept = false;
};

struct SizeThreshold {
  // A region is kept when its area is at least min_area.
  std::int64_t min_area = 0;
  // False when LabelOptions::min_size set min_area; the figures below are computed either way.
  bool automatic = true;
  // The automatic choice: the area of the second-largest region over the image's area (0 with
  // fewer than two regions); the ranking position (1 = largest) of the first step, 2 when that
  // share is above 0.016, else 1; the drop of each step from there, drops[k] between positions
  // first_step + k and first_step + k + 1; the largest drop (0 for none) and the area that it
  // chose (0 when no drop is above 0).
  double second_share = 0.0;
  int first_step = 1;
  std::vector<float> drops;
  float largest_drop = 0.0f;
  std::int64_t automatic_min_area = 0;
};

struct LabelOptions {
  // A fixed minimum area in place of the automatic threshold (0 or 1 keeps every region).
  std::optional<std::int64_t> min_size;
  // The threads of label() (binimg/threads.h): the labels and records are the same for any
  // count.
  Threads threads = Threads();
};

// The records, ranking and threshold of measure_regions().
struct RegionTable {
  std::vector<Region> regions;        // regions[l - 1] is the region of label l
  std::vector<std::int32_t> ranking;  // labels, largest area first, equal areas in label order
  SizeThreshold threshold;
  std::int32_t kept_count = 0;
};

// label()'s result: the region table of its label image, with the labels and the kept pixels.
struct LabelResult : RegionTable {
  LabelImage labels;
  Image kept;  // 255 where a kept region lies, 0 elsewhere
};

BINIMG_API LabelImage label_regions(ConstImageView image);
// The same labels found on that many threads, in bands of rows joined at their borders.
BINIMG_API LabelImage label_regions(ConstImageView image, Threads threads);

// The records of the regions of a label image whose labels are 1..N without gaps (as
// label_regions() gives them), their ranking, the threshold and the kept flags.
BINIMG_API RegionTable measure_regions(const LabelImage& labels, const LabelOptions& options = {});

// 255 where a kept region lies and 0 elsewhere: kept_regions() as a new image (empty for empty
// labels), kept_regions_into() into a target of the labels' size (Error "kept regions image W x
// H does not match labels W x H" otherwise).
BINIMG_API void kept_regions_into(const LabelImage& labels, ImageView target,
                                  const std::vector<Region>& regions);
BINIMG_API Image kept_regions(const LabelImage& labels, const std::vector<Region>& regions);
// The same painting in bands of rows on that many threads.
BINIMG_API void kept_regions_into(const LabelImage& labels, ImageView target,
                                  const std::vector<Region>& regions, Threads threads);
BINIMG_API Image kept_regions(const LabelImage& labels, const std::vector<Region>& regions,
                              Threads threads);

// measure_regions()'s ranking, threshold and kept flags for records found elsewhere (the regions
// of a width x height image labeled in pieces): regions[l - 1] must be the region of label l, its
// area the pixel count; the kept flags handed in are ignored. Refuses a negative
// LabelOptions::min_size as label() does.
BINIMG_API RegionTable rank_regions(std::vector<Region> regions, int width, int height,
                                    const LabelOptions& options = {});

BINIMG_API LabelResult label(ConstImageView image, const LabelOptions& options = {});

}  // namespace binimg
