// binimg::RegionSums: the sums of tiles of every shape (rows of one pixel, unequal tiles, regions
// that cross many tile corners, labels in several pieces), merged in any order and sent as bytes,
// give region_props' values of the whole image bit for bit, with 8- and 16-bit grey values; and
// the refusals.
#include "binimg/region_sums.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "binimg/region_props.h"
#include "error_of.h"

namespace {

using binimg::RegionProperty;
using binimg::RegionSums;
using test_errors::error_of;

// Keeps the order of all_region_properties. The test hands one such list to region_props, of_tile
// and props alike, so both sides of a comparison cover the same properties.
std::vector<RegionProperty> summed(bool with_intensity) {
  std::vector<RegionProperty> out;
  for (const RegionProperty p : binimg::all_region_properties(with_intensity)) {
    if (binimg::region_property_summed(p)) {
      out.push_back(p);
    }
  }
  return out;
}

// Turns the properties into the column names region_props_table asks for, in list order, so two
// tables built from one list line up column by column.
std::vector<std::string> names_of(const std::vector<RegionProperty>& properties) {
  std::vector<std::string> names;
  for (const RegionProperty p : properties) {
    names.emplace_back(binimg::region_property_name(p));
  }
  return names;
}

// Blobs of few labels over many pixels, so that each label spans tiles and comes in pieces.
binimg::LabelImage random_labels(int width, int height, std::mt19937& random) {
  binimg::LabelImage labels(width, height);
  const int count = 1 + static_cast<int>(random() % 6);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // About a third of the pixels are background. For the others, blocks 5 wide and 4 high share
      // a base number and the random bit mixes in the next label, which frays the edges. Labels
      // are 1, 8, 15 and so on, with gaps: at x = 12, y = 9 with the bit set, 2 + 2 + 1 = 5, and
      // with count 3 that gives 1 + 2 * 7 = 15.
      labels[y][x] =
          random() % 3 == 0
              ? 0
              : 1 + static_cast<std::int32_t>((x / 5 + y / 4 + random() % 2) % count) * 7;
    }
  }
  return labels;
}

// Cuts of [0, size) at random, some one pixel apart.
std::vector<int> cuts(int size, std::mt19937& random) {
  // Both ends are put in first, so neighbouring cuts cover the whole range without gap or overlap.
  // size must be at least 1, as it is the divisor below.
  std::vector<int> at = {0, size};
  for (int k = static_cast<int>(random() % 5); k > 0; --k) {
    at.push_back(static_cast<int>(random() % static_cast<unsigned>(size)));
  }
  std::sort(at.begin(), at.end());
  // A draw may be 0 or repeat another, which would make an empty tile. unique drops only adjacent
  // equals, hence the sort before it. For size 10, draws 3, 0, 3 leave 0, 3, 10: tiles of 3 and 7.
  at.erase(std::unique(at.begin(), at.end()), at.end());
  return at;
}

// The same bits, NaN included.
::testing::AssertionResult same_tables(const std::vector<binimg::RegionColumn>& a,
                                       const std::vector<binimg::RegionColumn>& b) {
  if (a.size() != b.size()) {
    return ::testing::AssertionFailure() << a.size() << " columns against " << b.size();
  }
  for (std::size_t c = 0; c < a.size(); ++c) {
    // Values are compared as bytes because NaN differs from itself under ==, while 0.0 and -0.0
    // would pass as equal. The empty check keeps memcmp from getting the null pointer an empty
    // vector may return.
    if (a[c].name != b[c].name || a[c].values.size() != b[c].values.size() ||
        (!a[c].values.empty() && std::memcmp(a[c].values.data(), b[c].values.data(),
                                             a[c].values.size() * sizeof(double)) != 0)) {
      return ::testing::AssertionFailure() << "column " << a[c].name << " differs";
    }
  }
  return ::testing::AssertionSuccess();
}

// The merged sums, with the tiling's shape as text for the failure message.
struct Tiled {
  RegionSums sums;
  std::string where;
};

// The image's sums, tile by tile over random cuts, merged in a random order, part of them
// through bytes. grey is the tile's grey image, or none.
template <typename Grey>
Tiled tile_sums(const binimg::LabelImage& labels, std::mt19937& random, const Grey& grey) {
  const std::vector<int> rows = cuts(labels.height(), random);
  const std::vector<int> cols = cuts(labels.width(), random);
  std::vector<RegionSums> tiles;
  for (std::size_t i = 0; i + 1 < rows.size(); ++i) {
    for (std::size_t j = 0; j + 1 < cols.size(); ++j) {
      const int x = cols[j];
      const int y = rows[i];
      // The view points into the image's own pixels, so its stride is the full image width, not
      // the tile's, and labels must outlive it.
      const binimg::ConstLabelView tile(labels.row(y) + x, cols[j + 1] - x, rows[i + 1] - y,
                                        labels.width());
      // The callback gets the tile's top left corner in image coordinates, since of_tile needs to
      // know where in the whole image the tile lies.
      tiles.push_back(grey(tile, x, y));
    }
  }
  std::shuffle(tiles.begin(), tiles.end(), random);
  Tiled out;
  out.where = std::to_string(rows.size() - 1) + " x " + std::to_string(cols.size() - 1) + " tiles";
  for (RegionSums& t : tiles) {
    // About half the tiles make the round trip through bytes, so restored and direct sums are
    // merged into the same total.
    if (random() % 2 == 0) {
      t = RegionSums::from_bytes(t.to_bytes());
    }
    // The first merge goes into default-constructed sums, so that empty start has to accept a tile
    // of any image and property list.
    out.sums.merge(t);
  }
  return out;
}

TEST(RegionSums, TilesMergedAreTheWholeImagesPropertiesBitForBit) {
  std::mt19937 random(17);
  const std::vector<RegionProperty> plain = summed(false);
  const std::vector<RegionProperty> grey = summed(true);
  for (int trial = 0; trial < 60; ++trial) {
    const int w = 1 + static_cast<int>(random() % 40);
    const int h = 1 + static_cast<int>(random() % 40);
    const binimg::LabelImage labels = random_labels(w, h, random);
    std::vector<std::uint16_t> samples(static_cast<std::size_t>(w) * h);
    // Even trials draw grey values from 0 to 255, odd ones from 0 to 65535.
    const unsigned maxval = trial % 2 == 0 ? 255 : 65535;
    for (std::uint16_t& v : samples) {
      v = static_cast<std::uint16_t>(random() % (maxval + 1));
    }
    const binimg::GreyImage whole_grey = binimg::GreyImage::of(w, h, maxval, samples);
    const auto want =
        binimg::region_props_table(binimg::region_props(labels, grey, whole_grey), names_of(grey));
    const Tiled got = tile_sums(labels, random, [&](binimg::ConstLabelView tile, int x, int y) {
      std::vector<std::uint16_t> part;
      for (int r = 0; r < tile.height(); ++r) {
        // samples holds the rows packed, w values each, so image row y + r starts at (y + r) * w.
        // With w = 10 and a tile at x = 4, y = 2, its row 1 starts at 3 * 10 + 4 = 34. The copied
        // part has no gaps between rows.
        const auto from = samples.begin() + static_cast<std::ptrdiff_t>(y + r) * w + x;
        part.insert(part.end(), from, from + tile.width());
      }
      return RegionSums::of_tile(tile, x, y, w, h, grey,
                                 binimg::GreyImage::of(tile.width(), tile.height(), maxval, part));
    });
    EXPECT_TRUE(same_tables(binimg::region_props_table(got.sums.props(grey), names_of(grey)), want))
        << w << " x " << h << " in " << got.where;
    // Without a grey image, and on 8-bit views.
    const auto want_plain =
        binimg::region_props_table(binimg::region_props(labels, plain), names_of(plain));
    // The generator has moved on, so this run cuts the same labels into a fresh tiling.
    const Tiled bare = tile_sums(labels, random, [&](binimg::ConstLabelView tile, int x, int y) {
      return RegionSums::of_tile(tile, x, y, w, h, plain);
    });
    EXPECT_TRUE(same_tables(binimg::region_props_table(bare.sums.props(plain), names_of(plain)),
                            want_plain))
        << w << " x " << h << " in " << bare.where;
  }
}

TEST(RegionSums, Refusals) {
  binimg::LabelImage labels(4, 3);
  labels[1][1] = 5;
  const std::vector<RegionProperty> area = {RegionProperty::area};
  const std::vector<RegionProperty> perimeter = {RegionProperty::perimeter};
  const std::vector<RegionProperty> mean = {RegionProperty::intensity_mean};
  const std::vector<RegionProperty> hu = {RegionProperty::moments_hu};
  EXPECT_EQ(error_of([&] { RegionSums::of_tile(labels, 0, 0, 4, 3, perimeter); }),
            "region property perimeter does not come from sums over pieces");
  EXPECT_EQ(error_of([&] { RegionSums::of_tile(labels, 0, 0, 4, 3, mean); }),
            "property intensity_mean needs an intensity image");
  EXPECT_EQ(error_of([&] {
              const binimg::Image grey(3, 3);
              RegionSums::of_tile(labels, 0, 0, 4, 3, mean, grey);
            }),
            "intensity image 3 x 3 does not match labels 4 x 3");
  // Four columns starting at x = 1 end at 5, one past the image's width of 4.
  EXPECT_EQ(error_of([&] { RegionSums::of_tile(labels, 1, 0, 4, 3, area); }),
            "the tile at (1, 0) of 4 x 3 is not inside the 4 x 3 image");
  // The small tile does lie inside this huge image, so it is the image's size that is refused, not
  // the tile's place.
  EXPECT_EQ(error_of([&] { RegionSums::of_tile(labels, 0, 0, 1 << 30, 1 << 30, hu); }),
            "label image 1073741824 x 1073741824 is too large for exact moments");
  RegionSums sums = RegionSums::of_tile(labels, 0, 0, 4, 3, area);
  // Same tile and image, so only the property list differs.
  EXPECT_EQ(error_of([&] { sums.merge(RegionSums::of_tile(labels, 0, 0, 4, 3, hu)); }),
            "region sums of other properties or another image do not merge");
  // Here only the image's width differs. The 4 x 3 tile fits a 5 x 3 image, so of_tile succeeds
  // and the refusal comes from merge.
  EXPECT_EQ(error_of([&] { sums.merge(RegionSums::of_tile(labels, 0, 0, 5, 3, area)); }),
            "region sums of other properties or another image do not merge");
  EXPECT_EQ(error_of([&] { sums.props(hu); }), "region property moments_hu was not gathered");
  // perimeter was not gathered either, but the message says it can never come from sums, so that
  // check has to come before the one for gathered properties.
  EXPECT_EQ(error_of([&] { sums.props(perimeter); }),
            "region property perimeter does not come from sums over pieces");
  std::string bytes = sums.to_bytes();
  EXPECT_EQ(RegionSums::from_bytes(bytes).labels(), std::vector<std::int32_t>{5});
  // One byte short, far too short, and the right length with wrong content, so a check of the
  // length alone would not pass.
  for (const std::string& bad :
       {bytes.substr(0, bytes.size() - 1), std::string("binimg"), std::string(bytes.size(), 'x')}) {
    EXPECT_EQ(error_of([&] { RegionSums::from_bytes(bad); }), "these bytes are not region sums");
  }
  EXPECT_EQ(RegionSums().size(), 0u);
}

}  // namespace
