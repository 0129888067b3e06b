// What the threshold sources share: the grey image's check and the local methods' rows.
#pragma once

#include <functional>
#include <span>

#include "binimg/image_file.h"
#include "binimg/threshold.h"

namespace binimg::detail {

// Calls f with a pointer to the samples of row 0: const std::uint8_t* or const std::uint16_t*.
template <typename F>
decltype(auto) with_samples(const GreyView& image, F&& f) {
  if (image.narrow()) {
    return f(image.grey8.data());
  }
  return f(image.grey16.data());
}

// Throws Error "WHO: grey image of ... is not valid" when the image's parts disagree.
void check_grey(const GreyView& image, const char* who);
// Throws Error for a window, k, r or offset that the method cannot take.
void check_threshold(const Threshold& threshold, int width, int height, unsigned maxval);

// Calls `row` for y = 0, 1, ... with the thresholds of that row's pixels (a local method).
void local_threshold_rows(const GreyView& image, const Threshold& threshold,
                          const std::function<void(int y, std::span<const double>)>& row);

// binarize by adaptive_mean: row by row into `result`, `high` where the rule holds, else `low`.
void adaptive_mean_binary(const GreyView& image, const Threshold& threshold, std::uint8_t high,
                          std::uint8_t low, Image& result);

// binarize by sauvola or niblack, likewise.
void mean_deviation_binary(const GreyView& image, const Threshold& threshold, std::uint8_t high,
                           std::uint8_t low, Image& result);

}  // namespace binimg::detail
