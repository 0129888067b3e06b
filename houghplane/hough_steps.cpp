#include <cstdio>
#include <new>
#include <utility>

#include "forward_hough.h"

namespace houghplane {

namespace {

// Two kept lines may be fitted to one cell, so the cells are counted in the plane itself.
void count_cells_kept() {
  cells_kept = 0;
  for (int r = 0; r < binimg::kPlaneHeight; ++r) {
    for (int t = 0; t < binimg::kPlaneWidth; ++t) {
      cells_kept += hough_plane[r][t] != 0;
    }
  }
}

}  // namespace

void plane_geometry() {
  geometry = binimg::HoughGeometry(x_size1, y_size1);
}

void vote_lines() {
  try {
    hough_votes = binimg::hough_votes(image1_view());
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  // A program's image is at most 8192 x 8192, so both counts fit an int.
  white_pixels = static_cast<int>(hough_votes.white_pixels);
  strongest_vote = static_cast<int>(hough_votes.strongest);
}

void keep_peaks() {
  try {
    binimg::HoughPeakPlane peaks = binimg::hough_peak_plane(image1_view(), hough_votes);
    hough_plane = std::move(peaks.plane);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  count_cells_kept();
}

void scale_all_votes() {
  try {
    hough_plane = binimg::hough_raw_plane(hough_votes);
  } catch (const std::bad_alloc&) {
    out_of_memory();
  }
  count_cells_kept();
}

void print_report() {
  std::printf("houghplane: image %d x %d, white pixels %d, theta-rho plane %d x %d\n", x_size1,
              y_size1, white_pixels, binimg::kPlaneWidth, binimg::kPlaneHeight);
  std::printf("rho step %.3f pixels, theta step 0.5 degrees\n", geometry.rho_step());
  std::printf("strongest vote %d\n", strongest_vote);
  std::printf("cells kept %d, %s\n", cells_kept, raw_mode ? "raw votes" : "peaks only");
}

void save_hough_plane() {
  save_pgm(kPlainPgmConsole, "HoughPlane.pgm", binimg::kPlaneWidth, binimg::kPlaneHeight,
           [](int r) -> const unsigned char* { return hough_plane[r]; });
}

}  // namespace houghplane
