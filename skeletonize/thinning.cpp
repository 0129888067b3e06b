#include "thinning.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

char load_file_name[25];
char save_file_name[25];

namespace {

// Neighbour offsets (dx to the column, dy to the row), counter-clockwise from the right as seen
// on screen; the odd indices are the four edge neighbours.
constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};
constexpr int kEdge[4] = {1, 3, 5, 7};

// "２値画像の細線化処理を行います．" in Shift-JIS.
constexpr char kOpeningLine[] =
    "\x82\x51\x92\x6c\x89\xe6\x91\x9c\x82\xcc\x8d\xd7\x90\xfc\x89\xbb"
    "\x8f\x88\x97\x9d\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7\x81\x44";

int neighbour_value(int row, int col) {
  if (col < 0 || col >= x_size1 || row < 0 || row >= y_size1) {
    return 0;
  }
  const unsigned char v = image2[row][col];
  return v == kForeground ? 1 : v == kMarked ? -1 : 0;
}

// The six deletion conditions for the neighbourhood b of a pixel.
bool deletable(int b[9]) {
  if (b[0] != 1) {
    return false;
  }
  int background_edges = 0;
  for (const int k : kEdge) {
    background_edges += 1 - std::abs(b[k]);
  }
  if (background_edges == 0) {
    return false;
  }
  int present = 0;
  bool unmarked = false;
  for (int i = 1; i <= 8; ++i) {
    present += std::abs(b[i]);
    unmarked = unmarked || b[i] == 1;
  }
  if (present <= 1 || !unmarked || func_nc8(b) != 1) {
    return false;
  }
  // Deleting this pixel must not cut a marked neighbour off: test each as if it were background.
  for (int i = 1; i <= 8; ++i) {
    if (b[i] != -1) {
      continue;
    }
    b[i] = 0;
    const int connection = func_nc8(b);
    b[i] = -1;
    if (connection != 1) {
      return false;
    }
  }
  return true;
}

}  // namespace

int func_nc8(const int b[9]) {
  int d[10];
  for (int i = 0; i < 10; ++i) {
    const int j = i == 9 ? 1 : i;
    d[i] = std::abs(b[j]) == 1 ? 1 : 0;
  }
  int n = 0;
  for (const int k : kEdge) {
    n += d[k] - d[k] * d[k + 1] * d[k + 2];
  }
  return n;
}

void thinning() {
  std::puts(kOpeningLine);
  x_size2 = x_size1;
  y_size2 = y_size1;
  const auto row_bytes = static_cast<std::size_t>(x_size1);
  for (int row = 0; row < y_size1; ++row) {
    std::memcpy(image2[row], image1[row], row_bytes);
  }

  int pass = 1;
  int deleted = 0;
  do {
    std::printf("path : %d\n", pass);
    deleted = 0;
    for (int row = 0; row < y_size1; ++row) {
      for (int col = 0; col < x_size1; ++col) {
        int b[9];
        for (int i = 0; i < 9; ++i) {
          b[i] = neighbour_value(row + kDy[i], col + kDx[i]);
        }
        if (deletable(b)) {
          image2[row][col] = kMarked;
          ++deleted;
        }
      }
    }
    if (deleted > 0) {
      for (int row = 0; row < y_size1; ++row) {
        for (int col = 0; col < x_size1; ++col) {
          if (image2[row][col] == kMarked) {
            image2[row][col] = 0;
          }
        }
      }
    }
    ++pass;
  } while (deleted > 0);
}
