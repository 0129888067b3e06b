// The two-pass labeling without working tables: a union-find over provisional labels, kept with
// the smaller label as the root, so that numbering the roots in label order numbers the regions
// in the raster order of their first pixels.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "binimg/label.h"
#include "label_internal.h"
#include "pixel_words.h"

namespace binimg {

namespace {

class Forest {
 public:
  Forest() : parent_(1, 0) {}

  std::int32_t add() {
    if (parent_.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      throw Error("too many regions for 32-bit labels");
    }
    const auto label = static_cast<std::int32_t>(parent_.size());
    parent_.push_back(label);
    return label;
  }

  std::int32_t find(std::int32_t label) {
    while (parent_[at(label)] != label) {
      parent_[at(label)] = parent_[at(parent_[at(label)])];
      label = parent_[at(label)];
    }
    return label;
  }

  // The root of the joined trees: the smaller one, so a parent is always below its child.
  std::int32_t unite(std::int32_t a, std::int32_t b) {
    a = find(a);
    b = find(b);
    if (a < b) {
      parent_[at(b)] = a;
      return a;
    }
    parent_[at(a)] = b;
    return b;
  }

  // Final label of every provisional label: the roots numbered 1.. in label order.
  std::vector<std::int32_t> final_labels() const {
    std::vector<std::int32_t> final_label(parent_.size(), 0);
    std::int32_t next = 0;
    for (std::size_t l = 1; l < parent_.size(); ++l) {
      final_label[l] =
          parent_[l] == static_cast<std::int32_t>(l) ? ++next : final_label[at(parent_[l])];
    }
    return final_label;
  }

 private:
  static std::size_t at(std::int32_t label) { return static_cast<std::size_t>(label); }
  std::vector<std::int32_t> parent_;
};

// A pixel of the outermost rows or columns joins a neighbour before it in the scan only when the
// neighbour is interior or is the first labelled of its upper-left, upper, upper-right and left
// neighbours, the one whose label the traced first pass would give it. An interior pixel joins
// all of them.
std::int32_t label_edge_pixel(LabelImage& labels, Forest& forest, int x, int y) {
  const int width = labels.width();
  const int height = labels.height();
  const auto interior = [&](int nx, int ny) {
    return nx >= 1 && ny >= 1 && nx <= width - 2 && ny <= height - 2;
  };
  const bool joins_all = interior(x, y);
  struct Neighbour {
    int dx, dy;
  };
  constexpr Neighbour kBefore[4] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};
  std::int32_t label = 0;
  for (const Neighbour n : kBefore) {
    const int nx = x + n.dx;
    const int ny = y + n.dy;
    if (nx < 0 || ny < 0 || nx >= width) {
      continue;
    }
    const std::int32_t other = labels[ny][nx];
    if (other == 0) {
      continue;
    }
    if (label == 0) {
      label = other;
    } else if (joins_all || interior(nx, ny)) {
      label = forest.unite(label, other);
    }
  }
  return label != 0 ? label : forest.add();
}

// The images under three rows or columns, pixel by pixel: every pixel is an edge pixel there,
// or nearly.
void label_pixels(ConstImageView image, LabelImage& labels, Forest& forest) {
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* const in = image.row(y);
    std::int32_t* const row = labels.row(y);
    for (int x = 0; x < width; ++x) {
      if (in[x] == kForeground) {
        row[x] = label_edge_pixel(labels, forest, x, y);
      }
    }
  }
}

// A run of foreground pixels [start, end) in one row, with its provisional label.
struct Run {
  int start;
  int end;
  std::int32_t label;
};

// The foreground runs of a row, left to right, into `runs`: 64 pixels at a time as a bit mask,
// each run's ends found by counting zeros, so that short runs cost no more than long ones.
void find_runs(const std::uint8_t* in, int width, std::vector<Run>& runs) {
  runs.clear();
  int start = -1;  // of the run still open, -1 for none
  for (int base = 0; base < width; base += 64) {
    const int n = std::min(64, width - base);
    const std::uint64_t foreground = foreground_bits(in + base, n);
    int at = 0;  // the bits below are done
    while (at < n) {
      // Beyond n the complement reads as background, which ends a run at the row's end.
      const std::uint64_t ahead = (start < 0 ? foreground : ~foreground) >> at;
      if (ahead == 0) {
        break;
      }
      at += std::countr_zero(ahead);
      if (start < 0) {
        start = base + at;
      } else {
        runs.push_back({start, base + at, 0});
        start = -1;
      }
    }
  }
  if (start >= 0) {
    runs.push_back({start, width, 0});
  }
}

// Three rows and columns or more. Above the last row every 8-adjacency of two foreground pixels
// joins their regions (directly, or through an interior pixel that touches both), so those rows
// join runs that touch; the last row takes the edge rule pixel by pixel. The first pass stores a
// run's label in its first cell only, except in the row above the last, which the last row
// reads whole.
void label_runs(ConstImageView image, LabelImage& labels, Forest& forest) {
  const int width = image.width();
  const int height = image.height();
  std::vector<Run> above;
  std::vector<Run> runs;
  for (int y = 0; y < height - 1; ++y) {
    find_runs(image.row(y), width, runs);
    std::int32_t* const row = labels.row(y);
    std::size_t first = 0;  // the first run above that can touch the current one
    for (Run& run : runs) {
      while (first < above.size() && above[first].end < run.start) {
        ++first;
      }
      std::int32_t label = 0;
      std::size_t k = first;
      for (; k < above.size() && above[k].start <= run.end; ++k) {
        label = label == 0 ? above[k].label : forest.unite(label, above[k].label);
      }
      // The last run that touched may touch the next run too.
      first = k > first ? k - 1 : first;
      run.label = label != 0 ? label : forest.add();
      if (y == height - 2) {
        std::fill(row + run.start, row + run.end, run.label);
      } else {
        row[run.start] = run.label;
      }
    }
    std::swap(above, runs);
  }
  const std::uint8_t* const in = image.row(height - 1);
  std::int32_t* const row = labels.row(height - 1);
  for (int x = 0; x < width; ++x) {
    if (in[x] == kForeground) {
      row[x] = label_edge_pixel(labels, forest, x, height - 1);
    }
  }
}

// The final labels: above the last row a run at a time, from the label in its first cell.
void write_final_labels(ConstImageView image, LabelImage& labels,
                        const std::vector<std::int32_t>& final_label, bool by_runs,
                        detail::RegionSums* sums) {
  const int width = image.width();
  const int height = image.height();
  std::vector<Run> runs;
  for (int y = 0; y < height; ++y) {
    std::int32_t* const row = labels.row(y);
    if (by_runs && y < height - 1) {
      find_runs(image.row(y), width, runs);
      for (const Run& run : runs) {
        const std::int32_t label = final_label[static_cast<std::size_t>(row[run.start])];
        std::fill(row + run.start, row + run.end, label);
        if (sums != nullptr) {
          sums->add_run(label, run.start, run.end, y);
        }
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      row[x] = final_label[static_cast<std::size_t>(row[x])];
    }
    if (sums != nullptr) {
      sums->add_row(row, width, y);
    }
  }
}

}  // namespace

namespace {

LabelImage label_plain(ConstImageView image, detail::RegionSums* sums) {
  if (image.empty()) {
    return LabelImage();
  }
  LabelImage labels(image.width(), image.height());
  Forest forest;
  const bool by_runs = image.width() >= 3 && image.height() >= 3;
  if (by_runs) {
    label_runs(image, labels, forest);
  } else {
    label_pixels(image, labels, forest);
  }
  write_final_labels(image, labels, forest.final_labels(), by_runs, sums);
  return labels;
}

}  // namespace

LabelImage label_regions(ConstImageView image) {
  return label_plain(image, nullptr);
}

LabelImage detail::label_regions_measured(ConstImageView image, RegionSums& sums) {
  return label_plain(image, &sums);
}

}  // namespace binimg
