#include "thinning.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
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

// A pixel position as row * kRasterSide + column: raster order is numeric order, and the row and
// column come back by shift and mask. The raster needs 26 bits.
using Position = std::uint32_t;
constexpr int kColumnBits = 13;
static_assert(kRasterSide == 1 << kColumnBits);
constexpr Position kColumnMask = kRasterSide - 1;
// Past every position: the end of a merge source.
constexpr Position kNoPosition = UINT32_MAX;

constexpr Position position_of(int row, int col) {
  return static_cast<Position>(row) << kColumnBits | static_cast<Position>(col);
}
constexpr int row_of(Position at) {
  return static_cast<int>(at >> kColumnBits);
}
constexpr int col_of(Position at) {
  return static_cast<int>(at & kColumnMask);
}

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

// Where a source of the next pass's candidates takes its positions from a sorted list: the
// positions themselves, or their neighbours up, left, right or down that lie in the image.
enum class Shift { none, up, left, right, down };

template <Shift shift>
Position shifted(Position at) {
  switch (shift) {
    case Shift::none:
      return at;
    case Shift::up:
      return row_of(at) > 0 ? at - kRasterSide : kNoPosition;
    case Shift::left:
      return col_of(at) > 0 ? at - 1 : kNoPosition;
    case Shift::right:
      return col_of(at) + 1 < x_size1 ? at + 1 : kNoPosition;
    case Shift::down:
      return row_of(at) + 1 < y_size1 ? at + kRasterSide : kNoPosition;
  }
  return kNoPosition;
}

// One sorted source of a merge, read from its first to its last position.
template <Shift shift>
class Source {
 public:
  Source(const Position* begin, const Position* end) : at_(begin), end_(end) { advance(); }
  Position head() const { return head_; }
  // Moves on when the head is the position just taken, so repeats are taken once.
  void pass(Position taken) {
    if (head_ == taken) {
      advance();
    }
  }

 private:
  void advance() {
    head_ = kNoPosition;
    while (at_ != end_ && head_ == kNoPosition) {
      head_ = shifted<shift>(*at_++);
    }
  }

  const Position* at_;
  const Position* end_;
  Position head_ = kNoPosition;
};

// The next pass's candidates into next: the first `stayed` entries of candidates and the edge
// neighbours of the cleared pixels, merged in raster order without repeats, foreground only.
void merge_candidates(const std::vector<Position>& candidates, std::size_t stayed,
                      const std::vector<Position>& cleared, std::vector<Position>& next) {
  const Position* const first = cleared.data();
  const Position* const last = first + cleared.size();
  Source<Shift::none> kept(candidates.data(), candidates.data() + stayed);
  Source<Shift::up> up(first, last);
  Source<Shift::left> left(first, last);
  Source<Shift::right> right(first, last);
  Source<Shift::down> down(first, last);
  next.clear();
  for (;;) {
    const Position low = std::min(std::min(std::min(kept.head(), up.head()), left.head()),
                                  std::min(right.head(), down.head()));
    if (low == kNoPosition) {
      return;
    }
    if (image2[row_of(low)][col_of(low)] == kForeground) {
      next.push_back(low);
    }
    kept.pass(low);
    up.pass(low);
    left.pass(low);
    right.pass(low);
    down.pass(low);
  }
}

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
  x_size2 = x_size1;
  y_size2 = y_size1;
  const auto row_bytes = static_cast<std::size_t>(x_size1);
  for (int row = 0; row < y_size1; ++row) {
    std::memcpy(image2[row], image1[row], row_bytes);
  }

  // The first candidates, and the marks the input already holds: those count as marked during
  // the first pass and are cleared with its marks.
  std::vector<Position> candidates, input_marks;
  for (int row = 0; row < y_size1; ++row) {
    for (int col = 0; col < x_size1; ++col) {
      const Position at = position_of(row, col);
      if (image2[row][col] == kMarked) {
        input_marks.push_back(at);
      } else if (image2[row][col] == kForeground &&
                 (is_background(row, col + 1) || is_background(row - 1, col) ||
                  is_background(row, col - 1) || is_background(row + 1, col))) {
        candidates.push_back(at);
      }
    }
  }

  std::vector<Position> deleted, cleared, next;
  for (int pass = 1;; ++pass) {
    std::printf("path : %d\n", pass);
    // The pixels that stay are kept in order at the front of candidates.
    std::size_t stayed = 0;
    deleted.clear();
    for (const Position at : candidates) {
      const int row = row_of(at), col = col_of(at);
      if (deletable_at(row, col)) {
        image2[row][col] = kMarked;
        deleted.push_back(at);
      } else {
        candidates[stayed++] = at;
      }
    }
    if (deleted.empty()) {
      return;
    }

    const std::vector<Position>* cleared_now = &deleted;
    if (!input_marks.empty()) {
      cleared.clear();
      std::merge(deleted.begin(), deleted.end(), input_marks.begin(), input_marks.end(),
                 std::back_inserter(cleared));
      std::vector<Position>().swap(input_marks);
      cleared_now = &cleared;
    }
    for (const Position at : *cleared_now) {
      image2[row_of(at)][col_of(at)] = 0;
    }
    merge_candidates(candidates, stayed, *cleared_now, next);
    candidates.swap(next);
  }
}
