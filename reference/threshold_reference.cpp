/*
 * Computes a threshold for each pixel from the square window around it. One loop gathers the
 * plain, squared and Gaussian-weighted sums together, and the method decides which of them is
 * used. It also decides the border: sauvola and niblack mirror the index, the others repeat the
 * edge pixel.
 */
#include "threshold_reference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace binimg::reference {

namespace {

// numpy's "reflect" (d c b | a b c d | c b a), one bounce at a time.
int reflect(int i, int n) {
  // With a single pixel the bounce below would swing between 1 and -1 for ever.
  if (n == 1) {
    return 0;
  }
  // A window larger than the image can need several bounces: with n = 3, -5 becomes 5, then -1,
  // then 1.
  while (i < 0 || i >= n) {
    i = i < 0 ? -i : 2 * (n - 1) - i;
  }
  return i;
}

int replicate(int i, int n) {
  return std::clamp(i, 0, n - 1);
}

std::vector<double> gaussian(int size) {
  if (size <= 7) {
    static const std::vector<std::vector<double>> fixed = {
        {0.25, 0.5, 0.25},
        {0.0625, 0.25, 0.375, 0.25, 0.0625},
        {0.03125, 0.109375, 0.21875, 0.28125, 0.21875, 0.109375, 0.03125}};
    // Sizes 3, 5 and 7 pick rows 0, 1 and 2; each row already sums to 1.
    return fixed[static_cast<std::size_t>(size / 2 - 1)];
  }
  const double sigma = 0.3 * ((size - 1) * 0.5 - 1) + 0.8;
  std::vector<double> w;
  double sum = 0;
  for (int i = 0; i < size; ++i) {
    const double x = i - (size - 1) / 2.0;
    w.push_back(std::exp(-x * x / (2 * sigma * sigma)));
    sum += w.back();
  }
  // Weights that sum to 1 leave the value of a flat area unchanged.
  for (double& v : w) {
    v /= sum;
  }
  return w;
}

}  // namespace

std::vector<double> local_thresholds(const GreyImage& image, const Threshold& threshold) {
  // Must be odd and at least 3: an even n would visit n + 1 pixels a side and read past the
  // weights, and 1 has no row among the fixed ones.
  const int n = threshold.window;
  const int r = n / 2;
  const double count = static_cast<double>(n) * n;
  const bool box_border_reflects =
      threshold.method == ThresholdMethod::sauvola || threshold.method == ThresholdMethod::niblack;
  const std::vector<double> weights = gaussian(n);
  std::vector<double> out;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::uint64_t sum = 0;
      std::uint64_t squares = 0;
      double weighted = 0;
      for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
          const int sy =
              box_border_reflects ? reflect(y + dy, image.height) : replicate(y + dy, image.height);
          const int sx =
              box_border_reflects ? reflect(x + dx, image.width) : replicate(x + dx, image.width);
          const std::uint64_t v =
              image.at(static_cast<std::size_t>(sy) * static_cast<std::size_t>(image.width) +
                       static_cast<std::size_t>(sx));
          sum += v;
          squares += v * v;
          weighted += weights[static_cast<std::size_t>(dy + r)] *
                      weights[static_cast<std::size_t>(dx + r)] * static_cast<double>(v);
        }
      }
      const double m = static_cast<double>(sum) / count;
      // In a flat window rounding can push the variance just below 0, where the square root would
      // give NaN.
      const double s = std::sqrt(std::max(static_cast<double>(squares) / count - m * m, 0.0));
      const double r_range = threshold.r ? *threshold.r : image.maxval / 2.0;
      switch (threshold.method) {
        case ThresholdMethod::sauvola:
          // With k = 0.2, a flat window of mean 100 has s = 0 and gets the threshold 80.
          out.push_back(m * (1 + threshold.k * ((s / r_range) - 1)));
          break;
        case ThresholdMethod::niblack:
          out.push_back(m - threshold.k * s);
          break;
        case ThresholdMethod::adaptive_mean:
          // The mean is rounded, halves upwards, before the offset is taken off.
          out.push_back(std::round(m) - threshold.offset);
          break;
        default:
          out.push_back(weighted - threshold.offset);
          break;
      }
    }
  }
  return out;
}

}  // namespace binimg::reference
