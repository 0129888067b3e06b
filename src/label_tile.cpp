// One tile of an image labeled with label()'s connections: a union-find over the tile's own
// pixels, each pixel deciding its connections to the neighbours before it in raster order.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binimg/label_tile.h"
#include "label_forest.h"
#include "label_internal.h"
#include "pixel_words.h"

namespace binimg {

namespace {

std::string rect_text(int x, int y, int width, int height) {
  return std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) + " x " +
         std::to_string(height);
}

using Forest = detail::LabelForest;

struct Offset {
  int dx, dy;
};
// The neighbours before a pixel in raster order, in the order the first pass of label() takes
// the first foreground one.
constexpr Offset kBefore[4] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};

void check_tile(const TileGeometry& t) {
  const bool inside = t.x >= 0 && t.y >= 0 && t.width >= 0 && t.height >= 0 &&
                      t.width <= t.image_width - t.x && t.height <= t.image_height - t.y;
  if (!inside) {
    throw Error("tile " + rect_text(t.x, t.y, t.width, t.height) + " does not lie in an image of " +
                std::to_string(t.image_width) + " x " + std::to_string(t.image_height));
  }
}

void check_view(ConstImageView view, const TileGeometry& t) {
  const int left = std::max(t.x - 1, 0);
  const int top = std::max(t.y - 1, 0);
  const int width = std::min(t.x + t.width + 1, t.image_width) - left;
  const int height = std::min(t.y + t.height + 1, t.image_height) - top;
  if (view.width() != width || view.height() != height) {
    throw Error("tile view " + std::to_string(view.width()) + " x " +
                std::to_string(view.height()) + " is not the tile with its ring, " +
                std::to_string(width) + " x " + std::to_string(height));
  }
}

// The tile's pixels read through the view, in the image's coordinates.
class TilePixels {
 public:
  TilePixels(ConstImageView view, const TileGeometry& t)
      : view_(view), t_(t), left_(std::max(t.x - 1, 0)), top_(std::max(t.y - 1, 0)) {}

  // Inside the image: every neighbour of a tile pixel that is in the image is in the view.
  bool in_image(int x, int y) const {
    return x >= 0 && y >= 0 && x < t_.image_width && y < t_.image_height;
  }
  bool foreground(int x, int y) const { return view_.at(x - left_, y - top_) == kForeground; }
  const std::uint8_t* tile_row(int y) const { return view_.row(y - top_) + (t_.x - left_); }
  // Not on the image's outermost rows or columns.
  bool interior(int x, int y) const {
    return x >= 1 && y >= 1 && x <= t_.image_width - 2 && y <= t_.image_height - 2;
  }
  bool in_tile(int x, int y) const {
    return x >= t_.x && y >= t_.y && x < t_.x + t_.width && y < t_.y + t_.height;
  }
  std::int64_t index(int x, int y) const {
    return static_cast<std::int64_t>(y) * t_.image_width + x;
  }

 private:
  ConstImageView view_;
  TileGeometry t_;
  int left_;
  int top_;
};

// Gives the foreground pixel at image (x, y) its provisional label: each neighbour before it
// that connects is joined when it lies in the tile and linked when it lies in the ring.
std::int32_t label_pixel(const TilePixels& px, const TileGeometry& t, LabelImage& labels,
                         Forest& forest, std::vector<TilePixel>& links, int x, int y) {
  const bool interior = px.interior(x, y);
  std::int32_t label = 0;
  bool first = true;
  std::int64_t ring[4];
  int ring_count = 0;
  for (const Offset n : kBefore) {
    const int nx = x + n.dx;
    const int ny = y + n.dy;
    if (!px.in_image(nx, ny) || !px.foreground(nx, ny)) {
      continue;
    }
    // Two pixels of the outermost rows or columns connect only through the later one's first
    // foreground neighbour.
    const bool connects = first || interior || px.interior(nx, ny);
    first = false;
    if (!connects) {
      continue;
    }
    if (px.in_tile(nx, ny)) {
      const std::int32_t other = labels[ny - t.y][nx - t.x];
      label = label == 0 ? other : label == other ? label : forest.unite(label, other);
    } else {
      ring[ring_count++] = px.index(nx, ny);
    }
  }
  if (label == 0) {
    label = forest.add();
  }
  for (int k = 0; k < ring_count; ++k) {
    links.push_back({label, ring[k]});
  }
  return label;
}

void add_run(TileRegion& r, int start, int end, int y, std::int64_t first) {
  if (r.area == 0) {
    r.first = first;
  }
  detail::add_run_sums(r, start, end, y);
}

}  // namespace

TileLabels label_tile(ConstImageView view, const TileGeometry& t) {
  check_tile(t);
  TileLabels out;
  if (t.width == 0 || t.height == 0) {
    return out;
  }
  check_view(view, t);
  const TilePixels px(view, t);
  out.labels = LabelImage(t.width, t.height);
  Forest forest;
  // The columns whose pixels are interior to the image and have their neighbours before them in
  // the tile: [fast_begin, fast_end) in tile columns.
  const int fast_begin = std::max(1, 1 - t.x);
  const int fast_end = std::min(t.width - 1, t.image_width - 1 - t.x);
  for (int ty = 0; ty < t.height; ++ty) {
    const int y = t.y + ty;
    const std::uint8_t* const in = px.tile_row(y);
    std::int32_t* const row = out.labels.row(ty);
    const std::int32_t* const up = ty > 0 ? out.labels.row(ty - 1) : nullptr;
    const bool fast_row = ty > 0 && y >= 1 && y <= t.image_height - 2;
    for (int tx = 0; tx < t.width; ++tx) {
      if (in[tx] != kForeground) {
        // Background comes in stretches: skipped eight pixels at a time.
        while (tx + 9 <= t.width && !any_foreground(in + tx + 1)) {
          tx += 8;
        }
        continue;
      }
      if (fast_row && tx >= fast_begin && tx < fast_end) {
        // An interior pixel connects to every foreground neighbour before it, all of them in
        // the tile, where a label is non-zero exactly on the foreground. Those neighbours were
        // joined already where they touch: the upper one to the other three, the upper-left
        // to the left (by the outermost rows' rule too: each is the other's first neighbour),
        // so one label stands for each group.
        std::int32_t label = up[tx];
        if (label == 0) {
          const std::int32_t before = up[tx - 1] != 0 ? up[tx - 1] : row[tx - 1];
          const std::int32_t after = up[tx + 1];
          label = before != 0 && after != 0 && before != after ? forest.unite(before, after)
                  : before != 0                                ? before
                  : after != 0                                 ? after
                                                               : forest.add();
        }
        row[tx] = label;
        continue;
      }
      row[tx] = label_pixel(px, t, out.labels, forest, out.links, t.x + tx, y);
    }
  }

  const std::vector<std::int32_t> final_label = forest.final_labels();
  out.regions.resize(final_label.empty() ? 0
                                         : static_cast<std::size_t>(*std::max_element(
                                               final_label.begin(), final_label.end())));
  for (int ty = 0; ty < t.height; ++ty) {
    std::int32_t* const row = out.labels.row(ty);
    const int y = t.y + ty;
    int tx = 0;
    while (tx < t.width) {
      if (row[tx] == 0) {
        ++tx;
        continue;
      }
      const int start = tx;
      const std::int32_t provisional = row[tx];
      const std::int32_t label = final_label[static_cast<std::size_t>(provisional)];
      while (tx < t.width && row[tx] == provisional) {
        row[tx++] = label;
      }
      add_run(out.regions[static_cast<std::size_t>(label) - 1], t.x + start, t.x + tx, y,
              px.index(t.x + start, y));
    }
  }

  for (TilePixel& link : out.links) {
    link.label = final_label[static_cast<std::size_t>(link.label)];
  }
  std::sort(out.links.begin(), out.links.end(), [](const TilePixel& a, const TilePixel& b) {
    return a.label != b.label ? a.label < b.label : a.pixel < b.pixel;
  });
  out.links.erase(std::unique(out.links.begin(), out.links.end(),
                              [](const TilePixel& a, const TilePixel& b) {
                                return a.label == b.label && a.pixel == b.pixel;
                              }),
                  out.links.end());

  for (int ty = 0; ty < t.height; ++ty) {
    const std::int32_t* const row = out.labels.row(ty);
    const auto face = [&](int tx) {
      if (row[tx] != 0) {
        out.faces.push_back({row[tx], px.index(t.x + tx, t.y + ty)});
      }
    };
    if (ty == 0 || ty == t.height - 1) {
      for (int tx = 0; tx < t.width; ++tx) {
        face(tx);
      }
    } else {
      face(0);
      if (t.width > 1) {
        face(t.width - 1);
      }
    }
  }
  return out;
}

}  // namespace binimg
