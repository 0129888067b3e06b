// binimg::region_props: the edge cases as a table of hand values (one-pixel regions, lines one
// pixel wide, regions on the border, holes, labels with gaps, a region of the whole image, no
// region), the grey-value properties, the columns of the table, the per-region steps against a
// pixel-by-pixel count on random labels, and refused input.
#include "binimg/region_props.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

using binimg::RegionProperty;
using binimg::RegionProps;

// Rows of characters: '.' is 0, a digit or letter its base-36 value.
binimg::LabelImage labels_of(const std::vector<std::string>& rows) {
  binimg::LabelImage labels(static_cast<int>(rows[0].size()), static_cast<int>(rows.size()));
  for (int y = 0; y < labels.height(); ++y) {
    for (int x = 0; x < labels.width(); ++x) {
      const char ch = rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)];
      labels[y][x] = ch == '.' ? 0 : std::stoi(std::string(1, ch), nullptr, 36);
    }
  }
  return labels;
}

std::vector<RegionProps> measure_all(binimg::ConstLabelView labels) {
  const std::vector<RegionProperty> all = binimg::all_region_properties(false);
  return binimg::region_props(labels, all);
}

const double kSqrt2 = std::sqrt(2.0);
const double kPi = std::numbers::pi;

struct Case {
  const char* name;
  std::vector<std::string> rows;
  std::int64_t area, euler, convex, filled;
  double perimeter, crofton, feret, major, minor, eccentricity, orientation;
};

// Perimeter: each border pixel by its border neighbours (1 for a straight step, sqrt 2 for a
// diagonal one, 0 for a line's end). Crofton: the 2 x 2 windows' patterns (a lone pixel is one
// window of each corner). Axes: 4 sqrt of the inertia tensor's eigenvalues.
const double kPixelCrofton = kPi / 4 * (1 + 1 / kSqrt2) + kPi / (4 * kSqrt2) + kPi / 4;
const std::vector<Case> kCases = {
    {"one pixel", {"...", ".1.", "..."}, 1, 1, 1, 1, 0.0, kPixelCrofton, 1.0, 0, 0, 0, kPi / 4},
    // A row of 5: variance of columns 2, of rows 0, so the minor axis is 0 and the eccentricity 1.
    {"row line on the border",
     {"11111"},
     5,
     1,
     5,
     5,
     3.0,
     10.265992653082646,
     5.0,
     4 * std::sqrt(2.0),
     0,
     1,
     kPi / 2},
    {"diagonal line",
     {"1....", ".1...", "..1..", "...1.", "....1"},
     5,
     1,
     5,
     5,
     3 * kSqrt2,
     11.186143837593256,
     std::sqrt(41.0),
     8,
     0,
     1,
     -kPi / 4},
    {"whole image",
     {"111", "111", "111"},
     9,
     1,
     9,
     9,
     8.0,
     10.265992653082646,
     std::sqrt(13.0),
     4 * std::sqrt(2.0 / 3.0),
     4 * std::sqrt(2.0 / 3.0),
     0,
     kPi / 4},
    {"ring with a hole",
     {"11111", "1...1", "1...1", "1...1", "11111"},
     16,
     0,
     25,
     25,
     16.0,
     28.116460897913456,
     std::sqrt(41.0),
     6.6332495807108,
     6.6332495807108,
     0,
     kPi / 4},
    // The hole meets the box's corner only diagonally: a hole for the Euler number (4-connected
    // background), not for the filling (8-connected).
    {"hole open at a corner",
     {".1111", "1...1", "1...1", "1...1", "11111"},
     15,
     0,
     24,
     15,
     14 + kSqrt2,
     27.005740163373865,
     std::sqrt(41.0),
     6.850790708621402,
     6.150700050491092,
     0.44038550605054416,
     kPi / 4},
    // The hull's edge from (0, 0.5) to (2, 2.5) takes in the pixel (1, 1). Equal variances of
    // rows and columns with a negative off-diagonal entry: scikit-image 0.19's -pi / 4.
    {"L",
     {"1..", "1..", "111"},
     5,
     1,
     6,
     5,
     3.0,
     9.710632285812851,
     std::sqrt(13.0),
     4.0,
     2.1166010488516727,
     0.848528137423857,
     -kPi / 4},
    // One label in two places: two components, a hull across the gap.
    {"split region", {"3..3"}, 2, 2, 4, 2, 0.0, 2 * kPixelCrofton, 4.0, 6.0, 0, 1, kPi / 2},
};

TEST(RegionProps, EdgeCasesHaveTheirHandValues) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const std::vector<RegionProps> regions = measure_all(labels_of(c.rows));
    ASSERT_EQ(regions.size(), 1u);
    const RegionProps& r = regions[0];
    EXPECT_EQ(r.area, c.area);
    EXPECT_EQ(r.euler_number, c.euler);
    EXPECT_EQ(r.area_convex, c.convex);
    EXPECT_EQ(r.area_filled, c.filled);
    EXPECT_NEAR(r.perimeter, c.perimeter, 1e-12);
    EXPECT_NEAR(r.perimeter_crofton, c.crofton, 1e-12);
    EXPECT_NEAR(r.feret_diameter_max, c.feret, 1e-12);
    EXPECT_NEAR(r.axis_major_length, c.major, 1e-12);
    EXPECT_EQ(r.axis_minor_length == 0, c.minor == 0);  // zero exactly, not nearly
    EXPECT_NEAR(r.axis_minor_length, c.minor, 1e-12);
    EXPECT_NEAR(r.eccentricity, c.eccentricity, 1e-12);
    EXPECT_NEAR(r.orientation, c.orientation, 1e-12);
    EXPECT_DOUBLE_EQ(r.solidity, static_cast<double>(c.area) / static_cast<double>(c.convex));
  }
}

TEST(RegionProps, LabelsWithGapsComeInLabelOrderWithTheirBoxes) {
  const std::vector<RegionProps> regions = measure_all(labels_of({"..z.2", "..z.2", "....."}));
  ASSERT_EQ(regions.size(), 2u);
  EXPECT_EQ(regions[0].label, 2);
  EXPECT_EQ(regions[1].label, 35);
  EXPECT_EQ(regions[0].bbox, (std::array<int, 4>{0, 4, 2, 5}));
  EXPECT_EQ(regions[1].bbox, (std::array<int, 4>{0, 2, 2, 3}));
  EXPECT_EQ(regions[0].centroid, (std::array<double, 2>{0.5, 4.0}));
  EXPECT_EQ(regions[0].centroid_local, (std::array<double, 2>{0.5, 0.0}));
  EXPECT_EQ(regions[1].area_bbox, 2);
}

TEST(RegionProps, NegativeLabelsAreBackground) {
  binimg::LabelImage labels = labels_of({"11", ".."});
  labels[1][0] = -4;
  const std::vector<RegionProps> regions = measure_all(labels);
  ASSERT_EQ(regions.size(), 1u);
  EXPECT_EQ(regions[0].area, 2);
  EXPECT_EQ(regions[0].perimeter, 0.0);  // two line ends
}

TEST(RegionProps, AnImageWithoutRegionsHasEmptyColumns) {
  const std::vector<RegionProps> regions = measure_all(labels_of({"...", "..."}));
  EXPECT_TRUE(regions.empty());
  const auto columns = binimg::region_props_table(regions, {"label", "bbox", "moments_hu"});
  ASSERT_EQ(columns.size(), 1u + 4u + 7u);
  for (const binimg::RegionColumn& c : columns) {
    EXPECT_TRUE(c.values.empty());
  }
}

TEST(RegionProps, MomentsOfARectangleAreItsSumsOfPowers) {
  // Rows 1..2, columns 1..3: local rows {0, 1}, columns {0, 1, 2}.
  const std::vector<RegionProps> regions = measure_all(labels_of({".....", ".111.", ".111."}));
  const RegionProps& r = regions[0];
  EXPECT_EQ(r.moments[0][0], 6);
  EXPECT_EQ(r.moments[1][0], 3);            // Σ row
  EXPECT_EQ(r.moments[0][3], 2 * 9);        // Σ column^3
  EXPECT_EQ(r.moments[3][3], 1 * 9);        // Σ row^3 column^3
  EXPECT_EQ(r.moments_central[2][0], 1.5);  // 6 pixels at ±1/2
  EXPECT_EQ(r.moments_central[0][2], 4.0);  // 4 pixels at ±1
  EXPECT_EQ(r.moments_central[1][1], 0.0);
  EXPECT_EQ(r.moments_central[2][1], 0.0);
  EXPECT_DOUBLE_EQ(r.moments_normalized[2][0], 1.5 / 36);
  EXPECT_TRUE(std::isnan(r.moments_normalized[1][0]));
  EXPECT_DOUBLE_EQ(r.moments_hu[0], (1.5 + 4.0) / 36);
  EXPECT_EQ(r.inertia_tensor, (std::array<double, 4>{4.0 / 6, 0, 0, 1.5 / 6}));
  EXPECT_DOUBLE_EQ(r.orientation, kPi / 2);  // the long axis along the columns
}

TEST(RegionProps, GreyValuesWeighTheRegion) {
  const binimg::LabelImage labels = labels_of({"11", "1."});
  const std::uint8_t grey[] = {10, 30, 20, 99};
  const binimg::ConstImageView intensity(grey, 2, 2, 2);
  const std::vector<RegionProperty> asked = {
      RegionProperty::intensity_min, RegionProperty::intensity_mean, RegionProperty::intensity_max,
      RegionProperty::centroid_weighted, RegionProperty::moments_weighted_central};
  const RegionProps r = binimg::region_props(labels, asked, intensity)[0];
  EXPECT_EQ(r.intensity_min, 10);
  EXPECT_EQ(r.intensity_max, 30);
  EXPECT_EQ(r.intensity_mean, 20);
  EXPECT_DOUBLE_EQ(r.centroid_weighted[0], 20.0 / 60);
  EXPECT_DOUBLE_EQ(r.centroid_weighted[1], 30.0 / 60);
  EXPECT_EQ(r.moments_weighted[0][0], 60);
  // Σ I (column - 1/2)^2 = 60 / 4.
  EXPECT_DOUBLE_EQ(r.moments_weighted_central[0][2], 15.0);
}

TEST(RegionProps, SixteenBitGreyValuesWeighTheRegionToo) {
  const binimg::LabelImage labels = labels_of({"11", "1."});
  binimg::GreyImage grey;
  grey.width = 2;
  grey.height = 2;
  grey.maxval = 65535;
  grey.grey16 = {1000, 65535, 30000, 7};
  const std::vector<RegionProperty> asked = {RegionProperty::intensity_min,
                                             RegionProperty::intensity_max,
                                             RegionProperty::moments_weighted};
  const RegionProps r = binimg::region_props(labels, asked, grey)[0];
  EXPECT_EQ(r.intensity_min, 1000);
  EXPECT_EQ(r.intensity_max, 65535);
  EXPECT_EQ(r.moments_weighted[0][0], 96535);
  EXPECT_EQ(r.moments_weighted[1][0], 30000);  // Σ I row
  EXPECT_EQ(r.moments_weighted[0][3], 65535);  // Σ I column^3
  grey.grey16.pop_back();
  EXPECT_THROW(binimg::region_props(labels, asked, grey), binimg::Error);
}

TEST(RegionProps, TableSplitsColumnsAsScikitImageAndKeepsOlderNames) {
  const std::vector<RegionProps> regions = measure_all(labels_of({"1.", ".2"}));
  const auto columns =
      binimg::region_props_table(regions, {"label", "bbox", "inertia_tensor", "convex_area"});
  std::vector<std::string> names;
  for (const auto& c : columns) {
    names.push_back(c.name);
  }
  EXPECT_EQ(names,
            (std::vector<std::string>{"label", "bbox-0", "bbox-1", "bbox-2", "bbox-3",
                                      "inertia_tensor-0-0", "inertia_tensor-0-1",
                                      "inertia_tensor-1-0", "inertia_tensor-1-1", "convex_area"}));
  EXPECT_TRUE(columns[0].integer);
  EXPECT_FALSE(columns[5].integer);
  EXPECT_EQ(columns[0].values, (std::vector<double>{1, 2}));
  EXPECT_EQ(columns[3].values, (std::vector<double>{1, 2}));  // bbox-2: max_row
}

// A plain count of each region's pixels, holes and hull, pixel by pixel, on random labels with
// holes and scattered pieces.
TEST(RegionProps, PerRegionStepsMatchAPixelCountOnRandomLabels) {
  std::mt19937 random(7);
  for (int round = 0; round < 30; ++round) {
    const int w = 1 + static_cast<int>(random() % 24);
    const int h = 1 + static_cast<int>(random() % 24);
    const int count = 1 + static_cast<int>(random() % 5);
    binimg::LabelImage labels(w, h);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        labels[y][x] = random() % 3 == 0 ? 0 : 1 + static_cast<int>(random() % count);
      }
    }
    const std::vector<RegionProps> regions = measure_all(labels);
    for (const RegionProps& r : regions) {
      SCOPED_TRACE(round);
      std::int64_t area = 0;
      for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
          area += labels[y][x] == r.label ? 1 : 0;
        }
      }
      EXPECT_EQ(r.area, area);
      EXPECT_GE(r.area_filled, r.area);
      EXPECT_LE(r.area_filled, r.area_bbox);
      EXPECT_GE(r.area_convex, r.area_filled);  // a hull holds every hole
      EXPECT_LE(r.area_convex, r.area_bbox);
      const double diagonal = std::hypot(r.bbox[2] - r.bbox[0], r.bbox[3] - r.bbox[1]);
      EXPECT_LE(r.feret_diameter_max, diagonal + 1e-12);
    }
  }
}

TEST(RegionProps, AViewOfRowsWithGapsMeasuresAsTheImage) {
  // The labels of "1.2" / "11." in rows 5 apart, with junk between them.
  const std::int32_t cells[] = {1, 0, 2, 77, 77, 1, 1, 0};
  const binimg::ConstLabelView view(cells, 3, 2, 5);
  const std::vector<RegionProps> regions = measure_all(view);
  const std::vector<RegionProps> expected = measure_all(labels_of({"1.2", "11."}));
  ASSERT_EQ(regions.size(), expected.size());
  for (std::size_t k = 0; k < regions.size(); ++k) {
    EXPECT_EQ(regions[k].area, expected[k].area);
    EXPECT_EQ(regions[k].bbox, expected[k].bbox);
    EXPECT_EQ(regions[k].perimeter_crofton, expected[k].perimeter_crofton);
    EXPECT_EQ(regions[k].moments, expected[k].moments);
  }
  EXPECT_THROW(binimg::ConstLabelView(nullptr, 3, 2, 3), binimg::Error);
  EXPECT_THROW(binimg::ConstLabelView(cells, 3, 2, 2), binimg::Error);
}

TEST(RegionProps, RefusesWhatItCannotMeasure) {
  const binimg::LabelImage labels = labels_of({"1.", ".."});
  const std::vector<RegionProperty> mean = {RegionProperty::intensity_mean};
  try {
    binimg::region_props(labels, mean);
    FAIL();
  } catch (const binimg::Error& e) {
    EXPECT_STREQ(e.what(), "property intensity_mean needs an intensity image");
  }
  const std::uint8_t grey[3] = {};
  try {
    binimg::region_props(labels, mean, binimg::ConstImageView(grey, 3, 1, 3));
    FAIL();
  } catch (const binimg::Error& e) {
    EXPECT_STREQ(e.what(), "intensity image 3 x 1 does not match labels 2 x 2");
  }
  try {
    binimg::parse_region_properties({"area", "roundness"});
    FAIL();
  } catch (const binimg::Error& e) {
    EXPECT_STREQ(e.what(), "unknown region property roundness");
  }
  try {
    binimg::parse_region_properties({"coords"});
    FAIL();
  } catch (const binimg::Error& e) {
    EXPECT_STREQ(e.what(), "region property coords is an image, not a number");
  }
}

}  // namespace
