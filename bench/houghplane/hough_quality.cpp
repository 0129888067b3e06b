// How well the peaks of houghplane, listed as linedraw lists them, find the straight segments of
// generated images: precision, recall, F1 and extra lines per image, by noise level and by kind
// of segment. Not a timing: `bench_hough_quality [IMAGES [SEED]]` (default 300 images, seed 1).
//
// Each image is 256 to 1024 pixels a side with 2 to 12 segments of 40 pixels up to the diagonal,
// 1 to 4 pixels wide; a quarter lie at exactly 0, 45, 90 or 135 degrees, some come as
// near-parallel pairs 3 to 18 pixels apart, some are dashed; then salt noise of 0, 1, 2 or 3 % of
// the pixels. A found line (a listed peak's theta and rho) matches a segment when its angle is
// within 2 degrees and its rho within max(3 pixels, two rho steps) of the segment's line.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "binimg/hough.h"
#include "binimg/hough_lines.h"

namespace {

// Draws random scenes, runs the votes, the peak plane and the listing on each, and tallies the
// listed lines against the lines of the drawn segments. main builds a scene by rejection, flags
// the kinds, has draw paint the segments and adds the salt; line_of then gives each segment the
// theta and rho that matches compares. Matching is not one to one: several lines may be right on
// one segment, and one line may find several. One generator feeds the draws in sequence, so adding
// or moving a draw changes the images a seed gives.
constexpr double kPi = 3.14159265358979323846;

// kKinds stays last, since it sizes the arrays, and kKindNames follows the same order. Kinds
// overlap: a short dashed segment has both flags.
enum Kind { kShort, kThick, kAxis, kParallel, kDashed, kCrossing, kKinds };
const char* const kKindNames[kKinds] = {"short (< 80 px)",    "thick (3-4 px)", "at 0/45/90/135",
                                        "near-parallel pair", "dashed",         "crossing another"};

struct Segment {
  double x0, y0, x1, y1, width;
  bool dashed;
  bool kind[kKinds] = {};
};

struct Line {
  double theta, rho;  // degrees in [0, 180), pixels
};

// The line's theta is that of its normal, hence the 90 degrees added; adding 360 keeps fmod's
// argument positive. A segment from (10, 50) to (90, 50) gives theta 90 and rho 50, and with its
// ends swapped 270 + 360 folds to 90 again.
Line line_of(const Segment& s) {
  double theta = std::atan2(s.y1 - s.y0, s.x1 - s.x0) * 180.0 / kPi + 90.0;
  theta = std::fmod(theta + 360.0, 180.0);
  const double a = theta * kPi / 180.0;
  return {theta, s.x0 * std::cos(a) + s.y0 * std::sin(a)};
}

bool matches(const Line& found, const Line& truth, double rho_tolerance) {
  double dt = std::fabs(found.theta - truth.theta);
  double rho = found.rho;
  if (dt > 90.0) {  // across the wrap at 180 degrees the distance changes sign
    // Found at 179.5 with rho -100 against a truth at 0.5 with rho 100: dt goes from 179 to 1 and
    // rho to 100, so the two match.
    dt = 180.0 - dt;
    rho = -rho;
  }
  return dt <= 2.0 && std::fabs(rho - truth.rho) <= rho_tolerance;
}

// Each segment must have its ends strictly on opposite sides of the other's line. Merely touching
// or lying on one line makes a product zero and does not count.
bool segments_cross(const Segment& a, const Segment& b) {
  const auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
    return (qx - px) * (ry - py) - (qy - py) * (rx - px);
  };
  const double d1 = side(a.x0, a.y0, a.x1, a.y1, b.x0, b.y0);
  const double d2 = side(a.x0, a.y0, a.x1, a.y1, b.x1, b.y1);
  const double d3 = side(b.x0, b.y0, b.x1, b.y1, a.x0, a.y0);
  const double d4 = side(b.x0, b.y0, b.x1, b.y1, a.x1, a.y1);
  return d1 * d2 < 0 && d3 * d4 < 0;
}

// Tests each pixel of the segment's bounding box, clamped to the image, by its distance along and
// across the segment. The length divides, so the two ends must differ.
void draw(binimg::Image& image, const Segment& s) {
  const double length = std::hypot(s.x1 - s.x0, s.y1 - s.y0);
  const double pad = s.width / 2 + 1;
  const int x_lo = std::max(0, static_cast<int>(std::min(s.x0, s.x1) - pad));
  const int x_hi = std::min(image.width() - 1, static_cast<int>(std::max(s.x0, s.x1) + pad));
  const int y_lo = std::max(0, static_cast<int>(std::min(s.y0, s.y1) - pad));
  const int y_hi = std::min(image.height() - 1, static_cast<int>(std::max(s.y0, s.y1) + pad));
  for (int y = y_lo; y <= y_hi; ++y) {
    for (int x = x_lo; x <= x_hi; ++x) {
      const double u = ((x - s.x0) * (s.x1 - s.x0) + (y - s.y0) * (s.y1 - s.y0)) / length;
      const double across = ((x - s.x0) * (s.y1 - s.y0) - (y - s.y0) * (s.x1 - s.x0)) / length;
      // Dashes are 8 pixels on and 8 off from the first end: u = 5 gives 0 and is drawn, u = 12
      // gives 1 and is skipped, u = 20 gives 2 and is drawn.
      const bool on_dash = !s.dashed || static_cast<int>(u / 8.0) % 2 == 0;
      if (u >= 0 && u <= length && std::fabs(across) <= s.width / 2 && on_dash) {
        image[y][x] = 255;
      }
    }
  }
}

// Recall comes from found over truths and precision from right over lines; the two hits are
// counted separately because found and right can differ. With nothing to divide by, either ratio
// is 1.
struct Tally {
  long truths = 0, found = 0;  // segments, and those found
  long lines = 0, right = 0;   // lines listed, and those on some segment
  long images = 0;
  void add(const Tally& o) {
    truths += o.truths;
    found += o.found;
    lines += o.lines;
    right += o.right;
    images += o.images;
  }
  void print(const char* label) const {
    const double p = lines ? static_cast<double>(right) / static_cast<double>(lines) : 1.0;
    const double r = truths ? static_cast<double>(found) / static_cast<double>(truths) : 1.0;
    const double f1 = p + r > 0 ? 2 * p * r / (p + r) : 0;
    std::printf("%-22s %6ld %6ld  %.3f  %.3f  %.3f", label, truths, lines, p, r, f1);
    if (images > 0) {
      std::printf("  %.2f", static_cast<double>(lines - right) / static_cast<double>(images));
    }
    std::printf("\n");
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 300;
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1U;
  std::mt19937 random(seed);
  const auto uniform = [&](double a, double b) {
    return std::uniform_real_distribution<double>(a, b)(random);
  };
  const auto chance = [&](double p) { return uniform(0, 1) < p; };
  Tally by_noise[4];
  Tally by_kind[kKinds];
  double seconds = 0;
  for (int n = 0; n < count; ++n) {
    // Truncating a draw from [256, 1025) makes 1024 the largest side; the other integer draws also
    // put their upper bound one past the last value.
    const int width = static_cast<int>(uniform(256, 1025));
    const int height = static_cast<int>(uniform(256, 1025));
    const double diagonal = std::hypot(width, height);
    std::vector<Segment> segments;
    const int wanted = static_cast<int>(uniform(2, 13));
    while (static_cast<int>(segments.size()) < wanted) {
      Segment s{};
      // The upper bound is itself random, which favours short lengths.
      const double length = uniform(40, std::min(diagonal, 40 + uniform(0, 1) * diagonal));
      double angle = uniform(0, 180);
      if (chance(0.25)) {
        angle = 45.0 * static_cast<int>(uniform(0, 4));
        s.kind[kAxis] = true;
      }
      const double a = angle * kPi / 180.0;
      const double cx = uniform(0, width);
      const double cy = uniform(0, height);
      s.x0 = cx - std::cos(a) * length / 2;
      s.y0 = cy - std::sin(a) * length / 2;
      s.x1 = cx + std::cos(a) * length / 2;
      s.y1 = cy + std::sin(a) * length / 2;
      // Kept inside the image, so that its pixels are all there.
      if (std::min(s.x0, s.x1) < 2 || std::max(s.x0, s.x1) > width - 3 ||
          std::min(s.y0, s.y1) < 2 || std::max(s.y0, s.y1) > height - 3) {
        // Nothing is stored yet, so the next pass draws a new length, angle and centre. Long
        // segments fail this test more often, so those kept lean shorter.
        continue;
      }
      s.width = 1 + static_cast<int>(uniform(0, 4));
      s.dashed = chance(0.15);
      s.kind[kShort] = length < 80;
      s.kind[kThick] = s.width >= 3;
      s.kind[kDashed] = s.dashed;
      segments.push_back(s);
      if (chance(0.15) && static_cast<int>(segments.size()) < wanted) {
        // A partner a few pixels beside it, turned by at most half a degree.
        Segment q = s;
        const double gap = uniform(3, 18) + s.width;
        const double turn = uniform(-0.5, 0.5) * kPi / 180.0;
        const double nx = -std::sin(a) * gap;
        const double ny = std::cos(a) * gap;
        q.x0 = cx + nx - std::cos(a + turn) * length / 2;
        q.y0 = cy + ny - std::sin(a + turn) * length / 2;
        q.x1 = cx + nx + std::cos(a + turn) * length / 2;
        q.y1 = cy + ny + std::sin(a + turn) * length / 2;
        if (std::min(q.x0, q.x1) >= 2 && std::max(q.x0, q.x1) <= width - 3 &&
            std::min(q.y0, q.y1) >= 2 && std::max(q.y0, q.y1) <= height - 3) {
          // The turn takes the partner off the exact angle; its length, width and dashes are
          // copied, so those flags still hold.
          q.kind[kAxis] = false;
          // Must come before the push, while back() is still the first of the pair; s was copied
          // into the vector, so flagging s would be lost.
          segments.back().kind[kParallel] = true;
          q.kind[kParallel] = true;
          segments.push_back(q);
        }
      }
    }
    // Waits until the scene is complete, as a later segment may cross an earlier one.
    for (std::size_t i = 0; i < segments.size(); ++i) {
      for (std::size_t j = 0; j < segments.size(); ++j) {
        if (i != j && segments_cross(segments[i], segments[j])) {
          segments[i].kind[kCrossing] = true;
        }
      }
    }
    binimg::Image image(width, height);
    for (const Segment& s : segments) {
      draw(image, s);
    }
    // Also the index into by_noise, so levels take turns and 300 images give 75 each.
    const int noise = n % 4;  // per cent
    std::bernoulli_distribution salt(noise / 100.0);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (salt(random)) {
          image[y][x] = 255;
        }
      }
    }

    const auto start = std::chrono::steady_clock::now();
    const binimg::HoughVotes votes = binimg::hough_votes(image);
    const binimg::Image plane = binimg::hough_peak_plane(image, votes).plane;
    const std::vector<binimg::PlanePeak> peaks = binimg::list_plane_peaks(plane);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    std::vector<Line> found;
    for (const binimg::PlanePeak& p : peaks) {
      const binimg::PlaneLine l = binimg::plane_line(p.theta_index, p.rho_index, width, height);
      found.push_back({l.theta_degrees, l.rho});
    }
    // A rho step of 1 keeps the 3-pixel floor, a step of 4 allows 8.
    const double tolerance = std::max(3.0, 2 * votes.geometry.rho_step());
    Tally image_tally;
    image_tally.images = 1;
    image_tally.lines = static_cast<long>(found.size());
    for (const Line& l : found) {
      bool on_some = false;
      for (const Segment& s : segments) {
        on_some = on_some || matches(l, line_of(s), tolerance);
      }
      image_tally.right += on_some;
    }
    // The same test from the segments' side. With partners 5 pixels apart and a tolerance of 3, a
    // parallel line between them, 2 from one and 3 from the other, adds 1 to right but 2 to found.
    for (const Segment& s : segments) {
      bool hit = false;
      for (const Line& l : found) {
        hit = hit || matches(l, line_of(s), tolerance);
      }
      ++image_tally.truths;
      image_tally.found += hit;
      for (int k = 0; k < kKinds; ++k) {
        if (s.kind[k]) {
          // A segment counts under each of its kinds, so these totals need not add up to the
          // number of segments.
          ++by_kind[k].truths;
          by_kind[k].found += hit;
        }
      }
    }
    by_noise[noise].add(image_tally);
  }

  std::printf("%d images, seed %u; %.4f s a image for the votes, the peaks and the listing\n\n",
              count, seed, seconds / count);
  std::printf("%-22s %6s %6s  %-5s  %-5s  %-5s  %s\n", "noise", "segs", "lines", "prec", "recall",
              "F1", "extra/image");
  Tally all;
  for (int noise = 0; noise < 4; ++noise) {
    all.add(by_noise[noise]);
    by_noise[noise].print((std::to_string(noise) + " %").c_str());
  }
  all.print("all");
  std::printf("\n%-22s %6s %6s  %-5s\n", "kind of segment", "segs", "", "recall");
  for (int k = 0; k < kKinds; ++k) {
    // Only recall is given by kind, because a listed line that matches nothing belongs to no kind.
    const double r = by_kind[k].truths ? static_cast<double>(by_kind[k].found) /
                                             static_cast<double>(by_kind[k].truths)
                                       : 1.0;
    std::printf("%-22s %6ld %6s  %.3f\n", kKindNames[k], by_kind[k].truths, "", r);
  }
  return 0;
}
