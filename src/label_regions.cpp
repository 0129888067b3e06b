// Region records, the size ranking, the automatic threshold and the painting of the kept regions.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "binimg/label.h"
#include "label_internal.h"
#include "large_block.h"
#include "parallel.h"

namespace binimg {

namespace {

// The second-largest region's share of the image above which the step from the largest region
// is not considered.
constexpr double kLargeSecondShare = 0.016;

std::size_t index(std::int32_t label) {
  return static_cast<std::size_t>(label);
}

void check_options(const LabelOptions& options) {
  if (options.min_size && *options.min_size < 0) {
    throw Error("minimum region size " + std::to_string(*options.min_size) + " is negative");
  }
}

// The steps between consecutive areas of the ranking, from first_step up to the first empty
// region. A drop is a single-precision quotient compared strictly, so the first of equal drops
// wins.
SizeThreshold automatic_threshold(const std::vector<Region>& regions,
                                  const std::vector<std::int32_t>& ranking, double image_area) {
  SizeThreshold t;
  const auto area_at = [&](std::size_t position) {
    // Positions count from 1, and a position past the end reads as area 0, which covers a missing
    // second region and ends the loop below. The ranking holds labels, and the region with label l
    // must stand at l - 1.
    return position <= ranking.size() ? regions[index(ranking[position - 1]) - 1].area : 0;
  };
  t.second_share = image_area > 0 ? static_cast<double>(area_at(2)) / image_area : 0.0;
  // In an image of 10000 pixels, a second region of 200 has a share of 0.02, so the first step
  // looked at is from the second region to the third.
  t.first_step = t.second_share > kLargeSecondShare ? 2 : 1;
  // Areas 100, 90 and 10 in an image of 10000 pixels start at step 1 and give drops of 0.1 and
  // about 0.89. The second is the larger, so the minimum area becomes 90, the area above the step,
  // and both 100 and 90 reach it. Without two non-empty regions to compare, the threshold keeps
  // its initial values.
  for (auto p = static_cast<std::size_t>(t.first_step); area_at(p + 1) != 0; ++p) {
    const std::int64_t a = area_at(p);
    const std::int64_t b = area_at(p + 1);
    // With the ranking in falling order this is a, and it is not zero because the loop has found b
    // non-zero.
    const std::int64_t d = std::max(a, b);
    const float drop = static_cast<float>(a - b) / static_cast<float>(d);
    t.drops.push_back(drop);
    if (drop > t.largest_drop) {
      t.largest_drop = drop;
      t.automatic_min_area = d;
    }
  }
  t.min_area = t.automatic_min_area;
  return t;
}

}  // namespace

namespace detail {

void RegionSums::add_run(std::int32_t label, int start, int end, int y) {
  // Labels need not be announced beforehand: the table grows to the label, and the slots skipped
  // on the way have area 0, which marks them as never added.
  if (index(label) >= sums_.size()) {
    sums_.resize(index(label) + 1);
  }
  add_run_sums(sums_[index(label)], start, end, y);
}

void RegionSums::add_sums(std::int32_t label, const Sums& part) {
  if (index(label) >= sums_.size()) {
    sums_.resize(index(label) + 1);
  }
  Sums& s = sums_[index(label)];
  // The first part is taken whole, because the zeros in an unused record's box would otherwise
  // pull left and top down to 0.
  if (s.area == 0) {
    s = part;
    return;
  }
  s.area += part.area;
  s.sum_x += part.sum_x;
  s.sum_y += part.sum_y;
  s.left = std::min(s.left, part.left);
  // Several provisional labels can end in one region and their parts need not come in row order,
  // so top and bottom are compared here, where add_run_sums simply takes the latest row as the
  // bottom.
  s.top = std::min(s.top, part.top);
  s.right = std::max(s.right, part.right);
  s.bottom = std::max(s.bottom, part.bottom);
}

void RegionSums::add_row(const std::int32_t* row, int width, int y) {
  int x = 0;
  while (x < width) {
    const std::int32_t label = row[x];
    const int start = x;
    // The first test always holds, so x moves on by at least one cell. A row 0 0 3 3 5 gives the
    // run [2, 4) for label 3 and [4, 5) for label 5.
    while (x < width && row[x] == label) {
      ++x;
    }
    // This must come before add_run, where a negative label would turn into a huge index.
    if (label < 0) {
      throw Error("label image holds a negative label");
    }
    if (label != 0) {
      add_run(label, start, x, y);
    }
  }
}

std::vector<Region> RegionSums::records() const {
  // Slot 0 exists from construction, so the subtraction cannot wrap, and with no labels added the
  // result is empty.
  std::vector<Region> regions(sums_.size() - 1);
  for (std::size_t l = 1; l < sums_.size(); ++l) {
    const Sums& s = sums_[l];
    Region& r = regions[l - 1];
    r.label = static_cast<std::int32_t>(l);
    r.area = s.area;
    // A label never added keeps its number and area 0 but gets no box or centroid, as the division
    // would be by zero.
    if (s.area > 0) {
      r.x = s.left;
      r.y = s.top;
      // The right and bottom edges are inclusive, hence the added 1. A single run [3, 6) has left
      // 3, right 5 and width 3, and its x sum of 12 gives a centroid at 4.
      r.width = s.right - s.left + 1;
      r.height = s.bottom - s.top + 1;
      r.centroid_x = s.sum_x / static_cast<double>(s.area);
      r.centroid_y = s.sum_y / static_cast<double>(s.area);
    }
  }
  return regions;
}

RegionTable rank_regions(std::vector<Region> regions, int width, int height,
                         const LabelOptions& options) {
  check_options(options);
  RegionTable table;
  table.regions = std::move(regions);
  table.ranking.resize(table.regions.size());
  for (std::size_t k = 0; k < table.regions.size(); ++k) {
    table.ranking[k] = table.regions[k].label;
  }
  // The sort is stable, so regions of equal area stay in the order they came in: areas 5, 9, 5
  // under labels 1, 2, 3 rank as 2, 1, 3. The comparison reads a region through its label, so
  // labels must run 1, 2, 3 and so on in step with the vector.
  std::stable_sort(table.ranking.begin(), table.ranking.end(), [&](std::int32_t a, std::int32_t b) {
    return table.regions[index(a) - 1].area > table.regions[index(b) - 1].area;
  });
  // The width is widened first, so that the product is formed in 64 bits.
  const double image_area = static_cast<double>(static_cast<std::int64_t>(width) * height);
  table.threshold = automatic_threshold(table.regions, table.ranking, image_area);
  // A given size replaces only the area that decides what is kept; the automatic value and its
  // drops stay in the table for the caller to read.
  if (options.min_size) {
    table.threshold.min_area = *options.min_size;
    table.threshold.automatic = false;
  }
  for (Region& r : table.regions) {
    // The first test matters when the minimum is 0, which a record of area 0 would otherwise meet.
    r.kept = r.area > 0 && r.area >= table.threshold.min_area;
    table.kept_count += r.kept ? 1 : 0;
  }
  return table;
}

}  // namespace detail

RegionTable rank_regions(std::vector<Region> regions, int width, int height,
                         const LabelOptions& options) {
  return detail::rank_regions(std::move(regions), width, height, options);
}

RegionTable measure_regions(const LabelImage& labels, const LabelOptions& options) {
  // rank_regions checks the options again, but checking here rejects them before the whole label
  // image is scanned.
  check_options(options);
  detail::RegionSums sums;
  for (int y = 0; y < labels.height(); ++y) {
    sums.add_row(labels.row(y), labels.width(), y);
  }
  return detail::rank_regions(sums.records(), labels.width(), labels.height(), options);
}

void kept_regions_into(const LabelImage& labels, ImageView target,
                       const std::vector<Region>& regions) {
  kept_regions_into(labels, target, regions, Threads());
}

void kept_regions_into(const LabelImage& labels, ImageView target,
                       const std::vector<Region>& regions, Threads threads) {
  if (target.width() != labels.width() || target.height() != labels.height()) {
    throw Error("kept regions image " + std::to_string(target.width()) + " x " +
                std::to_string(target.height()) + " does not match labels " +
                std::to_string(labels.width()) + " x " + std::to_string(labels.height()));
  }
  // One entry a label, with 0 for the background, so that a pixel costs one lookup instead of a
  // search through the regions. The bands below only read this table and write separate rows, so
  // they need no locking.
  std::vector<std::uint8_t> value(regions.size() + 1, kBackground);
  for (const Region& r : regions) {
    if (r.kept && r.label > 0 && index(r.label) < value.size()) {
      value[index(r.label)] = kForeground;
    }
  }
  const int height = labels.height();
  // Pieces of the target's fresh pages, each faulted in by the thread that paints it.
  const int band_rows =
      detail::rows_per_piece(static_cast<std::size_t>(target.width()), height, threads.count(), 64);
  // The piece count rounds up and the last band is cut at the height: 100 rows in bands of 64 make
  // two bands, rows 0 to 63 and 64 to 99.
  detail::run_pieces(threads, (height + band_rows - 1) / band_rows, [&](std::int64_t band, int) {
    const int end = std::min(height, static_cast<int>(band + 1) * band_rows);
    for (int y = static_cast<int>(band) * band_rows; y < end; ++y) {
      const std::int32_t* const row = labels.row(y);
      std::uint8_t* const pixels = target.row(y);
      for (int x = 0; x < labels.width(); ++x) {
        const auto label = static_cast<std::size_t>(row[x]);  // a negative label wraps far out
        // A label with no entry in the table, such as one above the number of regions, is painted
        // as background.
        pixels[x] = label < value.size() ? value[label] : kBackground;
      }
    }
  });
}

Image kept_regions(const LabelImage& labels, const std::vector<Region>& regions) {
  return kept_regions(labels, regions, Threads());
}

Image kept_regions(const LabelImage& labels, const std::vector<Region>& regions, Threads threads) {
  if (labels.empty()) {
    return Image();
  }
  Image kept(labels.width(), labels.height());
  kept_regions_into(labels, kept, regions, threads);
  return kept;
}

LabelResult label(ConstImageView image, const LabelOptions& options) {
  // Checked up front, since the ranking would find a negative minimum size only after the first
  // pass had labelled the image.
  check_options(options);
  return detail::label_with_records(image, options);
}

}  // namespace binimg
