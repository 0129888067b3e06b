// The threshold's names and checks, and binarize: which rule makes a pixel foreground.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>

#include "threshold_internal.h"

namespace binimg {

namespace {

// One table serves both lookups, name to method and method to name. `fixed` has no entry, so
// threshold_method_named does not find it, while threshold_method_name gives it as the fallback.
constexpr std::array<std::pair<ThresholdMethod, std::string_view>, 10> kNames{{
    {ThresholdMethod::otsu, "otsu"},
    {ThresholdMethod::li, "li"},
    {ThresholdMethod::yen, "yen"},
    {ThresholdMethod::triangle, "triangle"},
    {ThresholdMethod::isodata, "isodata"},
    {ThresholdMethod::mean, "mean"},
    {ThresholdMethod::sauvola, "sauvola"},
    {ThresholdMethod::niblack, "niblack"},
    {ThresholdMethod::adaptive_mean, "adaptive-mean"},
    {ThresholdMethod::adaptive_gaussian, "adaptive-gaussian"},
}};

// The grey values laid over the background: black, or white under `invert`.
GreyImage laid_over(const GreyView& image, bool invert) {
  // The result is written without row padding, at y * width + x, the index the opacity is read by
  // too; only the source samples step by stride.
  GreyImage laid;
  laid.width = image.width;
  laid.height = image.height;
  laid.maxval = image.maxval;
  laid.allocate();
  const std::uint64_t maxval = image.maxval;
  const std::uint64_t background = invert ? maxval : 0;
  const std::size_t width = static_cast<std::size_t>(image.width);
  detail::with_samples(image, [&](const auto* grey) {
    for (std::size_t y = 0; y < static_cast<std::size_t>(image.height); ++y) {
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t i = y * width + x;
        const std::uint64_t a = image.alpha[i];
        // Keeps a / maxval of the grey and fills the rest with background; adding maxval / 2
        // rounds to the nearest. With maxval 255, grey 100 and a = 128: (12800 + 127) / 255 = 50
        // over black, (12800 + 32385 + 127) / 255 = 177 over white.
        laid.set(i, static_cast<unsigned>(
                        (grey[y * image.stride + x] * a + background * (maxval - a) + maxval / 2) /
                        maxval));
      }
    }
  });
  return laid;
}

// The row's pixels from `from` on (or above `t`) are `high`, the rest `low`; restrict lets the
// loops vectorise. The level is compared in the samples' own width, so that the loop works on
// whole registers of samples rather than widening each; `from` is 1 to the samples' largest.
template <typename Sample>
void level_row(const Sample* __restrict grey, std::size_t n, Sample from, std::uint8_t high,
               std::uint8_t low, std::uint8_t* __restrict out) {
  for (std::size_t x = 0; x < n; ++x) {
    out[x] = grey[x] >= from ? high : low;
  }
}

template <typename Sample>
void threshold_row(const Sample* __restrict grey, const double* __restrict t, std::size_t n,
                   std::uint8_t high, std::uint8_t low, std::uint8_t* __restrict out) {
  for (std::size_t x = 0; x < n; ++x) {
    out[x] = static_cast<double>(grey[x]) > t[x] ? high : low;
  }
}

}  // namespace

std::optional<ThresholdMethod> threshold_method_named(std::string_view name) noexcept {
  for (const auto& [method, known] : kNames) {
    if (known.size() == name.size()) {
      bool same = true;
      for (std::size_t i = 0; i < name.size() && same; ++i) {
        // An underscore passes for the table's hyphen, so adaptive_mean finds adaptive-mean; case
        // must match.
        same = name[i] == known[i] || (known[i] == '-' && name[i] == '_');
      }
      if (same) {
        return method;
      }
    }
  }
  return std::nullopt;
}

std::string_view threshold_method_name(ThresholdMethod method) noexcept {
  for (const auto& [known, name] : kNames) {
    if (known == method) {
      return name;
    }
  }
  return "fixed";
}

bool is_local(ThresholdMethod method) noexcept {
  return method == ThresholdMethod::sauvola || method == ThresholdMethod::niblack ||
         method == ThresholdMethod::adaptive_mean || method == ThresholdMethod::adaptive_gaussian;
}

namespace detail {

void check_grey(const GreyView& image, const char* who) {
  // A view may come from elsewhere than the readers (Python builds them), so its parts are
  // checked against one another before any is indexed.
  const std::size_t pixels = checked_image_bytes(image.width, image.height, image.width);
  // narrow() picks which span holds the samples; the other must be empty. The last row carries no
  // padding: 5 pixels wide, 3 high and stride 8 needs exactly 8 * 2 + 5 = 21 samples. An image
  // without pixels must have none.
  const std::size_t samples = image.narrow() ? image.grey8.size() : image.grey16.size();
  const std::size_t others = image.narrow() ? image.grey16.size() : image.grey8.size();
  const bool spans =
      pixels == 0 ? samples == 0
                  : image.stride >= static_cast<std::size_t>(image.width) &&
                        samples == image.stride * static_cast<std::size_t>(image.height - 1) +
                                       static_cast<std::size_t>(image.width);
  if (image.maxval == 0 || image.maxval > 65535 || !spans || others != 0 ||
      (!image.alpha.empty() && image.alpha.size() != pixels)) {
    throw Error(std::string(who) + ": grey image of " + std::to_string(image.width) + " x " +
                std::to_string(image.height) + " with " + std::to_string(samples + others) +
                " grey and " + std::to_string(image.alpha.size()) + " opacity values, maxval " +
                std::to_string(image.maxval) + ", is not valid");
  }
}

void check_threshold(const Threshold& threshold, int width, int height, unsigned maxval) {
  // A NaN would pass the r <= 0 test below, as comparisons with it are false, so finiteness is
  // settled first. All three are checked even for methods that do not use them.
  if (!std::isfinite(threshold.k) || !std::isfinite(threshold.offset) ||
      (threshold.r && !std::isfinite(*threshold.r))) {
    throw Error("threshold: k, r and offset must be finite");
  }
  if (threshold.r && *threshold.r <= 0) {
    throw Error("threshold: r must be above 0");
  }
  // The global methods and `fixed` do not read the window, so any value of it passes for them.
  if (!is_local(threshold.method)) {
    return;
  }
  const int window = threshold.window;
  if (window < 3 || window % 2 == 0) {
    throw Error("threshold: window " + std::to_string(window) +
                " is not valid: give an odd size of 3 or more");
  }
  // The largest sum kept: squares of the greatest value over a window's columns along a row
  // that the border widens by the window.
  const auto w = static_cast<unsigned __int128>(window);
  // Taken in 128 bits so that the bound itself cannot wrap. With maxval 65535, window 70001 and a
  // longest side of 1000 it is about 2.1e19, past UINT64_MAX (about 1.8e19), so that window is
  // refused.
  const unsigned __int128 largest = static_cast<unsigned __int128>(maxval) * maxval * w *
                                    (static_cast<unsigned __int128>(std::max(width, height)) + w);
  if (largest > UINT64_MAX) {
    throw Error("threshold: window " + std::to_string(window) + " is too large for an image of " +
                std::to_string(width) + " x " + std::to_string(height));
  }
}

}  // namespace detail

// A width of 0 or less gives stride 0, as a negative one cast to size_t would become huge.
GreyView::GreyView(const GreyImage& image) noexcept
    : width(image.width),
      height(image.height),
      maxval(image.maxval),
      grey8(image.grey8),
      grey16(image.grey16),
      stride(image.width > 0 ? static_cast<std::size_t>(image.width) : 0),
      alpha(image.alpha) {}

// Grey is thresholded as stored: the opacity is checked but not applied, and invert is not read.
// binarize lays such an image over its background first, so its thresholds can differ from these.
void threshold_image(const GreyView& image, const Threshold& threshold, std::span<double> out) {
  detail::check_grey(image, "threshold");
  detail::check_threshold(threshold, image.width, image.height, image.maxval);
  const std::size_t pixels =
      static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
  if (out.size() != pixels) {
    throw Error("threshold: " + std::to_string(out.size()) + " values for an image of " +
                std::to_string(image.width) + " x " + std::to_string(image.height));
  }
  const std::size_t width = static_cast<std::size_t>(image.width);
  // With maxval 255 and no level, t = ceil(127.5) - 1 = 127, so grey 128 is the first above it,
  // the same start as binarize's (255 + 1) / 2. For an image without pixels global_threshold
  // throws, while `fixed` just fills nothing.
  if (!is_local(threshold.method)) {
    // The fixed level as the same "grey > t" rule: from level L on is above L - 1.
    const double t = threshold.method == ThresholdMethod::fixed
                         ? (threshold.level ? static_cast<double>(*threshold.level) - 1
                                            : std::ceil(image.maxval / 2.0) - 1)
                         : global_threshold(image, threshold.method);
    std::fill(out.begin(), out.end(), t);
    return;
  }
  // The rows arrive in a buffer that is refilled for the next one, so each is copied out before
  // the callback returns.
  detail::local_threshold_rows(image, threshold, [&](int y, std::span<const double> row) {
    std::copy(row.begin(), row.end(),
              out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * width));
  });
}

std::vector<double> threshold_image(const GreyView& image, const Threshold& threshold) {
  detail::check_grey(image, "threshold");
  std::vector<double> values(static_cast<std::size_t>(image.width) *
                             static_cast<std::size_t>(image.height));
  threshold_image(image, threshold, values);
  return values;
}

Image binarize(const GreyView& image, const Threshold& threshold) {
  detail::check_grey(image, "binarize");
  detail::check_threshold(threshold, image.width, image.height, image.maxval);
  // The background is chosen so that a fully clear pixel falls on the side that normally yields
  // kBackground, with invert or without. `laid` is a named local because `source` refers to its
  // samples until the function ends.
  const GreyImage laid = image.alpha.empty() ? GreyImage{} : laid_over(image, threshold.invert);
  const GreyView source = image.alpha.empty() ? image : GreyView(laid);
  Image result(image.width, image.height);
  const std::size_t width = static_cast<std::size_t>(image.width);
  // invert swaps the two outputs and leaves the comparison alone: at level 128, grey 200 is
  // kForeground normally and kBackground under invert.
  const std::uint8_t high = threshold.invert ? kBackground : kForeground;
  const std::uint8_t low = threshold.invert ? kForeground : kBackground;
  if (threshold.method == ThresholdMethod::adaptive_mean) {
    detail::adaptive_mean_binary(source, threshold, high, low, result);
    return result;
  }
  // Decided from a float estimate, with the exact doubles worked out only for pixels too close to
  // call.
  if (threshold.method == ThresholdMethod::sauvola ||
      threshold.method == ThresholdMethod::niblack) {
    detail::mean_deviation_binary(source, threshold, high, low, result);
    return result;
  }
  if (is_local(threshold.method)) {
    detail::with_samples(source, [&](const auto* grey) {
      detail::local_threshold_rows(source, threshold, [&](int y, std::span<const double> t) {
        threshold_row(grey + static_cast<std::size_t>(y) * source.stride, t.data(), width, high,
                      low, result.row(y));
      });
    });
    return result;
  }
  // One level for the whole image: foreground from `from` on.
  std::uint64_t from = 0;
  if (threshold.method == ThresholdMethod::fixed) {
    from = threshold.level ? *threshold.level : (image.maxval + 1U) / 2;
  } else {
    const double t = global_threshold(source, threshold.method);
    // For whole grey values, grey > t is the same as grey >= floor(t) + 1: t = 127.4 and t = 127
    // both give 128. A negative t is caught first, as converting it to an unsigned type can be
    // undefined.
    from = t < 0 ? 0 : static_cast<std::uint64_t>(std::floor(t)) + 1;
  }
  detail::with_samples(source, [&](const auto* grey) {
    using Sample = std::remove_cvref_t<decltype(*grey)>;
    // A level of 0 takes every pixel and one above the samples' largest none: whole rows of one
    // value.
    if (from == 0 || from > std::numeric_limits<Sample>::max()) {
      // This has to come before the narrowing cast below: a level of 256 would become 0 as an
      // 8-bit sample and take every pixel instead of none.
      const std::uint8_t all = from == 0 ? high : low;
      for (int y = 0; y < image.height; ++y) {
        std::fill_n(result.row(y), width, all);
      }
      return;
    }
    const auto level = static_cast<Sample>(from);
    for (int y = 0; y < image.height; ++y) {
      level_row(grey + static_cast<std::size_t>(y) * source.stride, width, level, high, low,
                result.row(y));
    }
  });
  return result;
}

}  // namespace binimg
