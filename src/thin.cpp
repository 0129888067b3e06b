// The passes of Hilditch thinning over a view, visiting only the pixels a pass can delete.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "thin_internal.h"

namespace binimg {

namespace {

// A set of pixels as a bitmap, one bit a pixel. A word holds a tile of 8 x 8 pixels (byte r of
// it the tile's row r), so the boundary of a region, met row after row, stays in few words that
// the cache keeps; a summary bit for each non-empty word lets a sweep skip empty stretches at
// once. Its size follows the image.
class PixelSet {
 public:
  PixelSet(int width, int height)
      : tiles_per_band_(static_cast<std::size_t>(width / 8 + (width % 8 != 0))),
        summaries_per_band_((tiles_per_band_ + 63) / 64),
        tiles_(tiles_per_band_ * static_cast<std::size_t>(height / 8 + (height % 8 != 0))),
        summary_(summaries_per_band_ * static_cast<std::size_t>(height / 8 + (height % 8 != 0))) {}

  void add(int row, int col) {
    const auto band = static_cast<std::size_t>(row / 8);
    const auto tile = static_cast<std::size_t>(col / 8);
    tiles_[band * tiles_per_band_ + tile] |= std::uint64_t{1} << (row % 8 * 8 + col % 8);
    summary_[band * summaries_per_band_ + tile / 64] |= std::uint64_t{1} << (tile % 64);
  }

  // Calls visit(row, col) for every member of a row, left to right; with drain, takes the row
  // out of the set as it goes (visit must then add to another set only).
  template <bool drain, typename Visit>
  void sweep_row(int row, Visit visit) {
    const auto band = static_cast<std::size_t>(row / 8);
    const int shift = row % 8 * 8;
    std::uint64_t* const summary = &summary_[band * summaries_per_band_];
    std::uint64_t* const tiles = &tiles_[band * tiles_per_band_];
    for (std::size_t s = 0; s < summaries_per_band_; ++s) {
      for (std::uint64_t marks = summary[s]; marks != 0; marks &= marks - 1) {
        const std::size_t tile = s * 64 + static_cast<std::size_t>(std::countr_zero(marks));
        for (std::uint64_t bits = tiles[tile] >> shift & 0xff; bits != 0; bits &= bits - 1) {
          visit(row, static_cast<int>(tile * 8) + std::countr_zero(bits));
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
  std::size_t tiles_per_band_;
  std::size_t summaries_per_band_;
  std::vector<std::uint64_t> tiles_;
  std::vector<std::uint64_t> summary_;
};

// The thinning of one view: its pixels, the rule and the pass bookkeeping.
class Thinning {
 public:
  Thinning(ImageView image, Connectivity connectivity)
      : image_(image),
        width_(image.width()),
        height_(image.height()),
        table_(detail::deletion_table(connectivity)) {}

  ThinResult run(ThinObserver* observer);

 private:
  std::uint8_t& at(int row, int col) const { return image_.row(row)[col]; }

  // Trit of a position, 0 outside the image.
  int trit(int row, int col) const {
    if (col < 0 || col >= width_ || row < 0 || row >= height_) {
      return 0;
    }
    return detail::trit_of(at(row, col));
  }

  bool is_background(int row, int col) const { return trit(row, col) == 0; }

  // Whether the foreground pixel at (row, col) goes, on the current contents of the image.
  bool deletable_at(int row, int col) const {
    int code = 0;
    if (row > 0 && col > 0 && row + 1 < height_ && col + 1 < width_) {
      // Neighbour i times 3^(i-1), written out: this is the innermost work of the thinning.
      const std::uint8_t* const above = image_.row(row - 1) + col;
      const std::uint8_t* const level = image_.row(row) + col;
      const std::uint8_t* const below = image_.row(row + 1) + col;
      code = kTrit[level[1]] + 3 * kTrit[above[1]] + 9 * kTrit[above[0]] + 27 * kTrit[above[-1]] +
             81 * kTrit[level[-1]] + 243 * kTrit[below[-1]] + 729 * kTrit[below[0]] +
             2187 * kTrit[below[1]];
    } else {
      code = trit(row, col + 1) + 3 * trit(row - 1, col + 1) + 9 * trit(row - 1, col) +
             27 * trit(row - 1, col - 1) + 81 * trit(row, col - 1) + 243 * trit(row + 1, col - 1) +
             729 * trit(row + 1, col) + 2187 * trit(row + 1, col + 1);
    }
    return table_[static_cast<std::size_t>(code)];
  }

  static constexpr std::array<int, 256> kTrit = [] {
    std::array<int, 256> trits{};
    for (int v = 0; v < 256; ++v) {
      trits[static_cast<std::size_t>(v)] = detail::trit_of(static_cast<std::uint8_t>(v));
    }
    return trits;
  }();

  ImageView image_;
  int width_;
  int height_;
  const detail::DeletionTable& table_;
};

// Each pass visits the pixels in raster order and deletes by the six conditions. A pixel none of
// whose neighbours changed since it was last found to stay cannot go now: its neighbourhood is the
// same but for marks of this pass, and a mark only makes the conditions stricter. So a pass needs
// to visit only the foreground neighbours of the pixels the pass before it cleared (the first
// pass, every foreground pixel beside background: only those can go). Visiting just them, in
// raster order, sees the same image at every visit as a scan of the whole image would, so the
// result is the same.
ThinResult Thinning::run(ThinObserver* observer) {
  ThinResult result;
  PixelSet candidates(width_, height_);
  PixelSet next(width_, height_);

  // The first candidates, and the marks the input already holds: those count as marked during
  // the first pass and are cleared with its marks, so they join the sweep that clears.
  for (int row = 0; row < height_; ++row) {
    for (int col = 0; col < width_; ++col) {
      const std::uint8_t v = at(row, col);
      if (v == kThinMark ||
          (v == kForeground && (is_background(row, col + 1) || is_background(row - 1, col) ||
                                is_background(row, col - 1) || is_background(row + 1, col)))) {
        candidates.add(row, col);
      }
    }
  }

  std::int64_t deleted = 0;
  const auto visit = [&](int row, int col) {
    ++result.visits;
    if (at(row, col) == kForeground && deletable_at(row, col)) {
      at(row, col) = kThinMark;
      ++deleted;
    }
  };
  // Clears a mark and makes its foreground neighbours the next pass's candidates (a neighbour
  // still marked is cleared itself, and whatever it leaves to visit is added then).
  const auto clear = [&](int row, int col) {
    std::uint8_t& pixel = at(row, col);
    if (pixel != kThinMark) {
      return;
    }
    pixel = kBackground;
    const int top = row > 0 ? row - 1 : row, bottom = row + 1 < height_ ? row + 1 : row;
    const int left = col > 0 ? col - 1 : col, right = col + 1 < width_ ? col + 1 : col;
    for (int r = top; r <= bottom; ++r) {
      const std::uint8_t* const line = image_.row(r);
      for (int c = left; c <= right; ++c) {
        if (line[c] == kForeground) {
          next.add(r, c);
        }
      }
    }
  };

  for (std::int64_t pass = 1;; ++pass) {
    result.passes = pass;
    if (observer != nullptr) {
      observer->on_pass(pass);
    }
    deleted = 0;
    if (pass == 1) {
      // The input's own marks must stay when the first pass deletes nothing, so this pass clears
      // only once it is over.
      for (int row = 0; row < height_; ++row) {
        candidates.sweep_row<false>(row, visit);
      }
      if (deleted == 0) {
        return result;
      }
      for (int row = 0; row < height_; ++row) {
        candidates.sweep_row<true>(row, clear);
      }
    } else {
      // Every mark now is this pass's own. Once row r has been visited no later visit looks at
      // row r - 1, so its marks are cleared right away, while its pixels are still in the cache.
      for (int row = 0; row <= height_; ++row) {
        if (row < height_) {
          candidates.sweep_row<false>(row, visit);
        }
        if (row > 0) {
          candidates.sweep_row<true>(row - 1, clear);
        }
      }
      if (deleted == 0) {
        return result;
      }
    }
    result.deleted += deleted;
    std::swap(candidates, next);
  }
}

}  // namespace

ThinResult thin_in_place(ImageView image, Connectivity connectivity, ThinObserver* observer) {
  if (image.empty()) {
    // Nothing to delete: the one pass that finds so.
    if (observer != nullptr) {
      observer->on_pass(1);
    }
    return ThinResult{.passes = 1};
  }
  return Thinning(image, connectivity).run(observer);
}

Image thin(ConstImageView source, Connectivity connectivity, ThinObserver* observer) {
  Image image = Image::copy_of(source);
  thin_in_place(image.view(), connectivity, observer);
  return image;
}

}  // namespace binimg
