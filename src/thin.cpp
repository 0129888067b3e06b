// The passes of Hilditch thinning over a view, visiting only the pixels a pass can delete.
#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "binimg/compat/thin.h"
#include "thin_internal.h"

namespace binimg {

using compat::ThinObserver;

namespace {

// Bit i set where pixels[i] is `value`, for i below `columns` (at most 64).
inline std::uint64_t value_mask(const std::uint8_t* pixels, int columns, std::uint8_t value) {
  std::uint64_t mask = 0;
#if defined(__SSE2__)
  if (columns == 64) {
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(value));
    for (std::ptrdiff_t i = 0; i < 4; ++i) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
      const auto bits =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, wanted)));
      mask |= static_cast<std::uint64_t>(bits) << (16 * i);
    }
    return mask;
  }
#endif
  for (int i = 0; i < columns; ++i) {
    mask |= static_cast<std::uint64_t>(pixels[i] == value) << i;
  }
  return mask;
}

// value_mask for foreground and for marks at once, one read of the pixels.
void foreground_and_marked(const std::uint8_t* pixels, int columns, std::uint64_t& foreground,
                           std::uint64_t& marked) {
#if defined(__SSE2__)
  if (columns == 64) {
    const __m128i white = _mm_set1_epi8(static_cast<char>(kForeground));
    const __m128i mark = _mm_set1_epi8(static_cast<char>(kThinMark));
    foreground = 0;
    marked = 0;
    for (std::ptrdiff_t i = 0; i < 4; ++i) {
      const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
      const auto white_bits =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, white)));
      const auto mark_bits =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, mark)));
      foreground |= static_cast<std::uint64_t>(white_bits) << (16 * i);
      marked |= static_cast<std::uint64_t>(mark_bits) << (16 * i);
    }
    return;
  }
#endif
  foreground = value_mask(pixels, columns, kForeground);
  marked = value_mask(pixels, columns, kThinMark);
}

std::uint64_t foreground_mask(const std::uint8_t* pixels, int columns) {
  return value_mask(pixels, columns, kForeground);
}

// Zeroed words as fresh pages (calloc), so the bitmaps of a large image that a thinning never
// reaches cost no memory.
struct FreeWords {
  void operator()(std::uint64_t* p) const noexcept { std::free(p); }
};
using Words = std::unique_ptr<std::uint64_t[], FreeWords>;

Words zero_words(std::size_t count) {
  if (count == 0) {
    return Words();
  }
  auto* const words = static_cast<std::uint64_t*>(std::calloc(count, sizeof(std::uint64_t)));
  if (words == nullptr) {
    throw std::bad_alloc();
  }
  return Words(words);
}

// Sets of pixels, one bit a pixel, held for a number of rows (slots): a whole image, or a ring
// of a few rows that a pass fills just ahead of the pass after it. A summary bit for each
// non-empty word lets a sweep skip empty stretches at once. Its size follows the image.
class RowBits {
 public:
  RowBits(int width, int slots)
      : words_(static_cast<std::size_t>(width / 64 + (width % 64 != 0))),
        summaries_(words_ / 64 + (words_ % 64 != 0)),
        bits_(zero_words(words_ * static_cast<std::size_t>(slots))),
        summary_(zero_words(summaries_ * static_cast<std::size_t>(slots))) {}

  RowBits(RowBits&&) noexcept = default;
  RowBits& operator=(RowBits&&) noexcept = default;

  std::size_t words() const { return words_; }

  void add(int slot, int col) {
    const std::size_t word = static_cast<std::size_t>(col) / 64;
    bits_.get()[static_cast<std::size_t>(slot) * words_ + word] |= std::uint64_t{1} << (col % 64);
    summary_.get()[static_cast<std::size_t>(slot) * summaries_ + word / 64] |= std::uint64_t{1}
                                                                               << (word % 64);
  }

  // Adds the members `bits` to word `word` of a slot.
  void add_word(int slot, std::size_t word, std::uint64_t bits) {
    if (bits == 0) {
      return;
    }
    bits_.get()[static_cast<std::size_t>(slot) * words_ + word] |= bits;
    summary_.get()[static_cast<std::size_t>(slot) * summaries_ + word / 64] |= std::uint64_t{1}
                                                                               << (word % 64);
  }

  // Empties a slot, calling visit(word, members) for each non-empty word, left to right (visit
  // may add to another set only).
  template <typename Visit>
  void drain_words(int slot, Visit visit) {
    walk_words<true>(slot, visit);
  }

  // Calls visit(col) for every member of a slot, left to right.
  template <typename Visit>
  void sweep(int slot, Visit visit) {
    walk_words<false>(slot, [&](std::size_t word, std::uint64_t members) {
      for (std::uint64_t rest = members; rest != 0; rest &= rest - 1) {
        visit(static_cast<int>(word * 64) + std::countr_zero(rest));
      }
    });
  }

 private:
  // Calls visit(word, members) for each non-empty word of a slot, left to right, found through
  // the summary bits; with drain, empties the slot as it goes.
  template <bool drain, typename Visit>
  void walk_words(int slot, Visit visit) {
    std::uint64_t* const summary = summary_.get() + static_cast<std::size_t>(slot) * summaries_;
    std::uint64_t* const bits = bits_.get() + static_cast<std::size_t>(slot) * words_;
    for (std::size_t s = 0; s < summaries_; ++s) {
      for (std::uint64_t marks = summary[s]; marks != 0; marks &= marks - 1) {
        const std::size_t word = s * 64 + static_cast<std::size_t>(std::countr_zero(marks));
        const std::uint64_t members = bits[word];
        if constexpr (drain) {
          bits[word] = 0;
        }
        visit(word, members);
      }
      if constexpr (drain) {
        summary[s] = 0;
      }
    }
  }

  std::size_t words_;
  std::size_t summaries_;
  Words bits_;
  Words summary_;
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

  bool beside_background(int row, int col) const {
    return is_background(row, col + 1) || is_background(row - 1, col) ||
           is_background(row, col - 1) || is_background(row + 1, col);
  }

  // Whether the foreground pixel at (row, col) goes, on the current contents of the image.
  [[gnu::always_inline]] bool deletable_at(int row, int col) const {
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

  // Bytes of image rows that a group of passes keeps in the cache, and the most passes a group.
  static constexpr int kGroupBytes = 256 * 1024;
  static constexpr int kMaxGroup = 32;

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
//
// A visit reads three rows, so once a pass has visited row r + 1 and cleared row r, the pass
// after it can visit row r - 1: it sees there exactly what it would see after the whole pass
// before. Passes after the first therefore run in groups that go down the image together, each
// two rows behind the one before, so that a group touches each row of the image once while the
// rows stay in the cache, instead of once a pass.
ThinResult Thinning::run(ThinObserver* observer) {
  ThinResult result;
  RowBits first(width_, height_);
  RowBits handoff(width_, height_);

  // The first candidates, and the marks the input already holds: those count as marked during
  // the first pass and are cleared with its marks, so they join the sweep that clears. A word of
  // 64 columns at a time: the foreground pixels whose four edge neighbours are all foreground or
  // marked (outside the image is background) are the ones that cannot go.
  const std::size_t words = first.words();
  std::vector<std::uint64_t> masks(6 * words);  // foreground and marked, for three rows in turn
  const auto foreground_of = [&](int row) {
    return masks.data() + static_cast<std::size_t>(row % 3) * 2 * words;
  };
  const auto marked_of = [&](int row) { return foreground_of(row) + words; };
  const auto take_masks = [&](int row) {
    const std::uint8_t* const pixels = image_.row(row);
    for (std::size_t w = 0; w < words; ++w) {
      const int base = static_cast<int>(w * 64);
      const int columns = std::min(64, width_ - base);
      foreground_and_marked(pixels + base, columns, foreground_of(row)[w], marked_of(row)[w]);
    }
  };
  take_masks(0);
  for (int row = 0; row < height_; ++row) {
    if (row + 1 < height_) {
      take_masks(row + 1);
    }
    const std::uint64_t* const foreground = foreground_of(row);
    const std::uint64_t* const marked = marked_of(row);
    for (std::size_t w = 0; w < words; ++w) {
      if ((foreground[w] | marked[w]) == 0) {
        continue;
      }
      const auto present = [&](int r, std::size_t i) {
        return r < 0 || r >= height_ ? 0 : foreground_of(r)[i] | marked_of(r)[i];
      };
      const std::uint64_t level = present(row, w);
      const std::uint64_t left = level << 1 | (w > 0 ? present(row, w - 1) >> 63 : 0);
      const std::uint64_t right = level >> 1 | (w + 1 < words ? present(row, w + 1) << 63 : 0);
      const std::uint64_t inside = left & right & present(row - 1, w) & present(row + 1, w);
      first.add_word(row, w, marked[w] | (foreground[w] & ~inside));
    }
  }

  // The pass of a given number: its deletions so far; the first one announces the next pass,
  // which exists just when this one deletes something.
  const auto announce = [&](std::int64_t pass) {
    if (observer != nullptr) {
      observer->on_pass(pass);
    }
  };
  const auto visit_into = [&](std::int64_t pass, std::int64_t& deleted, int row) {
    return [&, pass, row](int col) {
      ++result.visits;
      std::uint8_t& pixel = at(row, col);
      if (pixel == kForeground && deletable_at(row, col)) {
        pixel = kThinMark;
        if (deleted++ == 0) {
          announce(pass + 1);
        }
      }
    };
  };
  // Clears the marks among a word of candidates and makes their foreground neighbours the next
  // pass's candidates (a neighbour still marked is cleared itself, and whatever it leaves to
  // visit is added then). Whole words at a time: the neighbours of the marks of 64 columns are
  // the marks spread by one column, on each of the three rows, where the row is foreground.
  const auto clear_into = [&](RowBits& next, int ring_mask, int row) {
    return [&, ring_mask, row](std::size_t word, std::uint64_t members) {
      const int base = static_cast<int>(word * 64);
      std::uint8_t* const line = image_.row(row) + base;
      std::uint64_t marks = 0;
      for (std::uint64_t rest = members; rest != 0; rest &= rest - 1) {
        const int bit = std::countr_zero(rest);
        if (line[bit] == kThinMark) {
          line[bit] = kBackground;
          marks |= std::uint64_t{1} << bit;
        }
      }
      if (marks == 0) {
        return;
      }
      const int columns = std::min(64, width_ - base);
      const std::uint64_t spread = marks | marks << 1 | marks >> 1;
      // A mark at either end of the word reaches a column of the word beside it.
      const bool spill_left = (marks & 1) != 0 && base > 0;
      const bool spill_right = (marks >> 63) != 0 && base + 64 < width_;
      const int top = row > 0 ? row - 1 : row, bottom = row + 1 < height_ ? row + 1 : row;
      for (int r = top; r <= bottom; ++r) {
        const std::uint8_t* const pixels = image_.row(r) + base;
        const std::uint64_t foreground = foreground_mask(pixels, columns);
        if (r == row) {
          next.add_word(r & ring_mask, word, spread & foreground);
          if (spill_left && pixels[-1] == kForeground) {
            next.add(r & ring_mask, base - 1);
          }
          if (spill_right && pixels[64] == kForeground) {
            next.add(r & ring_mask, base + 64);
          }
          continue;
        }
        // Only the pixels beside background can go. An edge neighbour of a cleared mark is
        // beside it; a corner neighbour only if it is beside background already, since when one
        // of its edge neighbours is cleared later, that one adds it.
        std::uint64_t add = marks & foreground;
        for (std::uint64_t corner = spread & ~marks & foreground; corner != 0;
             corner &= corner - 1) {
          const int bit = std::countr_zero(corner);
          if (beside_background(r, base + bit)) {
            add |= std::uint64_t{1} << bit;
          }
        }
        next.add_word(r & ring_mask, word, add);
        if (spill_left && pixels[-1] == kForeground && beside_background(r, base - 1)) {
          next.add(r & ring_mask, base - 1);
        }
        if (spill_right && pixels[64] == kForeground && beside_background(r, base + 64)) {
          next.add(r & ring_mask, base + 64);
        }
      }
    };
  };
  constexpr int kWholeImage = -1;  // a slot mask that keeps the row

  // The first pass: the input's own marks must stay when it deletes nothing, so it clears only
  // once it is over.
  announce(1);
  std::int64_t deleted = 0;
  for (int row = 0; row < height_; ++row) {
    first.sweep(row, visit_into(1, deleted, row));
  }
  result.passes = 1;
  if (deleted == 0) {
    return result;
  }
  result.deleted = deleted;
  for (int row = 0; row < height_; ++row) {
    first.drain_words(row, clear_into(handoff, kWholeImage, row));
  }

  // A group's rows in the cache: two a pass and the three that its first and last read.
  const int depth = std::clamp((kGroupBytes / width_ - 3) / 2, 1, kMaxGroup);
  // Ring k holds the candidates of pass k + 1 of the group, filled by pass k: a pass that has
  // visited row r clears row r - 1 and so fills rows r - 2 to r of the next one, which is then at
  // row r - 2 and has emptied row r - 4 (four slots) already.
  constexpr int kRingRows = 4;
  std::vector<RowBits> rings;
  rings.reserve(static_cast<std::size_t>(depth - 1));
  for (int k = 1; k < depth; ++k) {
    rings.emplace_back(width_, kRingRows);
  }
  std::vector<std::int64_t> group_deleted(static_cast<std::size_t>(depth));
  for (std::int64_t base = 2;; base += depth) {
    // handoff holds the candidates of pass `base`; the group's last pass fills `first` (empty).
    std::fill(group_deleted.begin(), group_deleted.end(), 0);
    const int steps = height_ + 1 + 2 * (depth - 1);
    for (int step = 0; step < steps; ++step) {
      for (int k = 0; k < depth; ++k) {
        const int row = step - 2 * k;
        if (row < 0 || row > height_) {
          continue;
        }
        RowBits& own = k == 0 ? handoff : rings[static_cast<std::size_t>(k - 1)];
        const int own_mask = k == 0 ? kWholeImage : kRingRows - 1;
        RowBits& next = k + 1 == depth ? first : rings[static_cast<std::size_t>(k)];
        const int next_mask = k + 1 == depth ? kWholeImage : kRingRows - 1;
        if (row < height_) {
          own.sweep(row & own_mask,
                    visit_into(base + k, group_deleted[static_cast<std::size_t>(k)], row));
        }
        // Once row r has been visited no later visit of this pass looks at row r - 1.
        if (row > 0) {
          own.drain_words((row - 1) & own_mask, clear_into(next, next_mask, row - 1));
        }
      }
    }
    for (int k = 0; k < depth; ++k) {
      const std::int64_t count = group_deleted[static_cast<std::size_t>(k)];
      result.deleted += count;
      if (count == 0) {
        // Every later pass of the group had nothing to visit.
        result.passes = base + k;
        return result;
      }
    }
    std::swap(first, handoff);
  }
}

}  // namespace

ThinResult compat::thin_in_place(ImageView image, Connectivity connectivity,
                                 ThinObserver* observer) {
  if (image.empty()) {
    // Nothing to delete: the one pass that finds so.
    if (observer != nullptr) {
      observer->on_pass(1);
    }
    return ThinResult{.passes = 1};
  }
  return Thinning(image, connectivity).run(observer);
}

ThinResult thin_in_place(ImageView image, Connectivity connectivity) {
  return compat::thin_in_place(image, connectivity, nullptr);
}

Image thin(ConstImageView source, Connectivity connectivity) {
  Image image = Image::copy_of(source);
  thin_in_place(image.view(), connectivity);
  return image;
}

}  // namespace binimg
