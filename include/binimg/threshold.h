// Thresholds of the binimg library: from a grey image (8 or 16 bits, any maxval) to the suite's
// binary image (0 background, 255 foreground).
//
// A Threshold names one method:
//   - fixed: foreground from `level` on (grey >= level), by default half the maxval
//     (2 grey >= maxval); this is the suite's own rule and the one `-t N` gives;
//   - global methods, one value for the whole image, each the value scikit-image 0.19's function
//     of the same name gives for an integer image (its histogram has one bin a grey value, from
//     the image's least value to its greatest, and the same floating arithmetic in the same order,
//     ties to the first bin): otsu (Otsu 1979, largest between-class variance), li (Li and Lee
//     1993, minimum cross entropy, iterated from the mean to a change of at most 0.5), yen (Yen,
//     Chang and Chang 1995, in float32 as scikit-image computes it), triangle (Zack 1977),
//     isodata (Ridler and Calvard 1978, the lowest value midway between the two classes' means)
//     and mean. An image of one grey value gives that value;
//   - local methods, one value a pixel from the `window` x `window` square about it:
//     sauvola, m (1 + k (s / r - 1)), and niblack, m - k s, with m and s the window's mean and
//     standard deviation over scikit-image's reflecting border (d c b | a b c d | c b a) and r by
//     default half the maxval; adaptive_mean and adaptive_gaussian, the window's mean (box or
//     Gaussian weights of OpenCV's adaptiveThreshold: sigma 0.3 ((window - 1) / 2 - 1) + 0.8,
//     its fixed kernels up to 7) over OpenCV's replicated border (a a | a b c d | d d), rounded
//     to a whole grey value, minus `offset`.
// Every computed method makes a pixel foreground when its grey value is above the threshold
// (grey > t, scikit-image's `image > threshold` and OpenCV's THRESH_BINARY), or at most the
// threshold with `invert` (dark ink on light paper). Window sums are exact integers, so sauvola
// and niblack give on 8-bit images the very doubles scikit-image gives; every local method runs
// in time independent of the window but adaptive_gaussian, a separable convolution of `window`
// weights a pixel on each axis. binarize gives the pixels of grey > threshold_image's values,
// though it need not compute them: adaptive_mean compares in whole numbers (grey - mean >=
// 1 - ceil(offset), OpenCV's rule, the same as grey > mean - offset but where that difference
// is not exact in a double), sauvola and niblack compare exactly only near the threshold.
//
// A pixel with opacity is first laid over the background: black, or white under `invert`, so a
// transparent pixel is background either way; the methods then see the laid-over grey values.
//
// Refusals, all binimg::Error:
//   - "binarize: grey image of W x H with G grey and A opacity values, maxval M, is not valid"
//     (sizes, stride, sample width and maxval 1 to 65535 that disagree: the samples of maxval's
//     width must span exactly (H - 1) stride + W, the other width none; likewise "threshold: ...");
//   - "threshold: window N is not valid: give an odd size of 3 or more" and "threshold: window N
//     is too large for an image of W x H" (its sums would pass 64 bits);
//   - "threshold: r must be above 0", "threshold: k, r and offset must be finite";
//   - "threshold: METHOD is not a global method" (global_threshold given a local or fixed one).
// std::bad_alloc when memory cannot be had; a local method needs a few rows of the image's width
// beside the result.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "binimg/export.h"
#include "binimg/image.h"

namespace binimg {

struct GreyImage;

// A grey image's samples where they lie, read only, as every threshold function takes them:
// 8-bit samples when maxval is at most 255, else 16-bit, row y starting `stride` samples after
// row y - 1 (so a window into a larger raster, or a numpy array's rows, need no copy); the
// opacity of each pixel (rows `width` apart) or none. It borrows the samples, which must outlive
// it and hold no value above maxval. A GreyImage converts to one.
struct BINIMG_API GreyView {
  GreyView() = default;
  GreyView(const GreyImage& image) noexcept;  // NOLINT(google-explicit-constructor)

  bool narrow() const noexcept { return maxval <= 255; }

  int width = 0;
  int height = 0;
  unsigned maxval = 0;                    // 1 to 65535
  std::span<const std::uint8_t> grey8;    // the samples, when narrow
  std::span<const std::uint16_t> grey16;  // the samples, when not narrow
  std::size_t stride = 0;                 // samples from one row's start to the next's
  std::span<const std::uint16_t> alpha;   // width x height opacities, or empty
};

enum class ThresholdMethod {
  fixed,
  otsu,
  li,
  yen,
  triangle,
  isodata,
  mean,
  sauvola,
  niblack,
  adaptive_mean,
  adaptive_gaussian,
};

struct Threshold {
  std::optional<unsigned> level =
      std::nullopt;     // fixed: foreground from this grey value on; none: half the maxval
  bool invert = false;  // foreground at or below the threshold instead
  ThresholdMethod method = ThresholdMethod::fixed;
  int window = 15;  // local methods: the window's odd side, 3 or more
  double k = 0.2;   // sauvola and niblack
  std::optional<double> r =
      std::nullopt;   // sauvola: the standard deviation's range; none: half the maxval
  double offset = 0;  // adaptive_mean and adaptive_gaussian: taken from the local mean
};

// The method of a name ("otsu", "adaptive-mean" or "adaptive_mean", ...; "fixed" is not a name),
// none for another word. threshold_method_name gives the name with a hyphen.
BINIMG_API std::optional<ThresholdMethod> threshold_method_named(std::string_view name) noexcept;
BINIMG_API std::string_view threshold_method_name(ThresholdMethod method) noexcept;
BINIMG_API bool is_local(ThresholdMethod method) noexcept;

// The count of every grey value 0 to maxval (opacity ignored).
BINIMG_API std::vector<std::uint64_t> grey_histogram(const GreyView& image);

// The threshold of a global method (otsu to mean) on the image's grey values (opacity ignored):
// foreground is grey > the value.
BINIMG_API double global_threshold(const GreyView& image, ThresholdMethod method);

// The threshold of a local method at every pixel, row by row (width x height values): foreground
// is grey > the value. Opacity ignored; the fixed and global methods give one value everywhere.
BINIMG_API std::vector<double> threshold_image(const GreyView& image, const Threshold& threshold);
// The same into `out`, which holds width x height values (refused otherwise: "threshold: N
// values for an image of W x H").
BINIMG_API void threshold_image(const GreyView& image, const Threshold& threshold,
                                std::span<double> out);

// The binary image: foreground 255 where the threshold's rule holds.
BINIMG_API Image binarize(const GreyView& image, const Threshold& threshold = {});

}  // namespace binimg
