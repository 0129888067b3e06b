// The local thresholds: each pixel's from the window about it.
//
// Box windows (sauvola, niblack, adaptive_mean) keep exact integer sums: a sum a column over the
// window's rows, moved down one row at a time (one row in, one out), and along each row a prefix
// sum of those column sums over the border-widened row, so a window's sum is one difference and
// the time does not grow with the window. The Gaussian weights are not a box, so
// adaptive_gaussian convolves each axis with them (OpenCV's separable filter).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "threshold_internal.h"

namespace binimg {

namespace {

enum class Border {
  reflect,    // d c b | a b c d | c b a, numpy's "reflect" (scikit-image)
  replicate,  // a a a | a b c d | d d d, OpenCV's BORDER_REPLICATE
};

// The image index that padded index i (any integer) reads, for a side of n pixels.
int border_index(std::int64_t i, int n, Border border) {
  if (border == Border::replicate || n == 1) {
    return static_cast<int>(std::clamp<std::int64_t>(i, 0, n - 1));
  }
  // Repeated reflection is periodic, 2 (n - 1) pixels a period.
  const std::int64_t period = 2 * static_cast<std::int64_t>(n - 1);
  std::int64_t m = i % period;
  if (m < 0) {
    m += period;
  }
  return static_cast<int>(m >= n ? period - m : m);
}

// Which image column each position of the border-widened row reads (width + 2 radius of them).
std::vector<int> widened_columns(int width, int radius, Border border) {
  std::vector<int> columns(static_cast<std::size_t>(width) + 2 * static_cast<std::size_t>(radius));
  for (std::size_t i = 0; i < columns.size(); ++i) {
    columns[i] = border_index(static_cast<std::int64_t>(i) - radius, width, border);
  }
  return columns;
}

// The sums of every window of one row, row after row.
class BoxSums {
 public:
  BoxSums(const GreyImage& image, int window, Border border, bool squares)
      : image_(image),
        radius_(window / 2),
        window_(window),
        border_(border),
        squares_(squares),
        columns_(widened_columns(image.width, radius_, border)),
        column_sum_(static_cast<std::size_t>(image.width), 0),
        column_squares_(squares ? static_cast<std::size_t>(image.width) : 0, 0),
        prefix_(columns_.size() + 1, 0),
        prefix_squares_(squares ? columns_.size() + 1 : 0, 0),
        sum_(static_cast<std::size_t>(image.width)),
        sum_squares_(squares ? static_cast<std::size_t>(image.width) : 0) {
    for (int dy = -radius_; dy <= radius_; ++dy) {
      add_row(dy, +1);
    }
  }

  // The sums of row y's windows; rows come in order from 0.
  void row(int y) {
    if (y > 0) {
      add_row(y - 1 - radius_, -1);
      add_row(y + radius_, +1);
    }
    for (std::size_t i = 0; i < columns_.size(); ++i) {
      prefix_[i + 1] = prefix_[i] + column_sum_[static_cast<std::size_t>(columns_[i])];
    }
    const std::size_t w = static_cast<std::size_t>(window_);
    for (std::size_t x = 0; x < sum_.size(); ++x) {
      sum_[x] = prefix_[x + w] - prefix_[x];
    }
    if (squares_) {
      for (std::size_t i = 0; i < columns_.size(); ++i) {
        prefix_squares_[i + 1] =
            prefix_squares_[i] + column_squares_[static_cast<std::size_t>(columns_[i])];
      }
      for (std::size_t x = 0; x < sum_.size(); ++x) {
        sum_squares_[x] = prefix_squares_[x + w] - prefix_squares_[x];
      }
    }
  }

  const std::vector<std::uint64_t>& sum() const { return sum_; }
  const std::vector<std::uint64_t>& sum_squares() const { return sum_squares_; }

 private:
  // Adds (or takes away) padded row `y` to the column sums; unsigned wrap-around cancels out.
  void add_row(std::int64_t y, int sign) {
    const int source = border_index(y, image_.height, border_);
    const std::uint16_t* const grey =
        image_.grey.data() + static_cast<std::size_t>(source) * column_sum_.size();
    for (std::size_t x = 0; x < column_sum_.size(); ++x) {
      const std::uint64_t v = grey[x];
      if (sign > 0) {
        column_sum_[x] += v;
      } else {
        column_sum_[x] -= v;
      }
    }
    if (squares_) {
      for (std::size_t x = 0; x < column_squares_.size(); ++x) {
        const std::uint64_t v = grey[x];
        if (sign > 0) {
          column_squares_[x] += v * v;
        } else {
          column_squares_[x] -= v * v;
        }
      }
    }
  }

  const GreyImage& image_;
  int radius_;
  int window_;
  Border border_;
  bool squares_;
  std::vector<int> columns_;
  std::vector<std::uint64_t> column_sum_;
  std::vector<std::uint64_t> column_squares_;
  std::vector<std::uint64_t> prefix_;
  std::vector<std::uint64_t> prefix_squares_;
  std::vector<std::uint64_t> sum_;
  std::vector<std::uint64_t> sum_squares_;
};

// Sauvola and Niblack, in scikit-image's order of operations: m = S / N, s = sqrt(max(Q / N -
// m m, 0)), so that exact sums give its very doubles.
void mean_deviation_rows(const GreyImage& image, const Threshold& threshold,
                         const std::function<void(int, std::span<const double>)>& row) {
  BoxSums sums(image, threshold.window, Border::reflect, true);
  const double count = static_cast<double>(threshold.window) * threshold.window;
  const double k = threshold.k;
  const double r = threshold.r ? *threshold.r : 0.5 * image.maxval;
  const bool sauvola = threshold.method == ThresholdMethod::sauvola;
  std::vector<double> t(static_cast<std::size_t>(image.width));
  for (int y = 0; y < image.height; ++y) {
    sums.row(y);
    const std::uint64_t* const s1 = sums.sum().data();
    const std::uint64_t* const s2 = sums.sum_squares().data();
    for (std::size_t x = 0; x < t.size(); ++x) {
      const double m = static_cast<double>(s1[x]) / count;
      const double g2 = static_cast<double>(s2[x]) / count;
      const double s = std::sqrt(std::max(g2 - m * m, 0.0));
      t[x] = sauvola ? m * (1 + k * ((s / r) - 1)) : m - k * s;
    }
    row(y, t);
  }
}

// OpenCV's box mean, rounded to a whole value: an odd count never leaves a half.
void adaptive_mean_rows(const GreyImage& image, const Threshold& threshold,
                        const std::function<void(int, std::span<const double>)>& row) {
  BoxSums sums(image, threshold.window, Border::replicate, false);
  const auto window = static_cast<std::uint64_t>(threshold.window);
  const std::uint64_t count = window * window;
  std::vector<double> t(static_cast<std::size_t>(image.width));
  for (int y = 0; y < image.height; ++y) {
    sums.row(y);
    const std::uint64_t* const s1 = sums.sum().data();
    for (std::size_t x = 0; x < t.size(); ++x) {
      const std::uint64_t mean = (2 * s1[x] + count) / (2 * count);
      t[x] = static_cast<double>(mean) - threshold.offset;
    }
    row(y, t);
  }
}

// OpenCV's getGaussianKernel for a size with sigma left to it: fixed weights up to 7.
std::vector<double> gaussian_weights(int size) {
  switch (size) {
    case 3:
      return {0.25, 0.5, 0.25};
    case 5:
      return {0.0625, 0.25, 0.375, 0.25, 0.0625};
    case 7:
      return {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125};
    default:
      break;
  }
  const double sigma = ((size - 1) * 0.5 - 1) * 0.3 + 0.8;
  const double scale = -0.5 / (sigma * sigma);
  std::vector<double> weights(static_cast<std::size_t>(size));
  double sum = 0;
  for (int i = 0; i < size; ++i) {
    const double x = i - (size - 1) * 0.5;
    weights[static_cast<std::size_t>(i)] = std::exp(scale * x * x);
    sum += weights[static_cast<std::size_t>(i)];
  }
  for (double& w : weights) {
    w /= sum;
  }
  return weights;
}

void adaptive_gaussian_rows(const GreyImage& image, const Threshold& threshold,
                            const std::function<void(int, std::span<const double>)>& row) {
  const std::vector<double> weights = gaussian_weights(threshold.window);
  const int radius = threshold.window / 2;
  const std::size_t width = static_cast<std::size_t>(image.width);
  const std::vector<int> columns = widened_columns(image.width, radius, Border::replicate);
  // Each image row filtered along x once, kept while windows reach it: a ring of rows.
  const int kept = std::min(image.height, threshold.window);
  std::vector<double> ring(static_cast<std::size_t>(kept) * width);
  std::vector<double> widened(columns.size());
  int filtered = 0;  // rows 0 .. filtered - 1 are (or were) in the ring
  const auto filter_row = [&](int y) {
    const std::uint16_t* const grey = image.grey.data() + static_cast<std::size_t>(y) * width;
    for (std::size_t i = 0; i < columns.size(); ++i) {
      widened[i] = grey[columns[i]];
    }
    double* const out = ring.data() + static_cast<std::size_t>(y % kept) * width;
    for (std::size_t x = 0; x < width; ++x) {
      double v = 0;
      for (std::size_t i = 0; i < weights.size(); ++i) {
        v += weights[i] * widened[x + i];
      }
      out[x] = v;
    }
  };
  std::vector<double> sum(width);
  std::vector<double> t(width);
  for (int y = 0; y < image.height; ++y) {
    for (; filtered < image.height && filtered <= y + radius; ++filtered) {
      filter_row(filtered);
    }
    std::fill(sum.begin(), sum.end(), 0.0);
    for (int i = 0; i < threshold.window; ++i) {
      const int source = border_index(y + i - radius, image.height, Border::replicate);
      const double* const in = ring.data() + static_cast<std::size_t>(source % kept) * width;
      const double w = weights[static_cast<std::size_t>(i)];
      for (std::size_t x = 0; x < width; ++x) {
        sum[x] += w * in[x];
      }
    }
    for (std::size_t x = 0; x < width; ++x) {
      t[x] = std::nearbyint(sum[x]) - threshold.offset;
    }
    row(y, t);
  }
}

}  // namespace

namespace detail {

void local_threshold_rows(const GreyImage& image, const Threshold& threshold,
                          const std::function<void(int y, std::span<const double>)>& row) {
  if (image.grey.empty()) {
    return;
  }
  switch (threshold.method) {
    case ThresholdMethod::sauvola:
    case ThresholdMethod::niblack:
      mean_deviation_rows(image, threshold, row);
      break;
    case ThresholdMethod::adaptive_mean:
      adaptive_mean_rows(image, threshold, row);
      break;
    case ThresholdMethod::adaptive_gaussian:
      adaptive_gaussian_rows(image, threshold, row);
      break;
    default:
      throw Error("threshold: " + std::string(threshold_method_name(threshold.method)) +
                  " is not a local method");
  }
}

}  // namespace detail

}  // namespace binimg
