// One image on several threads: every threaded function gives the same bytes for 1 to 16
// threads, on random images and pictures of awkward sizes (a single row or column, primes, sizes
// that no count divides). Run under ThreadSanitizer in CI, so the images stay small.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "binimg/hough.h"
#include "binimg/image.h"
#include "binimg/image_file.h"
#include "binimg/label.h"
#include "binimg/region_props.h"
#include "binimg/rotate.h"
#include "binimg/skeleton_graph.h"
#include "binimg/thin.h"
#include "binimg/threads.h"
#include "hough_refine.h"

namespace {

constexpr int kMostThreads = 16;

struct Case {
  std::string name;
  binimg::Image image;
};

// Foreground with probability `density`, in blobs of `blob` pixels square.
binimg::Image noise(int width, int height, double density, int blob, unsigned seed) {
  std::mt19937 draw(seed);
  std::bernoulli_distribution white(density);
  binimg::Image image(width, height);
  for (int y = 0; y < height; y += blob) {
    for (int x = 0; x < width; x += blob) {
      if (!white(draw)) {
        continue;
      }
      for (int dy = 0; dy < blob && y + dy < height; ++dy) {
        for (int dx = 0; dx < blob && x + dx < width; ++dx) {
          image[y + dy][x + dx] = binimg::kForeground;
        }
      }
    }
  }
  return image;
}

// Filled discs and thick bars, the shapes that take thinning many passes.
binimg::Image shapes(int width, int height, unsigned seed) {
  std::mt19937 draw(seed);
  binimg::Image image(width, height);
  for (int shape = 0; shape < 12; ++shape) {
    const int cx = static_cast<int>(draw() % static_cast<unsigned>(width));
    const int cy = static_cast<int>(draw() % static_cast<unsigned>(height));
    const int r = 3 + static_cast<int>(draw() % 30);
    const bool bar = shape % 3 == 0;
    for (int y = cy - r; y <= cy + r; ++y) {
      for (int x = cx - 3 * r; x <= cx + 3 * r; ++x) {
        const bool inside =
            bar ? std::abs(y - cy) <= r / 3 : (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        if (inside && image.view().contains(x, y)) {
          image[y][x] = binimg::kForeground;
        }
      }
    }
  }
  return image;
}

// Rings a few pixels wide, one inside another, and one with a bar through it: thinned, closed
// loops that meet no node and loops from a junction back to it, across many bands of rows.
binimg::Image rings(int width, int height) {
  binimg::Image image(width, height);
  struct Ring {
    int cx, cy, r;
  };
  constexpr Ring kRings[] = {{60, 70, 50}, {60, 70, 30}, {150, 160, 45}, {150, 40, 20}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (const Ring& ring : kRings) {
        const int d2 = (x - ring.cx) * (x - ring.cx) + (y - ring.cy) * (y - ring.cy);
        if (d2 >= (ring.r - 2) * (ring.r - 2) && d2 <= (ring.r + 2) * (ring.r + 2)) {
          image[y][x] = binimg::kForeground;
        }
      }
      if (y >= 158 && y <= 161 && x >= 100 && x <= 200) {
        image[y][x] = binimg::kForeground;
      }
    }
  }
  return image;
}

std::vector<Case> cases() {
  std::vector<Case> all;
  all.push_back({"row_1x257", noise(257, 1, 0.5, 1, 1)});
  all.push_back({"column_1x263", noise(1, 263, 0.5, 1, 2)});
  all.push_back({"two_rows_300x2", noise(300, 2, 0.6, 1, 3)});
  all.push_back({"three_rows_97x3", noise(97, 3, 0.7, 1, 12)});
  all.push_back({"noise_131x67", noise(131, 67, 0.45, 1, 4)});
  all.push_back({"noise_151x389", noise(151, 389, 0.45, 1, 10)});
  all.push_back({"blobs_257x263", noise(257, 263, 0.5, 3, 5)});
  all.push_back({"sparse_199x331", noise(199, 331, 0.05, 1, 6)});
  all.push_back({"full_97x193", noise(97, 193, 1.0, 1, 7)});
  all.push_back({"empty_64x129", binimg::Image(64, 129)});
  all.push_back({"shapes_293x307", shapes(293, 307, 8)});
  all.push_back({"shapes_130x521", shapes(130, 521, 9)});
  all.push_back({"discs_1500x97", shapes(1500, 97, 11)});
  all.push_back({"rings_211x233", rings(211, 233)});
#ifdef BINIMG_TEST_PICTURE
  // A real picture: the demo's scanned page, its ink as foreground.
  if (binimg::png_supported()) {
    binimg::Threshold ink;
    ink.invert = true;
    all.push_back({"page", binimg::read_binary(BINIMG_TEST_PICTURE, ink)});
  }
#endif
  return all;
}

// The first pixel (x, y) where two images of one size differ, or "none".
std::string first_difference(binimg::ConstImageView a, binimg::ConstImageView b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return "none";
}

class ThreadCount : public ::testing::TestWithParam<int> {
 protected:
  static const std::vector<Case>& images() {
    static const std::vector<Case> all = cases();
    return all;
  }
};

TEST(Threads, CountsBelowOneAreRefused) {
  EXPECT_THROW(binimg::Threads(0), binimg::Error);
  EXPECT_THROW(binimg::Threads(-3), binimg::Error);
  EXPECT_EQ(binimg::Threads().count(), 1);
  EXPECT_GE(binimg::Threads::all().count(), 1);
}

TEST_P(ThreadCount, RotationIsTheSame) {
  const binimg::Threads threads(GetParam());
  for (const Case& c : images()) {
    // At 0 degrees the mapping copies the image, so the clean-up alone decides every row.
    for (const double degrees : {0.0, 30.0, -61.0, 90.0, 200.0}) {
      const binimg::Image one = binimg::rotate(c.image, degrees);
      const binimg::Image many = binimg::rotate(c.image, degrees, threads);
      EXPECT_EQ(first_difference(one, many), "none") << c.name << " at " << degrees << " degrees";
      for (const bool expand : {false, true}) {
        const binimg::Image inverse_one = binimg::rotate_inverse(c.image, degrees, expand);
        const binimg::Image inverse_many =
            binimg::rotate_inverse(c.image, degrees, expand, threads);
        EXPECT_EQ(first_difference(inverse_one, inverse_many), "none")
            << c.name << " by inverse mapping at " << degrees << " degrees, expand " << expand;
      }
    }
  }
}

TEST_P(ThreadCount, HoughVotesAndPeaksAreTheSame) {
  const binimg::Threads threads(GetParam());
  for (const Case& c : images()) {
    const binimg::HoughVotes one = binimg::hough_votes(c.image);
    const binimg::HoughVotes many = binimg::hough_votes(c.image, threads);
    EXPECT_EQ(one.votes, many.votes) << c.name;
    EXPECT_EQ(one.white_pixels, many.white_pixels) << c.name;
    EXPECT_EQ(one.strongest, many.strongest) << c.name;
    EXPECT_EQ(one.foreground_bands, many.foreground_bands) << c.name;
    EXPECT_FALSE(one.other_values || many.other_values) << c.name;
    const binimg::HoughPeakPlane peaks_one = binimg::hough_peak_plane(c.image, one);
    const binimg::HoughPeakPlane peaks_many = binimg::hough_peak_plane(c.image, one, threads);
    EXPECT_EQ(first_difference(peaks_one.plane, peaks_many.plane), "none") << c.name;
    // Votes without their pixel bits: the peak search reads the image itself, to the same peaks.
    binimg::HoughVotes bare = many;
    bare.foreground_bands.clear();
    const binimg::HoughPeakPlane peaks_read = binimg::hough_peak_plane(c.image, bare, threads);
    EXPECT_EQ(first_difference(peaks_one.plane, peaks_read.plane), "none") << c.name;
    EXPECT_EQ(peaks_one.kept.size(), peaks_read.kept.size()) << c.name;
    ASSERT_EQ(peaks_one.kept.size(), peaks_many.kept.size()) << c.name;
    for (std::size_t i = 0; i < peaks_one.kept.size(); ++i) {
      EXPECT_EQ(peaks_one.kept[i].rho_index, peaks_many.kept[i].rho_index) << c.name << " " << i;
      EXPECT_EQ(peaks_one.kept[i].theta_index, peaks_many.kept[i].theta_index) << c.name;
      EXPECT_EQ(peaks_one.kept[i].votes, peaks_many.kept[i].votes) << c.name;
    }
    ASSERT_EQ(peaks_one.lines.size(), peaks_many.lines.size()) << c.name;
    for (std::size_t i = 0; i < peaks_one.lines.size(); ++i) {
      const binimg::HoughLine& a = peaks_one.lines[i];
      const binimg::HoughLine& b = peaks_many.lines[i];
      EXPECT_TRUE(a.rho_index == b.rho_index && a.theta_index == b.theta_index && a.rho == b.rho &&
                  a.theta == b.theta && a.reach == b.reach && a.pixels == b.pixels)
          << c.name << ", line " << i;
    }
  }
}

// One pixel neither 0 nor 255 anywhere (a row's first or last word, the middle of a long row,
// the last band of rows) is seen on every thread count, and casts no vote.
TEST_P(ThreadCount, HoughVotesTellOfOtherValues) {
  const binimg::Threads threads(GetParam());
  std::vector<Case> small;
  small.push_back({"row_1x257", noise(257, 1, 0.5, 1, 1)});
  small.push_back({"column_1x263", noise(1, 263, 0.5, 1, 2)});
  small.push_back({"noise_131x67", noise(131, 67, 0.45, 1, 4)});
  small.push_back({"discs_1500x97", shapes(1500, 97, 11)});
  small.push_back({"empty_64x129", binimg::Image(64, 129)});
  for (const Case& c : small) {
    const int w = c.image.width();
    const int h = c.image.height();
    const struct {
      int x, y;
      std::uint8_t value;
    } others[] = {{0, 0, 1}, {w - 1, h - 1, 254}, {w / 2, h / 2, 7}, {w - 1, 0, 128}};
    for (const auto& other : others) {
      binimg::Image image = binimg::Image::copy_of(c.image);
      image[other.y][other.x] = binimg::kBackground;
      const binimg::HoughVotes without = binimg::hough_votes(image);
      image[other.y][other.x] = other.value;
      const binimg::HoughVotes one = binimg::hough_votes(image);
      const binimg::HoughVotes many = binimg::hough_votes(image, threads);
      const std::string where =
          c.name + " at (" + std::to_string(other.x) + ", " + std::to_string(other.y) + ")";
      EXPECT_TRUE(one.other_values) << where;
      EXPECT_TRUE(many.other_values) << where;
      EXPECT_FALSE(without.other_values) << where;
      EXPECT_EQ(many.votes, without.votes) << where;
    }
  }
}

// Strokes at 0, 45 and 90 degrees, whose bands hold many pixels at one place along the line,
// thick strokes at other angles, a dotted row too sparse to sort bin by bin, and noise: wide
// enough that a band is walked in several pieces.
binimg::Image fit_picture() {
  binimg::Image image(1201, 877);
  const auto stroke = [&](double x0, double y0, double x1, double y1, double half) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double length = std::sqrt(dx * dx + dy * dy);
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const double along = ((x - x0) * dx + (y - y0) * dy) / length;
        const double across = ((x - x0) * dy - (y - y0) * dx) / length;
        if (along >= 0 && along <= length && std::fabs(across) <= half) {
          image[y][x] = binimg::kForeground;
        }
      }
    }
  };
  stroke(40, 300, 1150, 300, 1.5);
  stroke(600, 20, 600, 850, 1);
  stroke(100, 100, 800, 800, 1.5);
  stroke(50, 700, 1180, 90, 2);
  stroke(300, 860, 420, 30, 1.5);
  for (int x = 20; x < 1190; x += 37) {
    image[820][x] = binimg::kForeground;
  }
  std::mt19937 draw(27);
  for (int i = 0; i < 3000; ++i) {
    image[static_cast<int>(draw() % 877)][static_cast<int>(draw() % 1201)] = binimg::kForeground;
  }
  return image;
}

// The line fit of a peak on several workers (each band walked, counted and sorted a stretch of
// the image a piece) gives the one thread's cell, reach, length and line to the last bit, and
// its bands are sorted into the same order (which the fit's sums hang on, places shared
// included): at the plane's strongest cells and their neighbours, where bands share places, are
// sparse or empty.
TEST_P(ThreadCount, LineFitsAndTheirBandsAreTheSame) {
  static const binimg::Image image = fit_picture();
  const binimg::HoughVotes votes = binimg::hough_votes(image);
  const binimg::HoughGeometry& g = votes.geometry;
  const std::size_t row_words = (static_cast<std::size_t>(image.width()) + 63) / 64;
  const std::size_t column_words = (static_cast<std::size_t>(image.height()) + 63) / 64;
  std::vector<std::uint64_t> rows(row_words * static_cast<std::size_t>(image.height()), 0);
  std::vector<std::uint64_t> columns(column_words * static_cast<std::size_t>(image.width()), 0);
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image[y][x] == binimg::kForeground) {
        const auto ux = static_cast<std::size_t>(x);
        const auto uy = static_cast<std::size_t>(y);
        rows[uy * row_words + ux / 64] |= std::uint64_t{1} << (ux % 64);
        columns[ux * column_words + uy / 64] |= std::uint64_t{1} << (uy % 64);
      }
    }
  }
  const binimg::detail::PixelBits bits{rows.data(), row_words, columns.data(), column_words};
  std::vector<std::pair<int, int>> cells;
  for (int r = 0; r < binimg::kPlaneHeight; ++r) {
    for (int t = 0; t < binimg::kPlaneWidth; ++t) {
      if (votes.at(t, r) >= 150 && binimg::hough_is_local_maximum(votes, t, r)) {
        for (const int dt : {-2, 0, 1}) {
          cells.emplace_back((t + dt + binimg::kPlaneWidth) % binimg::kPlaneWidth, r);
        }
      }
    }
  }
  // The dotted row, the exact axes and diagonal, and cells of no stroke at all.
  for (const auto& [t, r] : std::vector<std::pair<int, int>>{{180, g.nearest_row(820)},
                                                             {180, g.nearest_row(300)},
                                                             {0, g.nearest_row(600)},
                                                             {90, 360},
                                                             {270, 360},
                                                             {45, 0}}) {
    cells.emplace_back(t, r);
  }
  ASSERT_GT(cells.size(), 20U);
  binimg::detail::Workers one{binimg::Threads()};
  binimg::detail::Workers many{binimg::Threads(GetParam())};
  binimg::detail::FitWork work_one;
  binimg::detail::FitWork work_many;
  for (const auto& [t, r] : cells) {
    const std::string cell = "cell (" + std::to_string(t) + ", " + std::to_string(r) + ")";
    double origin_one = 0;
    double origin_many = 0;
    const bool any = binimg::detail::sorted_band_pixels(
        g.width(), g.height(), g.cos(t), g.sin(t), g.rho(r), 3.5, bits, work_one, one, origin_one);
    ASSERT_EQ(
        any, binimg::detail::sorted_band_pixels(g.width(), g.height(), g.cos(t), g.sin(t), g.rho(r),
                                                3.5, bits, work_many, many, origin_many))
        << cell;
    if (any) {
      ASSERT_EQ(work_one.band.size(), work_many.band.size()) << cell;
      for (std::size_t i = 0; i < work_one.band.size(); ++i) {
        const binimg::detail::BandPixel& a = work_one.band[i];
        const binimg::detail::BandPixel& b = work_many.band[i];
        ASSERT_TRUE(a.u == b.u && a.v == b.v && a.x == b.x && a.y == b.y)
            << cell << ", pixel " << i << " of " << work_one.band.size();
      }
      EXPECT_EQ(origin_one, origin_many) << cell;
      EXPECT_EQ(work_one.bins, work_many.bins) << cell;
    }
    const binimg::detail::RefinedCell a = binimg::detail::refine_peak(g, t, r, bits, work_one, one);
    const binimg::detail::RefinedCell b =
        binimg::detail::refine_peak(g, t, r, bits, work_many, many);
    EXPECT_TRUE(a.theta_index == b.theta_index && a.rho_index == b.rho_index &&
                a.reach == b.reach && a.length == b.length && a.fitted == b.fitted && a.c == b.c &&
                a.s == b.s && a.rho == b.rho)
        << cell;
  }
}

// The same image with marks (128) already on some foreground pixels and greys scattered over it:
// the first pass counts the marks as its own and clears them with its marks.
binimg::Image with_marks_and_greys(binimg::ConstImageView image) {
  binimg::Image marked = binimg::Image::copy_of(image);
  for (int y = 0; y < marked.height(); ++y) {
    for (int x = 0; x < marked.width(); ++x) {
      std::uint8_t& pixel = marked[y][x];
      if (pixel == binimg::kForeground && (5 * x + 3 * y) % 13 == 0) {
        pixel = binimg::kThinMark;
      } else if ((x + 2 * y) % 29 == 0) {
        pixel = 77;
      }
    }
  }
  return marked;
}

TEST_P(ThreadCount, ThinningIsTheSame) {
  const binimg::Threads threads(GetParam());
  std::vector<Case> inputs;
  for (const Case& c : images()) {
    inputs.push_back({c.name, c.image.clone()});
    inputs.push_back({c.name + " with marks and greys", with_marks_and_greys(c.image)});
  }
  // Marks that stay: a first pass that deletes nothing keeps them.
  binimg::Image kept(41, 23);
  for (int x = 1; x < 40; x += 2) {
    kept[11][x] = binimg::kForeground;
    kept[3 + x % 17][x] = binimg::kThinMark;
  }
  inputs.push_back({"isolated pixels and marks", std::move(kept)});
  // Discs of many sizes on a wide image: a cache holds few of its rows, so the passes come in
  // many groups, and the visits fall off as the small discs end, so the groups share their
  // passes out unevenly and the last ones leave stages idle.
  binimg::Image discs(12000, 200);
  for (int r = 4, cx = 0; cx + 2 * r < discs.width() / 2;
       cx += 2 * r + 3, r = 4 + (r * 7 + 11) % 92) {
    for (int y = 100 - r; y <= 100 + r; ++y) {
      for (int x = cx; x <= cx + 2 * r; ++x) {
        if ((x - cx - r) * (x - cx - r) + (y - 100) * (y - 100) <= r * r) {
          discs[y][x] = binimg::kForeground;
        }
      }
    }
  }
  inputs.push_back({"wide discs", std::move(discs)});
  for (const Case& c : inputs) {
    for (const auto connectivity : {binimg::Connectivity::four, binimg::Connectivity::eight}) {
      binimg::Image one = c.image.clone();
      binimg::Image many = c.image.clone();
      const binimg::ThinResult a = binimg::thin_in_place(one, connectivity);
      const binimg::ThinResult b = binimg::thin_in_place(many, connectivity, threads);
      EXPECT_EQ(first_difference(one, many), "none")
          << c.name << ", connectivity " << static_cast<int>(connectivity);
      EXPECT_EQ(a.passes, b.passes) << c.name;
      EXPECT_EQ(a.deleted, b.deleted) << c.name;
      EXPECT_EQ(a.visits, b.visits) << c.name;
      // thin() copies the source on the threads.
      const binimg::Image copied = binimg::thin(c.image, connectivity, threads);
      EXPECT_EQ(first_difference(one, copied), "none") << c.name << ", thin()";
    }
  }
}

TEST_P(ThreadCount, SkeletonGraphIsTheSame) {
  const binimg::Threads threads(GetParam());
  for (const Case& c : images()) {
    // The raw image too: its wide areas are junctions, its noise single pixels and short lines.
    for (const bool thinned : {false, true}) {
      const binimg::Image skeleton = thinned ? binimg::thin(c.image) : c.image.clone();
      const binimg::SkeletonGraph one = binimg::skeleton_graph(skeleton);
      const binimg::SkeletonGraph many = binimg::skeleton_graph(skeleton, threads);
      const std::string name = c.name + (thinned ? ", thinned" : "");
      EXPECT_EQ(one.pixels, many.pixels) << name;
      EXPECT_EQ(one.skeletons, many.skeletons) << name;
      EXPECT_EQ(one.node_pixels, many.node_pixels) << name;
      EXPECT_EQ(one.node_begin, many.node_begin) << name;
      EXPECT_EQ(one.path_pixels, many.path_pixels) << name;
      EXPECT_EQ(one.path_begin, many.path_begin) << name;
      ASSERT_EQ(one.nodes.size(), many.nodes.size()) << name;
      for (std::size_t n = 0; n < one.nodes.size(); ++n) {
        const binimg::SkeletonNode& a = one.nodes[n];
        const binimg::SkeletonNode& b = many.nodes[n];
        EXPECT_TRUE(a.kind == b.kind && a.x == b.x && a.y == b.y && a.pixels == b.pixels &&
                    a.degree == b.degree && a.skeleton == b.skeleton)
            << name << ", node " << n;
      }
      ASSERT_EQ(one.branches.size(), many.branches.size()) << name;
      for (std::size_t k = 0; k < one.branches.size(); ++k) {
        const binimg::SkeletonBranch& a = one.branches[k];
        const binimg::SkeletonBranch& b = many.branches[k];
        EXPECT_TRUE(a.first_node == b.first_node && a.last_node == b.last_node &&
                    a.kind == b.kind && a.length == b.length && a.distance == b.distance &&
                    a.skeleton == b.skeleton)
            << name << ", branch " << k;
      }
    }
  }
}

bool same_regions(const binimg::Region& a, const binimg::Region& b) {
  return a.label == b.label && a.area == b.area && a.x == b.x && a.y == b.y && a.width == b.width &&
         a.height == b.height && a.centroid_x == b.centroid_x && a.centroid_y == b.centroid_y &&
         a.kept == b.kept;
}

TEST_P(ThreadCount, LabelsAndRecordsAreTheSame) {
  binimg::LabelOptions options;
  options.threads = binimg::Threads(GetParam());
  for (const Case& c : images()) {
    const binimg::LabelResult one = binimg::label(c.image);
    const binimg::LabelResult many = binimg::label(c.image, options);
    const auto cells = static_cast<std::size_t>(c.image.width()) * c.image.height();
    ASSERT_TRUE(std::equal(one.labels.data(), one.labels.data() + cells, many.labels.data()))
        << c.name;
    ASSERT_EQ(one.regions.size(), many.regions.size()) << c.name;
    EXPECT_TRUE(
        std::equal(one.regions.begin(), one.regions.end(), many.regions.begin(), same_regions))
        << c.name;
    EXPECT_EQ(one.ranking, many.ranking) << c.name;
    EXPECT_EQ(one.threshold.min_area, many.threshold.min_area) << c.name;
    EXPECT_EQ(one.threshold.drops, many.threshold.drops) << c.name;
    EXPECT_EQ(first_difference(one.kept, many.kept), "none") << c.name;
    // label() paints by the image's runs; the painter of any label image reads every cell.
    EXPECT_EQ(first_difference(many.kept, binimg::kept_regions(many.labels, many.regions)), "none")
        << c.name;
    const binimg::LabelImage alone = binimg::label_regions(c.image, options.threads);
    EXPECT_TRUE(std::equal(one.labels.data(), one.labels.data() + cells, alone.data())) << c.name;
  }
}

TEST_P(ThreadCount, RegionPropertiesAreTheSame) {
  const std::vector<binimg::RegionProperty> all = binimg::all_region_properties(false);
  for (const Case& c : images()) {
    const binimg::LabelImage labels = binimg::label_regions(c.image);
    const std::vector<std::string> names = {
        "label", "area_convex", "area_filled", "feret_diameter_max", "moments_hu", "perimeter"};
    const auto one = binimg::region_props_table(binimg::region_props(labels, all), names);
    const auto many = binimg::region_props_table(
        binimg::region_props(labels, all, binimg::ConstImageView(), binimg::Threads(GetParam())),
        names);
    ASSERT_EQ(one.size(), many.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
      EXPECT_EQ(one[k].values, many[k].values) << c.name << " " << one[k].name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OneToSixteen, ThreadCount, ::testing::Range(2, kMostThreads + 1));

}  // namespace
