#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "forward_hough.h"

char load_file_name[25];
int hough_votes[kPlaneHeight][kPlaneWidth];
unsigned char hough_plane[kPlaneHeight][kPlaneWidth];
double theta_sin[kPlaneWidth];
double theta_cos[kPlaneWidth];
double plane_S;
bool raw_mode;
int white_pixels;
int strongest_vote;
int cells_kept;

namespace {

double rows_per_pixel;  // 360 / S

// The row nearest to distance rho, from rho = 2 ((r - 360) S / 720); -1 beyond the plane.
int row_of(double rho) {
  const double row = rho * rows_per_pixel + 360.0;
  if (!(row >= -0.5 && row < kPlaneHeight - 0.5)) {
    return -1;
  }
  return static_cast<int>(row + 0.5);
}

}  // namespace

void plane_geometry() {
  for (int t = 0; t < kPlaneWidth; ++t) {
    // Formed as linedraw forms them, so both programs agree on the last bit.
    const double theta_deg = (t * 180.0) / 360.0;
    const double a = (theta_deg / 180.0) * kPi;
    theta_sin[t] = std::sin(a);
    theta_cos[t] = std::cos(a);
  }
  plane_S = (static_cast<double>(y_size1) * kK) + (static_cast<double>(x_size1) * kK);
  rows_per_pixel = 360.0 / plane_S;
}

int rho_row(int x, int y, int t) {
  return row_of(x * theta_cos[t] + y * theta_sin[t]);
}

namespace {

// Rows of the image are voted in blocks: their white pixels are gathered first, then each column
// of the plane takes all their votes at once, so the counters being raised (one column of 720)
// stay in the nearest cache.
constexpr int kBlockRows = 16;
int block_x[kBlockRows * kRasterSide];
int block_y[kBlockRows * kRasterSide];
int votes_by_column[kPlaneWidth][kPlaneHeight];

}  // namespace

void vote_lines() {
  std::memset(votes_by_column, 0, sizeof votes_by_column);
  white_pixels = 0;
  for (int y0 = 0; y0 < y_size1; y0 += kBlockRows) {
    int n = 0;
    for (int y = y0; y < y_size1 && y < y0 + kBlockRows; ++y) {
      for (int x = 0; x < x_size1; ++x) {
        if (image1[y][x] == 255) {
          block_x[n] = x;
          block_y[n] = y;
          ++n;
        }
      }
    }
    white_pixels += n;
    for (int t = 0; t < kPlaneWidth; ++t) {
      int* const column = votes_by_column[t];
      for (int i = 0; i < n; ++i) {
        // The same products and sum as rho_row, so both give the same row to the last bit.
        const int r = row_of(block_x[i] * theta_cos[t] + block_y[i] * theta_sin[t]);
        if (r >= 0) {
          ++column[r];
        }
      }
    }
  }
  for (int r = 0; r < kPlaneHeight; ++r) {
    for (int t = 0; t < kPlaneWidth; ++t) {
      hough_votes[r][t] = votes_by_column[t][r];
    }
  }
  strongest_vote = 0;
  for (const auto& row : hough_votes) {
    for (const int v : row) {
      strongest_vote = v > strongest_vote ? v : strongest_vote;
    }
  }
}

int scale_vote(int votes, int strongest) {
  if (strongest <= 0) {
    return 0;
  }
  const std::int64_t scaled = (std::int64_t{votes} * 255 + strongest / 2) / strongest;
  return static_cast<int>(scaled);
}

void scale_all_votes() {
  cells_kept = 0;
  for (int r = 0; r < kPlaneHeight; ++r) {
    for (int t = 0; t < kPlaneWidth; ++t) {
      const int v = hough_votes[r][t];
      hough_plane[r][t] =
          static_cast<unsigned char>(strongest_vote <= 255 ? v : scale_vote(v, strongest_vote));
      cells_kept += hough_plane[r][t] != 0;
    }
  }
}

void print_report() {
  std::printf("houghplane: image %d x %d, white pixels %d, theta-rho plane %d x %d\n", x_size1,
              y_size1, white_pixels, kPlaneWidth, kPlaneHeight);
  std::printf("rho step %.3f pixels, theta step 0.5 degrees\n", (plane_S + plane_S) / 720.0);
  std::printf("strongest vote %d\n", strongest_vote);
  std::printf("cells kept %d, %s\n", cells_kept, raw_mode ? "raw votes" : "peaks only");
}

void save_hough_plane() {
  save_pgm(kPlainPgmConsole, "HoughPlane.pgm", kPlaneWidth, kPlaneHeight,
           [](int r) -> const unsigned char* { return hough_plane[r]; });
}
