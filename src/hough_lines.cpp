#include <cmath>
#include <string>
#include <vector>

#include "binimg/hough_lines.h"

#include "binimg/compat/hough_lines.h"

namespace binimg {

namespace {

void check_plane(ConstImageView plane) {
  if (plane.width() != kPlaneWidth || plane.height() != kPlaneHeight) {
    throw Error("plane is " + std::to_string(plane.width()) + " x " +
                std::to_string(plane.height()) + ", not 360 x 720");
  }
}

// Truncates v toward zero into value when it lies within int's range (NaN does not).
bool truncate_to_int(double v, int& value) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) {
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

// Calls visit(x, y) for each pixel of the line of cell (t, r) within width x height, in the
// order the line is stepped.
template <class Visit>
void for_each_line_pixel(int t, int r, int width, int height, Visit visit) {
  // Every operation below stays in this order with these constants: the order decides which
  // pixel a value near a whole number falls on (rho index 414 of a 100 x 100 image comes out as
  // 19.999999999999996 and draws row 19).
  const double a = hough_theta_radians(t);
  const double s = std::sin(a);
  const double c = std::cos(a);
  const double rho = hough_rho(r, hough_rho_limit(width, height));
  // Step along the axis the line runs closer to, so the divisor is at least about 0.707 and each
  // column (or row) gets one pixel. Truncation toward zero draws a value in (-1, 0) at 0.
  if (hough_steps_along_columns(t)) {
    for (int x = 0; x < width; ++x) {
      int y = 0;
      if (truncate_to_int((rho - x * c) / s, y) && y >= 0 && y < height) {
        visit(x, y);
      }
    }
  } else {
    for (int y = 0; y < height; ++y) {
      int x = 0;
      if (truncate_to_int((rho - y * s) / c, x) && x >= 0 && x < width) {
        visit(x, y);
      }
    }
  }
}

}  // namespace

std::vector<Peak> compat::hough_list_peaks(ConstImageView plane, std::size_t max_peaks,
                                           PeakListObserver* observer) {
  check_plane(plane);
  std::vector<Peak> peaks;
  for (int r = 0; r < kPlaneHeight; ++r) {
    const std::uint8_t* const row = plane.row(r);
    for (int t = 0; t < kPlaneWidth; ++t) {
      const int v = row[t];
      if (v <= kPeakThreshold) {
        continue;
      }
      if (peaks.size() >= max_peaks) {
        if (observer != nullptr) {
          observer->on_list_full(peaks.size());
        }
        continue;
      }
      peaks.push_back({r, t, v});
      if (observer != nullptr) {
        observer->on_peak(peaks.back());
      }
    }
  }
  return peaks;
}

std::vector<Peak> hough_list_peaks(ConstImageView plane, std::size_t max_peaks) {
  return compat::hough_list_peaks(plane, max_peaks, nullptr);
}

void hough_draw_line(int t, int r, ImageView target) {
  if (target.empty()) {
    return;
  }
  for_each_line_pixel(t, r, target.width(), target.height(),
                      [&](int x, int y) { target[y][x] = kForeground; });
}

void hough_draw_lines(ConstImageView plane, ImageView target) {
  check_plane(plane);
  for (int r = 0; r < kPlaneHeight; ++r) {
    const std::uint8_t* const row = plane.row(r);
    for (int t = 0; t < kPlaneWidth; ++t) {
      if (row[t] >= kPeakThreshold) {
        hough_draw_line(t, r, target);
      }
    }
  }
}

HoughCellLine hough_cell_line(int t, int r, int width, int height) {
  HoughCellLine line;
  line.theta_degrees = hough_theta_degrees(t);
  line.rho = hough_rho(r, hough_rho_limit(width, height));
  if (width <= 0 || height <= 0) {
    return line;
  }
  for_each_line_pixel(t, r, width, height, [&](int x, int y) {
    if (!line.visible) {
      line.visible = true;
      line.x0 = x;
      line.y0 = y;
    }
    line.x1 = x;
    line.y1 = y;
  });
  return line;
}

}  // namespace binimg
