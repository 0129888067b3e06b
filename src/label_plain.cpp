// The two-pass labeling without working tables: a union-find over provisional labels, kept with
// the smaller label as the root, so that numbering the roots in label order numbers the regions
// in the raster order of their first pixels.
#include <cstdint>
#include <limits>
#include <vector>

#include "binimg/label.h"
#include "binimg/label_trace.h"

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

}  // namespace

LabelImage label_regions(ConstImageView image, LabelObserver* observer) {
  if (observer != nullptr && observer->wants_tables()) {
    LabelTables tables;
    label_traced(image, tables, observer);
    return std::move(tables.labels);
  }
  if (image.empty()) {
    return LabelImage();
  }
  const int width = image.width();
  const int height = image.height();
  LabelImage labels(width, height);
  Forest forest;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* const in = image.row(y);
    std::int32_t* const row = labels.row(y);
    // Below the first two rows and above the last, an interior pixel's upper neighbour is
    // interior too, so it is already joined to every other neighbour before the pixel.
    const bool inner_row = y >= 2 && y <= height - 2;
    for (int x = 0; x < width; ++x) {
      if (in[x] != kForeground) {
        continue;
      }
      if (!inner_row || x == 0 || x == width - 1) {
        row[x] = label_edge_pixel(labels, forest, x, y);
        continue;
      }
      const std::int32_t* const up = labels.row(y - 1);
      const std::int32_t upper = up[x];
      if (upper != 0) {
        row[x] = upper;
        continue;
      }
      const std::int32_t upper_left = up[x - 1];
      const std::int32_t upper_right = up[x + 1];
      const std::int32_t left = row[x - 1];
      if (upper_right != 0) {
        // The upper-left and left neighbours touch each other, so one of them is enough.
        row[x] = upper_left != 0 ? forest.unite(upper_right, upper_left)
                 : left != 0     ? forest.unite(upper_right, left)
                                 : upper_right;
      } else if (upper_left != 0) {
        row[x] = upper_left;
      } else if (left != 0) {
        row[x] = left;
      } else {
        row[x] = forest.add();
      }
    }
  }
  const std::vector<std::int32_t> final_label = forest.final_labels();
  for (int y = 0; y < height; ++y) {
    std::int32_t* const row = labels.row(y);
    for (int x = 0; x < width; ++x) {
      row[x] = final_label[static_cast<std::size_t>(row[x])];
    }
  }
  return labels;
}

}  // namespace binimg
