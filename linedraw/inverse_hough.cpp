/*
 * Redraws the lines of a vote plane over a dimmed copy of the original. image1 serves twice, first
 * for the original and then for the plane, so move_image1_to_image2 must run before the plane is
 * loaded. The peak table and the drawing are made separately from the plane, so the table's limit
 * does not limit the lines drawn.
 */
#include "inverse_hough.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "binimg/compat/hough_lines.h"

namespace linedraw {

namespace {

// A white pixel of the original, dimmed so that the drawn lines stand out.
constexpr unsigned char kDimmed = 80;

// Prints the peaks through callbacks while the library lists them, so these lines come before the
// total.
struct Console : binimg::compat::PeakListObserver {
  void on_peak(const binimg::Peak& p) override {
    std::printf("new Cluster %d %d %d \n ", p.rho_index, p.theta_index, static_cast<int>(p.votes));
  }
  void on_list_full(std::size_t listed) override {
    std::printf("Hough Clustering Count is more than MAX Hough_CL_CNT={%d}\n",
                static_cast<int>(listed));
  }
};

}  // namespace

void initial() {
  size_image3(0, 0);
}

void move_image1_to_image2() {
  size_image2(x_size1, y_size1);
  // Uses the size that size_image2 has just set, so the two calls cannot change places.
  size_image3(x_size2, y_size2);
  for (int y = 0; y < y_size1; ++y) {
    for (int x = 0; x < x_size1; ++x) {
      const unsigned char v = image1[y][x];
      image2[y][x] = v == 255 ? kDimmed : v;
    }
  }
}

void check_data() {
  if (x_size1 != binimg::kPlaneWidth || y_size1 != binimg::kPlaneHeight) {
    std::fputs("これは対象とするθρ平面のデータと異なります\n", stdout);
    std::exit(1);
  }
}

void inverse_Hough_transform() {
  std::puts("読み込んだθρ平面から，画像上の直線を再現します．");
  Console console;
  const std::vector<binimg::Peak> peaks =
      binimg::compat::hough_list_peaks(image1_view(), kMaxPeaks, &console);
  Hough_CL_CNT = 0;
  // The listing was capped at kMaxPeaks, which is also the table's row count, so the index stays
  // in range.
  for (const binimg::Peak& p : peaks) {
    Hough_CL_R[Hough_CL_CNT][0] = p.rho_index;
    Hough_CL_R[Hough_CL_CNT][1] = p.theta_index;
    Hough_CL_R[Hough_CL_CNT][2] = static_cast<int>(p.votes);  // a plane cell, 0 to 255
    ++Hough_CL_CNT;
  }
  std::printf("全部で%d本の直線が検出されました．\n", Hough_CL_CNT);

  // The lines go into image3 and then onto the drawing: image2 gets 255 exactly where image3 has
  // a line.
  binimg::hough_draw_lines(image1_view(), image3.view());
  const binimg::ImageView drawing = image2_view();
  for (int y = 0; y < y_size2; ++y) {
    const unsigned char* const lines = image3[y];
    unsigned char* const out = drawing[y];
    for (int x = 0; x < x_size2; ++x) {
      // Pixels off the lines keep their dimmed value: an original 255 shows as 80, or as 255 where
      // a line crosses it.
      out[x] = lines[x] != 0 ? binimg::kForeground : out[x];
    }
  }
}

// Takes theta first, the reverse of the column order in Hough_CL_R.
void extract_line(int t, int r) {
  binimg::hough_draw_line(t, r, image2_view());
  binimg::hough_draw_line(t, r, image3.view());
}

}  // namespace linedraw
