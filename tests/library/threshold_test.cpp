/*
 * Checks the thresholding functions in three ways: against fixed values and messages, against a
 * plain reference implementation, and against each other. Small pictures are built from literal
 * values or seeded noise, then passed to global_threshold, threshold_image or binarize. The rule
 * that ties the tests together is that a pixel is foreground exactly when its grey value is
 * strictly above its threshold, so binarize is repeatedly compared with the doubles of
 * threshold_image. Further tests cover strided views, refused input and the reading of method
 * names.
 */
#include "binimg/threshold.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "binimg/image_file.h"
#include "error_of.h"
#include "threshold_reference.h"

namespace {

using binimg::GreyImage;
using binimg::Threshold;
using binimg::ThresholdMethod;

// The number of values isn't checked against width times height here; the test of refused input
// relies on that to build a 2 x 2 image from three values.
GreyImage grey(int width, int height, std::vector<std::uint16_t> values, unsigned maxval = 255) {
  return GreyImage::of(width, height, maxval, values);
}

// Both ends of the range can occur, 0 and maxval included. The engine is standardised but the
// distribution's mapping is not, so tests using this picture compare two computations on it
// instead of recorded numbers.
GreyImage noise(int width, int height, unsigned maxval, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<unsigned> value(0, maxval);
  std::vector<std::uint16_t> values(static_cast<std::size_t>(width) * height);
  for (auto& v : values) {
    v = static_cast<std::uint16_t>(value(random));
  }
  return grey(width, height, std::move(values), maxval);
}

using test_errors::error_of;

// The methods that give one value for a whole image. The window methods don't belong here:
// global_threshold refuses sauvola, for example.
constexpr ThresholdMethod kGlobal[] = {ThresholdMethod::otsu,    ThresholdMethod::li,
                                       ThresholdMethod::yen,     ThresholdMethod::triangle,
                                       ThresholdMethod::isodata, ThresholdMethod::mean};

TEST(GlobalThreshold, OneValueGivesThatValue) {
  const GreyImage flat = grey(3, 2, {77, 77, 77, 77, 77, 77});
  for (const ThresholdMethod method : kGlobal) {
    EXPECT_EQ(binimg::global_threshold(flat, method), 77) << threshold_method_name(method);
    // Nothing lies above it, so nothing is foreground.
    Threshold t;
    t.method = method;
    const binimg::Image binary = binimg::binarize(flat, t);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        EXPECT_EQ(binary.row(y)[x], binimg::kBackground);
      }
    }
  }
}

TEST(GlobalThreshold, TwoValuesGiveScikitImagesValues) {
  // 10 pixels at 40 and 6 at 200, the bins between and beyond empty; the values are
  // scikit-image 0.19's on the same array.
  std::vector<std::uint16_t> values(16, 40);
  // Indices 10 to 15 become 200. The mean is then (10 * 40 + 6 * 200) / 16 = 100, and isodata's
  // 120 is the midpoint of 40 and 200.
  std::fill(values.begin() + 10, values.end(), 200);
  const GreyImage two = grey(4, 4, values);
  const struct {
    ThresholdMethod method;
    double value;
  } expected[] = {{ThresholdMethod::otsu, 40},     {ThresholdMethod::li, 40},
                  {ThresholdMethod::yen, 40},      {ThresholdMethod::triangle, 41},
                  {ThresholdMethod::isodata, 120}, {ThresholdMethod::mean, 100}};
  for (const auto& e : expected) {
    EXPECT_EQ(binimg::global_threshold(two, e.method), e.value) << threshold_method_name(e.method);
  }
  Threshold t;
  t.method = ThresholdMethod::li;
  const binimg::Image binary = binimg::binarize(two, t);
  // Index 0 holds 40 and index 15, at row 3 column 3, holds 200. With Li's threshold of 40 the
  // first isn't strictly above it and the second is; invert then swaps the outcome for the first.
  EXPECT_EQ(binary.row(0)[0], binimg::kBackground);
  EXPECT_EQ(binary.row(3)[3], binimg::kForeground);
  t.invert = true;
  EXPECT_EQ(binimg::binarize(two, t).row(0)[0], binimg::kForeground);
}

TEST(GlobalThreshold, SixteenBitValuesKeepTheirScale) {
  // The same picture at 8 bits and scaled by 257 to 16: the histogram methods scale with it.
  const GreyImage small = noise(37, 23, 255, 5);
  std::vector<std::uint16_t> values = small.values();
  for (auto& v : values) {
    // 255 * 257 is 65535, so the largest 8-bit value lands exactly on the 16-bit maximum and the
    // cast loses nothing. A grey value of 77 becomes 19789.
    v = static_cast<std::uint16_t>(v * 257);
  }
  const GreyImage wide = GreyImage::of(small.width, small.height, 65535, values);
  for (const ThresholdMethod method : {ThresholdMethod::otsu, ThresholdMethod::mean}) {
    // Multiplying the small image's threshold by 257 gives the expected one. The comparison allows
    // a few units in the last place, since the two sides round at different points.
    EXPECT_DOUBLE_EQ(binimg::global_threshold(wide, method),
                     binimg::global_threshold(small, method) * 257)
        << threshold_method_name(method);
  }
}

TEST(GlobalThreshold, RefusesWhatHasNoGlobalValue) {
  EXPECT_EQ(error_of([] { binimg::global_threshold(grey(1, 1, {0}), ThresholdMethod::sauvola); }),
            "threshold: sauvola is not a global method");
  EXPECT_EQ(error_of([] {
              binimg::global_threshold(GreyImage::of(0, 0, 255, {}), ThresholdMethod::otsu);
            }),
            "threshold: an empty image has no threshold");
  EXPECT_EQ(error_of([] {
              // Three values for four pixels: the message must report the counts found as well as
              // the size.
              binimg::global_threshold(grey(2, 2, {1, 2, 3}), ThresholdMethod::otsu);
            }),
            "threshold: grey image of 2 x 2 with 3 grey and 0 opacity values, maxval 255, is not "
            "valid");
}

// One parameter set for the comparison with the reference: method, image size, window side and
// sample range.
struct LocalCase {
  ThresholdMethod method;
  int width;
  int height;
  int window;
  unsigned maxval;
};

class LocalThreshold : public testing::TestWithParam<LocalCase> {};

// Running sums against every window summed afresh: exact for the box methods, and for the
// Gaussian the same whole value unless the plain sum lies within rounding of a half.
TEST_P(LocalThreshold, AgreesWithThePlainWindowSums) {
  const LocalCase c = GetParam();
  // The window doubles as the seed, so cases of different window sizes also get different noise.
  const GreyImage image = noise(c.width, c.height, c.maxval, static_cast<unsigned>(c.window));
  Threshold t;
  t.method = c.method;
  t.window = c.window;
  t.k = 0.3;
  t.offset = 2;
  const std::vector<double> fast = binimg::threshold_image(image, t);
  const std::vector<double> plain = binimg::reference::local_thresholds(image, t);
  ASSERT_EQ(fast.size(), plain.size());
  int ties = 0;
  for (std::size_t i = 0; i < fast.size(); ++i) {
    if (c.method != ThresholdMethod::adaptive_gaussian) {
      ASSERT_EQ(fast[i], plain[i]) << "pixel " << i;
      continue;
    }
    // Adding the offset back recovers the weighted mean before rounding. If plain[i] is 98.3 and
    // the offset 2, the mean is 100.3, it rounds to 100, and the fast value must be exactly 98.
    const double mean = plain[i] + t.offset;
    // A mean such as 100.5 can fall on either side of the half through floating-point error, and
    // the two sums would then round to different whole numbers. Such pixels are counted and
    // skipped instead of compared.
    if (std::abs(mean - std::floor(mean) - 0.5) < 1e-9) {
      ++ties;
      continue;
    }
    ASSERT_EQ(fast[i], std::nearbyint(mean) - t.offset) << "pixel " << i;
  }
  // The fixed kernels up to 7 are sixteenths and the like, so halves are common there.
  if (c.window > 7) {
    // Limits how many pixels escape the comparison: 26 of the 2623 in a 61 x 43 image. With fewer
    // than 100 pixels the integer division gives 0, so no tie is accepted there.
    EXPECT_LE(ties, static_cast<int>(fast.size()) / 100);
  }
  // binarize keeps the rule grey > t.
  const binimg::Image binary = binimg::binarize(image, t);
  for (int y = 0; y < c.height; ++y) {
    for (int x = 0; x < c.width; ++x) {
      // Thresholds are stored row after row without gaps, so pixel (x, y) is at y * width + x; the
      // cast makes the product a size_t.
      const std::size_t i = static_cast<std::size_t>(y) * c.width + x;
      ASSERT_EQ(binary.row(y)[x] == binimg::kForeground, image.at(i) > fast[i]);
    }
  }
}

std::vector<LocalCase> local_cases() {
  std::vector<LocalCase> cases;
  for (const ThresholdMethod method :
       {ThresholdMethod::sauvola, ThresholdMethod::niblack, ThresholdMethod::adaptive_mean,
        ThresholdMethod::adaptive_gaussian}) {
    // All sizes are odd and at least 3, as the library demands. At 101 the window is wider and
    // taller than the 61 x 43 image, so it overhangs opposite edges at once.
    for (const int window : {3, 5, 7, 9, 15, 25, 51, 101}) {
      cases.push_back({method, 61, 43, window, 255});
    }
    cases.push_back({method, 1, 40, 15, 255});     // one column
    cases.push_back({method, 57, 1, 25, 255});     // one row
    cases.push_back({method, 1, 1, 3, 255});       // one pixel
    cases.push_back({method, 6, 4, 101, 255});     // the window far larger than the image
    cases.push_back({method, 30, 20, 11, 65535});  // 16 bits
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalThreshold, testing::ValuesIn(local_cases()),
                         [](const testing::TestParamInfo<LocalCase>& info) {
                           std::string name(threshold_method_name(info.param.method));
                           // GoogleTest allows only letters, digits and underscores in a
                           // parameterised test's name, and names must be unique within the suite.
                           // The hyphens are therefore replaced and every field goes in, as in
                           // adaptive_mean_61x43_w3_255.
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name + "_" + std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height) + "_w" +
                                  std::to_string(info.param.window) + "_" +
                                  std::to_string(info.param.maxval);
                         });

std::vector<std::uint8_t> bytes_of(const binimg::Image& image) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < image.height(); ++y) {
    bytes.insert(bytes.end(), image.row(y), image.row(y) + image.width());
  }
  return bytes;
}

// binarize decides Sauvola and Niblack by a cheaper first pass and compares exactly only near
// the threshold, and the local mean by whole numbers: its pixels must still be grey >
// threshold_image's doubles, on flat windows (where k = 0 puts the threshold on the grey value
// itself), on stripes of two values, where a tiny or huge r takes the first pass to infinities
// and NaNs, and for offsets whole, halves, and past the grey range either way.
TEST(LocalThreshold, BinarizeKeepsTheExactRuleAtAndNearTheThreshold) {
  std::vector<std::uint16_t> stripes(21 * 13);
  for (std::size_t i = 0; i < stripes.size(); ++i) {
    // i % 21 is the column, so the stripes are vertical: columns 0, 3, 6 and so on hold 200 and
    // the rest 20. A window three columns wide that lies inside the image always covers one bright
    // column and two dark ones.
    stripes[i] = (i % 21) % 3 == 0 ? 200 : 20;
  }
  const GreyImage images[] = {grey(9, 7, std::vector<std::uint16_t>(63, 100)),
                              GreyImage::of(21, 13, 255, stripes), noise(40, 30, 255, 3),
                              noise(20, 20, 65535, 4)};
  const struct {
    ThresholdMethod method;
    double k;
    std::optional<double> r;
    // The default lets the Sauvola and Niblack rows below leave the offset out.
    double offset = 0;
  } rules[] = {
      {ThresholdMethod::adaptive_mean, 0, std::nullopt, 0},
      {ThresholdMethod::adaptive_mean, 0, std::nullopt, 2},
      {ThresholdMethod::adaptive_mean, 0, std::nullopt, -3.5},
      {ThresholdMethod::adaptive_mean, 0, std::nullopt, 0.25},
      {ThresholdMethod::adaptive_mean, 0, std::nullopt, 1e9},
      {ThresholdMethod::adaptive_mean, 0, std::nullopt, -70000},
      {ThresholdMethod::sauvola, 0, std::nullopt},
      {ThresholdMethod::sauvola, 0.2, std::nullopt},
      {ThresholdMethod::sauvola, 0.5, 1e-300},
      {ThresholdMethod::sauvola, -0.3, 1e300},
      {ThresholdMethod::niblack, 0, std::nullopt},
      {ThresholdMethod::niblack, -0.2, std::nullopt},
      {ThresholdMethod::niblack, 1e300, std::nullopt},
  };
  for (const GreyImage& image : images) {
    for (const auto& rule : rules) {
      // A window of 15 exceeds both sides of the 9 x 7 image and the height of the 21 x 13 one, so
      // clipped windows are tested under every rule too.
      for (const int window : {3, 5, 15}) {
        Threshold t;
        t.method = rule.method;
        t.k = rule.k;
        t.r = rule.r;
        t.offset = rule.offset;
        t.window = window;
        const std::vector<double> values = binimg::threshold_image(image, t);
        const binimg::Image binary = binimg::binarize(image, t);
        for (std::size_t i = 0; i < values.size(); ++i) {
          // Turns the running index back into column and row: with width 9, index 25 is x = 7, y =
          // 2.
          const auto x = static_cast<int>(i % static_cast<std::size_t>(image.width));
          const auto y = static_cast<int>(i / static_cast<std::size_t>(image.width));
          ASSERT_EQ(binary.row(y)[x] == binimg::kForeground, image.at(i) > values[i])
              << threshold_method_name(rule.method) << " k " << rule.k << " window " << window
              << " pixel " << i;
        }
      }
    }
  }
}

// A view into a wider raster (a numpy array's rows, a window of a page) reads its own columns
// only: padding of the largest value must change nothing, at either sample width.
TEST(GreyView, RowsApartByTheirStrideReadOnlyTheirColumns) {
  for (const unsigned maxval : {255U, 65535U}) {
    const GreyImage compact = noise(23, 17, maxval, 9);
    constexpr std::size_t kStride = 30;
    // Every sample starts at maxval, so reading even one padding column would raise sums or shift
    // the histogram. The size is 16 full strides plus 23, or 503: the last row ends at its last
    // used column, with no padding after it.
    std::vector<std::uint16_t> padded(kStride * 16 + 23, static_cast<std::uint16_t>(maxval));
    for (std::size_t y = 0; y < 17; ++y) {
      for (std::size_t x = 0; x < 23; ++x) {
        padded[y * kStride + x] = static_cast<std::uint16_t>(compact.at(y * 23 + x));
      }
    }
    // Used as storage for the samples in the width that maxval calls for; the view below states
    // its own width and stride over them.
    const GreyImage wide = GreyImage::of(static_cast<int>(kStride), 17, maxval, padded);
    binimg::GreyView view;
    view.width = 23;
    view.height = 17;
    view.maxval = maxval;
    view.stride = kStride;
    // Either sample array may be empty, and first must not be asked for more elements than its
    // span has, so an empty array gives an empty span.
    view.grey8 = std::span(wide.grey8).first(wide.grey8.empty() ? 0 : padded.size());
    view.grey16 = std::span(wide.grey16).first(wide.grey16.empty() ? 0 : padded.size());
    for (const ThresholdMethod method :
         {ThresholdMethod::fixed, ThresholdMethod::otsu, ThresholdMethod::sauvola,
          ThresholdMethod::adaptive_mean, ThresholdMethod::adaptive_gaussian}) {
      Threshold t;
      t.method = method;
      t.window = 7;
      EXPECT_EQ(binimg::threshold_image(view, t), binimg::threshold_image(compact, t))
          << threshold_method_name(method) << " " << maxval;
      EXPECT_EQ(bytes_of(binimg::binarize(view, t)), bytes_of(binimg::binarize(compact, t)))
          << threshold_method_name(method) << " " << maxval;
    }
    // A stride below the width, or samples that do not reach the last row's end, are refused.
    binimg::GreyView narrow = view;
    // One less than the width of 23, so neighbouring rows would overlap.
    narrow.stride = 22;
    EXPECT_NE(error_of([&] { binimg::binarize(narrow, {}); }), "(no error)");
    binimg::GreyView short_view = view;
    // Dropping one sample leaves 502, so only the final pixel of the last row is out of reach.
    // This is the smallest shortage the check must notice.
    short_view.grey8 = view.grey8.first(view.grey8.empty() ? 0 : view.grey8.size() - 1);
    short_view.grey16 = view.grey16.first(view.grey16.empty() ? 0 : view.grey16.size() - 1);
    // Only the fact of a refusal is tested here, not its wording.
    EXPECT_NE(error_of([&] { binimg::binarize(short_view, {}); }), "(no error)");
  }
  // 8-bit samples cannot hold a maxval above 255.
  const GreyImage small = noise(4, 4, 255, 1);
  // The view refers to the samples owned by small, which therefore has to outlive it.
  binimg::GreyView above = small;
  above.maxval = 300;
  EXPECT_NE(error_of([&] { binimg::binarize(above, {}); }), "(no error)");
}

TEST(LocalThreshold, RefusesWindowsAndParametersItCannotTake) {
  const GreyImage image = noise(8, 8, 255, 1);
  // Starts each case from a fresh default Threshold set to Sauvola and lets the caller alter one
  // field, so the message returned can be traced to that field alone.
  const auto with = [&](const std::function<void(Threshold&)>& set) {
    return error_of([&] {
      Threshold t;
      t.method = ThresholdMethod::sauvola;
      set(t);
      binimg::binarize(image, t);
    });
  };
  EXPECT_EQ(with([](Threshold& t) { t.window = 4; }),
            "threshold: window 4 is not valid: give an odd size of 3 or more");
  EXPECT_EQ(with([](Threshold& t) { t.window = 1; }),
            "threshold: window 1 is not valid: give an odd size of 3 or more");
  // The largest 32-bit int is odd and above 3, so it passes the rule tested just before and must
  // be stopped by the separate limit on size.
  EXPECT_EQ(with([](Threshold& t) { t.window = 2147483647; }),
            "threshold: window 2147483647 is too large for an image of 8 x 8");
  EXPECT_EQ(with([](Threshold& t) { t.r = 0.0; }), "threshold: r must be above 0");
  // Every ordered comparison with NaN is false, so a range check alone could let it through; the
  // message asks for finite values.
  EXPECT_EQ(with([](Threshold& t) { t.k = std::nan(""); }),
            "threshold: k, r and offset must be finite");
}

TEST(ThresholdMethodNames, ReadBothSpellingsAndNothingElse) {
  EXPECT_EQ(binimg::threshold_method_named("adaptive-mean"), ThresholdMethod::adaptive_mean);
  EXPECT_EQ(binimg::threshold_method_named("adaptive_gaussian"),
            ThresholdMethod::adaptive_gaussian);
  EXPECT_EQ(binimg::threshold_method_named("otsu"), ThresholdMethod::otsu);
  // Reading is case-sensitive, fixed isn't accepted as a name although it is an enumerator, and a
  // trailing hyphen isn't dropped.
  EXPECT_FALSE(binimg::threshold_method_named("Otsu"));
  EXPECT_FALSE(binimg::threshold_method_named("fixed"));
  EXPECT_FALSE(binimg::threshold_method_named("otsu-"));
}

}  // namespace
