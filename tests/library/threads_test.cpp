// The library's functions run at once in several threads on different images give exactly the
// serial results (and, under ThreadSanitizer, no data race).
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "binimg/image.h"
#include "binimg/label.h"
#include "binimg/rotate.h"
#include "binimg/thin.h"

namespace {

// Serves as thread count, image count and seed range at once, so index t names the same picture in
// the images, serial and parallel vectors.
constexpr int kThreads = 8;

// Random discs and bars, a different picture for every seed.
binimg::Image picture(unsigned seed) {
  // Sizes and shapes come from the raw engine output by remainder, not through a standard
  // distribution. The sequence of mt19937 is fixed by the standard, so a seed gives the same
  // picture with every library. Width falls in 96 to 159 and height in 64 to 127.
  std::mt19937 draw(seed);
  const int width = 96 + static_cast<int>(draw() % 64);
  const int height = 64 + static_cast<int>(draw() % 64);
  binimg::Image image(width, height);
  for (int shape = 0; shape < 40; ++shape) {
    const int cx = static_cast<int>(draw() % static_cast<unsigned>(width));
    const int cy = static_cast<int>(draw() % static_cast<unsigned>(height));
    const int r = 2 + static_cast<int>(draw() % 9);
    for (int y = cy - r; y <= cy + r; ++y) {
      for (int x = cx - r; x <= cx + r; ++x) {
        // A centre is inside the image but its disc, of radius 2 to 10, may reach past an edge, so
        // contains must be tested before the pixel is written.
        if (image.view().contains(x, y) && (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) {
          image[y][x] = binimg::kForeground;
        }
      }
    }
  }
  return image;
}

std::vector<std::uint8_t> pixels(binimg::ConstImageView image) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height(); ++y) {
    // Copies width pixels from each row pointer, so the comparison doesn't depend on how far apart
    // the rows lie in memory.
    out.insert(out.end(), image.row(y), image.row(y) + image.width());
  }
  return out;
}

// What every thread computes for its picture: each function's result, flattened.
struct Results {
  std::vector<std::uint8_t> thinned;
  std::vector<std::uint8_t> rotated;
  std::vector<std::uint8_t> kept;
  std::vector<std::int32_t> labels;
};

Results work(const binimg::Image& image) {
  Results r;
  r.thinned = pixels(binimg::thin(image).view());
  r.rotated = pixels(binimg::rotate(image, 33.0).view());
  // The result is kept in a named constant because cells points into its labels while they are
  // copied.
  const binimg::LabelResult labelled = binimg::label(image);
  r.kept = pixels(labelled.kept.view());
  const std::int32_t* const cells = labelled.labels.data();
  // The width is widened before the multiplication, so the product isn't formed in int.
  r.labels.assign(cells, cells + static_cast<std::ptrdiff_t>(image.width()) * image.height());
  return r;
}

TEST(Threads, EightImagesInEightThreadsGiveTheSerialResults) {
  std::vector<binimg::Image> images;
  for (unsigned seed = 0; seed < kThreads; ++seed) {
    images.push_back(picture(seed));
  }
  std::vector<Results> serial;
  for (const binimg::Image& image : images) {
    serial.push_back(work(image));
  }
  // Sized before any thread starts: each thread assigns its own element and the vector never
  // reallocates under them.
  std::vector<Results> parallel(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The index t is captured by value because the loop changes it while earlier threads run.
      // The vectors are captured by reference and outlive the inner block, whose end destroys the
      // jthreads and so joins them before the results are read.
      threads.emplace_back([&, t] { parallel[t] = work(images[t]); });
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(parallel[t].thinned, serial[t].thinned) << "image " << t;
    EXPECT_EQ(parallel[t].rotated, serial[t].rotated) << "image " << t;
    EXPECT_EQ(parallel[t].kept, serial[t].kept) << "image " << t;
    EXPECT_EQ(parallel[t].labels, serial[t].labels) << "image " << t;
  }
}

// One image read by all threads at once: the functions only read their input.
TEST(Threads, OneImageReadByEveryThreadAtOnce) {
  // The expected result is computed before the threads start, so the shared image has been through
  // every function once already.
  const binimg::Image image = picture(99);
  const Results expected = work(image);
  std::vector<Results> got(kThreads);
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] { got[t] = work(image); });
    }
  }
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(got[t].thinned, expected.thinned) << "thread " << t;
    EXPECT_EQ(got[t].rotated, expected.rotated) << "thread " << t;
    EXPECT_EQ(got[t].labels, expected.labels) << "thread " << t;
  }
}

}  // namespace
