// The thresholds on a 4096 x 4096 grey picture and the reading of a 600 dpi A4 Group 4 page,
// the library beside OpenCV in one run, one thread each:
//   bench_threshold --benchmark_filter=Otsu|Sauvola|AdaptiveMean|G4
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "binimg/image_file.h"
#include "binimg/threshold.h"

#ifdef BINIMG_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times binarising one synthetic grey page with binimg and, where BINIMG_BENCH_OPENCV is defined,
// with OpenCV, and then the decoding of a TIFF page held in memory. Both libraries see the same
// pixels: picture() builds the page once and picture_mat() copies it into a cv::Mat. These inputs
// are function-local statics that each benchmark fetches before its loop, so the first one to need
// a picture pays for it outside the timing. For the adaptive pairs the window comes from the
// benchmark argument, while the offset of 5 and the inverted output are set separately on each
// side and have to change together.
constexpr int kSide = 4096;

// A page lit unevenly: strokes on paper whose light falls off across it, with grain.
const binimg::GreyImage& picture() {
  static const binimg::GreyImage image = [] {
    binimg::GreyImage page;
    page.width = kSide;
    page.height = kSide;
    page.maxval = 255;
    page.allocate();
    // The fixed seed gives the same grain on every run, which keeps timings comparable.
    std::mt19937 random(1);
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        // Integer division takes the paper from 230 at x = 0 down to 111 at x = 4095.
        const int paper = 230 - 120 * x / kSide;
        // Slanted strokes 3 pixels wide repeat every 51 columns and step 3 columns left every 40
        // rows; rules 2 rows thick repeat every 48 rows, broken for 50 of every 300 columns.
        const bool ink = (x / 3 + y / 40) % 17 == 0 || (y % 48 < 2 && x % 300 < 250);
        // The sum stays within a byte: paper peaks at 230 + 11 = 241. Ink runs from 37 at the dark
        // edge to 76 + 11 = 87 at the bright one.
        page.grey8[static_cast<std::size_t>(y) * kSide + x] =
            static_cast<std::uint8_t>((ink ? paper / 3 : paper) + random() % 12);
      }
    }
    return page;
  }();
  return image;
}

// The offset and inversion here match the constant 5 and THRESH_BINARY_INV in the OpenCV adaptive
// calls.
binimg::Threshold method(binimg::ThresholdMethod m, int window) {
  binimg::Threshold t;
  t.method = m;
  t.window = window;
  t.offset = 5;
  t.invert = true;
  return t;
}

void BM_Otsu_binimg(benchmark::State& state) {
  const binimg::GreyImage& image = picture();
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::binarize(image, method(binimg::ThresholdMethod::otsu, 15)));
  }
}
BENCHMARK(BM_Otsu_binimg)->Unit(benchmark::kMillisecond);

void BM_Sauvola_binimg(benchmark::State& state) {
  const binimg::GreyImage& image = picture();
  const binimg::Threshold t =
      method(binimg::ThresholdMethod::sauvola, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::binarize(image, t));
  }
}
BENCHMARK(BM_Sauvola_binimg)->Arg(25)->Arg(101)->Unit(benchmark::kMillisecond);

void BM_AdaptiveMean_binimg(benchmark::State& state) {
  const binimg::GreyImage& image = picture();
  const binimg::Threshold t =
      method(binimg::ThresholdMethod::adaptive_mean, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::binarize(image, t));
  }
}
BENCHMARK(BM_AdaptiveMean_binimg)->Arg(25)->Arg(101)->Unit(benchmark::kMillisecond);

void BM_AdaptiveGaussian_binimg(benchmark::State& state) {
  const binimg::GreyImage& image = picture();
  const binimg::Threshold t =
      method(binimg::ThresholdMethod::adaptive_gaussian, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::binarize(image, t));
  }
}
BENCHMARK(BM_AdaptiveGaussian_binimg)->Arg(25)->Unit(benchmark::kMillisecond);

#ifdef BINIMG_BENCH_OPENCV
const cv::Mat& picture_mat() {
  static const cv::Mat mat = [] {
    // This setting is global to OpenCV and takes effect on the first picture_mat() call, so an
    // OpenCV benchmark that skips picture_mat() would not be sure of one thread.
    cv::setNumThreads(1);
    cv::Mat m(kSide, kSide, CV_8U);
    const binimg::GreyImage& image = picture();
    for (int y = 0; y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        m.at<std::uint8_t>(y, x) = image.grey8[static_cast<std::size_t>(y) * kSide + x];
      }
    }
    return m;
  }();
  return mat;
}

void BM_Otsu_OpenCV(benchmark::State& state) {
  const cv::Mat& image = picture_mat();
  for (auto _ : state) {
    // Declared inside the loop so that each pass allocates its result; an outer Mat would keep its
    // buffer after the first pass.
    cv::Mat out;
    // With THRESH_OTSU the threshold argument 0 is ignored and the level is computed from the
    // image.
    cv::threshold(image, out, 0, 255, cv::THRESH_BINARY_INV | cv::THRESH_OTSU);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_Otsu_OpenCV)->Unit(benchmark::kMillisecond);

void BM_AdaptiveMean_OpenCV(benchmark::State& state) {
  const cv::Mat& image = picture_mat();
  for (auto _ : state) {
    cv::Mat out;
    // A pixel turns 255 when it is at least 5 below its window's mean: with a mean of 120, 115
    // gives 255 and 116 gives 0. The window side has to be odd.
    cv::adaptiveThreshold(image, out, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                          static_cast<int>(state.range(0)), 5);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_AdaptiveMean_OpenCV)->Arg(25)->Arg(101)->Unit(benchmark::kMillisecond);

void BM_AdaptiveGaussian_OpenCV(benchmark::State& state) {
  const cv::Mat& image = picture_mat();
  for (auto _ : state) {
    cv::Mat out;
    cv::adaptiveThreshold(image, out, 255, cv::ADAPTIVE_THRESH_GAUSSIAN_C, cv::THRESH_BINARY_INV,
                          static_cast<int>(state.range(0)), 5);
    benchmark::DoNotOptimize(out.data);
  }
}
BENCHMARK(BM_AdaptiveGaussian_OpenCV)->Arg(25)->Unit(benchmark::kMillisecond);
#endif

// A 600 dpi A4 page (4960 x 7016) of text-like strokes, as Group 4, decoded from memory.
void BM_ReadG4Page_binimg(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = [] {
    binimg::Image page(4960, 7016);
    std::mt19937 random(2);
    for (int y = 300; y < 6700; ++y) {
      if (y % 100 > 60) {
        continue;  // between lines of text
      }
      for (int x = 300; x < 4660; ++x) {
        // Noise of 0 to 2 breaks up the runs: where x / 7 + y / 13 leaves 0, 3 or 4 modulo 5,
        // about one pixel in three is black, and where it leaves 1 or 2 none is.
        page.row(y)[x] = (x / 7 + y / 13 + random() % 3) % 5 == 0 ? 0 : 255;
      }
    }
    for (int y = 0; y < 7016; ++y) {
      for (int x = 0; x < 4960; ++x) {
        // This condition is the exact complement of the area drawn above, so together the two
        // passes set every pixel; change the bounds in both.
        if (y < 300 || y >= 6700 || x < 300 || x >= 4660 || y % 100 > 60) {
          page.row(y)[x] = 255;
        }
      }
    }
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* const memory = open_memstream(&data, &size);
    binimg::write_image(memory, page, binimg::ImageFormat::tiff, "page.tif");
    // Closing the stream brings data and size up to date, so it comes before the copy; the buffer
    // then belongs to the caller and is freed below.
    std::fclose(memory);
    std::vector<std::uint8_t> bytes(data, data + size);
    std::free(data);
    if (const char* keep = std::getenv("BINIMG_BENCH_G4_FILE")) {
      std::FILE* const out = std::fopen(keep, "wb");
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    return bytes;
  }();
  for (auto _ : state) {
    benchmark::DoNotOptimize(binimg::decode_grey(file, "page.tif"));
  }
  state.counters["file_KiB"] = static_cast<double>(file.size()) / 1024;
}
BENCHMARK(BM_ReadG4Page_binimg)->Unit(benchmark::kMillisecond);

}  // namespace
