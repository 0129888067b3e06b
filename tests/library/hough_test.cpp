// The Hough functions of the library: the listing and the lines of a plane, the votes against
// each pixel counted alone, images beyond 8192 and wider than high, views with a stride, and the
// refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "binimg/hough.h"
#include "binimg/hough_lines.h"
#include "e2e.h"
#include "hough_internal.h"
#include "hough_refine.h"
#include "raw_images.h"
#include "segment_images.h"

namespace {

using test_raw::image_of;

using test_raw::bytes_of;

TEST(HoughLines, ListingStopsAtTheLimitOrNotAtAll) {
  binimg::Image plane(360, 720);
  for (int t = 0; t < 150; ++t) {
    plane[3][t] = static_cast<std::uint8_t>(11 + t);
  }
  plane[5][0] = 10;  // drawn, never listed
  const std::vector<binimg::Peak> first = binimg::hough_list_peaks(plane, 100);
  ASSERT_EQ(first.size(), 100U);
  EXPECT_EQ(first[99].theta_index, 99);
  const std::vector<binimg::Peak> peaks = binimg::hough_list_peaks(plane);
  ASSERT_EQ(peaks.size(), 150U);
  EXPECT_EQ(peaks[149].rho_index, 3);
  EXPECT_EQ(peaks[149].theta_index, 149);
  EXPECT_EQ(peaks[149].votes, 160);
}

TEST(HoughLines, ALineInDegreesAndPixelsWithItsEnds) {
  // A 100 x 100 image, S = 133.33...: the cases of linedraw's own tests.
  const struct {
    int t, r;
    double rho, theta;
    bool visible;
    int x0, y0, x1, y1;
  } cases[] = {
      {0, 360, 0.0, 0.0, true, 0, 0, 0, 99},        // column 0, stepped along the rows
      {180, 360, 0.0, 90.0, true, 0, 0, 99, 0},     // row 0
      {180, 414, 20.0, 90.0, true, 0, 19, 99, 19},  // 19.999999999999996 truncates to 19
      {90, 360, 0.0, 45.0, true, 0, 0, 0, 0},       // the corner only
      {0, 0, -133.333, 0.0, false, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const binimg::HoughCellLine line = binimg::hough_cell_line(c.t, c.r, 100, 100);
    EXPECT_NEAR(line.rho, c.rho, 1e-3) << c.t << "," << c.r;
    EXPECT_EQ(line.theta_degrees, c.theta);
    EXPECT_EQ(line.visible, c.visible);
    if (c.visible) {
      EXPECT_EQ(line.x0, c.x0);
      EXPECT_EQ(line.y0, c.y0);
      EXPECT_EQ(line.x1, c.x1);
      EXPECT_EQ(line.y1, c.y1);
    }
  }
}

// A horizontal and a vertical line across an image of 10000 x 40 (wider than high, wider than
// 8192): the long one is kept and drawn back over its row, to within half a row's spacing (18.6
// pixels here); the short one has its cell in the votes.
TEST(HoughLarge, AWideImageBeyond8192) {
  constexpr int kWidth = 10000;
  constexpr int kHeight = 40;
  binimg::Image image(kWidth, kHeight);
  for (int x = 0; x < kWidth; ++x) {
    image[20][x] = 255;
  }
  for (int y = 0; y < kHeight; ++y) {
    image[y][5000] = 255;
  }
  const binimg::HoughVotes votes = binimg::hough_votes(image);
  EXPECT_EQ(votes.white_pixels, std::uint64_t{kWidth + kHeight - 1});
  const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, votes);
  ASSERT_EQ(peaks.kept.size(), 1U) << "only the long line is kept";
  const binimg::Peak kept = peaks.kept[0];
  EXPECT_EQ(kept.theta_index, 180);
  EXPECT_GE(kept.votes, std::uint32_t{kWidth});
  EXPECT_EQ(peaks.plane[kept.rho_index][kept.theta_index], 255);
  const double half_row = votes.geometry.rho_step() / 2 + 1;
  const binimg::HoughCellLine line =
      binimg::hough_cell_line(kept.theta_index, kept.rho_index, kWidth, kHeight);
  ASSERT_TRUE(line.visible);
  EXPECT_EQ(line.y0, line.y1);
  EXPECT_LE(std::abs(line.y0 - 20), half_row);
  EXPECT_EQ(line.x0, 0);
  EXPECT_EQ(line.x1, kWidth - 1);
  // The vertical line's cell, at theta 0 and rho 5000 (the rows reach 6693), holds its 40 pixels;
  // drawn, it is one column all the way down.
  const int r = votes.geometry.row_of(5000, 0, 0);
  ASSERT_GE(r, 0);
  EXPECT_GE(votes.at(0, r), std::uint32_t{kHeight});
  binimg::Image drawn(kWidth, kHeight);
  binimg::hough_draw_line(0, r, drawn);
  const binimg::HoughCellLine vertical = binimg::hough_cell_line(0, r, kWidth, kHeight);
  ASSERT_TRUE(vertical.visible);
  EXPECT_EQ(vertical.x0, vertical.x1);
  EXPECT_LE(std::abs(vertical.x0 - 5000), half_row);
  for (int y = 0; y < kHeight; ++y) {
    EXPECT_EQ(drawn[y][vertical.x0], 255) << y;
  }
}

// A tall image beyond 8192 rows: the vertical segment's peak, drawn, covers the segment.
TEST(HoughLarge, ATallImageBeyond8192) {
  constexpr int kWidth = 30;
  constexpr int kHeight = 9000;
  binimg::Image image(kWidth, kHeight);
  for (int y = 100; y < 8900; ++y) {
    image[y][7] = 255;
  }
  const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, binimg::hough_votes(image));
  ASSERT_EQ(peaks.kept.size(), 1U);
  const binimg::HoughCellLine line =
      binimg::hough_cell_line(peaks.kept[0].theta_index, peaks.kept[0].rho_index, kWidth, kHeight);
  EXPECT_EQ(peaks.kept[0].theta_index, 0);
  ASSERT_TRUE(line.visible);
  EXPECT_EQ(line.y0, 0);
  EXPECT_EQ(line.y1, kHeight - 1);
  EXPECT_EQ(line.x0, line.x1);
  EXPECT_LE(std::abs(line.x0 - 7),
            binimg::hough_rho_step(binimg::hough_rho_limit(kWidth, kHeight)) / 2);
}

// A picture inside a larger buffer, rows 3 bytes apart beyond its width, with 255 all around:
// the view gives the planes of the tight copy, and drawing writes nothing outside the view.
TEST(HoughViews, AStridedViewGivesTheTightCopysResults) {
  const segments::Picture& p = segments::pictures()[1];
  const binimg::Image tight = image_of(p.width, p.height, segments::pixels(p));
  const int stride = p.width + 3;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(stride * (p.height + 2)), 255);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      buffer[static_cast<std::size_t>((y + 1) * stride + x)] = tight[y][x];
    }
  }
  const binimg::ConstImageView view(buffer.data() + stride, p.width, p.height, stride);
  const binimg::HoughVotes a = binimg::hough_votes(view);
  const binimg::HoughVotes b = binimg::hough_votes(tight);
  EXPECT_EQ(a.votes, b.votes);
  EXPECT_EQ(a.white_pixels, b.white_pixels);
  EXPECT_EQ(bytes_of(binimg::hough_peak_plane(view, a).plane),
            bytes_of(binimg::hough_peak_plane(tight, b).plane));

  std::vector<std::uint8_t> target(buffer.size(), 7);
  const binimg::ImageView into(target.data() + stride, p.width, p.height, stride);
  for (int t = 0; t < 360; t += 7) {
    for (int r = 0; r < 720; r += 11) {
      binimg::hough_draw_line(t, r, into);
    }
  }
  for (std::size_t i = 0; i < target.size(); ++i) {
    const auto y = static_cast<int>(i) / stride - 1;
    const auto x = static_cast<int>(i) % stride;
    if (y < 0 || y >= p.height || x >= p.width) {
      EXPECT_EQ(target[i], 7) << "outside the view at " << x << "," << y;
    }
  }
}

TEST(HoughRefusals, EmptyImagesMismatchedVotesAndPlanesOfAnotherSize) {
  EXPECT_THROW(binimg::hough_votes(binimg::ConstImageView()), binimg::Error);
  EXPECT_THROW(binimg::HoughGeometry(0, 5), binimg::Error);
  const binimg::Image image(20, 10);
  const binimg::Image other(10, 20);
  EXPECT_THROW(binimg::hough_peak_plane(other, binimg::hough_votes(image)), binimg::Error);
  const binimg::Image turned(720, 360);
  binimg::Image target(5, 5);
  EXPECT_THROW(binimg::hough_list_peaks(turned), binimg::Error);
  EXPECT_THROW(binimg::hough_draw_lines(turned, target), binimg::Error);
  // Cells far outside the plane draw nothing outside the target, and an empty target nothing.
  binimg::hough_draw_line(2147483647, -2147483647 - 1, target);
  binimg::hough_draw_line(5, 5, binimg::ImageView());
}

// The votes against a count pixel by pixel through HoughGeometry::row_of, on random images of
// odd sizes: more white pixels than one gathering holds, rows not a multiple of sixteen, greys
// near 255 that do not vote, and runs of up to `run` pixels of one value, so that long white runs
// (counted a block of pixels at a time) meet rows of the plane far apart, many to a pixel (a tiny
// image) and beyond the plane's rows.
TEST(HoughVotes, AreThoseOfEachPixelCountedAlone) {
  std::mt19937 random(77);
  const struct {
    int width, height, per_mille, run;
  } cases[] = {{1, 1, 1000, 1},      {3, 200, 500, 1},    {131, 67, 700, 1},  {250, 90, 300, 1},
               {17, 1, 1000, 1},     {1500, 3, 900, 400}, {40, 2, 1000, 40},  {200, 150, 1000, 1},
               {1000, 20, 800, 120}, {70, 300, 600, 60},  {16, 16, 1000, 16}, {33, 5, 700, 33}};
  for (const auto& c : cases) {
    binimg::Image image(c.width, c.height);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width;) {
        const auto draw = random() % 1000;
        const std::uint8_t value = draw < static_cast<unsigned>(c.per_mille) ? 255
                                   : draw % 2                                ? 254
                                                                             : 0;
        for (int n = 1 + static_cast<int>(random() % static_cast<unsigned>(c.run));
             n > 0 && x < c.width; --n, ++x) {
          image[y][x] = value;
        }
      }
    }
    const binimg::HoughVotes votes = binimg::hough_votes(image);
    std::vector<std::uint32_t> expected(360 * 720, 0);
    std::uint64_t white = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        if (image[y][x] != 255) {
          continue;
        }
        ++white;
        for (int t = 0; t < 360; ++t) {
          const int r = votes.geometry.row_of(x, y, t);
          if (r >= 0) {
            ++expected[static_cast<std::size_t>(r * 360 + t)];
          }
        }
      }
    }
    EXPECT_EQ(votes.white_pixels, white) << c.width << "x" << c.height;
    // The pixel bits kept for the peak search, runs across words and rows' ends included.
    const std::size_t row_words = (static_cast<std::size_t>(c.width) + 63) / 64;
    ASSERT_EQ(votes.foreground_bands.size(), static_cast<std::size_t>((c.height + 63) / 64));
    for (int y = 0; y < c.height; ++y) {
      const std::vector<std::uint64_t>& band =
          votes.foreground_bands[static_cast<std::size_t>(y / 64)];
      ASSERT_EQ(band.size(),
                row_words * static_cast<std::size_t>(std::min(64, c.height - y / 64 * 64)));
      for (std::size_t w = 0; w < row_words; ++w) {
        std::uint64_t expected_bits = 0;
        for (int x = static_cast<int>(w) * 64; x < std::min(c.width, static_cast<int>(w) * 64 + 64);
             ++x) {
          expected_bits |= std::uint64_t{image[y][x] == 255} << (x % 64);
        }
        ASSERT_EQ(band[static_cast<std::size_t>(y % 64) * row_words + w], expected_bits)
            << c.width << "x" << c.height << " row " << y << " word " << w;
      }
    }
    EXPECT_EQ(votes.votes, expected) << c.width << "x" << c.height;
    EXPECT_EQ(votes.strongest, *std::max_element(expected.begin(), expected.end()));
  }
}

// The counting's plain inner loop, which the AVX2 one replaces on most machines, against the
// votes above: pixels at the chunk's capacity and beyond, every column.
TEST(HoughVotes, ThePlainKernelCountsAsTheFastest) {
  std::mt19937 random(78);
  const int width = 250;
  const int height = 90;
  binimg::Image image(width, height);
  binimg::detail::VoteChunk chunk;
  std::vector<binimg::detail::VoteChunk> chunks;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image[y][x] = random() % 10 < 3 ? 255 : 0;
      if (image[y][x] == 255) {
        chunk.add(x, y);
        if (chunk.full()) {
          chunks.push_back(chunk);
          chunk.n = 0;
        }
      }
    }
  }
  chunks.push_back(chunk);
  ASSERT_GE(chunks.size(), 2U) << "more pixels than one chunk holds";
  const binimg::HoughGeometry g(width, height);
  using binimg::detail::kVoteColumn;
  using binimg::detail::VoteKernel;
  std::vector<std::uint32_t> plain(binimg::kPlaneWidth * kVoteColumn, 0);
  std::vector<std::uint32_t> fastest(plain.size(), 0);
  for (const binimg::detail::VoteChunk& c : chunks) {
    binimg::detail::count_votes(g, c, plain.data(), nullptr, VoteKernel::plain);
    binimg::detail::count_votes(g, c, fastest.data(), nullptr, VoteKernel::fastest);
  }
  EXPECT_EQ(plain, fastest);
  // Some columns left out: the fastest kernel counts eight whole columns at a time, and one column
  // at a time where a group of eight is not all wanted.
  std::array<bool, binimg::kPlaneWidth> wanted{};
  for (int t = 0; t < binimg::kPlaneWidth; ++t) {
    wanted[static_cast<std::size_t>(t)] = t % 13 != 5 && (t < 200 || t > 203);
  }
  std::vector<std::uint32_t> some_plain(plain.size(), 0);
  std::vector<std::uint32_t> some_fastest(plain.size(), 0);
  for (const binimg::detail::VoteChunk& c : chunks) {
    binimg::detail::count_votes(g, c, some_plain.data(), wanted.data(), VoteKernel::plain);
    binimg::detail::count_votes(g, c, some_fastest.data(), wanted.data(), VoteKernel::fastest);
  }
  EXPECT_EQ(some_plain, some_fastest);
  for (int t = 0; t < binimg::kPlaneWidth; ++t) {
    const std::size_t first = static_cast<std::size_t>(t) * kVoteColumn;
    const bool same = std::equal(plain.begin() + static_cast<std::ptrdiff_t>(first),
                                 plain.begin() + static_cast<std::ptrdiff_t>(first + kVoteColumn),
                                 some_plain.begin() + static_cast<std::ptrdiff_t>(first));
    const bool zero =
        std::all_of(some_plain.begin() + static_cast<std::ptrdiff_t>(first),
                    some_plain.begin() + static_cast<std::ptrdiff_t>(first + kVoteColumn),
                    [](std::uint32_t v) { return v == 0; });
    EXPECT_TRUE(wanted[static_cast<std::size_t>(t)] ? same : zero) << "t " << t;
  }
  const binimg::HoughVotes votes = binimg::hough_votes(image);
  for (int t = 0; t < binimg::kPlaneWidth; ++t) {
    for (int r = 0; r < binimg::kPlaneHeight; ++r) {
      ASSERT_EQ(plain[static_cast<std::size_t>(t) * kVoteColumn + static_cast<std::size_t>(r)],
                votes.at(t, r))
          << "t " << t << " r " << r;
    }
  }
}

// Long runs, counted a block at a time (four runs at once, or one run four blocks at once), by
// both kernels against each pixel counted alone through HoughGeometry::row_of: runs of a few
// blocks and of hundreds, in images whose rows lie far apart (a tiny image, where a run meets
// many rows a pixel) and close together, reaching beyond the plane's rows at the corners.
TEST(HoughVotes, RunsCountAsTheirPixels) {
  std::mt19937 random(79);
  const struct {
    int width, height, longest;
  } cases[] = {{5000, 40, 2000}, {3000, 3000, 200}, {40, 3, 40}, {700, 9, 120}, {16, 1, 16}};
  using binimg::detail::kVoteColumn;
  using binimg::detail::VoteKernel;
  for (const auto& c : cases) {
    const binimg::HoughGeometry g(c.width, c.height);
    binimg::detail::VoteChunk chunk;
    for (int i = 0; i < 61; ++i) {
      const int y = static_cast<int>(random() % static_cast<unsigned>(c.height));
      const int length = binimg::detail::kLongRun +
                         static_cast<int>(random() % static_cast<unsigned>(
                                                         c.longest - binimg::detail::kLongRun + 1));
      const int x0 = static_cast<int>(random() % static_cast<unsigned>(c.width - length + 1));
      chunk.runs.push_back({y, x0, x0 + length - 1});
    }
    std::vector<std::uint32_t> expected(binimg::kPlaneWidth * kVoteColumn, 0);
    for (const binimg::detail::VoteRun& run : chunk.runs) {
      for (int x = run.x0; x <= run.x1; ++x) {
        for (int t = 0; t < binimg::kPlaneWidth; ++t) {
          const int r = g.row_of(x, run.y, t);
          ++expected[static_cast<std::size_t>(t) * kVoteColumn +
                     static_cast<std::size_t>(r < 0 ? binimg::kPlaneHeight : r)];
        }
      }
    }
    for (const VoteKernel kernel : {VoteKernel::plain, VoteKernel::fastest}) {
      std::vector<std::uint32_t> counted(expected.size(), 0);
      binimg::detail::count_votes(g, chunk, counted.data(), nullptr, kernel);
      EXPECT_EQ(counted, expected)
          << c.width << "x" << c.height << (kernel == VoteKernel::plain ? " plain" : " fastest");
    }
  }
}

// A fit's band sorted along its line, as std::sort orders it (the fit's sums depend on the order
// of pixels of one place): places all apart (found bin by bin), places shared by many pixels,
// as along a line at 0 or 45 degrees (std::sort after all), one pixel, and places spread so far
// that the bins would outnumber the pixels.
TEST(HoughFit, ABandSortsAsStdSortSortsIt) {
  std::mt19937 random(80);
  binimg::detail::FitWork work;
  const struct {
    std::size_t n;
    double spread;  // of the places, in pixels
    double grain;   // places are whole multiples of it (0: any double)
  } cases[] = {{20000, 3000, 0}, {5000, 40, 0}, {3000, 500, 0.5},
               {1, 10, 0},       {40, 1e7, 0},  {7000, 200, 1}};
  for (const auto& c : cases) {
    std::vector<binimg::detail::BandPixel> band;
    for (std::size_t i = 0; i < c.n; ++i) {
      double u = std::uniform_real_distribution<double>(-c.spread / 2, c.spread / 2)(random);
      if (c.grain > 0) {
        u = std::round(u / c.grain) * c.grain;
      }
      band.push_back(
          {u, static_cast<double>(i) * 0.25, static_cast<int>(i % 97), static_cast<int>(i / 97)});
    }
    std::vector<binimg::detail::BandPixel> expected = band;
    std::sort(expected.begin(), expected.end(),
              [](const auto& a, const auto& b) { return a.u < b.u; });
    binimg::detail::sort_by_u(band, work);
    ASSERT_EQ(band.size(), expected.size());
    for (std::size_t i = 0; i < band.size(); ++i) {
      ASSERT_TRUE(band[i].u == expected[i].u && band[i].v == expected[i].v &&
                  band[i].x == expected[i].x && band[i].y == expected[i].y)
          << c.n << " pixels, grain " << c.grain << ": place " << i;
    }
  }
}

// Thick and short segments leave a ridge of near-equal cells; the kept cell's line must run
// through the segment's middle at its angle, not wherever aliasing made one cell a little taller.
TEST(HoughPeaks, AThickOrShortSegmentsCellRunsThroughItsMiddle) {
  const struct {
    double degrees, length, thick;
  } cases[] = {{27.6, 127, 4},  {27.6, 127, 3}, {63.0, 90, 4},  {112.4, 70, 3},
               {151.7, 127, 4}, {8.3, 60, 2},   {81.2, 110, 4}, {37.0, 200, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.degrees) + " degrees, " + std::to_string(c.length) + " px, " +
                 std::to_string(c.thick) + " wide");
    const double a = c.degrees * M_PI / 180;
    const double mx = 150.3;
    const double my = 161.7;
    const double dx = std::cos(a) * c.length / 2;
    const double dy = std::sin(a) * c.length / 2;
    const segments::Picture p{
        "segment", 311, 311, {{mx - dx, my - dy, mx + dx, my + dy, c.thick}}, 0};
    const binimg::Image image = image_of(p.width, p.height, segments::pixels(p));
    const binimg::HoughPeakPlane peaks =
        binimg::hough_peak_plane(image, binimg::hough_votes(image));
    ASSERT_EQ(peaks.kept.size(), 1U);
    const binimg::HoughCellLine line =
        binimg::hough_cell_line(peaks.kept[0].theta_index, peaks.kept[0].rho_index, 311, 311);
    const double normal = std::fmod(c.degrees + 90, 180);
    double off = std::fabs(line.theta_degrees - normal);
    off = std::min(off, 180 - off);
    EXPECT_LE(off, 1.0) << "theta " << line.theta_degrees << ", the segment's " << normal;
    const double t = line.theta_degrees * M_PI / 180;
    EXPECT_LE(std::fabs(mx * std::cos(t) + my * std::sin(t) - line.rho), 1.0)
        << "rho " << line.rho << " misses the middle";
  }
}

TEST(HoughVotes, TheImageIsNotChanged) {
  const segments::Picture& p = segments::pictures()[0];
  const binimg::Image image = image_of(p.width, p.height, segments::pixels(p));
  const binimg::Image before = image.clone();
  EXPECT_GT(binimg::hough_peak_plane(image, binimg::hough_votes(image)).kept.size(), 0U);
  EXPECT_EQ(bytes_of(image), bytes_of(before));
}

}  // namespace
