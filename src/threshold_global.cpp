// The global thresholds: one value from the image's histogram.
//
// Each follows scikit-image 0.19 on an integer image step for step, so that the same value comes
// out: the histogram runs from the least grey value present to the greatest, one bin a value;
// sums that numpy takes in float64 are exact integers here (below 2^53) and rounded once, those
// it takes in float32 (yen, isodata) are float32 here too, in numpy's order; argmax keeps the
// first of equal values.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "simd.h"
#include "threshold_internal.h"

namespace binimg {

namespace {

// The histogram between the least and the greatest value present: counts[i] is value low + i.
struct Trimmed {
  std::vector<std::uint64_t> counts;
  unsigned low = 0;
  double center(std::size_t i) const { return static_cast<double>(low + i); }
  std::size_t size() const { return counts.size(); }
};

Trimmed trimmed_histogram(const GreyView& image) {
  std::vector<std::uint64_t> all = grey_histogram(image);
  const auto first = std::find_if(all.begin(), all.end(), [](std::uint64_t c) { return c != 0; });
  const auto last = std::find_if(all.rbegin(), all.rend(), [](std::uint64_t c) { return c != 0; });
  Trimmed trimmed;
  trimmed.low = static_cast<unsigned>(first - all.begin());
  trimmed.counts.assign(first, last.base());
  return trimmed;
}

template <typename T>
std::size_t first_max(const std::vector<T>& values) {
  return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

// numpy's pairwise summation of float32 (its sum of a contiguous float32 array).
float pairwise_sum(const float* a, std::size_t n) {
  if (n < 8) {
    float sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
      sum += a[i];
    }
    return sum;
  }
  if (n <= 128) {
    float r[8];
    std::copy(a, a + 8, r);
    std::size_t i = 8;
    for (; i < n - n % 8; i += 8) {
      for (std::size_t j = 0; j < 8; ++j) {
        r[j] += a[i + j];
      }
    }
    float sum = ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
    for (; i < n; ++i) {
      sum += a[i];
    }
    return sum;
  }
  std::size_t half = n / 2;
  half -= half % 8;
  return pairwise_sum(a, half) + pairwise_sum(a + half, n - half);
}

double otsu(const Trimmed& h) {
  const std::size_t n = h.size();
  std::vector<double> weight1(n), weight2(n), mean1(n), mean2(n);
  double w = 0;
  double m = 0;
  for (std::size_t i = 0; i < n; ++i) {
    w += static_cast<double>(h.counts[i]);
    m += static_cast<double>(h.counts[i]) * h.center(i);
    weight1[i] = w;
    mean1[i] = m / w;
  }
  w = 0;
  m = 0;
  for (std::size_t i = n; i-- > 0;) {
    w += static_cast<double>(h.counts[i]);
    m += static_cast<double>(h.counts[i]) * h.center(i);
    weight2[i] = w;
    mean2[i] = m / w;
  }
  std::vector<double> variance(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double d = mean1[i] - mean2[i + 1];
    variance[i] = weight1[i] * weight2[i + 1] * (d * d);
  }
  return h.center(first_max(variance));
}

double yen(const Trimmed& h) {
  const std::size_t n = h.size();
  std::vector<float> pmf(n);
  for (std::size_t i = 0; i < n; ++i) {
    pmf[i] = static_cast<float>(h.counts[i]);
  }
  const float total = pairwise_sum(pmf.data(), n);
  std::vector<float> p1(n), p1_sq(n), p2_sq(n);
  float c = 0;
  float c_sq = 0;
  for (std::size_t i = 0; i < n; ++i) {
    pmf[i] /= total;
    c += pmf[i];
    c_sq += pmf[i] * pmf[i];
    p1[i] = c;
    p1_sq[i] = c_sq;
  }
  c_sq = 0;
  for (std::size_t i = n; i-- > 0;) {
    c_sq += pmf[i] * pmf[i];
    p2_sq[i] = c_sq;
  }
  std::vector<float> crit(n - 1);
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const float spread = p1[i] * (1.0F - p1[i]);
    crit[i] = std::log((1.0F / (p1_sq[i] * p2_sq[i + 1])) * (spread * spread));
  }
  return h.center(first_max(crit));
}

double isodata(const Trimmed& h) {
  const std::size_t n = h.size();
  std::vector<float> below(n);  // pixels at or below each bin, in float32 as numpy counts them
  std::vector<double> intensity(n);
  float count = 0;
  double sum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const float c = static_cast<float>(h.counts[i]);
    count += c;
    below[i] = count;
    sum += static_cast<double>(c) * h.center(i);
    intensity[i] = sum;
  }
  for (std::size_t i = 0; i + 1 < n; ++i) {
    const double lower = intensity[i] / static_cast<double>(below[i]);
    const float above = below[n - 1] - below[i];
    const double higher = (intensity[n - 1] - intensity[i]) / static_cast<double>(above);
    const double distance = (lower + higher) / 2.0 - h.center(i);
    if (distance >= 0 && distance < 1) {
      return h.center(i);
    }
  }
  return h.center(0);  // no bin meets the criterion (scikit-image fails here)
}

double li(const Trimmed& h) {
  // On the values shifted so that the least is 0, as scikit-image keeps log(mean) finite.
  const std::size_t n = h.size();
  std::uint64_t pixels = 0;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    pixels += h.counts[i];
    total += h.counts[i] * i;
  }
  constexpr double kTolerance = 0.5;
  double next = static_cast<double>(total) / static_cast<double>(pixels);
  double current = -2 * kTolerance;
  // The iteration settles in a few steps; the cap only guards against a cycle.
  for (int step = 0; step < 10000 && std::abs(next - current) > kTolerance; ++step) {
    current = next;
    std::uint64_t back_count = 0;
    std::uint64_t back_sum = 0;
    for (std::size_t i = 0; i < n && static_cast<double>(i) <= current; ++i) {
      back_count += h.counts[i];
      back_sum += h.counts[i] * i;
    }
    const std::uint64_t fore_count = pixels - back_count;
    if (back_count == 0 || fore_count == 0) {
      break;
    }
    const double mean_back = static_cast<double>(back_sum) / static_cast<double>(back_count);
    const double mean_fore =
        static_cast<double>(total - back_sum) / static_cast<double>(fore_count);
    next = (mean_back - mean_fore) / (std::log(mean_back) - std::log(mean_fore));
  }
  return next + h.low;
}

double triangle(const Trimmed& h) {
  const auto n = static_cast<std::int64_t>(h.size());
  std::vector<std::int64_t> counts(h.counts.begin(), h.counts.end());
  std::int64_t peak = static_cast<std::int64_t>(first_max(counts));
  const std::int64_t peak_height = counts[static_cast<std::size_t>(peak)];
  // The longer tail is searched: flip when the peak sits nearer the low end.
  const bool flip = peak < n - 1 - peak;
  if (flip) {
    std::reverse(counts.begin(), counts.end());
    peak = n - 1 - peak;
  }
  const std::int64_t width = peak;
  const double norm = std::sqrt(static_cast<double>(peak_height * peak_height + width * width));
  const double height = static_cast<double>(peak_height) / norm;
  const double run = static_cast<double>(width) / norm;
  std::int64_t level = 0;
  double longest = 0;
  for (std::int64_t x = 0; x < width; ++x) {
    const double length = height * static_cast<double>(x) -
                          run * static_cast<double>(counts[static_cast<std::size_t>(x)]);
    if (x == 0 || length > longest) {
      longest = length;
      level = x;
    }
  }
  if (flip) {
    level = n - 1 - level;
  }
  return h.center(static_cast<std::size_t>(level));
}

double mean(const Trimmed& h) {
  std::uint64_t pixels = 0;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < h.size(); ++i) {
    pixels += h.counts[i];
    total += h.counts[i] * (h.low + i);
  }
  return static_cast<double>(total) / static_cast<double>(pixels);
}

}  // namespace

std::vector<std::uint64_t> grey_histogram(const GreyView& image) {
  detail::check_grey(image, "threshold");
  // Several 32-bit tables in turn, so that runs of one value do not wait on one counter (each
  // increment is a load and a store to the same place), emptied into the 64-bit counts before
  // any could overflow. 8-bit samples are read eight at a time as one word, a table for each
  // byte of it (eight tables of 256 still sit in the first-level cache); 16-bit ones four at a
  // time into four tables of maxval + 1.
  const std::size_t bins = image.maxval + std::size_t{1};
  const std::size_t table = image.narrow() ? 256 : bins;
  const std::size_t count = image.narrow() ? 8 : 4;
  std::vector<std::uint64_t> histogram(table, 0);
  std::vector<std::uint32_t> tables(count * table, 0);
  std::uint32_t* const t = tables.data();
  const auto flush = [&] {
    for (std::size_t k = 0; k < count; ++k) {
      for (std::size_t b = 0; b < table; ++b) {
        histogram[b] += t[k * table + b];
      }
    }
    std::fill(tables.begin(), tables.end(), 0U);
  };
  const std::size_t width = static_cast<std::size_t>(image.width);
  constexpr std::size_t kChunk = std::size_t{1} << 31;  // below any counter's overflow
  std::size_t pending = 0;
  for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
    if (pending + width > kChunk) {
      flush();
      pending = 0;
    }
    pending += width;
    std::size_t x = 0;
    if (image.narrow()) {
      const std::uint8_t* const grey = image.grey8.data() + y * image.stride;
      for (; x + 8 <= width; x += 8) {
        const std::uint64_t w = simd::word_at(grey + x);
        ++t[w & 0xFF];
        ++t[256 + ((w >> 8) & 0xFF)];
        ++t[512 + ((w >> 16) & 0xFF)];
        ++t[768 + ((w >> 24) & 0xFF)];
        ++t[1024 + ((w >> 32) & 0xFF)];
        ++t[1280 + ((w >> 40) & 0xFF)];
        ++t[1536 + ((w >> 48) & 0xFF)];
        ++t[1792 + (w >> 56)];
      }
      for (; x < width; ++x) {
        ++t[grey[x]];
      }
      continue;
    }
    const std::uint16_t* const grey = image.grey16.data() + y * image.stride;
    for (; x + 4 <= width; x += 4) {
      ++t[grey[x]];
      ++t[table + grey[x + 1]];
      ++t[2 * table + grey[x + 2]];
      ++t[3 * table + grey[x + 3]];
    }
    for (; x < width; ++x) {
      ++t[grey[x]];
    }
  }
  flush();
  histogram.resize(bins);
  return histogram;
}

double global_threshold(const GreyView& image, ThresholdMethod method) {
  switch (method) {
    case ThresholdMethod::otsu:
    case ThresholdMethod::li:
    case ThresholdMethod::yen:
    case ThresholdMethod::triangle:
    case ThresholdMethod::isodata:
    case ThresholdMethod::mean:
      break;
    default:
      throw Error("threshold: " + std::string(threshold_method_name(method)) +
                  " is not a global method");
  }
  detail::check_grey(image, "threshold");
  if (image.width == 0 || image.height == 0) {
    throw Error("threshold: an empty image has no threshold");
  }
  const Trimmed h = trimmed_histogram(image);
  if (h.size() == 1) {
    return h.center(0);
  }
  switch (method) {
    case ThresholdMethod::otsu:
      return otsu(h);
    case ThresholdMethod::li:
      return li(h);
    case ThresholdMethod::yen:
      return yen(h);
    case ThresholdMethod::triangle:
      return triangle(h);
    case ThresholdMethod::isodata:
      return isodata(h);
    default:
      return mean(h);
  }
}

}  // namespace binimg
