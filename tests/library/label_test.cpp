// binimg::label: the same regions and kept pixels as the plain reference on hand-made and random
// images, the plain and traced roads to the same labels, region records against a pixel-by-pixel
// count, the threshold's figures, sizes the labeler refuses, strided views and refused input.
#include "binimg/label.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "binimg/compat/label_trace.h"
#include "e2e.h"
#include "labeler_reference.h"

namespace {

// Runs binimg::label and compares its label cells, kept pixels and region records with a separate
// reference labeler, with label_traced, or with figures worked out by hand. Images begin as byte
// strings or as bars() pictures; view_of lends a string's own bytes to the labeler, so the string
// has to outlive the view. cells_of and pixels_of flatten the results row by row so that gtest can
// compare them whole. Seeded generators feed the random tests, while bars() gives regions of known
// area and label for the threshold, ranking and minimum-size tests.
binimg::ConstImageView view_of(const std::string& pixels, int width, int height) {
  return binimg::ConstImageView(reinterpret_cast<const std::uint8_t*>(pixels.data()), width, height,
                                width);
}

// Copies width x height cells from data() in one run, which relies on a LabelImage keeping its
// rows without gaps.
std::vector<int> cells_of(const binimg::LabelImage& labels) {
  return {labels.data(), labels.data() + static_cast<std::size_t>(labels.width()) *
                                             static_cast<std::size_t>(labels.height())};
}

// The length is passed explicitly because zero bytes are ordinary background pixels and would end
// a C string.
std::string pixels_of(const binimg::Image& image) {
  return {reinterpret_cast<const char*>(image.data()),
          static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height())};
}

// Regions of many sizes with ragged edges and holes: random boxes under noise.
std::string random_image(std::mt19937& random, int width, int height) {
  std::string pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\0');
  for (int b = 0; b < 6; ++b) {
    const int top = static_cast<int>(random() % static_cast<unsigned>(height));
    const int left = static_cast<int>(random() % static_cast<unsigned>(width));
    // The divisor is at least 1 because top is below height, and the inclusive bottom stays
    // inside: with height 20 and top 17 the divisor is 3, so bottom is 17 to 19. The same holds
    // for right, so even a 1 x 1 image works.
    const int bottom = top + static_cast<int>(random() % static_cast<unsigned>(height - top));
    const int right = left + static_cast<int>(random() % static_cast<unsigned>(width - left));
    for (int y = top; y <= bottom; ++y) {
      for (int x = left; x <= right; ++x) {
        pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x)] = '\xff';
      }
    }
  }
  const unsigned noise = 1 + static_cast<unsigned>(random() % 7);
  for (char& p : pixels) {
    const unsigned roll = static_cast<unsigned>(random() % 16);
    // Rolls below noise flip the pixel, roll 15 makes it grey, and the others leave it. As noise
    // is at most 7, the two cases cannot meet: with noise 3, 3 rolls in 16 flip, 1 makes grey and
    // 12 keep.
    p = roll < noise ? (p == '\0' ? '\xff' : '\0') : roll == 15 ? '\x64' : p;
  }
  return pixels;
}

// Compares by position, so the records must also come in the same order.
void expect_records(const std::vector<binimg::Region>& got,
                    const std::vector<reference::RegionRecord>& want) {
  // Guards the indexing of got below. A failed ASSERT leaves only this helper, and the calling
  // test goes on.
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t k = 0; k < want.size(); ++k) {
    SCOPED_TRACE("label " + std::to_string(want[k].label));
    EXPECT_EQ(got[k].label, want[k].label);
    EXPECT_EQ(got[k].area, want[k].area);
    EXPECT_EQ(got[k].x, want[k].x);
    EXPECT_EQ(got[k].y, want[k].y);
    EXPECT_EQ(got[k].width, want[k].width);
    EXPECT_EQ(got[k].height, want[k].height);
    // The centroids are quotients, so a few units in the last place are allowed; the integer
    // fields must match exactly.
    EXPECT_DOUBLE_EQ(got[k].centroid_x, want[k].centroid_x);
    EXPECT_DOUBLE_EQ(got[k].centroid_y, want[k].centroid_y);
  }
}

// The expected values come from the reference, and a fixture's name only says what it is for. In
// the second fixture the middle row's pixel at column 3 meets column 2 of the bottom row by a
// corner only, and the two stay separate.
TEST(Label, KeepsWhatTheReferenceKeepsOnHandMadeImages) {
  struct Fixture {
    const char* name;
    std::initializer_list<std::string_view> rows;
  } const fixtures[] = {
      {"9, 4 and 3 pixels", {"1100001", "1100001", "0000001", "1110000", "1110000", "1110000"}},
      {"touching in the bottom row stays two regions", {"00000", "00010", "01100"}},
      {"a ring joined through its interior", {"0111110", "0100010", "0101010", "0111110"}},
      {"speck, bar and block in one column", {"1000", "0000", "1111", "0000", "1100", "1100"}},
      {"grey and marks are background", {"1g1", "m11", "0g0"}},
      {"one pixel", {"1"}},
      {"nothing", {"000", "000"}},
  };
  for (const Fixture& f : fixtures) {
    SCOPED_TRACE(f.name);
    // The first row alone gives the width, so a fixture needs at least one row, and rows of equal
    // length.
    const int width = static_cast<int>(f.rows.begin()->size());
    const int height = static_cast<int>(f.rows.size());
    const std::string pixels = e2e::pixels(f.rows);
    const binimg::LabelResult result = binimg::label(view_of(pixels, width, height));
    const reference::Run run = reference::label(width, height, pixels);
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(pixels_of(result.kept), run.image);
    EXPECT_EQ(cells_of(result.labels), run.labels);
    expect_records(result.regions, reference::regions(run.labels, width, height));
  }
}

TEST(Label, PlainAndTracedLabelsAgreeWithTheReference) {
  std::mt19937 random(7);
  for (int round = 0; round < 80; ++round) {
    // The first 50 rounds draw sides of 1 to 20, where border pixels are a large share of the
    // image; the other 30 go up to 120.
    const int width = 1 + static_cast<int>(random() % (round < 50 ? 20 : 120));
    const int height = 1 + static_cast<int>(random() % (round < 50 ? 20 : 120));
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::string pixels = random_image(random, width, height);
    const reference::Run run = reference::label(width, height, pixels);

    const binimg::LabelResult result = binimg::label(view_of(pixels, width, height));
    ASSERT_EQ(cells_of(result.labels), run.labels);
    expect_records(result.regions, reference::regions(run.labels, width, height));
    // Labels and records are compared whatever the reference's status, but its image only when the
    // status is 0.
    if (run.status == 0) {
      EXPECT_EQ(pixels_of(result.kept), run.image);
    }

    binimg::compat::LabelTables tables;
    binimg::compat::label_traced(view_of(pixels, width, height), tables);
    EXPECT_EQ(cells_of(tables.labels), run.labels);
    EXPECT_EQ(tables.count, run.cnt);
    EXPECT_EQ(tables.pixels, run.lab_num);
    EXPECT_EQ(tables.representative, run.rep);
  }
}

// The labels of the library and of the traced steps, which hold no limit of the labeler's.
TEST(Label, LabelsImagesBeyondTheLabelersSize) {
  struct Size {
    int width, height;
  } const sizes[] = {{9000, 40}, {2049, 2049}, {30, 5000}};
  std::mt19937 random(11);
  for (const Size s : sizes) {
    SCOPED_TRACE(std::to_string(s.width) + " x " + std::to_string(s.height));
    std::string pixels(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height),
                       '\0');
    std::bernoulli_distribution white(0.45);
    for (char& p : pixels) {
      p = white(random) ? '\xff' : '\0';
    }
    // One region that crosses the whole image, and a pixel alone in the far corner.
    for (int x = 0; x < s.width; ++x) {
      // Fills row height / 2, for example row 20 of 40, from the first column to the last.
      pixels[static_cast<std::size_t>(s.height / 2) * static_cast<std::size_t>(s.width) +
             static_cast<std::size_t>(x)] = '\xff';
    }
    const std::size_t corner = pixels.size() - 1;
    pixels[corner] = '\xff';
    // The last pixel has just these three neighbours: left, above and above left. Clearing them
    // isolates it, and the bar lies too far up to be cut in any of the sizes.
    pixels[corner - 1] = pixels[corner - static_cast<std::size_t>(s.width)] =
        pixels[corner - static_cast<std::size_t>(s.width) - 1] = '\0';

    const binimg::ConstImageView image = view_of(pixels, s.width, s.height);
    const binimg::LabelResult result = binimg::label(image);
    binimg::compat::LabelTables tables;
    binimg::compat::label_traced(image, tables);
    // The reference is not run on these sizes, so the two roads check each other and the planted
    // bar and corner give facts known beforehand.
    ASSERT_EQ(cells_of(result.labels), cells_of(tables.labels));
    EXPECT_EQ(result.labels.width(), s.width);
    EXPECT_EQ(result.labels.height(), s.height);
    // Labels follow the order of the regions' first pixels, so a lone pixel at the very end of the
    // image gets the highest label and the last record.
    EXPECT_EQ(result.regions.back().area, 1);
    EXPECT_EQ(result.regions.back().x, s.width - 1);
    EXPECT_EQ(result.regions.back().y, s.height - 1);
    // ranking holds labels, which start at 1, while regions is indexed from 0, hence the - 1. The
    // largest region is expected to be the one that contains the bar.
    const binimg::Region& bar =
        result.regions[static_cast<std::size_t>(result.ranking.front()) - 1];
    EXPECT_EQ(bar.x, 0);
    EXPECT_EQ(bar.width, s.width);
    std::int64_t area = 0;
    for (const binimg::Region& r : result.regions) {
      area += r.area;
    }
    // The areas must add up to the number of white pixels, which catches pixels lost or counted
    // twice.
    EXPECT_EQ(area, static_cast<std::int64_t>(std::count(pixels.begin(), pixels.end(), '\xff')));
  }
}

TEST(Label, ReadsAStridedViewAsItsPixels) {
  std::mt19937 random(5);
  const int width = 37, height = 23, stride = 50;
  const std::string pixels = random_image(random, width, height);
  // Foreground between the rows' ends, which the view must not see.
  std::vector<std::uint8_t> padded(static_cast<std::size_t>(stride) * height, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Pixel (2, 3) moves from 3 * 37 + 2 = 113 to 3 * 50 + 2 = 152. The 13 bytes after each row
      // keep the value 255, so a pass that ignored the stride would find extra foreground.
      padded[static_cast<std::size_t>(y * stride + x)] =
          static_cast<std::uint8_t>(pixels[static_cast<std::size_t>(y * width + x)]);
    }
  }
  const binimg::LabelResult strided =
      binimg::label(binimg::ConstImageView(padded.data(), width, height, stride));
  const binimg::LabelResult tight = binimg::label(view_of(pixels, width, height));
  EXPECT_EQ(cells_of(strided.labels), cells_of(tight.labels));
  EXPECT_EQ(pixels_of(strided.kept), pixels_of(tight.kept));
  binimg::compat::LabelTables tables;
  binimg::compat::label_traced(binimg::ConstImageView(padded.data(), width, height, stride),
                               tables);
  EXPECT_EQ(cells_of(tables.labels), cells_of(tight.labels));
}

// Separate one-row bars of the given lengths in a width x height image, one every other row.
binimg::Image bars(int width, int height, const std::vector<int>& lengths) {
  // Only foreground is written, so this counts on a new Image being zero. Lengths may not exceed
  // width, and n bars need at least 2n - 1 rows.
  binimg::Image image(width, height);
  for (std::size_t k = 0; k < lengths.size(); ++k) {
    for (int x = 0; x < lengths[k]; ++x) {
      // The empty row between bars keeps them apart, and going down the image gives bar k the
      // label k + 1.
      image[static_cast<int>(2 * k)][x] = 255;
    }
  }
  return image;
}

TEST(Label, ChoosesTheThresholdAtTheLargestRelativeDrop) {
  struct Case {
    const char* name;
    int width, height;
    std::vector<int> lengths;
    // The second largest area over the image's pixel count: 10 / (100 * 100) = 0.001. It is 0 with
    // fewer than two regions.
    double second_share;
    // With 2, the drop from the largest area to the second is left out; for areas 30 and 29 that
    // leaves no drop at all.
    int first_step;
    // Each drop is the loss relative to the larger neighbour in the ranking: 100, 90, 80, 5 gives
    // 10/100, 10/90 and 75/80.
    std::vector<float> drops;
    // The area just before the largest drop, 80 in that example, and itself still kept. It is 0,
    // keeping everything, when there is no drop or the largest is 0.
    std::int64_t min_area;
    std::vector<bool> kept;
  } const cases[] = {
      {"50 and 10 in 100 x 100", 100, 100, {50, 10}, 0.001, 1, {0.8f}, 50, {true, false}},
      {"30 and 29 in 10 x 10: the only step is skipped",
       30,
       10,
       {30, 29},
       29.0 / 300,
       2,
       {},
       0,
       {true, true}},
      {"equal areas keep everything", 100, 100, {20, 20}, 0.002, 1, {0.0f}, 0, {true, true}},
      {"the first of equal drops wins",
       100,
       100,
       {40, 20, 10},
       0.002,
       1,
       {0.5f, 0.5f},
       40,
       {true, false, false}},
      {"100, 90, 80 and 5",
       100,
       100,
       {100, 90, 80, 5},
       0.009,
       1,
       {0.1f, 1.0f / 9, 0.9375f},
       80,
       {true, true, true, false}},
      {"one region", 5, 5, {4}, 0.0, 1, {}, 0, {true}},
      {"no region", 5, 5, {}, 0.0, 1, {}, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const binimg::LabelResult result = binimg::label(bars(c.width, c.height, c.lengths));
    EXPECT_DOUBLE_EQ(result.threshold.second_share, c.second_share);
    EXPECT_EQ(result.threshold.first_step, c.first_step);
    // Compares the floats exactly, without tolerance.
    EXPECT_EQ(result.threshold.drops, c.drops);
    EXPECT_EQ(result.threshold.min_area, c.min_area);
    EXPECT_EQ(result.threshold.automatic_min_area, c.min_area);
    EXPECT_TRUE(result.threshold.automatic);
    std::vector<bool> kept;
    for (const binimg::Region& r : result.regions) {
      kept.push_back(r.kept);
    }
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(result.kept_count, std::count(c.kept.begin(), c.kept.end(), true));
  }
}

TEST(Label, RanksLargestFirstWithEqualAreasInLabelOrder) {
  const binimg::LabelResult result = binimg::label(bars(20, 12, {3, 7, 3, 9, 7, 1}));
  // The areas by label are 3, 7, 3, 9, 7, 1: label 4 leads with 9, then 2 and 5 tie at 7 and 1 and
  // 3 tie at 3, each pair in label order.
  EXPECT_EQ(result.ranking, (std::vector<std::int32_t>{4, 2, 5, 1, 3, 6}));
}

TEST(Label, AFixedMinimumSizeReplacesTheAutomaticThreshold) {
  const binimg::Image image = bars(100, 100, {40, 20, 10});
  struct Case {
    std::int64_t min_size;
    // The limit is inclusive, so the bar of 20 survives a minimum of 20, while 41 exceeds the
    // largest bar and keeps nothing.
    std::vector<bool> kept;
  } const cases[] = {
      {0, {true, true, true}}, {20, {true, true, false}}, {41, {false, false, false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_size);
    const binimg::LabelResult result = binimg::label(image, {.min_size = c.min_size});
    // This holds for a minimum of 0 too: it is a fixed size like the others, not a request for the
    // automatic threshold.
    EXPECT_FALSE(result.threshold.automatic);
    EXPECT_EQ(result.threshold.min_area, c.min_size);
    EXPECT_EQ(result.threshold.automatic_min_area, 40);  // still reported
    for (std::size_t k = 0; k < c.kept.size(); ++k) {
      EXPECT_EQ(result.regions[k].kept, c.kept[k]) << k;
      EXPECT_EQ(result.kept[static_cast<int>(2 * k)][0], c.kept[k] ? 255 : 0) << k;
    }
  }
  EXPECT_THROW(binimg::label(image, {.min_size = -1}), binimg::Error);
}

TEST(Label, GivesAnEmptyResultForAnEmptyView) {
  // An empty view is valid input and does not throw, although a LabelImage with a zero side is
  // refused below.
  const binimg::LabelResult result = binimg::label(binimg::ConstImageView());
  EXPECT_TRUE(result.labels.empty());
  EXPECT_TRUE(result.regions.empty());
  EXPECT_TRUE(result.kept.empty());
  EXPECT_EQ(result.threshold.second_share, 0.0);
}

TEST(Label, RefusesWhatItCannotHold) {
  EXPECT_THROW(binimg::LabelImage(0, 4), binimg::Error);
  EXPECT_THROW(binimg::LabelImage(4, -1), binimg::Error);
  EXPECT_THROW(binimg::LabelImage(INT32_MAX, INT32_MAX), binimg::Error);

  binimg::LabelImage labels(3, 2);
  // 2 x 3 has as many pixels as 3 x 2, so comparing the pixel counts alone would let it through.
  binimg::Image wrong(2, 3);
  EXPECT_THROW(binimg::kept_regions_into(labels, wrong, {}), binimg::Error);
  labels[1][2] = -4;
  EXPECT_THROW(binimg::measure_regions(labels), binimg::Error);
}

TEST(Label, PaintsOnlyKeptRegionsAndClearsTheRest) {
  binimg::LabelImage labels(4, 1);
  labels[0][0] = 1;
  labels[0][1] = 2;
  labels[0][3] = 7;  // beyond the records: background
  std::vector<binimg::Region> regions(2);
  regions[0] = {.label = 1, .area = 1, .kept = false};
  regions[1] = {.label = 2, .area = 1, .kept = true};
  binimg::Image out(4, 1);
  // The value 99 shows that background pixels are written too, not merely left as they were.
  for (int x = 0; x < 4; ++x) {
    out[0][x] = 99;
  }
  binimg::kept_regions_into(labels, out, regions);
  // Labels 1, 2, 0 and 7 give dropped, kept, background and background. The length 4 is needed
  // because the literal starts with a zero byte.
  EXPECT_EQ(pixels_of(out), std::string("\0\xff\0\0", 4));
}

}  // namespace
