// A skeleton's graph drawn in colour over the picture it came from.
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "binimg/skeleton_graph.h"

namespace binimg {

namespace {

// An RGB raster stored row by row, three bytes a pixel, black at first. A later write replaces an
// earlier one, so the order of drawing decides what shows.
class Canvas {
 public:
  Canvas(int width, int height)
      : width_(width),
        height_(height),
        rgb_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3, 0) {}

  void set(int x, int y, const std::uint8_t (&colour)[3]) {
    // Pixels outside are dropped, which lets disc() run over the edge for a node near the border.
    if (x < 0 || y < 0 || x >= width_ || y >= height_) {
      return;
    }
    // With a width of 10, pixel (3, 2) starts at byte (2 * 10 + 3) * 3 = 69.
    std::uint8_t* const p =
        rgb_.data() + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                       static_cast<std::size_t>(x)) *
                          3;
    p[0] = colour[0];
    p[1] = colour[1];
    p[2] = colour[2];
  }

  // The pixels whose centres lie within `radius` of (cx, cy).
  void disc(double cx, double cy, double radius, const std::uint8_t (&colour)[3]) {
    // Rounding the centre moves it by at most half a pixel, so a box of the radius rounded up
    // still holds the whole disc.
    const int reach = static_cast<int>(std::ceil(radius));
    const int x0 = static_cast<int>(std::lround(cx));
    const int y0 = static_cast<int>(std::lround(cy));
    for (int y = y0 - reach; y <= y0 + reach; ++y) {
      for (int x = x0 - reach; x <= x0 + reach; ++x) {
        if (std::hypot(x - cx, y - cy) <= radius) {
          set(x, y, colour);
        }
      }
    }
  }

  // Moves the buffer out, so the canvas must not be drawn on afterwards.
  std::vector<std::uint8_t> take() { return std::move(rgb_); }

 private:
  int width_;
  int height_;
  std::vector<std::uint8_t> rgb_;
};

constexpr std::uint8_t kPicture[3] = {70, 70, 70};
constexpr std::uint8_t kEndPoint[3] = {255, 40, 40};
constexpr std::uint8_t kJunction[3] = {255, 230, 0};
constexpr std::uint8_t kIsolated[3] = {255, 255, 255};

}  // namespace

std::vector<std::uint8_t> draw_skeleton_graph(const SkeletonGraph& graph, ConstImageView picture) {
  // An empty picture skips the size check, and the graph is then drawn on black.
  if (!picture.empty() && (picture.width() != graph.width || picture.height() != graph.height)) {
    throw Error("picture " + std::to_string(picture.width()) + " x " +
                std::to_string(picture.height()) + " is not the graph's " +
                std::to_string(graph.width) + " x " + std::to_string(graph.height));
  }
  Canvas canvas(graph.width, graph.height);
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      if (picture.at(x, y) == kForeground) {
        canvas.set(x, y, kPicture);
      }
    }
  }
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    // The kind's integer value is the index, so the colour table must keep the order of
    // BranchKind.
    const auto& colour = kBranchColours[static_cast<int>(graph.branches[b].kind)];
    for (const SkeletonPixel p : graph.path(b)) {
      canvas.set(p.x, p.y, colour);
    }
  }
  // Nodes last, so that they stand out over the branches they end.
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    const SkeletonNode& node = graph.nodes[n];
    switch (node.kind) {
      case NodeKind::end_point:
        // An end point is one pixel, so its centre is whole and radius 1.5 fills a 3 x 3 block:
        // the corners are 1.41 away.
        canvas.disc(node.x, node.y, 1.5, kEndPoint);
        break;
      case NodeKind::junction:
        // A junction's centre is the mean of its pixels, and a long group can reach beyond the
        // disc, so each pixel is coloured too.
        for (const SkeletonPixel p : graph.node_pixels_of(n)) {
          canvas.set(p.x, p.y, kJunction);
        }
        canvas.disc(node.x, node.y, 2.5, kJunction);
        break;
      case NodeKind::isolated:
        // The mean of a single pixel is that pixel, so the casts lose nothing.
        canvas.set(static_cast<int>(node.x), static_cast<int>(node.y), kIsolated);
        break;
    }
  }
  return canvas.take();
}

}  // namespace binimg
