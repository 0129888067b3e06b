// Labeling an image held in tiles (chunks of an array larger than memory): the regions of one
// tile, as label() would find them on the whole image, with what joins them to the regions of
// the neighbouring tiles.
//
// A tile is a rectangle of a larger image. label_tile() takes the tile with one ring of the
// image's pixels around it, clipped at the image's edges, and the tile's place in the image. It
// gives the tile's own pixels local labels 1..N, numbered in the raster order of each local
// region's first pixel: two pixels share one when a path of label()'s connections within the tile
// joins them. label()'s connections (binimg/label.h) are those of all eight neighbours except
// between two pixels of the image's outermost rows or columns, which connect only where the later
// of them takes the earlier as the first foreground pixel of its upper-left, upper, upper-right
// and left neighbours.
//
// Whether two neighbours connect is thus decided by the later one's eight neighbours and its
// place in the image. label_tile() decides every connection whose later pixel is in the tile
// (its earlier neighbours lie in the tile or in the ring) and no other: one that stays in the
// tile joins local labels, one that reaches a pixel of the ring becomes a link. Each connection
// of the whole image is then decided by exactly one tile, so the image's regions are exactly the
// tiles' local regions joined through their links: a link's pixel lies on its own tile's
// outermost rows or columns, where that tile's faces give its local label.
//
// Refusals, with binimg::Error:
//   - a tile that does not lie in the image: "tile X,Y W x H does not lie in an image of W x H";
//   - a view that is not the tile with its ring: "tile view W x H is not the tile with its ring,
//     W x H".
// An empty tile gives an empty result, whatever the view. Memory that cannot be had is
// std::bad_alloc; more local regions than a 32-bit label holds is "too many regions for 32-bit
// labels".
#pragma once

#include <cstdint>
#include <vector>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/label.h"

namespace binimg {

// The tile's place: columns [x, x + width) and rows [y, y + height) of an image of
// image_width x image_height.
struct TileGeometry {
  int image_width = 0;
  int image_height = 0;
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

// What a local region holds, in the image's coordinates, as sums that add up exactly over the
// tiles a region spans.
struct TileRegion {
  std::int64_t area = 0;
  double sum_x = 0.0;  // the columns of its pixels, summed (exact while below 2^53)
  double sum_y = 0.0;  // their rows
  int left = 0;        // the bounding box, inclusive
  int top = 0;
  int right = 0;
  int bottom = 0;
  std::int64_t first = 0;  // y * image_width + x of its first pixel in raster order
};

// A local label and a pixel of the image, as y * image_width + x.
struct TilePixel {
  std::int32_t label = 0;
  std::int64_t pixel = 0;
};

struct TileLabels {
  LabelImage labels;                // the tile's size: 0 for background, else the local label
  std::vector<TileRegion> regions;  // regions[l - 1] is the local region l
  // Connections that leave the tile: the local region is connected to the pixel, which lies in
  // the ring. Sorted, without repeats.
  std::vector<TilePixel> links;
  // The foreground pixels of the tile's outermost rows and columns with their local labels, in
  // raster order: where the neighbouring tiles' links land.
  std::vector<TilePixel> faces;
};

// The view holds columns [max(x - 1, 0), min(x + width + 1, image_width)) and the rows likewise;
// foreground is exactly 255, as for label().
BINIMG_API TileLabels label_tile(ConstImageView view, const TileGeometry& tile);

}  // namespace binimg
