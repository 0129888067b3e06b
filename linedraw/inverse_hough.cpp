#include "inverse_hough.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

char load_file_name[25];
char save_file_name[25];
// Page-aligned, so that a row of the image touches no more pages than it fills.
alignas(4096) int image3[kRasterSide][kRasterSide];
int Hough_CL_R[kMaxPeaks][3];
int Hough_CL_CNT;

namespace {

// The shortened pi and the double nearest 2/3 that the plane's geometry is defined with.
constexpr double kPi = 3.141592653589;
constexpr double kK = 0.6666666666666666;

// A white pixel of the original, dimmed so that the drawn lines stand out.
constexpr unsigned char kDimmed = 80;
constexpr unsigned char kLine = 255;

// Truncates v toward zero into value when it lies within int's range (NaN does not).
bool truncate_to_int(double v, int& value) {
  if (!(v > -2147483649.0 && v < 2147483648.0)) {
    return false;
  }
  value = static_cast<int>(v);
  return true;
}

void draw(int x, int y) {
  image2[y][x] = kLine;
  image3[y][x] = kLine;
}

}  // namespace

void initial() {}

void move_image1_to_image2() {
  size_image2(x_size1, y_size1);
  for (int y = 0; y < y_size1; ++y) {
    for (int x = 0; x < x_size1; ++x) {
      const unsigned char v = image1[y][x];
      image2[y][x] = v == 255 ? kDimmed : v;
    }
  }
}

void check_data() {
  if (x_size1 != kPlaneWidth || y_size1 != kPlaneHeight) {
    std::fputs("これは対象とするθρ平面のデータと異なります\n", stdout);
    std::exit(1);
  }
}

void inverse_Hough_transform() {
  // A cell is listed above this many votes and drawn from this many on.
  constexpr int threshold = 10;
  std::puts("読み込んだθρ平面から，画像上の直線を再現します．");
  Hough_CL_CNT = 0;
  int count = 0;
  for (int r = 0; r < kPlaneHeight; ++r) {
    for (int t = 0; t < kPlaneWidth; ++t) {
      const int v = image1[r][t];
      if (v <= threshold) {
        continue;
      }
      if (Hough_CL_CNT >= kMaxPeaks) {
        std::printf("Hough Clustering Count is more than MAX Hough_CL_CNT={%d}\n", Hough_CL_CNT);
        continue;
      }
      Hough_CL_R[Hough_CL_CNT][0] = r;
      Hough_CL_R[Hough_CL_CNT][1] = t;
      Hough_CL_R[Hough_CL_CNT][2] = v;
      ++Hough_CL_CNT;
      ++count;
      std::printf("new Cluster %d %d %d \n ", r, t, v);
    }
  }
  std::printf("全部で%d本の直線が検出されました．\n", count);

  // Drawn from the plane itself, so cells of exactly 10 and those the full table left out too.
  for (int r = 0; r < kPlaneHeight; ++r) {
    for (int t = 0; t < kPlaneWidth; ++t) {
      if (image1[r][t] >= threshold) {
        extract_line(t, r);
      }
    }
  }
}

void extract_line(int t, int r) {
  const int W = x_size2;
  const int H = y_size2;
  // Every operation below stays in this order with these constants: the order decides which
  // pixel a value near a whole number falls on (rho index 414 of a 100 x 100 image comes out as
  // 19.999999999999996 and draws row 19).
  const double theta_deg = (t * 180.0) / 360.0;
  const double a = (theta_deg / 180.0) * kPi;
  const double s = std::sin(a);
  const double c = std::cos(a);
  const double S = (static_cast<double>(H) * kK) + (static_cast<double>(W) * kK);
  double rho = ((r - 360.0) * S) / 720.0;
  rho = rho + rho;

  // Step along the axis the line runs closer to, so the divisor is at least about 0.707 and each
  // column (or row) gets one pixel. Truncation toward zero draws a value in (-1, 0) at 0.
  if (theta_deg >= 45.0 && theta_deg <= 135.0) {
    for (int x = 0; x < W; ++x) {
      int y = 0;
      if (truncate_to_int((rho - x * c) / s, y) && y >= 0 && y < H) {
        draw(x, y);
      }
    }
  } else {
    for (int y = 0; y < H; ++y) {
      int x = 0;
      if (truncate_to_int((rho - y * s) / c, x) && x >= 0 && x < W) {
        draw(x, y);
      }
    }
  }
}
