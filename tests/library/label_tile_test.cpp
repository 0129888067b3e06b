// binimg::label_tile: an image cut into tiles of every awkward shape, each tile labeled alone and
// the tiles joined through their links, gives the plain reference's labels and label()'s records;
// the refusals.
#include "binimg/label_tile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "error_of.h"
#include "labeler_reference.h"

namespace {

using binimg::TileGeometry;

// Cuts [0, size) at random places: pieces of one pixel and pieces of the whole size both occur.
std::vector<int> cuts(std::mt19937& random, int size) {
  std::vector<int> at{0};
  for (int k = 1; k < size; ++k) {
    if (random() % 3 == 0) {
      at.push_back(k);
    }
  }
  at.push_back(size);
  return at;
}

struct Joined {
  std::vector<int> labels;  // width x height, numbered as label() numbers
  std::vector<binimg::Region> regions;
};

// Labels every tile on its own, joins the local regions through the links (each lands on a face
// of the tile that holds its pixel) and numbers them by their first pixels.
Joined label_in_tiles(const std::string& pixels, int width, int height,
                      const std::vector<int>& rows, const std::vector<int>& cols) {
  const auto* const data = reinterpret_cast<const std::uint8_t*>(pixels.data());
  std::vector<binimg::TileLabels> tiles;
  std::vector<TileGeometry> where;
  std::vector<int> offset{0};  // global node of a tile's local label l: offset + l - 1
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    for (std::size_t j = 0; j + 1 < cols.size(); ++j) {
      const TileGeometry t{
          width, height, cols[j], rows[i], cols[j + 1] - cols[j], rows[i + 1] - rows[i]};
      const int left = std::max(t.x - 1, 0);
      const int top = std::max(t.y - 1, 0);
      const binimg::ConstImageView view(data + static_cast<std::ptrdiff_t>(top) * width + left,
                                        std::min(t.x + t.width + 1, width) - left,
                                        std::min(t.y + t.height + 1, height) - top, width);
      tiles.push_back(binimg::label_tile(view, t));
      where.push_back(t);
      offset.push_back(offset.back() + static_cast<int>(tiles.back().regions.size()));
    }
  }
  std::vector<int> parent(static_cast<std::size_t>(offset.back()));
  std::iota(parent.begin(), parent.end(), 0);
  const auto find = [&](int n) {
    while (parent[static_cast<std::size_t>(n)] != n) {
      n = parent[static_cast<std::size_t>(n)];
    }
    return n;
  };
  std::map<std::int64_t, int> face_node;
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    for (const binimg::TilePixel& f : tiles[k].faces) {
      face_node[f.pixel] = offset[k] + f.label - 1;
    }
  }
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    for (const binimg::TilePixel& link : tiles[k].links) {
      const auto at = face_node.find(link.pixel);
      EXPECT_NE(at, face_node.end()) << "a link lands on no face: pixel " << link.pixel;
      if (at != face_node.end()) {
        const int a = find(offset[k] + link.label - 1);
        const int b = find(at->second);
        parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
      }
    }
  }
  // Sums per root, then the roots numbered in the order of their first pixels.
  std::map<int, binimg::TileRegion> sums;
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    for (std::size_t l = 0; l < tiles[k].regions.size(); ++l) {
      const binimg::TileRegion& r = tiles[k].regions[l];
      auto [it, fresh] = sums.try_emplace(find(offset[k] + static_cast<int>(l)), r);
      binimg::TileRegion& s = it->second;
      if (!fresh) {
        s.area += r.area;
        s.sum_x += r.sum_x;
        s.sum_y += r.sum_y;
        s.left = std::min(s.left, r.left);
        s.top = std::min(s.top, r.top);
        s.right = std::max(s.right, r.right);
        s.bottom = std::max(s.bottom, r.bottom);
        s.first = std::min(s.first, r.first);
      }
    }
  }
  std::vector<std::pair<std::int64_t, int>> by_first;
  for (const auto& [root, s] : sums) {
    by_first.emplace_back(s.first, root);
  }
  std::sort(by_first.begin(), by_first.end());
  std::map<int, int> final_label;
  Joined out;
  for (const auto& [first, root] : by_first) {
    const binimg::TileRegion& s = sums[root];
    final_label[root] = static_cast<int>(out.regions.size()) + 1;
    binimg::Region r;
    r.label = final_label[root];
    r.area = s.area;
    r.x = s.left;
    r.y = s.top;
    r.width = s.right - s.left + 1;
    r.height = s.bottom - s.top + 1;
    r.centroid_x = s.sum_x / static_cast<double>(s.area);
    r.centroid_y = s.sum_y / static_cast<double>(s.area);
    out.regions.push_back(r);
  }
  out.labels.assign(pixels.size(), 0);
  for (std::size_t k = 0; k < tiles.size(); ++k) {
    const TileGeometry& t = where[k];
    for (int y = 0; y < t.height; ++y) {
      for (int x = 0; x < t.width; ++x) {
        const std::int32_t local = tiles[k].labels.at(x, y);
        if (local != 0) {
          out.labels[static_cast<std::size_t>(t.y + y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(t.x + x)] = final_label[find(offset[k] + local - 1)];
        }
      }
    }
  }
  return out;
}

void expect_whole_image(const std::string& pixels, int width, int height,
                        const std::vector<int>& rows, const std::vector<int>& cols) {
  const Joined got = label_in_tiles(pixels, width, height, rows, cols);
  const reference::Run want = reference::label(width, height, pixels);
  ASSERT_EQ(got.labels, want.labels);
  const binimg::LabelResult whole = binimg::label(binimg::ConstImageView(
      reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height, width));
  ASSERT_EQ(got.regions.size(), whole.regions.size());
  for (std::size_t k = 0; k < got.regions.size(); ++k) {
    const binimg::Region& a = got.regions[k];
    const binimg::Region& b = whole.regions[k];
    EXPECT_EQ(std::vector<double>({double(a.area), double(a.x), double(a.y), double(a.width),
                                   double(a.height), a.centroid_x, a.centroid_y}),
              std::vector<double>({double(b.area), double(b.x), double(b.y), double(b.width),
                                   double(b.height), b.centroid_x, b.centroid_y}));
  }
}

std::vector<int> every(int size, int step) {
  std::vector<int> at;
  for (int k = 0; k < size; k += step) {
    at.push_back(k);
  }
  at.push_back(size);
  return at;
}

TEST(LabelTile, TilesJoinedAreTheWholeImagesRegions) {
  // Two pixels of the bottom row that touch but do not connect, beside tiles of one pixel and
  // the image as one tile.
  const std::string split_pair = std::string("\0\0\0\0\0\0\0\0\xff\0\0\xff\xff\0\0", 15);
  for (const std::vector<int>& rows : {every(3, 1), every(3, 3), every(3, 2)}) {
    for (const std::vector<int>& cols : {every(5, 1), every(5, 5), every(5, 2)}) {
      expect_whole_image(split_pair, 5, 3, rows, cols);
    }
  }
  // Random images of every small size (1 and 2 rows or columns are all outermost pixels) cut
  // at random places: the outermost rows' rule meets tile faces and corners most often.
  std::mt19937 random(17);
  for (int round = 0; round < 1500; ++round) {
    const int width = 1 + static_cast<int>(random() % 13);
    const int height = 1 + static_cast<int>(random() % 13);
    const unsigned density = 3 + static_cast<unsigned>(random() % 6);
    std::string pixels(static_cast<std::size_t>(width * height), '\0');
    for (char& p : pixels) {
      p = random() % 10 < density ? '\xff' : random() % 7 == 0 ? '\x40' : '\0';
    }
    expect_whole_image(pixels, width, height, cuts(random, height), cuts(random, width));
    if (HasFatalFailure()) {
      return;
    }
  }
}

TEST(LabelTile, EmptyTileAndRefusals) {
  const std::string pixels(12, '\xff');
  const auto* const data = reinterpret_cast<const std::uint8_t*>(pixels.data());
  const binimg::ConstImageView view(data, 4, 3, 4);
  EXPECT_TRUE(binimg::label_tile(view, {4, 3, 1, 1, 0, 1}).labels.empty());
  using test_errors::error_of;
  EXPECT_EQ(error_of([&] {
              binimg::label_tile(view, {4, 3, 2, 1, 3, 1});
            }),
            "tile 2,1 3 x 1 does not lie in an image of 4 x 3");
  EXPECT_EQ(error_of([&] {
              binimg::label_tile(view, {4, 3, -1, 0, 1, 1});
            }),
            "tile -1,0 1 x 1 does not lie in an image of 4 x 3");
  EXPECT_EQ(error_of([&] {
              binimg::label_tile(view, {4, 3, 1, 1, 1, 1});
            }),
            "tile view 4 x 3 is not the tile with its ring, 3 x 3");
  // The whole image as one tile needs no ring.
  const binimg::TileLabels whole = binimg::label_tile(view, {4, 3, 0, 0, 4, 3});
  EXPECT_TRUE(whole.links.empty());
  ASSERT_EQ(whole.regions.size(), 1u);
  EXPECT_EQ(whole.faces.size(), 10u);
}

}  // namespace
