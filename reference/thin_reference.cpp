/*
 * Thins the 255 areas by peeling pixels off their edges, pass after pass, until a pass deletes
 * none. A deleted pixel is only marked 128 at first, so the rest of the pass still sees it as
 * present yet can tell it apart; the marks become 0 when the pass ends.
 */
#include "thin_reference.h"

#include <cstdlib>

namespace binimg::reference {

namespace {

// Neighbour offsets, counter-clockwise from the right as seen on screen.
constexpr int kDx[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[9] = {0, 0, -1, -1, -1, 0, 1, 1, 1};

int value(const Image& image, int row, int col) {
  if (col < 0 || col >= image.width() || row < 0 || row >= image.height()) {
    return 0;
  }
  const std::uint8_t v = image[row][col];
  return v == 255 ? 1 : v == 128 ? -1 : 0;
}

// Counted here by walking the ring: an edge neighbour k starts a run unless it and both ring
// neighbours after it (k + 1, k + 2, with 9 as 1) are present. `eight` counts the absent ones.
int connection(const int (&b)[9], bool eight) {
  // With only neighbours 1 and 5 present the count is 2 in either mode: the pixel bridges two
  // sides and must stay.
  const auto present = [&](int i) { return (b[i > 8 ? i - 8 : i] != 0) != eight; };
  int n = 0;
  for (int k = 1; k <= 7; k += 2) {
    if (present(k) && !(present(k + 1) && present(k + 2))) {
      ++n;
    }
  }
  return n;
}

}  // namespace

Image thin(ConstImageView source, Connectivity connectivity, std::int64_t* passes) {
  Image image = Image::copy_of(source);
  const bool eight = connectivity == Connectivity::eight;
  // Raised only after a pass that deleted something, so an image that is already thin reports 1.
  std::int64_t pass = 1;
  int count = 0;
  do {
    count = 0;
    for (int row = 0; row < image.height(); ++row) {
      for (int col = 0; col < image.width(); ++col) {
        int b[9];
        for (int i = 0; i < 9; ++i) {
          b[i] = value(image, row + kDy[i], col + kDx[i]);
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
        // Kept are pixels with no free side, line ends and single pixels (fewer than two
        // neighbours), and pixels whose neighbours are all marked or absent.
        if (edge_background == 0 || present < 2 || unmarked == 0 || connection(b, eight) != 1) {
          continue;
        }
        bool keeps_marks_connected = true;
        // Takes each marked neighbour as gone in turn, the other marks still counting as present,
        // and puts it back afterwards. The pixel goes only if the connection number stays 1 each
        // time.
        for (int i = 1; i <= 8; ++i) {
          if (b[i] == -1) {
            b[i] = 0;
            keeps_marks_connected = keeps_marks_connected && connection(b, eight) == 1;
            b[i] = -1;
          }
        }
        if (keeps_marks_connected) {
          image[row][col] = 128;
          ++count;
        }
      }
    }
    if (count > 0) {
      for (int row = 0; row < image.height(); ++row) {
        for (int col = 0; col < image.width(); ++col) {
          if (image[row][col] == 128) {
            image[row][col] = 0;
          }
        }
      }
      ++pass;
    }
  } while (count > 0);
  if (passes != nullptr) {
    *passes = pass;
  }
  return image;
}

}  // namespace binimg::reference
