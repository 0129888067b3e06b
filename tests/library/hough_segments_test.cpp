// The kept lines as fitted and their segments, on hand-made pictures whose strokes' ends are
// known: each found segment's ends within a pixel of its stroke's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "binimg/hough.h"
#include "binimg/hough_segments.h"
#include "segment_images.h"

namespace {

using segments::Picture;
using segments::Segment;

binimg::Image image_of(const Picture& p) {
  const std::string bytes = segments::pixels(p);
  binimg::Image image(p.width, p.height);
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      image[y][x] = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(y * p.width + x)]);
    }
  }
  return image;
}

std::vector<binimg::HoughSegment> segments_of(binimg::ConstImageView image,
                                              const binimg::SegmentOptions& options = {}) {
  return binimg::hough_segments(
      image, binimg::hough_peak_plane(image, binimg::hough_votes(image)).lines, options);
}

// Whether a found segment has both ends within a pixel of the stroke's, in either order.
bool ends_match(const binimg::HoughSegment& f, const Segment& s) {
  const auto near = [](double ax, double ay, double bx, double by) {
    return std::hypot(ax - bx, ay - by) <= 1.0;
  };
  return (near(f.x0, f.y0, s.x0, s.y0) && near(f.x1, f.y1, s.x1, s.y1)) ||
         (near(f.x0, f.y0, s.x1, s.y1) && near(f.x1, f.y1, s.x0, s.y0));
}

std::string listed(const std::vector<binimg::HoughSegment>& found) {
  std::string text;
  for (const binimg::HoughSegment& f : found) {
    text += " (" + std::to_string(f.x0) + ", " + std::to_string(f.y0) + ")-(" +
            std::to_string(f.x1) + ", " + std::to_string(f.y1) + ")";
  }
  return text;
}

// A dashed stroke: dashes of `on` pixels `off` apart from (x0, y) along the row to x1.
std::vector<Segment> dashes(double x0, double x1, double y, double on, double off) {
  std::vector<Segment> parts;
  for (double x = x0; x + on <= x1; x += on + off) {
    parts.push_back({x, y, x + on, y, 1});
  }
  return parts;
}

TEST(HoughSegments, HandMadePicturesGiveTheirStrokesEndToEnd) {
  struct Case {
    const char* name;
    std::vector<Segment> strokes;  // what is drawn
    std::vector<Segment> expected;
  };
  const std::vector<Segment> dashed = dashes(20, 262, 60, 12, 8);
  const std::vector<Case> cases = {
      {"one segment", {{30, 40, 200, 120, 1}}, {{30, 40, 200, 120, 1}}},
      {"a dashed line", dashed, {{20, 60, dashed.back().x1, 60, 1}}},
      {"two collinear segments with a long gap",
       {{20, 100, 100, 100, 1}, {160, 100, 260, 100, 1}},
       {{20, 100, 100, 100, 1}, {160, 100, 260, 100, 1}}},
      {"a cross",
       {{30, 150, 270, 150, 2}, {150, 30, 150, 270, 2}},
       {{30, 150, 270, 150, 2}, {150, 30, 150, 270, 2}}},
      {"a T",
       {{40, 50, 260, 50, 1}, {150, 50, 150, 250, 1}},
       {{40, 50, 260, 50, 1}, {150, 50, 150, 250, 1}}},
      {"near-parallel strokes 8 pixels apart",
       {{30, 100, 270, 110, 2}, {30, 108, 270, 118, 2}},
       {{30, 100, 270, 110, 2}, {30, 108, 270, 118, 2}}},
      {"strokes touching the border",
       {{0, 80, 299, 80, 1}, {0, 299, 150, 149, 1}},
       {{0, 80, 299, 80, 1}, {0, 299, 150, 149, 1}}},
      {"along each axis and diagonal",
       {{20, 30, 280, 30, 1}, {270, 20, 270, 280, 1}, {40, 60, 240, 260, 1}, {40, 280, 230, 90, 1}},
       {{20, 30, 280, 30, 1},
        {270, 20, 270, 280, 1},
        {40, 60, 240, 260, 1},
        {40, 280, 230, 90, 1}}},
      {"a thick stroke", {{40, 60, 250, 200, 4}}, {{40, 60, 250, 200, 4}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const binimg::Image image = image_of({c.name, 300, 300, c.strokes, 0});
    const std::vector<binimg::HoughSegment> found = segments_of(image);
    EXPECT_EQ(found.size(), c.expected.size()) << listed(found);
    for (const Segment& s : c.expected) {
      bool any = false;
      for (const binimg::HoughSegment& f : found) {
        any = any || ends_match(f, s);
      }
      EXPECT_TRUE(any) << "(" << s.x0 << ", " << s.y0 << ")-(" << s.x1 << ", " << s.y1
                       << ") not among" << listed(found);
    }
  }
}

// A segment's figures: length between its ends, its pixels counted, its width the stroke's, the
// ends ordered left to right (top to bottom for a steep line), and the index of its line.
TEST(HoughSegments, LengthPixelsWidthAndOrder) {
  const struct {
    Segment stroke;
    double width;
  } cases[] = {{{20, 50, 279, 50, 1}, 1.0},
               {{150, 20, 150, 279, 3}, 3.0},
               {{250, 40, 60, 230, 4}, 4.0},
               {{40, 250, 260, 200, 2}, 2.0}};
  for (const auto& c : cases) {
    const binimg::Image image = image_of({"stroke", 300, 300, {c.stroke}, 0});
    const binimg::HoughPeakPlane peaks =
        binimg::hough_peak_plane(image, binimg::hough_votes(image));
    const std::vector<binimg::HoughSegment> found = binimg::hough_segments(image, peaks.lines);
    ASSERT_EQ(found.size(), 1U);
    const binimg::HoughSegment& f = found[0];
    const double length = std::hypot(c.stroke.x1 - c.stroke.x0, c.stroke.y1 - c.stroke.y0);
    EXPECT_NEAR(f.length, std::hypot(f.x1 - f.x0, f.y1 - f.y0), 1e-9);
    EXPECT_NEAR(f.length, length, 1.0);
    // Pixels per pixel of length: at 45 degrees a band 4 pixels wide holds 5 diagonals of
    // pixels 1.41 apart, 3.54 a pixel of length.
    EXPECT_NEAR(f.width, c.width, 0.5) << "stroke " << c.stroke.thick;
    std::uint64_t white = 0;
    for (int y = 0; y < 300; ++y) {
      for (int x = 0; x < 300; ++x) {
        white += image[y][x] == 255 ? 1 : 0;
      }
    }
    EXPECT_EQ(f.pixels, white);
    const bool steep = std::fabs(c.stroke.y1 - c.stroke.y0) > std::fabs(c.stroke.x1 - c.stroke.x0);
    EXPECT_TRUE(steep ? f.y0 <= f.y1 : f.x0 <= f.x1);
    EXPECT_EQ(f.line, 0U);
  }
}

// The options: a gap is bridged up to max_gap, and a segment shorter than min_length dropped.
TEST(HoughSegments, MaxGapAndMinLength) {
  const binimg::Image image =
      image_of({"gap", 300, 200, {{20, 100, 100, 100, 1}, {161, 100, 260, 100, 1}}, 0});
  const struct {
    double max_gap, min_length;
    std::size_t segments;
  } cases[] = {{12, 20, 2}, {59, 20, 2}, {61, 20, 1}, {12, 81, 1}, {12, 250, 0}, {61, 230, 1}};
  for (const auto& c : cases) {
    EXPECT_EQ(segments_of(image, {c.max_gap, c.min_length}).size(), c.segments)
        << "max_gap " << c.max_gap << ", min_length " << c.min_length;
  }
  for (const double bad : {-1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_THROW(segments_of(image, {bad, 20}), binimg::Error);
    EXPECT_THROW(segments_of(image, {12, bad}), binimg::Error);
  }
}

// A stroke whose line lies beyond the plane's rho range has no line kept, so no segment: here
// rho is about 560 pixels at 10 degrees, the rows of a 600 x 100 image reaching 467.
TEST(HoughSegments, AStrokeBeyondThePlanesRhoRangeHasNone) {
  const binimg::Image image = image_of({"far", 600, 100, {{568.6, 0, 551.2, 99, 2}}, 0});
  const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, binimg::hough_votes(image));
  EXPECT_TRUE(peaks.lines.empty());
  EXPECT_TRUE(binimg::hough_segments(image, peaks.lines).empty());
}

// The lines as fitted, in the image's terms: a row at y = 50 is rho 50 at 90 degrees, a column
// at x = 200 rho 200 at 0 degrees, and the line with the most pixels comes first.
TEST(HoughLines, FittedRhoThetaAndPixelsStrongestFirst) {
  const binimg::Image image =
      image_of({"lines", 300, 300, {{200, 20, 200, 120, 1}, {20, 50, 279, 50, 1}}, 0});
  const binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image, binimg::hough_votes(image));
  ASSERT_EQ(peaks.lines.size(), 2U);
  EXPECT_NEAR(peaks.lines[0].rho, 50.0, 1e-9);
  EXPECT_NEAR(peaks.lines[0].theta, M_PI / 2, 1e-9);
  // Its own 260 and the vertical stroke's two within 1.5 pixels of it, kept first.
  EXPECT_EQ(peaks.lines[0].pixels, 262U);
  EXPECT_EQ(peaks.lines[1].pixels, 101U - 3U);
  EXPECT_NEAR(peaks.lines[1].rho, 200.0, 1e-9);
  EXPECT_NEAR(peaks.lines[1].theta, 0.0, 1e-9);
  for (const binimg::HoughLine& line : peaks.lines) {
    EXPECT_GE(line.theta, 0.0);
    EXPECT_LT(line.theta, M_PI);
  }
}

TEST(HoughLines, EndsWithinTheImage) {
  const struct {
    double rho, theta;
    bool visible;
    double x0, y0, x1, y1;
  } cases[] = {{50, M_PI / 2, true, 0, 50, 299, 50},
               {120, 0, true, 120, 0, 120, 199},
               {0, M_PI / 4, true, 0, 0, 0, 0},
               {-10, 3 * M_PI / 4, true, 14.142135623730951, 0, 213.14213562373095, 199},
               {400, M_PI / 2, false, 0, 0, 0, 0}};
  for (const auto& c : cases) {
    const binimg::LineEnds ends = binimg::line_ends({0, 0, c.rho, c.theta, 1, 0}, 300, 200);
    EXPECT_EQ(ends.visible, c.visible) << c.rho << " " << c.theta;
    if (c.visible) {
      EXPECT_NEAR(ends.x0, c.x0, 1e-9);
      EXPECT_NEAR(ends.y0, c.y0, 1e-9);
      EXPECT_NEAR(ends.x1, c.x1, 1e-9);
      EXPECT_NEAR(ends.y1, c.y1, 1e-9);
    }
  }
}

// Drawing: one pixel a step of the longer axis at the nearest pixel, nothing outside the
// target, nothing for an end that is not finite.
TEST(HoughSegments, DrawSegment) {
  binimg::Image target(10, 6);
  binimg::draw_segment(1, 1, 8, 4.4, target);
  std::string drawn;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      drawn += target[y][x] == 255 ? '#' : '.';
    }
    drawn += '\n';
  }
  EXPECT_EQ(drawn,
            "..........\n"
            ".##.......\n"
            "...##.....\n"
            ".....##...\n"
            ".......##.\n"
            "..........\n");
  binimg::Image other(10, 6);
  binimg::draw_segment(-100, 3, 1e9, 3, other);
  binimg::draw_segment(std::numeric_limits<double>::infinity(), 0, 0, 0, other);
  binimg::draw_segment(3, -50, 3, -10, other);
  int set = 0;
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 10; ++x) {
      set += other[y][x] == 255 ? 1 : 0;
      EXPECT_EQ(other[y][x] == 255, y == 3) << x << "," << y;
    }
  }
  EXPECT_EQ(set, 10);
}

}  // namespace
