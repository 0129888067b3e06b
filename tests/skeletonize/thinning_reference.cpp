/*
 * Thins image1 into image2 by visiting every pixel on every pass and printing a line for each
 * pass. A pixel that may go is set to 128, which value() still reports as present to the pixels
 * visited after it, and the marks turn to 0 together when the pass ends. The first pass that marks
 * nothing is the last.
 */
#include "thinning_reference.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "thinning.h"

namespace {

// Index 0 is the pixel itself; 1 to 8 run counterclockwise from the right, odd ones sharing an
// edge and even ones a corner.
constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};

int value(int row, int col) {
  if (col < 0 || col >= x_size1 || row < 0 || row >= y_size1) {
    return 0;
  }
  return image2[row][col] == 255 ? 1 : image2[row][col] == 128 ? -1 : 0;
}

}  // namespace

void thinning_full_scan() {
  std::puts(
      "\x82\x51\x92\x6c\x89\xe6\x91\x9c\x82\xcc\x8d\xd7\x90\xfc\x89\xbb"
      "\x8f\x88\x97\x9d\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7\x81\x44");
  size_image2(x_size1, y_size1);
  for (int row = 0; row < y_size1; ++row) {
    std::memcpy(image2[row], image1[row], static_cast<std::size_t>(x_size1));
  }
  int pass = 1;
  int count = 0;
  do {
    std::printf("path : %d\n", pass);
    count = 0;
    for (int row = 0; row < y_size1; ++row) {
      for (int col = 0; col < x_size1; ++col) {
        int b[9];
        for (int i = 0; i < 9; ++i) {
          b[i] = value(row + kDy[i], col + kDx[i]);
        }
        if (b[0] != 1) {
          continue;
        }
        const int edge_background =
            4 - std::abs(b[1]) - std::abs(b[3]) - std::abs(b[5]) - std::abs(b[7]);
        int present = 0, unmarked = 0;
        for (int i = 1; i <= 8; ++i) {
          present += std::abs(b[i]);
          unmarked += b[i] == 1;
        }
        // Kept are interior pixels, line ends and lone pixels, and pixels whose neighbours are all
        // marked or absent.
        if (edge_background == 0 || present < 2 || unmarked == 0 || func_nc8(b) != 1) {
          continue;
        }
        bool keeps_marks_connected = true;
        // Each marked neighbour in turn is treated as already gone, and the connection number must
        // still be 1.
        for (int i = 1; i <= 8; ++i) {
          if (b[i] == -1) {
            b[i] = 0;
            keeps_marks_connected = keeps_marks_connected && func_nc8(b) == 1;
            b[i] = -1;
          }
        }
        if (keeps_marks_connected) {
          image2[row][col] = 128;
          ++count;
        }
      }
    }
    // Without deletions, a 128 from the input stays in the result.
    if (count > 0) {
      for (int row = 0; row < y_size1; ++row) {
        for (int col = 0; col < x_size1; ++col) {
          if (image2[row][col] == 128) {
            image2[row][col] = 0;
          }
        }
      }
    }
    ++pass;
  } while (count > 0);
}
