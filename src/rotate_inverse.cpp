// Rotation by inverse mapping: each result pixel from the source pixel nearest to where it came
// from.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>

#include "binimg/rotate.h"

#include "parallel.h"

namespace binimg {

namespace {

struct Turn {
  double cosine;
  double sine;
};

// Reduced modulo 360 first, so that 3600 degrees is a whole number of turns; quarter turns get
// exact values, as std::cos(pi / 2) is 6e-17 and not 0, enough to move a half-way pixel.
Turn turn_of(double degrees) {
  double reduced = std::fmod(degrees, 360.0);
  if (reduced < 0) {
    reduced += 360.0;
  }
  if (reduced == 0.0) {
    return {1.0, 0.0};
  }
  if (reduced == 90.0) {
    return {0.0, 1.0};
  }
  if (reduced == 180.0) {
    return {-1.0, 0.0};
  }
  if (reduced == 270.0) {
    return {0.0, -1.0};
  }
  const double radians = reduced * (std::numbers::pi / 180.0);
  return {std::cos(radians), std::sin(radians)};
}

// The extent of the turned pixel centres along one side.
double extent(int along, int across, double a, double b) {
  return static_cast<double>(along - 1) * a + static_cast<double>(across - 1) * b;
}

// The columns x where 0 <= a + b x < limit, for both coordinates, widened by a pixel each way
// for rounding and clamped to [0, columns]: a first guess at the run of pixels inside.
std::pair<int, int> estimate_run(double ax, double bx, double limit_x, double ay, double by,
                                 double limit_y, int columns) {
  double low = 0;
  double high = columns;
  const auto clip = [&](double a, double b, double limit) {
    if (b == 0) {
      if (a < 0 || a >= limit) {
        high = low;
      }
      return;
    }
    double from = (0 - a) / b;
    double to = (limit - a) / b;
    if (from > to) {
      std::swap(from, to);
    }
    low = std::max(low, from - 1);
    high = std::min(high, to + 1);
  };
  clip(ax, bx, limit_x);
  clip(ay, by, limit_y);
  if (!(high > low)) {
    return {0, 0};
  }
  return {static_cast<int>(std::max(0.0, std::floor(low))),
          static_cast<int>(std::min<double>(columns, std::ceil(high)))};
}

// The run [first, last) of columns that `inside` holds for, starting from the guess: moved out
// while the pixel beyond it is inside, in while its own end is not. An empty run is {0, 0}.
template <typename Inside, typename Guess>
std::pair<int, int> inside_run(int columns, const Inside& inside, const Guess& guess) {
  auto [first, last] = guess();
  while (first < last && !inside(first)) {
    ++first;
  }
  if (first == last) {
    // The guess held nothing inside; as the run is one interval around where the guess was,
    // nothing is.
    return {0, 0};
  }
  while (first > 0 && inside(first - 1)) {
    --first;
  }
  while (last > first && !inside(last - 1)) {
    --last;
  }
  while (last < columns && inside(last)) {
    ++last;
  }
  return {first, last};
}

}  // namespace

Image rotate_inverse(ConstImageView source, double degrees, bool expand) {
  return rotate_inverse(source, degrees, expand, Threads());
}

Image rotate_inverse(ConstImageView source, double degrees, bool expand, Threads threads) {
  if (!std::isfinite(degrees)) {
    throw Error("rotate_inverse: the angle is not finite");
  }
  const int width = source.width();
  const int height = source.height();
  if (width == 0 || height == 0) {
    return Image();
  }
  const Turn t = turn_of(degrees);
  int out_width = width;
  int out_height = height;
  const double cx = (width - 1) / 2.0;
  const double cy = (height - 1) / 2.0;
  // Where the source's centre lands in the result.
  double ocx = cx;
  double ocy = cy;
  if (expand) {
    const double c = std::fabs(t.cosine);
    const double s = std::fabs(t.sine);
    const double across = extent(width, height, c, s);
    const double down = extent(width, height, s, c);
    // The turned image's top-left corner at the result's first pixel; the sides rounded.
    ocx = across / 2.0;
    ocy = down / 2.0;
    const double w = std::floor(across + 0.5) + 1.0;
    const double h = std::floor(down + 0.5) + 1.0;
    constexpr double kLargest = std::numeric_limits<int>::max();
    if (w > kLargest || h > kLargest) {
      throw Error("rotate_inverse: the turned image would be " +
                  std::to_string(static_cast<long long>(w)) + " x " +
                  std::to_string(static_cast<long long>(h)) + " pixels");
    }
    out_width = static_cast<int>(w);
    out_height = static_cast<int>(h);
  }
  Image result(out_width, out_height);
  const auto w = static_cast<double>(width);
  const auto h = static_cast<double>(height);
  // Where a result pixel comes from. Each pixel from its own offsets, not by steps along the
  // row: no error builds up, and any band or tile gives the same values wherever it starts. A
  // half is added first, so that truncating a value in the source's range rounds it.
  struct Row {
    double x, y;  // the source position of the row's pixel at the centre's column
    int first, last;
  };
  const auto row_of = [&](int y) {
    const double dy = y - ocy;
    return Row{cx + dy * t.sine + 0.5, cy + dy * t.cosine + 0.5, 0, 0};
  };
  const auto source_x = [&](const Row& r, int x) { return r.x + (x - ocx) * t.cosine; };
  const auto source_y = [&](const Row& r, int x) { return r.y - (x - ocx) * t.sine; };
  // Bands of rows taken in square tiles, so that the source pixels one tile reads (a slanted
  // rectangle of the source, a column of it at 90 degrees) stay in the cache while it is read.
  // Each band is its own piece of work, on as many threads as the call was given.
  constexpr int kTile = 64;
  detail::run_pieces(threads, (out_height + kTile - 1) / kTile, [&](std::int64_t piece, int) {
    const int y0 = static_cast<int>(piece) * kTile;
    std::array<Row, kTile> band{};
    const int rows = std::min(kTile, out_height - y0);
    for (int i = 0; i < rows; ++i) {
      const int y = y0 + i;
      std::memset(result.row(y), kBackground, static_cast<std::size_t>(out_width));
      Row& r = band[static_cast<std::size_t>(i)];
      r = row_of(y);
      const auto inside = [&](int x) {
        const double sx = source_x(r, x);
        const double sy = source_y(r, x);
        return sx >= 0 && sy >= 0 && sx < w && sy < h;
      };
      // Both coordinates are monotone in x (so are rounded products and sums), so the pixels
      // that come from inside the source are one run of the row: found from an estimate, then
      // settled with the test itself, so that the run is exactly what the test gives pixel by
      // pixel.
      std::tie(r.first, r.last) = inside_run(out_width, inside, [&] {
        return estimate_run(r.x - ocx * t.cosine, t.cosine, w, r.y + ocx * t.sine, -t.sine, h,
                            out_width);
      });
    }
    for (int x0 = 0; x0 < out_width; x0 += kTile) {
      for (int i = 0; i < rows; ++i) {
        const Row& r = band[static_cast<std::size_t>(i)];
        std::uint8_t* const out = result.row(y0 + i);
        const int last = std::min(r.last, x0 + kTile);
        for (int x = std::max(r.first, x0); x < last; ++x) {
          out[x] = source.row(static_cast<int>(source_y(r, x)))[static_cast<int>(source_x(r, x))];
        }
      }
    }
  });
  return result;
}

}  // namespace binimg
