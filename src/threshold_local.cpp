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

#include "simd.h"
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

// The sums of every window of one row, row after row, in `Sum` (32 bits when the largest window
// sum of squares fits, which keeps the arithmetic narrow enough to vectorise, else 64).
template <typename Sum, typename Sample>
class BoxSums {
 public:
  BoxSums(const GreyView& image, const Sample* samples, int window, Border border, bool squares)
      : image_(image),
        samples_(samples),
        radius_(window / 2),
        border_(border),
        squares_(squares),
        columns_(widened_columns(image.width, radius_, border)),
        column_sum_(static_cast<std::size_t>(image.width), 0),
        column_squares_(static_cast<std::size_t>(image.width), 0),
        prefix_(columns_.size() + 1),
        sum_(static_cast<std::size_t>(image.width)),
        sum_squares_(static_cast<std::size_t>(image.width)) {
    for (int dy = -radius_; dy <= radius_; ++dy) {
      add_row(dy);
    }
  }

  // The sums of row y's windows; rows come in order from 0.
  void row(int y) {
    if (y > 0) {
      move_down(y - 1 - radius_, y + radius_);
    }
    slide(column_sum_, sum_);
    if (squares_) {
      slide(column_squares_, sum_squares_);
    }
  }

  const std::vector<Sum>& sum() const { return sum_; }
  const std::vector<Sum>& sum_squares() const { return sum_squares_; }

 private:
  const Sample* source_row(std::int64_t y) const {
    return samples_ +
           static_cast<std::size_t>(border_index(y, image_.height, border_)) * image_.stride;
  }

  void add_row(std::int64_t y) {
    const Sample* const grey = source_row(y);
    for (std::size_t x = 0; x < column_sum_.size(); ++x) {
      column_sum_[x] += grey[x];
    }
    if (squares_) {
      for (std::size_t x = 0; x < column_squares_.size(); ++x) {
        column_squares_[x] += static_cast<Sum>(static_cast<Sum>(grey[x]) * grey[x]);
      }
    }
  }

  // Row `out` leaves the window and row `in` enters it, in one pass over the column sums;
  // unsigned arithmetic wraps, so the difference added is exact.
  void move_down(std::int64_t out, std::int64_t in) {
    const Sample* const gone = source_row(out);
    const Sample* const come = source_row(in);
    Sum* const sums = column_sum_.data();
    for (std::size_t x = 0; x < column_sum_.size(); ++x) {
      sums[x] += static_cast<Sum>(static_cast<Sum>(come[x]) - gone[x]);
    }
    if (squares_) {
      Sum* const squares = column_squares_.data();
      for (std::size_t x = 0; x < column_squares_.size(); ++x) {
        squares[x] += static_cast<Sum>(static_cast<Sum>(static_cast<Sum>(come[x]) * come[x]) -
                                       static_cast<Sum>(static_cast<Sum>(gone[x]) * gone[x]));
      }
    }
  }

  // Along the border-widened row: a running total, and each window the difference of two.
  // Unsigned arithmetic wraps, and a window's sum fits, so the difference is exact even where
  // the running total has wrapped.
  void slide(const std::vector<Sum>& columns, std::vector<Sum>& sums) {
    Sum total = 0;
    prefix_[0] = 0;
    const std::size_t r = static_cast<std::size_t>(radius_);
    const std::size_t width = columns.size();
    // The border through the index map, the image's own columns directly.
    const std::size_t inside = r + width;
    for (std::size_t i = 0; i < r; ++i) {
      total += columns[static_cast<std::size_t>(columns_[i])];
      prefix_[i + 1] = total;
    }
    for (std::size_t i = r; i < inside; ++i) {
      total += columns[i - r];
      prefix_[i + 1] = total;
    }
    for (std::size_t i = inside; i < columns_.size(); ++i) {
      total += columns[static_cast<std::size_t>(columns_[i])];
      prefix_[i + 1] = total;
    }
    const std::size_t w = 2 * static_cast<std::size_t>(radius_) + 1;
    const Sum* const p = prefix_.data();
    Sum* const out = sums.data();
    for (std::size_t x = 0; x < sums.size(); ++x) {
      out[x] = p[x + w] - p[x];
    }
  }

  const GreyView& image_;
  const Sample* samples_;
  int radius_;
  Border border_;
  bool squares_;
  std::vector<int> columns_;
  std::vector<Sum> column_sum_;
  std::vector<Sum> column_squares_;
  std::vector<Sum> prefix_;
  std::vector<Sum> sum_;
  std::vector<Sum> sum_squares_;
};

// Whether every window's sum of squares fits in 31 bits, so that 32-bit sums (signed on the
// way to double, which the vector units convert) hold them.
bool narrow_sums(unsigned maxval, int window) {
  const std::uint64_t largest = std::uint64_t{maxval} * maxval *
                                static_cast<std::uint64_t>(window) *
                                static_cast<std::uint64_t>(window);
  return largest < (std::uint64_t{1} << 31);
}

// A sum as a double: through the signed type, one instruction where the unsigned one is several.
inline double as_double(std::uint32_t v) {
  return static_cast<double>(static_cast<std::int32_t>(v));
}
inline double as_double(std::uint64_t v) {
  return static_cast<double>(static_cast<std::int64_t>(v));
}

// Sauvola and Niblack, in scikit-image's order of operations: m = S / N, s = sqrt(max(Q / N -
// m m, 0)), so that exact sums give its very doubles. Divisions and square roots bound the time,
// so the row's arithmetic is also built for AVX2 (four lanes, src/simd.h's switch), where the CPU
// has it; IEEE division and square root round alike in every width, so the values do not change.
struct MeanDeviation {
  double count;
  double k;
  double r;
  bool sauvola;
};

template <typename Sum>
[[gnu::always_inline]] inline void mean_deviation_row(const Sum* __restrict s1,
                                                      const Sum* __restrict s2, std::size_t n,
                                                      const MeanDeviation& p,
                                                      double* __restrict out) {
  const double count = p.count;
  const double k = p.k;
  const double r = p.r;
  if (p.sauvola) {
    for (std::size_t x = 0; x < n; ++x) {
      const double m = as_double(s1[x]) / count;
      const double g2 = as_double(s2[x]) / count;
      const double d = g2 - m * m;
      const double s = std::sqrt(d > 0 ? d : 0.0);
      out[x] = m * (1 + k * ((s / r) - 1));
    }
  } else {
    for (std::size_t x = 0; x < n; ++x) {
      const double m = as_double(s1[x]) / count;
      const double g2 = as_double(s2[x]) / count;
      const double d = g2 - m * m;
      out[x] = m - k * std::sqrt(d > 0 ? d : 0.0);
    }
  }
}

#ifdef BINIMG_SIMD_X86
// The same loop compiled for AVX2 (four lanes); taken when the CPU has it.
__attribute__((target("avx2"))) void avx2_mean_deviation_row(const std::uint32_t* __restrict s1,
                                                             const std::uint32_t* __restrict s2,
                                                             std::size_t n, const MeanDeviation& p,
                                                             double* __restrict out) {
  mean_deviation_row(s1, s2, n, p, out);
}
#endif

void row_of(const std::uint32_t* s1, const std::uint32_t* s2, std::size_t n, const MeanDeviation& p,
            double* out) {
#ifdef BINIMG_SIMD_X86
  if (simd::has_avx2()) {
    avx2_mean_deviation_row(s1, s2, n, p, out);
    return;
  }
#endif
  mean_deviation_row(s1, s2, n, p, out);
}

void row_of(const std::uint64_t* s1, const std::uint64_t* s2, std::size_t n, const MeanDeviation& p,
            double* out) {
  mean_deviation_row(s1, s2, n, p, out);
}

template <typename Sum, typename Sample>
void mean_deviation_rows(const GreyView& image, const Sample* samples, const Threshold& threshold,
                         const std::function<void(int, std::span<const double>)>& row) {
  BoxSums<Sum, Sample> sums(image, samples, threshold.window, Border::reflect, true);
  const MeanDeviation p{static_cast<double>(threshold.window) * threshold.window, threshold.k,
                        threshold.r ? *threshold.r : 0.5 * image.maxval,
                        threshold.method == ThresholdMethod::sauvola};
  std::vector<double> t(static_cast<std::size_t>(image.width));
  for (int y = 0; y < image.height; ++y) {
    sums.row(y);
    row_of(sums.sum().data(), sums.sum_squares().data(), t.size(), p, t.data());
    row(y, t);
  }
}

// OpenCV's box mean, rounded to a whole value. An odd count never leaves a half, and a sum's
// quotient lies at least 1 / (2 N) from one, far beyond the product's rounding, so
// floor(S (1 / N) + 1/2) is the exact rounded mean (up to 2^31 grey values).
template <typename Sum, typename Sample>
void adaptive_mean_rows(const GreyView& image, const Sample* samples, const Threshold& threshold,
                        const std::function<void(int, std::span<const double>)>& row) {
  BoxSums<Sum, Sample> sums(image, samples, threshold.window, Border::replicate, false);
  const double inverse = 1.0 / (static_cast<double>(threshold.window) * threshold.window);
  std::vector<double> t(static_cast<std::size_t>(image.width));
  for (int y = 0; y < image.height; ++y) {
    sums.row(y);
    const Sum* const s1 = sums.sum().data();
    double* const out = t.data();
    for (std::size_t x = 0; x < t.size(); ++x) {
      // Truncation is floor here: the mean is not negative.
      const auto mean = static_cast<std::int32_t>(as_double(s1[x]) * inverse + 0.5);
      out[x] = static_cast<double>(mean) - threshold.offset;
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

template <typename Sample>
void adaptive_gaussian_rows(const GreyView& image, const Sample* samples,
                            const Threshold& threshold,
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
    const Sample* const grey = samples + static_cast<std::size_t>(y) * image.stride;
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

void local_threshold_rows(const GreyView& image, const Threshold& threshold,
                          const std::function<void(int y, std::span<const double>)>& row) {
  if (image.width == 0 || image.height == 0) {
    return;
  }
  const bool narrow = narrow_sums(image.maxval, threshold.window);
  with_samples(image, [&](const auto* samples) {
    switch (threshold.method) {
      case ThresholdMethod::sauvola:
      case ThresholdMethod::niblack:
        if (narrow) {
          mean_deviation_rows<std::uint32_t>(image, samples, threshold, row);
        } else {
          mean_deviation_rows<std::uint64_t>(image, samples, threshold, row);
        }
        break;
      case ThresholdMethod::adaptive_mean:
        if (narrow) {
          adaptive_mean_rows<std::uint32_t>(image, samples, threshold, row);
        } else {
          adaptive_mean_rows<std::uint64_t>(image, samples, threshold, row);
        }
        break;
      case ThresholdMethod::adaptive_gaussian:
        adaptive_gaussian_rows(image, samples, threshold, row);
        break;
      default:
        throw Error("threshold: " + std::string(threshold_method_name(threshold.method)) +
                    " is not a local method");
    }
  });
}

}  // namespace detail

}  // namespace binimg
