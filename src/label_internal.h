// Pieces that the labeling's translation units share: the running sums of the regions, which
// the plain labeling gathers as its first pass labels the runs, so that label() ranks the regions
// before the second pass and paints the kept ones beside the final labels, with no look at the
// label image of its own.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "binimg/label.h"
#include "binimg/threads.h"

namespace binimg::detail {

// Adds the run of pixels [start, end) of row y to a record of area, box and coordinate sums
// (rows in order, so the first run sets the box's top): the one rule for every such record.
template <typename Record>
void add_run_sums(Record& r, int start, int end, int y) {
  const std::int64_t n = end - start;
  if (r.area == 0) {
    r.left = start;
    r.top = y;
    r.right = end - 1;
  }
  r.left = std::min(r.left, start);
  r.right = std::max(r.right, end - 1);
  r.bottom = y;
  r.area += n;
  // n (n - 1) is even, so the halving is exact.
  // NOLINTNEXTLINE(bugprone-integer-division)
  r.sum_x += static_cast<double>(n * start + n * (n - 1) / 2);
  r.sum_y += static_cast<double>(n * y);
}

class RegionSums {
 public:
  // A run of pixels [start, end) of row y with the label (1 or more); rows in order.
  void add_run(std::int32_t label, int start, int end, int y);
  // The runs of equal labels of a row of a label image; Error for a negative label.
  void add_row(const std::int32_t* row, int width, int y);
  // Adds the sums of every key k of this (1 or more) to the label label_of(k) of `into`, keys in
  // rising order.
  template <typename LabelOf>
  void add_each_to(RegionSums& into, LabelOf label_of) const {
    for (std::size_t k = 1; k < sums_.size(); ++k) {
      if (sums_[k].area > 0) {
        into.add_sums(label_of(k), sums_[k]);
      }
    }
  }
  // One record a label 1..the largest added (area 0 for a label never added), not yet kept.
  std::vector<Region> records() const;

 private:
  struct Sums {
    std::int64_t area = 0;
    double sum_x = 0.0;  // exact while below 2^53
    double sum_y = 0.0;
    int left = 0, top = 0, right = 0, bottom = 0;
  };
  void add_sums(std::int32_t label, const Sums& part);
  std::vector<Sums> sums_ = std::vector<Sums>(1);
};

// label() on the plain labeling: the records gathered as the first pass labels the runs, ranked
// once the regions are known, and the kept regions painted as the second pass writes the final
// labels; the options checked already.
LabelResult label_with_records(ConstImageView image, const LabelOptions& options);

// The ranking, threshold and kept flags of the records of a width x height label image.
RegionTable rank_regions(std::vector<Region> regions, int width, int height,
                         const LabelOptions& options);

}  // namespace binimg::detail
