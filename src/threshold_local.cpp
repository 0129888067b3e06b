// The local thresholds: each pixel's from the window about it.
//
// Box windows (sauvola, niblack, adaptive_mean) keep exact integer sums: a sum a column over the
// window's rows, moved down one row at a time (one row in, one out), and along each row a sum of
// those column sums slid over the border-widened row (one column in, one out), so the time does
// not grow with the window. The Gaussian weights are not a box, so
// adaptive_gaussian convolves each axis with them (OpenCV's separable filter).

#include <algorithm>
#include <climits>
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
        widened_(columns_.size() + 1),
        sum_(static_cast<std::size_t>(image.width)),
        sum_squares_(static_cast<std::size_t>(image.width)) {
    for (int dy = -radius_; dy <= radius_; ++dy) {
      add_row(dy);
    }
  }

  // The sums of row y's windows; rows come in order from 0.
  [[gnu::always_inline]] inline void row(int y) {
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
  [[gnu::always_inline]] inline void move_down(std::int64_t out, std::int64_t in) {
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

  // Along the border-widened row, each window's sum from the one before it: the column that
  // enters added, the one that leaves taken away. Unsigned arithmetic wraps, and a window's sum
  // fits, so each sum is exact. The running sum is one chain of additions, each waiting on the
  // one before, so the row is taken as four chains over its quarters at once.
  [[gnu::always_inline]] inline void slide(const std::vector<Sum>& columns,
                                           std::vector<Sum>& sums) {
    const std::size_t r = static_cast<std::size_t>(radius_);
    const std::size_t width = columns.size();
    const std::size_t w = 2 * r + 1;
    // The border through the index map, the image's own columns directly; one slot past the
    // end, read by the last step, whose result is not kept.
    Sum* const row = widened_.data();
    for (std::size_t i = 0; i < r; ++i) {
      row[i] = columns[static_cast<std::size_t>(columns_[i])];
      row[r + width + i] = columns[static_cast<std::size_t>(columns_[r + width + i])];
    }
    std::copy(columns.begin(), columns.end(), row + r);
    const std::size_t q = width / 4;
    Sum s[4] = {0, 0, 0, 0};
    for (std::size_t k = 0; k < 4; ++k) {
      for (std::size_t i = k * q; i < k * q + w; ++i) {
        s[k] += row[i];
      }
    }
    Sum* const out = sums.data();
    for (std::size_t j = 0; j < q; ++j) {
      for (std::size_t k = 0; k < 4; ++k) {
        const std::size_t x = k * q + j;
        out[x] = s[k];
        s[k] += static_cast<Sum>(row[x + w] - row[x]);
      }
    }
    for (std::size_t x = 4 * q; x < width; ++x) {
      out[x] = s[3];
      s[3] += static_cast<Sum>(row[x + w] - row[x]);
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
  std::vector<Sum> widened_;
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

// One pixel's threshold from its window's sum and sum of squares, scikit-image's doubles.
template <bool kSauvola, typename Sum>
[[gnu::always_inline]] inline double mean_deviation(Sum s1, Sum s2, double count, double k,
                                                    double r) {
  const double m = as_double(s1) / count;
  const double g2 = as_double(s2) / count;
  const double d = g2 - m * m;
  const double s = std::sqrt(d > 0 ? d : 0.0);
  if constexpr (kSauvola) {
    return m * (1 + k * ((s / r) - 1));
  } else {
    return m - k * s;
  }
}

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
      out[x] = mean_deviation<true>(s1[x], s2[x], count, k, r);
    }
  } else {
    for (std::size_t x = 0; x < n; ++x) {
      out[x] = mean_deviation<false>(s1[x], s2[x], count, k, r);
    }
  }
}

// Sauvola's and Niblack's rule for binarize: whether grey > the threshold above, decided
// without its divisions and its double square root where the answer is plain. The threshold is
// t = a + b s with a = m - m k, b = m k / r (Sauvola) or a = m, b = -k (Niblack). A first pass
// takes m and m2 = Q / N by a product with 1 / N (each within a few units in the last place of
// the quotient) and d = m2 - m m in doubles, where the difference cancels; the rest in floats,
// eight lanes to a register: s by a float square root, t and the distance g - t. Against the
// exact threshold the errors are bounded:
//   - d: both ways of computing it lie within 2^-46 maxval^2 of the true variance, so their s
//     within 2^-23 maxval of each other, as |sqrt(x) - sqrt(y)| <= sqrt(|x - y|);
//   - d's rounding to float and the float square root: 2^-23 s;
//   - the few float products and sums (k and k / r rounded to float among them), each within
//     2^-24 of its magnitude, and the exact pass's doubles far closer: below 2^-18 of the sum
//     of the magnitudes |m| + |m k| + |a| + |b s| + 1.
// So where |g - t| is above tolerance = |b| (2^-21 maxval + 2^-20 s) + 2^-18 (|m| + |m k| +
// |a| + |b s| + 1), its sign is the exact comparison's; the few other pixels (and any that a NaN
// or an infinity reaches, which fail the test) are marked and then compared exactly.
struct RuleOfRow {
  double inverse_count;
  double count;
  double k;
  double r;
  float k_float;
  float k_over_r;
  float floor;  // 2^-21 maxval
  std::uint8_t high;
  std::uint8_t low;
};

template <bool kSauvola, typename Sum, typename Sample>
[[gnu::always_inline]] inline void mean_deviation_rule_row(const Sample* __restrict grey,
                                                           const Sum* __restrict s1,
                                                           const Sum* __restrict s2, std::size_t n,
                                                           const RuleOfRow& p,
                                                           std::uint8_t* __restrict out,
                                                           std::uint8_t* __restrict unsure) {
  const double inverse = p.inverse_count;
  const float k = p.k_float;
  const float k_over_r = p.k_over_r;
  const float floor = p.floor;
  const std::uint8_t high = p.high;
  const std::uint8_t low = p.low;
  for (std::size_t x = 0; x < n; ++x) {
    const double m = as_double(s1[x]) * inverse;
    const double m2 = as_double(s2[x]) * inverse;
    const double d = m2 - m * m;
    const auto mf = static_cast<float>(m);
    const float s = std::sqrt(static_cast<float>(d > 0 ? d : 0.0));
    const float mk = mf * k;
    const float a = kSauvola ? mf - mk : mf;
    const float b = kSauvola ? mf * k_over_r : -k;
    const float bs = b * s;
    const float distance = static_cast<float>(grey[x]) - (a + bs);
    const float tolerance =
        std::abs(b) * (floor + s * 0x1p-20F) +
        0x1p-18F * (std::abs(mf) + std::abs(mk) + std::abs(a) + std::abs(bs) + 1);
    out[x] = distance > 0 ? high : low;
    unsure[x] = std::abs(distance) > tolerance ? 0 : 1;
  }
}

template <bool kSauvola, typename Sum, typename Sample>
[[gnu::always_inline]] inline void mean_deviation_rule_rows(const GreyView& image,
                                                            const Sample* samples,
                                                            const Threshold& threshold,
                                                            const RuleOfRow& p, Image& result) {
  BoxSums<Sum, Sample> sums(image, samples, threshold.window, Border::reflect, true);
  const std::size_t width = static_cast<std::size_t>(image.width);
  std::vector<std::uint8_t> unsure(width);
  for (int y = 0; y < image.height; ++y) {
    sums.row(y);
    const Sample* const grey = samples + static_cast<std::size_t>(y) * image.stride;
    const Sum* const s1 = sums.sum().data();
    const Sum* const s2 = sums.sum_squares().data();
    std::uint8_t* const out = result.row(y);
    mean_deviation_rule_row<kSauvola>(grey, s1, s2, width, p, out, unsure.data());
    // Eight marks at a time: most words hold none.
    for (std::size_t x = 0; x < width; x += 8) {
      if (x + 8 <= width && simd::word_at(unsure.data() + x) == 0) {
        continue;
      }
      for (std::size_t i = x; i < std::min(width, x + 8); ++i) {
        if (unsure[i] != 0) {
          const double t = mean_deviation<kSauvola>(s1[i], s2[i], p.count, p.k, p.r);
          out[i] = static_cast<double>(grey[i]) > t ? p.high : p.low;
        }
      }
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

template <typename Sum, typename Sample>
void mean_deviation_binary(const GreyView& image, const Sample* samples, const Threshold& threshold,
                           const RuleOfRow& p, Image& result) {
  if (threshold.method == ThresholdMethod::sauvola) {
    mean_deviation_rule_rows<true, Sum>(image, samples, threshold, p, result);
  } else {
    mean_deviation_rule_rows<false, Sum>(image, samples, threshold, p, result);
  }
}

#ifdef BINIMG_SIMD_X86
// The same for 8-bit samples and 32-bit sums, compiled for AVX2; the lanes round alike.
__attribute__((target("avx2"))) void avx2_mean_deviation_binary(const GreyView& image,
                                                                const Threshold& threshold,
                                                                const RuleOfRow& p, Image& result) {
  if (threshold.method == ThresholdMethod::sauvola) {
    mean_deviation_rule_rows<true, std::uint32_t>(image, image.grey8.data(), threshold, p, result);
  } else {
    mean_deviation_rule_rows<false, std::uint32_t>(image, image.grey8.data(), threshold, p, result);
  }
}

// And for AVX-512, where the CPU has it: twice the lanes, and registers enough for the loop.
BINIMG_TARGET_AVX512 void avx512_mean_deviation_binary(const GreyView& image,
                                                       const Threshold& threshold,
                                                       const RuleOfRow& p, Image& result) {
  if (threshold.method == ThresholdMethod::sauvola) {
    mean_deviation_rule_rows<true, std::uint32_t>(image, image.grey8.data(), threshold, p, result);
  } else {
    mean_deviation_rule_rows<false, std::uint32_t>(image, image.grey8.data(), threshold, p, result);
  }
}
#endif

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

// adaptive_mean's rule for binarize, in whole numbers and without a division. With S the
// window's sum and N = window^2 (odd), the rounded mean is m = floor(S / N + 1/2) =
// floor((2S + N) / 2N), and an odd N leaves no half to break. A pixel of grey g is foreground
// when g > m - offset, that is when the whole number g - m is above -offset:
//   g - m >= c, c = floor(-offset) + 1 (OpenCV's 1 - ceil(C)),
//   g - c >= m  <=>  g - c + 1 > (2S + N) / 2N  (m is the largest whole number at most it)
//               <=>  2N g + N (1 - 2c) > 2S.
// Past [-(maxval + 1), maxval + 1] c takes every pixel or none, so it is clamped there. The
// threshold values (threshold_image) subtract the offset from m in doubles; the two agree
// wherever m - offset is exact in a double, so for every offset but those within 2^-40 or so of
// a whole number, where this rule is the exact one. `Wide` holds 2N maxval + N (2 maxval + 3).
template <typename Wide, typename Sample, typename Sum>
[[gnu::always_inline]] inline void mean_rule_row(const Sample* __restrict grey,
                                                 const Sum* __restrict sums, std::size_t n,
                                                 Wide twice_count, Wide bias, std::uint8_t high,
                                                 std::uint8_t low, std::uint8_t* __restrict out) {
  for (std::size_t x = 0; x < n; ++x) {
    const Wide sum = static_cast<Wide>(sums[x]);
    out[x] = static_cast<Wide>(grey[x]) * twice_count + bias > sum + sum ? high : low;
  }
}

template <typename Sum, typename Sample>
[[gnu::always_inline]] inline void mean_rule_rows(const GreyView& image, const Sample* samples,
                                                  const Threshold& threshold, std::uint8_t high,
                                                  std::uint8_t low, Image& result) {
  BoxSums<Sum, Sample> sums(image, samples, threshold.window, Border::replicate, false);
  const auto count = static_cast<__int128>(threshold.window) * threshold.window;
  const double limit = image.maxval + 1.0;
  const auto c =
      static_cast<__int128>(std::clamp(std::floor(-threshold.offset) + 1, -limit, limit));
  const __int128 bias = count * (1 - 2 * c);
  // 32 bits when the products fit (the usual 8-bit windows), so the comparison vectorises.
  const bool narrow = count * (4 * static_cast<__int128>(image.maxval) + 3) < INT32_MAX;
  const std::size_t width = static_cast<std::size_t>(image.width);
  for (int y = 0; y < image.height; ++y) {
    sums.row(y);
    const Sample* const grey = samples + static_cast<std::size_t>(y) * image.stride;
    if (narrow) {
      mean_rule_row<std::int32_t>(grey, sums.sum().data(), width,
                                  static_cast<std::int32_t>(2 * count),
                                  static_cast<std::int32_t>(bias), high, low, result.row(y));
    } else {
      mean_rule_row<__int128>(grey, sums.sum().data(), width, 2 * count, bias, high, low,
                              result.row(y));
    }
  }
}

#ifdef BINIMG_SIMD_X86
// The same for 8-bit samples and 32-bit sums, compiled for AVX2 (eight lanes); taken when the
// CPU has it. The sums and the comparison are whole numbers, so the lanes change nothing.
__attribute__((target("avx2"))) void avx2_mean_rule_rows(const GreyView& image,
                                                         const std::uint8_t* samples,
                                                         const Threshold& threshold,
                                                         std::uint8_t high, std::uint8_t low,
                                                         Image& result) {
  mean_rule_rows<std::uint32_t>(image, samples, threshold, high, low, result);
}

// And for AVX-512, where the CPU has it.
BINIMG_TARGET_AVX512 void avx512_mean_rule_rows(const GreyView& image, const std::uint8_t* samples,
                                                const Threshold& threshold, std::uint8_t high,
                                                std::uint8_t low, Image& result) {
  mean_rule_rows<std::uint32_t>(image, samples, threshold, high, low, result);
}
#endif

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

void adaptive_mean_binary(const GreyView& image, const Threshold& threshold, std::uint8_t high,
                          std::uint8_t low, Image& result) {
  if (image.width == 0 || image.height == 0) {
    return;
  }
  const bool narrow = narrow_sums(image.maxval, threshold.window);
#ifdef BINIMG_SIMD_X86
  if (narrow && image.narrow() && simd::has_avx512()) {
    avx512_mean_rule_rows(image, image.grey8.data(), threshold, high, low, result);
    return;
  }
  if (narrow && image.narrow() && simd::has_avx2()) {
    avx2_mean_rule_rows(image, image.grey8.data(), threshold, high, low, result);
    return;
  }
#endif
  with_samples(image, [&](const auto* samples) {
    if (narrow) {
      mean_rule_rows<std::uint32_t>(image, samples, threshold, high, low, result);
    } else {
      mean_rule_rows<std::uint64_t>(image, samples, threshold, high, low, result);
    }
  });
}

void mean_deviation_binary(const GreyView& image, const Threshold& threshold, std::uint8_t high,
                           std::uint8_t low, Image& result) {
  if (image.width == 0 || image.height == 0) {
    return;
  }
  const double count = static_cast<double>(threshold.window) * threshold.window;
  const double r = threshold.r ? *threshold.r : 0.5 * image.maxval;
  const RuleOfRow p{1 / count,
                    count,
                    threshold.k,
                    r,
                    static_cast<float>(threshold.k),
                    static_cast<float>(threshold.k / r),
                    static_cast<float>(0x1p-21 * image.maxval),
                    high,
                    low};
  const bool narrow = narrow_sums(image.maxval, threshold.window);
#ifdef BINIMG_SIMD_X86
  if (narrow && image.narrow() && simd::has_avx512()) {
    avx512_mean_deviation_binary(image, threshold, p, result);
    return;
  }
  if (narrow && image.narrow() && simd::has_avx2()) {
    avx2_mean_deviation_binary(image, threshold, p, result);
    return;
  }
#endif
  with_samples(image, [&](const auto* samples) {
    if (narrow) {
      mean_deviation_binary<std::uint32_t>(image, samples, threshold, p, result);
    } else {
      mean_deviation_binary<std::uint64_t>(image, samples, threshold, p, result);
    }
  });
}

}  // namespace detail

}  // namespace binimg
