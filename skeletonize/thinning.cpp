#include "thinning.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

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

// Neighbourhood values: 1 for foreground, -1 for a mark, 0 for anything else.
constexpr int neighbour_of(unsigned char v) {
  return v == kForeground ? 1 : v == kMarked ? -1 : 0;
}

int neighbour_value(int row, int col) {
  if (col < 0 || col >= x_size1 || row < 0 || row >= y_size1) {
    return 0;
  }
  return neighbour_of(image2[row][col]);
}

bool is_background(int row, int col) {
  return neighbour_value(row, col) == 0;
}

constexpr int connection_number(const int b[9]) {
  int d[10] = {};
  for (int i = 0; i < 10; ++i) {
    const int j = i == 9 ? 1 : i;
    d[i] = b[j] == 1 || b[j] == -1 ? 1 : 0;
  }
  int n = 0;
  for (const int k : kEdge) {
    n += d[k] - d[k] * d[k + 1] * d[k + 2];
  }
  return n;
}

constexpr int magnitude(int v) {
  return v < 0 ? -v : v;
}

// The six deletion conditions for a neighbourhood b.
constexpr bool deletable(int b[9]) {
  if (b[0] != 1) {
    return false;
  }
  int background_edges = 0;
  for (const int k : kEdge) {
    background_edges += 1 - magnitude(b[k]);
  }
  if (background_edges == 0) {
    return false;
  }
  int present = 0;
  bool unmarked = false;
  for (int i = 1; i <= 8; ++i) {
    present += magnitude(b[i]);
    unmarked = unmarked || b[i] == 1;
  }
  if (present <= 1 || !unmarked || connection_number(b) != 1) {
    return false;
  }
  // Deleting this pixel must not cut a marked neighbour off: test each as if it were background.
  for (int i = 1; i <= 8; ++i) {
    if (b[i] != -1) {
      continue;
    }
    b[i] = 0;
    const int connection = connection_number(b);
    b[i] = -1;
    if (connection != 1) {
      return false;
    }
  }
  return true;
}

// The decision depends on the eight neighbours alone once the pixel is foreground, so it is
// looked up: neighbour i contributes its trit (0 other, 1 foreground, 2 marked) times 3^(i-1).
constexpr int kNeighbourhoods = 6561;
// Built once at start-up (too many steps for a compile-time constant under clang).
const std::array<bool, kNeighbourhoods> kDeletable = [] {
  std::array<bool, kNeighbourhoods> table{};
  for (int code = 0; code < kNeighbourhoods; ++code) {
    int b[9] = {1};
    for (int i = 1, rest = code; i <= 8; ++i, rest /= 3) {
      b[i] = rest % 3 == 2 ? -1 : rest % 3;
    }
    table[static_cast<std::size_t>(code)] = deletable(b);
  }
  return table;
}();

constexpr std::array<int, 256> kTrit = [] {
  std::array<int, 256> trit{};
  trit[kForeground] = 1;
  trit[kMarked] = 2;
  return trit;
}();

constexpr int kPowers[9] = {0, 1, 3, 9, 27, 81, 243, 729, 2187};

// Whether the foreground pixel at (row, col) goes, on the current contents of image2.
bool deletable_at(int row, int col) {
  int code = 0;
  if (row > 0 && col > 0 && row + 1 < y_size1 && col + 1 < x_size1) {
    // Neighbour i times 3^(i-1), written out: this is the innermost work of the thinning.
    const unsigned char* const above = image2[row - 1] + col;
    const unsigned char* const level = image2[row] + col;
    const unsigned char* const below = image2[row + 1] + col;
    code = kTrit[level[1]] + 3 * kTrit[above[1]] + 9 * kTrit[above[0]] + 27 * kTrit[above[-1]] +
           81 * kTrit[level[-1]] + 243 * kTrit[below[-1]] + 729 * kTrit[below[0]] +
           2187 * kTrit[below[1]];
  } else {
    for (int i = 1; i <= 8; ++i) {
      const int v = neighbour_value(row + kDy[i], col + kDx[i]);
      code += (v == -1 ? 2 : v) * kPowers[i];
    }
  }
  return kDeletable[static_cast<std::size_t>(code)];
}

// A set of pixels as a bitmap, one bit a pixel. A word holds a tile of 8 x 8 pixels (byte r of
// it the tile's row r), so the boundary of a region, met row after row, stays in few words that
// the cache keeps; a summary bit for each non-empty word lets a sweep skip empty stretches at
// once. Its size follows the image.
class PixelSet {
 public:
  void resize(int width, int height) {
    tiles_per_band_ = (width + 7) / 8;
    summaries_per_band_ = (tiles_per_band_ + 63) / 64;
    const auto bands = static_cast<std::size_t>((height + 7) / 8);
    tiles_.assign(static_cast<std::size_t>(tiles_per_band_) * bands, 0);
    summary_.assign(static_cast<std::size_t>(summaries_per_band_) * bands, 0);
  }

  void add(int row, int col) {
    const std::size_t band = static_cast<std::size_t>(row / 8);
    const int tile = col / 8;
    tiles_[band * tiles_per_band_ + tile] |= std::uint64_t{1} << (row % 8 * 8 + col % 8);
    summary_[band * summaries_per_band_ + tile / 64] |= std::uint64_t{1} << (tile % 64);
  }

  // Calls visit(row, col) for every member of a row, left to right; with drain, takes the row
  // out of the set as it goes (visit must then add to another set only).
  template <bool drain, typename Visit>
  void sweep_row(int row, Visit visit) {
    const std::size_t band = static_cast<std::size_t>(row / 8);
    const int shift = row % 8 * 8;
    std::uint64_t* const summary = &summary_[band * summaries_per_band_];
    std::uint64_t* const tiles = &tiles_[band * tiles_per_band_];
    for (int s = 0; s < summaries_per_band_; ++s) {
      for (std::uint64_t marks = summary[s]; marks != 0; marks &= marks - 1) {
        const int tile = s * 64 + std::countr_zero(marks);
        for (std::uint64_t bits = tiles[tile] >> shift & 0xff; bits != 0; bits &= bits - 1) {
          visit(row, tile * 8 + std::countr_zero(bits));
        }
        if (drain) {
          tiles[tile] &= ~(std::uint64_t{0xff} << shift);
          if (tiles[tile] == 0) {
            summary[s] &= ~(std::uint64_t{1} << (tile % 64));
          }
        }
      }
    }
  }

 private:
  int tiles_per_band_ = 0;
  int summaries_per_band_ = 0;
  std::vector<std::uint64_t> tiles_;
  std::vector<std::uint64_t> summary_;
};

}  // namespace

int func_nc8(const int b[9]) {
  return connection_number(b);
}

// Each pass visits the pixels in raster order and deletes by the six conditions; a pixel can only
// go while one of its edge neighbours is background, and background never turns back, so the only
// pixels worth visiting in a pass are the foreground pixels that had a background edge neighbour
// when the pass began. Those are the ones of the last pass that stayed, and the foreground edge
// neighbours of every pixel the last pass cleared. Visiting just them, in raster order, sees the
// same image at every visit as a scan of the whole image would, so the result is the same.
void thinning() {
  std::puts(kOpeningLine);
  size_image2(x_size1, y_size1);
  const auto row_bytes = static_cast<std::size_t>(x_size1);
  for (int row = 0; row < y_size1; ++row) {
    std::memcpy(image2[row], image1[row], row_bytes);
  }

  // The first candidates, and the marks the input already holds: those count as marked during
  // the first pass and are cleared with its marks, so they join the sweep that clears.
  const int width = x_size1, height = y_size1;
  PixelSet candidates, next;
  candidates.resize(width, height);
  next.resize(width, height);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      if (image2[row][col] == kMarked ||
          (image2[row][col] == kForeground &&
           (is_background(row, col + 1) || is_background(row - 1, col) ||
            is_background(row, col - 1) || is_background(row + 1, col)))) {
        candidates.add(row, col);
      }
    }
  }

  int deleted = 0;
  const auto visit = [&](int row, int col) {
    if (image2[row][col] == kForeground && deletable_at(row, col)) {
      image2[row][col] = kMarked;
      ++deleted;
    }
  };
  // Clears a mark; what stayed, and the edge neighbours of what was cleared, are the next pass's
  // candidates (a neighbour that is no foreground by then is passed over there).
  const auto clear = [&](int row, int col) {
    if (image2[row][col] == kForeground) {
      next.add(row, col);
      return;
    }
    if (image2[row][col] != kMarked) {
      return;
    }
    image2[row][col] = 0;
    if (row > 0) {
      next.add(row - 1, col);
    }
    if (col > 0) {
      next.add(row, col - 1);
    }
    if (col + 1 < width) {
      next.add(row, col + 1);
    }
    if (row + 1 < height) {
      next.add(row + 1, col);
    }
  };

  for (int pass = 1;; ++pass) {
    std::printf("path : %d\n", pass);
    deleted = 0;
    if (pass == 1) {
      // The input's own marks must stay when the first pass deletes nothing, so this pass clears
      // only once it is over.
      for (int row = 0; row < height; ++row) {
        candidates.sweep_row<false>(row, visit);
      }
      if (deleted == 0) {
        return;
      }
      for (int row = 0; row < height; ++row) {
        candidates.sweep_row<true>(row, clear);
      }
    } else {
      // Every mark now is this pass's own. Once row r has been visited no later visit looks at
      // row r - 1, so its marks are cleared right away, while its pixels are still in the cache.
      for (int row = 0; row <= height; ++row) {
        if (row < height) {
          candidates.sweep_row<false>(row, visit);
        }
        if (row > 0) {
          candidates.sweep_row<true>(row - 1, clear);
        }
      }
      if (deleted == 0) {
        return;
      }
    }
    std::swap(candidates, next);
  }
}
