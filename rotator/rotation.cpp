#include "rotation.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char load_file_name[256];
char angle_text[26];
double THITA;
unsigned char* image3[kRasterSide];

namespace {

// Shortened on purpose: at 90 degrees it leaves a cosine of about 4e-13 rather than 6e-17, and
// such small remainders decide which pixel a value near a whole number truncates to.
constexpr double kPi = 3.141592653589;

constexpr unsigned char kWhite = 255;

// Counts the neighbours of (r, c) in image2 that pass `test`; positions outside the image area
// are 0 and are never read.
template <typename Test>
int count_neighbours(int r, int c, Test test) {
  if (r > 0 && r + 1 < y_size2 && c > 0 && c + 1 < x_size2) {
    const unsigned char* const above = image2[r - 1] + c;
    const unsigned char* const row = image2[r] + c;
    const unsigned char* const below = image2[r + 1] + c;
    return test(above[-1]) + test(above[0]) + test(above[1]) + test(row[-1]) + test(row[1]) +
           test(below[-1]) + test(below[0]) + test(below[1]);
  }
  int count = 0;
  for (int nr = r - 1; nr <= r + 1; ++nr) {
    if (nr < 0 || nr >= y_size2) {
      continue;
    }
    for (int nc = c - 1; nc <= c + 1; ++nc) {
      if (nc < 0 || nc >= x_size2 || (nr == r && nc == c)) {
        continue;
      }
      count += test(image2[nr][nc]);
    }
  }
  return count;
}

}  // namespace

void intial() {
  // One calloc'd block comes as fresh zero pages, so rows an image never reaches stay unmapped.
  auto* const block = static_cast<unsigned char*>(
      std::calloc(static_cast<std::size_t>(kRasterSide) * kRasterSide, 1));
  if (block == nullptr) {
    std::puts("not enough memory for image3");
    std::exit(1);
  }
  for (int r = 0; r < kRasterSide; ++r) {
    image3[r] = block + static_cast<std::size_t>(r) * kRasterSide;
  }
}

void remove_isolated_pixels() {
  for (int r = 0; r < y_size2; ++r) {
    for (int c = 0; c < x_size2; ++c) {
      if (image2[r][c] == kWhite &&
          count_neighbours(r, c, [](unsigned char v) { return v != 0 ? 1 : 0; }) == 0) {
        image2[r][c] = 0;
      }
    }
  }
}

void fill_holes() {
  const auto row_bytes = static_cast<std::size_t>(x_size2);
  for (int r = 0; r < y_size2; ++r) {
    std::memcpy(image3[r], image2[r], row_bytes);
  }
  for (int r = 0; r < y_size2; ++r) {
    for (int c = 0; c < x_size2; ++c) {
      if (image2[r][c] == 0 &&
          count_neighbours(r, c, [](unsigned char v) { return v == kWhite ? 1 : 0; }) > 3) {
        image3[r][c] = kWhite;
      }
    }
  }
  for (int r = 0; r < y_size2; ++r) {
    std::memcpy(image2[r], image3[r], row_bytes);
  }
}

void normal() {
  const int width = x_size1;
  const int height = y_size1;
  const int cx = width / 2;
  const int cy = height / 2;

  size_image2(width, height);
  for (int r = 0; r < height; ++r) {
    std::memset(image2[r], kUnwritten, static_cast<std::size_t>(width));
  }
  std::printf("\n Filtering :\n");

  // The outermost rows and columns take no part in the mapping.
  for (int r = 1; r < height - 1; ++r) {
    for (int c = 1; c < width - 1; ++c) {
      image3[r][c] = image1[r][c];
    }
  }

  // Divide first, multiply second: the order changes the last bit of rad.
  const double rad = (THITA / 180.0) * kPi;
  const double cos_t = std::cos(rad);
  const double sin_t = std::sin(rad);
  std::printf(" _CosThita = %lf _SinThita = %lf \n", cos_t, sin_t);

  // Forward mapping in sweep order, so of several sources reaching one target the last decides.
  for (int r = 1; r < height - 1; ++r) {
    for (int c = 1; c < width - 1; ++c) {
      const unsigned char v = image3[r][c];
      if (v != 0 && v != kWhite) {
        continue;
      }
      const auto dx = static_cast<double>(c - cx);
      const auto dy = static_cast<double>(r - cy);
      const double tx = cx + std::trunc((dx * cos_t - dy * sin_t) * Extend_size);
      const double ty = cy + std::trunc((dy * cos_t + dx * sin_t) * Extend_size);
      // Tested as doubles: an infinite or not-a-number angle fails here and converts nothing.
      if (tx >= 0.0 && tx < x_size2 && ty >= 0.0 && ty < y_size2) {
        image2[static_cast<int>(ty)][static_cast<int>(tx)] = v;
      }
    }
  }

  for (int r = 0; r < height; ++r) {
    for (int c = 0; c < width; ++c) {
      if (image2[r][c] == kUnwritten) {
        image2[r][c] = 0;
      }
    }
  }

  remove_isolated_pixels();
  fill_holes();
}
