// The passes of Hilditch thinning over a view, visiting only the pixels a pass can delete.
#include <algorithm>
#include <array>
#include <atomic>
#include <barrier>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "binimg/compat/thin.h"
#include "large_block.h"
#include "parallel.h"
#include "simd.h"
#include "thin_internal.h"

namespace binimg {

using compat::ThinObserver;

namespace {

// Bit i set where pixels[i] is `value`, for i below `columns` (at most 64).
inline std::uint64_t value_mask(const std::uint8_t* pixels, int columns, std::uint8_t value) {
  return simd::equal_bits(pixels, columns, value);
}

// value_mask for foreground and for marks at once, one read of the pixels.
void foreground_and_marked(const std::uint8_t* pixels, int columns, std::uint64_t& foreground,
                           std::uint64_t& marked) {
  simd::equal_bits(pixels, columns, kForeground, kThinMark, foreground, marked);
}

std::uint64_t foreground_mask(const std::uint8_t* pixels, int columns) {
  return value_mask(pixels, columns, kForeground);
}

// Zeroed words as fresh pages (detail::zeroed_block), so the bitmaps of a large image that a
// thinning never reaches cost no memory.
struct FreeWords {
  void operator()(std::uint64_t* p) const noexcept { std::free(p); }
};
using Words = std::unique_ptr<std::uint64_t[], FreeWords>;

Words zero_words(std::size_t count) {
  if (count == 0) {
    return Words();
  }
  auto* const words =
      static_cast<std::uint64_t*>(detail::zeroed_block(count, sizeof(std::uint64_t)));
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

// How far a pass may run ahead of the pass after it, in rows, when the two run on different
// threads: the candidate sets between them hold this many rows.
constexpr int kLinkRows = 1024;
// Stages on different threads tell each other of their progress every kBatch rows, and wait only
// before a batch: a row's work is often a few pixels, far less than a wake-up.
constexpr int kBatch = 8;
// A stage that has caught up with the one before it sleeps until that one is this many rows
// further on, so that it is woken once for many batches, not for each.
constexpr int kCatchUp = 128;
// A pass on one thread that visits row r must wait until the pass before it, on another thread,
// has visited row r + 3: by then that pass has written (marked and cleared) every row that a
// visit of row r and a clearing of row r - 1 read, up to row r + 1, and has done reading the rows
// that these write (it reads up to three rows behind its own).
constexpr int kBehind = 4;

// The number of steps of a pipeline stage done, shared with its neighbours: a stage publishes
// after each batch of steps and a neighbour waits, spinning briefly and then sleeping, for it to
// reach a step. A sleeper says when it wants to be woken (one field for the stage after, one for
// the stage before), so that a publication wakes no one early.
class alignas(64) Progress {
 public:
  enum Waiter { after = 0, before = 1 };

  void publish(int steps) {
    steps_.store(steps);
    if (steps >= wake_at_[after].load() || steps >= wake_at_[before].load()) {
      steps_.notify_all();
    }
  }
  // Returns once `needed` steps are done; spins a while for them, then sleeps until `wanted`.
  void wait_for(int needed, int wanted, Waiter who) {
    for (int spin = 0; spin < 4096; ++spin) {
      if (steps_.load(std::memory_order_acquire) >= needed) {
        return;
      }
      simd::pause();
    }
    // Sequentially consistent, with publish(): either this sees the steps or publish sees the
    // wish, so no wake-up is lost.
    wake_at_[who].store(wanted);
    for (int seen = steps_.load(); seen < wanted; seen = steps_.load()) {
      steps_.wait(seen);
    }
    wake_at_[who].store(kNever);
  }
  void reset() { steps_.store(0, std::memory_order_relaxed); }

 private:
  static constexpr int kNever = std::numeric_limits<int>::max();
  std::atomic<int> steps_{0};
  std::atomic<int> wake_at_[2] = {kNever, kNever};
};

// What a run of passes counts as it goes. A cache line each, like Progress: the passes of
// neighbouring stages count on different threads at every visit.
struct alignas(64) PassCounts {
  std::int64_t deleted = 0;
  std::int64_t visits = 0;
};

// The three rows that a visit reads: the one above, its own (where marks go) and the one below;
// nullptr outside the image.
struct Rows {
  const std::uint8_t* above;
  std::uint8_t* level;
  const std::uint8_t* below;
};

// A candidate set with the rows it keeps: the whole image (mask -1) or a ring of slots.
struct Candidates {
  RowBits* bits;
  int mask;
  int slot(int row) const { return row & mask; }
};

// The thinning of one view: its pixels, the rule and the pass bookkeeping.
class Thinning {
 public:
  // With a source (of the image's size), the image is made a copy of it first: thin() copies and
  // takes the first candidates in one go over the source, on the call's threads.
  Thinning(ImageView image, Connectivity connectivity, ThinObserver* observer,
           ConstImageView source = {})
      : image_(image),
        source_(source),
        width_(image.width()),
        height_(image.height()),
        table_(detail::deletion_table(connectivity)),
        observer_(observer),
        first_(width_, height_),
        handoff_(width_, height_) {}

  ThinResult run(Threads threads);

 private:
  // A group of passes that go down the image together, in stages: the passes of one stage run
  // on one thread, each two rows behind the one before; a stage runs kBehind rows or more
  // behind the stage before it, on a thread of its own.
  // The candidate sets between its passes are kept for up to most_per_stage passes a stage, so
  // that the passes a stage takes can change from one group to the next, and from one stage to
  // the next (shape()). A group may also leave the last stages without passes (active).
  struct Group {
    int depth = 1;
    int stages = 1;
    int active = 1;
    int most_per_stage = 1;
    std::vector<RowBits> across;  // across[s - 1]: what the last pass of stage s - 1 fills for s
    // The rings between the passes of one stage, most_per_stage - 1 a stage.
    std::vector<RowBits> within;
    std::vector<PassCounts> counts;
    std::vector<Progress> progress;
    std::vector<int> starts;    // the first pass of each stage, and depth after the last
    std::vector<int> stage_of;  // of each pass
    int first_of(int stage) const {
      return starts[static_cast<std::size_t>(std::min(stage, active))];
    }
    int passes_of(int stage) const { return first_of(stage + 1) - first_of(stage); }
    void shape(int passes_a_stage) {
      active = stages;
      depth = passes_a_stage * stages;
      for (int k = 0; k < depth; ++k) {
        stage_of[static_cast<std::size_t>(k)] = k / passes_a_stage;
      }
      for (int stage = 0; stage <= stages; ++stage) {
        starts[static_cast<std::size_t>(stage)] = stage * passes_a_stage;
      }
    }
    void shape(std::span<const double> costs, int active_stages);
  };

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

  // Whether the foreground pixel in column `col` of rows.level goes, its neighbours read from
  // `rows`.
  [[gnu::always_inline]] bool deletable_at(Rows rows, int col) const {
    int code = 0;
    if (rows.above != nullptr && rows.below != nullptr && col > 0 && col + 1 < width_) {
      // Neighbour i times 3^(i-1), written out: this is the innermost work of the thinning.
      const std::uint8_t* const above = rows.above + col;
      const std::uint8_t* const level = rows.level + col;
      const std::uint8_t* const below = rows.below + col;
      code = kTrit[level[1]] + 3 * kTrit[above[1]] + 9 * kTrit[above[0]] + 27 * kTrit[above[-1]] +
             81 * kTrit[level[-1]] + 243 * kTrit[below[-1]] + 729 * kTrit[below[0]] +
             2187 * kTrit[below[1]];
    } else {
      const auto trit = [this](const std::uint8_t* line, int c) {
        return line == nullptr || c < 0 || c >= width_ ? 0 : kTrit[line[c]];
      };
      code = trit(rows.level, col + 1) + 3 * trit(rows.above, col + 1) + 9 * trit(rows.above, col) +
             27 * trit(rows.above, col - 1) + 81 * trit(rows.level, col - 1) +
             243 * trit(rows.below, col - 1) + 729 * trit(rows.below, col) +
             2187 * trit(rows.below, col + 1);
    }
    return table_[static_cast<std::size_t>(code)];
  }

  // The image's own rows around `row`.
  Rows rows_of(int row) const {
    return {row > 0 ? image_.row(row - 1) : nullptr, image_.row(row),
            row + 1 < height_ ? image_.row(row + 1) : nullptr};
  }

  // Marks the candidates of one row that go, their neighbours read from `rows`, and calls
  // on_mark(col) for each; returns the candidates visited.
  template <typename OnMark>
  std::int64_t mark_row(Candidates own, int row, Rows rows, OnMark on_mark) const {
    std::int64_t visits = 0;
    own.bits->sweep(own.slot(row), [&](int col) {
      ++visits;
      std::uint8_t& pixel = rows.level[col];
      if (pixel == kForeground && deletable_at(rows, col)) {
        pixel = kThinMark;
        on_mark(col);
      }
    });
    return visits;
  }

  static constexpr std::array<int, 256> kTrit = [] {
    std::array<int, 256> trits{};
    for (int v = 0; v < 256; ++v) {
      trits[static_cast<std::size_t>(v)] = detail::trit_of(static_cast<std::uint8_t>(v));
    }
    return trits;
  }();

  void announce(std::int64_t pass) const {
    if (observer_ != nullptr) {
      observer_->on_pass(pass);
    }
  }

  // A pass shared out in bands of rows (pass_in_bands).
  struct Bands {
    Bands(int width, int height, int count);
    int begin(int band) const { return static_cast<int>(split.begin(band)); }
    std::uint64_t* marks_of(int row) { return marks.get() + static_cast<std::size_t>(row) * words; }
    std::uint8_t* above_of(int band) {
      return edges.data() + static_cast<std::size_t>(band) * 2 * static_cast<std::size_t>(width);
    }
    std::uint8_t* below_of(int band) { return above_of(band) + width; }

    int width;
    int count;
    detail::Split split;
    std::size_t words;
    std::vector<std::uint8_t> edges;  // each band's row above and row below, as the pass found them
    Words marks;                      // the marks that the pass made, a bit a pixel, by row
    std::vector<std::uint8_t> marked;  // whether a row of `marks` holds any
    std::vector<PassCounts> counts;    // each band's
    std::vector<std::uint64_t> fresh;  // a row's marks, made again
    std::vector<std::uint8_t> below;   // the row below a row made again, as the pass found it
  };

  // What take_first_candidates works in: the foreground and marks of three rows.
  std::vector<std::uint64_t> candidate_masks() const {
    return std::vector<std::uint64_t>(6 * first_.words());
  }
  // The pixels the first candidates are taken from: the source while it is being copied, which
  // holds what the copy will.
  ConstImageView original() const { return source_.empty() ? ConstImageView(image_) : source_; }
  void copy_rows(int begin, int end);
  void take_first_candidates(int begin, int end, std::span<std::uint64_t> masks);
  PassCounts pass_in_bands(detail::Workers& workers, Bands& bands, RowBits& own);
  std::int64_t redo_band_top(Bands& bands, RowBits& own, int band);
  void clear_in_bands(detail::Workers& workers, Bands& bands, RowBits& own, RowBits& next);
  bool first_pass_in_bands(detail::Workers& workers, ThinResult& result);
  void visit_row(Candidates own, std::int64_t pass, int row, PassCounts& counts);
  void clear_row(Candidates own, Candidates next, int row);
  int cached_passes() const;
  Group plan_group(int stages, int most_per_stage) const;
  int passes_a_stage(std::int64_t visits, int most) const;
  void predict_costs(const Group& group, std::vector<double>& costs) const;
  void share_out(Group& group, const std::vector<double>& costs) const;
  Candidates own_of(Group& group, int k);
  Candidates next_of(Group& group, int k);
  void run_stage(Group& group, std::int64_t base, int stage);
  bool end_group(Group& group, std::int64_t base, ThinResult& result);
  void run_groups(Group& group, ThinResult& result);
  void run_groups_on_workers(detail::Workers& workers, int stages, ThinResult& result);

  // Bytes of image rows that a group of passes keeps in the cache, and the most passes a group.
  static constexpr int kGroupBytes = 256 * 1024;
  static constexpr int kMaxGroup = 32;
  // A candidate set between two passes of one stage: a pass that has visited row r clears row
  // r - 1 and so fills rows r - 2 to r of the next one, which is then at row r - 2 and has
  // emptied row r - 4 (four slots) already.
  static constexpr int kRingRows = 4;
  // The visits a row that a stage's passes should make together to be worth a sweep of its own
  // in a group of one pass after another (kVisitsARow), and in a group of stages on several
  // threads (kVisitsAStage); what a pass's sweep of a row costs besides its visits, in visits.
  static constexpr std::int64_t kVisitsARow = 64;
  static constexpr std::int64_t kVisitsAStage = 16;
  static constexpr double kSweepCost = 0.5;

  ImageView image_;
  ConstImageView source_;
  int width_;
  int height_;
  const detail::DeletionTable& table_;
  ThinObserver* observer_;
  // The candidates of the first pass of a group (handoff_), and those its last pass fills for
  // the next group (first_, also the first pass's own).
  RowBits first_;
  RowBits handoff_;
};

// Rows begin to end - 1 of the source into the image, when there is a source.
void Thinning::copy_rows(int begin, int end) {
  if (source_.empty()) {
    return;
  }
  const auto row_bytes = static_cast<std::size_t>(width_);
  for (int row = begin; row < end; ++row) {
    std::memcpy(image_.row(row), source_.row(row), row_bytes);
  }
}

// The first candidates, and the marks the input already holds: those count as marked during
// the first pass and are cleared with its marks, so they join the sweep that clears. A word of
// 64 columns at a time: the foreground pixels whose four edge neighbours are all foreground or
// marked (outside the image is background) are the ones that cannot go.
// Rows begin to end - 1; rows are independent, so bands of them can be taken at once.
void Thinning::take_first_candidates(int begin, int end, std::span<std::uint64_t> masks) {
  const std::size_t words = first_.words();
  const ConstImageView original = this->original();
  const auto foreground_of = [&](int row) {
    return masks.data() + static_cast<std::size_t>(row % 3) * 2 * words;
  };
  const auto marked_of = [&](int row) { return foreground_of(row) + words; };
  const auto take_masks = [&](int row) {
    const std::uint8_t* const pixels = original.row(row);
    for (std::size_t w = 0; w < words; ++w) {
      const int base = static_cast<int>(w * 64);
      const int columns = std::min(64, width_ - base);
      foreground_and_marked(pixels + base, columns, foreground_of(row)[w], marked_of(row)[w]);
    }
  };
  const auto present = [&](int r, std::size_t i) {
    return r < 0 || r >= height_ ? 0 : foreground_of(r)[i] | marked_of(r)[i];
  };
  if (begin > 0) {
    take_masks(begin - 1);
  }
  take_masks(begin);
  for (int row = begin; row < end; ++row) {
    if (row + 1 < height_) {
      take_masks(row + 1);
    }
    const std::uint64_t* const foreground = foreground_of(row);
    const std::uint64_t* const marked = marked_of(row);
    for (std::size_t w = 0; w < words; ++w) {
      if ((foreground[w] | marked[w]) == 0) {
        continue;
      }
      const std::uint64_t level = present(row, w);
      const std::uint64_t left = level << 1 | (w > 0 ? present(row, w - 1) >> 63 : 0);
      const std::uint64_t right = level >> 1 | (w + 1 < words ? present(row, w + 1) << 63 : 0);
      const std::uint64_t inside = left & right & present(row - 1, w) & present(row + 1, w);
      first_.add_word(row, w, marked[w] | (foreground[w] & ~inside));
    }
  }
}

// Marks the candidates of one row that pass `pass` deletes; its first deletion announces the
// next pass, which exists just when this one deletes something.
void Thinning::visit_row(Candidates own, std::int64_t pass, int row, PassCounts& counts) {
  counts.visits += mark_row(own, row, rows_of(row), [&](int) {
    if (counts.deleted++ == 0) {
      announce(pass + 1);
    }
  });
}

// Clears the marks among a row's candidates and makes their foreground neighbours the next
// pass's candidates (a neighbour still marked is cleared itself, and whatever it leaves to
// visit is added then). Whole words at a time: the neighbours of the marks of 64 columns are
// the marks spread by one column, on each of the three rows, where the row is foreground.
void Thinning::clear_row(Candidates own, Candidates next, int row) {
  own.bits->drain_words(own.slot(row), [&](std::size_t word, std::uint64_t members) {
    const int base = static_cast<int>(word * 64);
    const int columns = std::min(64, width_ - base);
    std::uint8_t* const line = image_.row(row) + base;
    // The marks found by one compare of the word's 64 bytes, not member by member: that costs a
    // branch for each member, and one that the CPU cannot foresee.
    const std::uint64_t marks = members & value_mask(line, columns, kThinMark);
    if (marks == 0) {
      return;
    }
    for (std::uint64_t rest = marks; rest != 0; rest &= rest - 1) {
      line[std::countr_zero(rest)] = kBackground;
    }
    const std::uint64_t spread = marks | marks << 1 | marks >> 1;
    // A mark at either end of the word reaches a column of the word beside it.
    const bool spill_left = (marks & 1) != 0 && base > 0;
    const bool spill_right = (marks >> 63) != 0 && base + 64 < width_;
    const int top = row > 0 ? row - 1 : row, bottom = row + 1 < height_ ? row + 1 : row;
    for (int r = top; r <= bottom; ++r) {
      const std::uint8_t* const pixels = image_.row(r) + base;
      const std::uint64_t foreground = foreground_mask(pixels, columns);
      RowBits& into = *next.bits;
      const int slot = next.slot(r);
      if (r == row) {
        into.add_word(slot, word, spread & foreground);
        if (spill_left && pixels[-1] == kForeground) {
          into.add(slot, base - 1);
        }
        if (spill_right && pixels[64] == kForeground) {
          into.add(slot, base + 64);
        }
        continue;
      }
      // Only the pixels beside background can go. An edge neighbour of a cleared mark is
      // beside it; a corner neighbour only if it is beside background already, since when one
      // of its edge neighbours is cleared later, that one adds it.
      std::uint64_t add = marks & foreground;
      for (std::uint64_t corner = spread & ~marks & foreground; corner != 0; corner &= corner - 1) {
        const int bit = std::countr_zero(corner);
        if (beside_background(r, base + bit)) {
          add |= std::uint64_t{1} << bit;
        }
      }
      into.add_word(slot, word, add);
      if (spill_left && pixels[-1] == kForeground && beside_background(r, base - 1)) {
        into.add(slot, base - 1);
      }
      if (spill_right && pixels[64] == kForeground && beside_background(r, base + 64)) {
        into.add(slot, base + 64);
      }
    }
  });
}

// As many passes on one thread as keep their rows in its cache (two rows a pass and the three
// that its first and last read).
int Thinning::cached_passes() const {
  return std::clamp((kGroupBytes / width_ - 3) / 2, 1, kMaxGroup);
}

// Shares costs.size() passes out over the first `active_stages` stages, consecutive passes a
// stage, so that the stages' costs come as close to even as whole passes allow: a stage ends at the
// pass that brings its running total nearest its share of the whole. Every stage takes at least
// one pass and at most most_per_stage; costs.size() must lie within those bounds.
void Thinning::Group::shape(std::span<const double> costs, int active_stages) {
  active = active_stages;
  depth = static_cast<int>(costs.size());
  double total = 0;
  for (const double cost : costs) {
    total += cost;
  }
  double sum = 0;
  int k = 0;
  for (int stage = 0; stage < active; ++stage) {
    starts[static_cast<std::size_t>(stage)] = k;
    const int later = active - stage - 1;
    const double share = total * (stage + 1) / active;
    for (int taken = 0; k < depth && taken < most_per_stage; ++taken, ++k) {
      const int rest = depth - k;
      const bool must = taken == 0 || rest > later * most_per_stage;
      const double cost = costs[static_cast<std::size_t>(k)];
      if (!must && (rest <= later || sum + cost / 2 > share)) {
        break;
      }
      sum += cost;
      stage_of[static_cast<std::size_t>(k)] = stage;
    }
  }
  for (int stage = active; stage <= stages; ++stage) {
    starts[static_cast<std::size_t>(stage)] = depth;
  }
}

Thinning::Group Thinning::plan_group(int stages, int most_per_stage) const {
  Group group;
  group.stages = stages;
  group.most_per_stage = most_per_stage;
  group.starts.resize(static_cast<std::size_t>(stages) + 1);
  group.stage_of.resize(static_cast<std::size_t>(stages) *
                        static_cast<std::size_t>(most_per_stage));
  group.shape(most_per_stage);
  group.across.reserve(static_cast<std::size_t>(stages - 1));
  for (int stage = 1; stage < stages; ++stage) {
    group.across.emplace_back(width_, kLinkRows);
  }
  const auto rings =
      static_cast<std::size_t>(stages) * static_cast<std::size_t>(most_per_stage - 1);
  group.within.reserve(rings);
  for (std::size_t ring = 0; ring < rings; ++ring) {
    group.within.emplace_back(width_, kRingRows);
  }
  group.counts.resize(group.stage_of.size());
  group.progress = std::vector<Progress>(static_cast<std::size_t>(stages));
  return group;
}

// Every candidate set of a group is empty between groups (each pass clears every row), so a set
// can serve another pass in the next group.
Candidates Thinning::own_of(Group& group, int k) {
  if (k == 0) {
    return {&handoff_, -1};
  }
  const int stage = group.stage_of[static_cast<std::size_t>(k)];
  const int index = k - group.first_of(stage);
  if (index == 0) {
    return {&group.across[static_cast<std::size_t>(stage - 1)], kLinkRows - 1};
  }
  const int ring = stage * (group.most_per_stage - 1) + index - 1;
  return {&group.within[static_cast<std::size_t>(ring)], kRingRows - 1};
}

Candidates Thinning::next_of(Group& group, int k) {
  if (k + 1 == group.depth) {
    return {&first_, -1};
  }
  return own_of(group, k + 1);
}

// One stage's passes of a group, pass `base` + k for its k. At a step, the stage's passes visit
// rows `step`, `step` - 2, ... and clear the row above each: once row r has been visited no later
// visit of that pass looks at row r - 1, and the pass after it, two rows behind, then sees there
// exactly what it would see after the whole pass before.
void Thinning::run_stage(Group& group, std::int64_t base, int stage) {
  if (stage >= group.active) {
    return;
  }
  const int first = group.first_of(stage);
  const int last = group.first_of(stage + 1) - 1;
  const int spread = 2 * (last - first);
  const int steps = height_ + 1 + spread;
  // The stage before (whose last pass lies upstream_spread rows behind its first) and after.
  const int upstream_spread = stage > 0 ? 2 * (group.passes_of(stage - 1) - 1) : 0;
  const bool alone = group.active == 1;
  for (int step = 0; step < steps; ++step) {
    if (!alone && step % kBatch == 0) {
      // Before a batch of steps, for all of its rows.
      const int last_step = step + kBatch - 1;
      if (stage > 0) {
        group.progress[static_cast<std::size_t>(stage - 1)].wait_for(
            std::min(last_step + kBehind, height_ + 1) + upstream_spread,
            std::min(last_step + kBehind + kCatchUp, height_ + 1) + upstream_spread,
            Progress::after);
      }
      if (stage + 1 < group.active && last_step - spread >= kLinkRows - 2) {
        // The candidate ring to the next stage has slots free for the rows the batch fills.
        const int needed = std::min(last_step - spread - kLinkRows + 2, height_ + 1);
        const int next = stage + 1;
        group.progress[static_cast<std::size_t>(next)].wait_for(needed, needed, Progress::before);
      }
    }
    for (int k = first; k <= last; ++k) {
      const int row = step - 2 * (k - first);
      if (row < 0 || row > height_) {
        continue;
      }
      const Candidates own = own_of(group, k);
      if (row < height_) {
        visit_row(own, base + k, row, group.counts[static_cast<std::size_t>(k)]);
      }
      if (row > 0) {
        clear_row(own, next_of(group, k), row - 1);
      }
    }
    if (!alone && ((step + 1) % kBatch == 0 || step + 1 == steps)) {
      group.progress[static_cast<std::size_t>(stage)].publish(step + 1);
    }
  }
}

// After a group: adds up its passes; true when one of them deleted nothing (every later pass of
// the group had nothing to visit), which ends the thinning. Otherwise the candidates that the
// last pass filled become the next group's.
bool Thinning::end_group(Group& group, std::int64_t base, ThinResult& result) {
  bool done = false;
  for (int k = 0; k < group.depth; ++k) {
    PassCounts& counts = group.counts[static_cast<std::size_t>(k)];
    result.visits += counts.visits;
    if (!done) {
      result.deleted += counts.deleted;
      if (counts.deleted == 0) {
        result.passes = base + k;
        done = true;
      }
    }
    counts = PassCounts{};
  }
  for (Progress& p : group.progress) {
    p.reset();
  }
  std::swap(first_, handoff_);
  return done;
}

// A pass shared out in bands of rows, on several threads at once, with the marks of the one pass
// in raster order. A visit of row r reads row r - 1 as the pass left it, row r with the pass's
// marks to the left of the visit, and row r + 1 as the pass found it: nothing else. So every band
// runs the pass from its first row at once, reading the row above it, and the row below its last
// row, as the pass found them (copies taken before the bands start: the neighbouring bands write
// those rows meanwhile). The top band's marks are then exact. Each later band in turn, once the
// band above it is exact, is visited again from its first row (redo_band_top), each row first put
// back as the pass found it and its row below read so, until a row's marks come out as they were
// made the first time. From there on the band's first marks stand: the row after such a row was
// visited on its row above as the pass leaves it, and on its own row and its row below as the
// pass found them, which is what the visit in raster order sees; and so on down the band. One or
// two rows a band are visited again on most pictures; the visits counted are those of the first
// time, one a candidate, as in raster order.
Thinning::Bands::Bands(int width_in, int height, int count_in)
    : width(width_in),
      count(count_in),
      split{height, count_in},
      words(static_cast<std::size_t>(width_in / 64 + (width_in % 64 != 0))),
      edges(static_cast<std::size_t>(count_in) * 2 * static_cast<std::size_t>(width_in)),
      marks(zero_words(words * static_cast<std::size_t>(height))),
      marked(static_cast<std::size_t>(height)),
      counts(static_cast<std::size_t>(count_in)),
      fresh(words),
      below(static_cast<std::size_t>(width_in)) {}

PassCounts Thinning::pass_in_bands(detail::Workers& workers, Bands& bands, RowBits& own) {
  const auto row_bytes = static_cast<std::size_t>(width_);
  for (int band = 0; band < bands.count; ++band) {
    const int begin = bands.begin(band);
    const int end = bands.begin(band + 1);
    if (begin > 0) {
      std::memcpy(bands.above_of(band), image_.row(begin - 1), row_bytes);
    }
    if (end < height_) {
      std::memcpy(bands.below_of(band), image_.row(end), row_bytes);
    }
  }
  const Candidates whole{&own, -1};
  workers.run(bands.count, [&](std::int64_t piece, int) {
    const int band = static_cast<int>(piece);
    const int begin = bands.begin(band);
    const int end = bands.begin(band + 1);
    PassCounts counts;
    for (int row = begin; row < end; ++row) {
      Rows rows = rows_of(row);
      if (row == begin && row > 0) {
        rows.above = bands.above_of(band);
      }
      if (row + 1 == end && end < height_) {
        rows.below = bands.below_of(band);
      }
      std::uint64_t* const marks = bands.marks_of(row);
      const std::int64_t before = counts.deleted;
      counts.visits += mark_row(whole, row, rows, [&](int col) {
        marks[col / 64] |= std::uint64_t{1} << (col % 64);
        ++counts.deleted;
      });
      if (counts.deleted != before) {
        bands.marked[static_cast<std::size_t>(row)] = 1;
      }
    }
    bands.counts[static_cast<std::size_t>(band)] = counts;
  });
  PassCounts total;
  for (const PassCounts& counts : bands.counts) {
    total.visits += counts.visits;
    total.deleted += counts.deleted;
  }
  for (int band = 1; band < bands.count; ++band) {
    total.deleted += redo_band_top(bands, own, band);
  }
  return total;
}

// Puts the marks `marks` of a row back to foreground.
void undo_marks(std::uint8_t* line, const std::uint64_t* marks, std::size_t words) {
  for (std::size_t w = 0; w < words; ++w) {
    for (std::uint64_t rest = marks[w]; rest != 0; rest &= rest - 1) {
      line[w * 64 + static_cast<std::size_t>(std::countr_zero(rest))] = kForeground;
    }
  }
}

// Visits band `band` again from its first row, the band above it exact, until a row's marks come
// out as they were; returns the change in the deletions.
std::int64_t Thinning::redo_band_top(Bands& bands, RowBits& own, int band) {
  const Candidates whole{&own, -1};
  const std::size_t words = bands.words;
  std::int64_t change = 0;
  for (int row = bands.begin(band), end = bands.begin(band + 1); row < end; ++row) {
    std::uint64_t* const marks = bands.marks_of(row);
    undo_marks(image_.row(row), marks, words);
    Rows rows = rows_of(row);
    if (rows.below != nullptr) {
      std::memcpy(bands.below.data(), rows.below, static_cast<std::size_t>(width_));
      undo_marks(bands.below.data(), bands.marks_of(row + 1), words);
      rows.below = bands.below.data();
    }
    std::fill(bands.fresh.begin(), bands.fresh.end(), 0);
    std::uint64_t* const fresh = bands.fresh.data();
    mark_row(whole, row, rows, [&](int col) { fresh[col / 64] |= std::uint64_t{1} << (col % 64); });
    bool same = true;
    for (std::size_t w = 0; w < words; ++w) {
      change += std::popcount(fresh[w]) - std::popcount(marks[w]);
      same = same && fresh[w] == marks[w];
      marks[w] = fresh[w];
      if (fresh[w] != 0) {
        bands.marked[static_cast<std::size_t>(row)] = 1;
      }
    }
    if (same) {
      break;
    }
  }
  return change;
}

// Clears a pass's marks on several threads. Clearing row r reads rows r - 2 to r + 2 and writes
// the pixels of row r and the next candidates of rows r - 1 to r + 1, so rows three or more apart
// can be cleared at once: chunks of rows, every other one, then the ones between. The candidates
// that come out do not depend on the order of the rows: a neighbour on an edge of a cleared mark
// joins at once; one on a corner joins when it is beside background by then, and a mark beside
// it cleared before or after brings it in anyway, as a neighbour on that mark's edge.
void Thinning::clear_in_bands(detail::Workers& workers, Bands& bands, RowBits& own, RowBits& next) {
  constexpr int kChunkRows = 32;
  static_assert(kChunkRows >= 2, "chunks of one parity must lie three rows apart");
  const int chunks = (height_ + kChunkRows - 1) / kChunkRows;
  for (int parity = 0; parity < 2; ++parity) {
    workers.run((chunks - parity + 1) / 2, [&](std::int64_t piece, int) {
      const int begin = static_cast<int>(2 * piece + parity) * kChunkRows;
      for (int row = begin, end = std::min(height_, begin + kChunkRows); row < end; ++row) {
        clear_row({&own, -1}, {&next, -1}, row);
        std::uint8_t& marked = bands.marked[static_cast<std::size_t>(row)];
        if (marked != 0) {
          std::fill_n(bands.marks_of(row), bands.words, 0);
          marked = 0;
        }
      }
    });
  }
}

// The first pass on several threads: the copy (for thin()) with the candidates in bands of rows,
// the pass itself in bands (pass_in_bands), its clearing in chunks. It keeps the input's marks when
// it deletes nothing, so it clears only once it is over. Returns whether the thinning goes on, the
// next candidates then in handoff_. Later passes are left to the pipeline of groups, which keeps a
// group's rows in the cache across its passes: a pass in bands goes over the whole image from
// memory.
bool Thinning::first_pass_in_bands(detail::Workers& workers, ThinResult& result) {
  // The copy and the first candidates in one go down the source, a band of rows at a time: a
  // band is copied and then scanned while its rows are in the cache. Pieces of whole 2 MiB pages
  // of the fresh copy where the threads allow, which is also a few pages of the bitmaps.
  {
    // Each worker's, allocated here: a piece must not throw.
    std::vector<std::vector<std::uint64_t>> masks;
    masks.reserve(static_cast<std::size_t>(workers.count()));
    for (int worker = 0; worker < workers.count(); ++worker) {
      masks.push_back(candidate_masks());
    }
    const int rows =
        detail::rows_per_piece(static_cast<std::size_t>(width_), height_, workers.count(), 64);
    workers.run((height_ + rows - 1) / rows, [&](std::int64_t piece, int worker) {
      const int begin = static_cast<int>(piece) * rows;
      const int end = std::min(height_, begin + rows);
      copy_rows(begin, end);
      take_first_candidates(begin, end, masks[static_cast<std::size_t>(worker)]);
    });
  }
  // A few bands a thread, so that a thread whose band holds little work takes another.
  constexpr int kBandsAThread = 4;
  Bands bands(width_, height_, std::min(height_, kBandsAThread * workers.count()));
  announce(1);
  const PassCounts counts = pass_in_bands(workers, bands, first_);
  result.passes = 1;
  result.visits = counts.visits;
  if (counts.deleted == 0) {
    return false;
  }
  announce(2);
  result.deleted = counts.deleted;
  clear_in_bands(workers, bands, first_, handoff_);
  return true;
}

void Thinning::run_groups(Group& group, ThinResult& result) {
  for (std::int64_t base = 2;; base += group.depth) {
    run_stage(group, base, 0);
    if (end_group(group, base, result)) {
      return;
    }
  }
}

// The passes a stage of the next group takes, from the visits of the last pass: a stage goes over
// every row of the image once a group, whatever it visits, so a stage's passes should visit a
// good many pixels a row; more passes a stage than that only make the stages fewer that share
// the heavy passes out.
int Thinning::passes_a_stage(std::int64_t visits, int most) const {
  const std::int64_t wanted = kVisitsARow * height_;
  const std::int64_t passes = visits <= 0 ? most : (wanted + visits - 1) / visits;
  return static_cast<int>(std::clamp<std::int64_t>(passes, 1, most));
}

// What each pass of the next group should cost, in visits, from the group just ended: as many
// passes as passes_a_stage gives every stage, or a cache's worth shared out, whichever is more
// (but no more than the visits take to halve), their visits falling off from the last pass's at
// the rate of the group's last passes, and a sweep of every row besides.
void Thinning::predict_costs(const Group& group, std::vector<double>& costs) const {
  const auto visits_of = [&](int k) {
    return static_cast<double>(group.counts[static_cast<std::size_t>(k)].visits);
  };
  const double last = visits_of(group.depth - 1);
  const int back = std::min(group.depth - 1, 8);
  const double earlier = visits_of(group.depth - 1 - back);
  const double rate =
      back > 0 && earlier > 0 ? std::min(1.0, std::pow(last / earlier, 1.0 / back)) : 1.0;
  // At least a cache's worth of passes a group, so that a few threads keep a row in a cache as
  // long as one does.
  const int shared = (group.most_per_stage + group.stages - 1) / group.stages;
  int per_stage =
      std::max(shared, passes_a_stage(static_cast<std::int64_t>(last), group.most_per_stage));
  if (rate < 1 && last >= static_cast<double>(kVisitsAStage) * height_) {
    // Visits that fall off foretell little of the passes far ahead: no further than they halve,
    // while a pass is heavy enough to matter.
    const double halved = std::log(0.5) / std::log(rate);
    const double most = std::max(1.0, std::floor(halved / group.stages));
    per_stage = static_cast<int>(std::min<double>(per_stage, most));
  }
  const int passes = per_stage * group.stages;
  costs.clear();
  double visits = last;
  for (int k = 0; k < passes; ++k) {
    visits *= rate;
    costs.push_back(visits + kSweepCost * height_);
  }
}

// The next group's shape from its passes' costs: as many stages as the work is worth (each
// stage's passes kVisitsAStage visits a row together), the passes shared out evenly by cost.
void Thinning::share_out(Group& group, const std::vector<double>& costs) const {
  double total = 0;
  for (const double cost : costs) {
    total += cost;
  }
  const double worth = static_cast<double>(kVisitsAStage) * height_;
  const int active = static_cast<int>(
      std::clamp(std::ceil(total / worth), 1.0, static_cast<double>(group.stages)));
  const auto kept =
      std::min<std::size_t>(costs.size(), static_cast<std::size_t>(active) *
                                              static_cast<std::size_t>(group.most_per_stage));
  group.shape(std::span<const double>(costs.data(), kept), active);
}

// The stages of each group at once, one thread each (this one the first), the groups one after
// another. The first group shares the cache's worth of passes out over the stages, for the
// images that take few passes; later groups give each stage up to a cache's worth, so that a row
// passes from one thread's cache to another's once for that many passes, shared out by what the
// passes are expected to cost (predict_costs), since the pipeline goes at the pace of its slowest
// stage; light groups leave stages idle rather than make each sweep for a few visits. The stages
// are one job of the call's workers, a piece a stage, for all the groups: a stage can only wait
// for its neighbours, so every stage must have a thread of its own, which no more stages than
// workers gives (a worker that ends its piece takes one not yet taken).
void Thinning::run_groups_on_workers(detail::Workers& workers, int stages, ThinResult& result) {
  const int cached = cached_passes();
  Group group = plan_group(stages, cached);
  group.shape((cached + stages - 1) / stages);
  bool finished = false;
  std::int64_t base = 2;
  std::vector<double> costs;
  costs.reserve(group.stage_of.size());
  const auto on_group_end = [&]() noexcept {
    predict_costs(group, costs);
    finished = end_group(group, base, result);
    base += group.depth;
    share_out(group, costs);
  };
  std::barrier sync(stages, on_group_end);
  workers.run(stages, [&](std::int64_t stage, int) {
    while (!finished) {
      run_stage(group, base, static_cast<int>(stage));
      sync.arrive_and_wait();
    }
  });
}

// Each pass visits the pixels in raster order and deletes by the six conditions. A pixel none of
// whose neighbours changed since it was last found to stay cannot go now: its neighbourhood is the
// same but for marks of this pass, and a mark only makes the conditions stricter. So a pass needs
// to visit only the foreground neighbours of the pixels the pass before it cleared (the first
// pass, every foreground pixel beside background: only those can go). Visiting just them, in
// raster order, sees the same image at every visit as a scan of the whole image would, so the
// result is the same.
//
// A visit reads three rows, so once a pass has visited row r + 1 and cleared row r, the pass
// after it can visit row r - 1. Passes after the first therefore run in groups that go down the
// image together (run_stage), so that a group touches each row of the image once while the rows
// stay in the cache, instead of once a pass; on several threads, the group's passes are shared
// out in stages that follow each other down the image a few rows apart, and the first pass, with
// no pass ahead of it to follow, is shared out in bands of rows (pass_in_bands).
ThinResult Thinning::run(Threads threads) {
  ThinResult result;
  // Stages need rows to follow each other down.
  constexpr int kRowsAStage = 64;
  if (detail::threads_for(threads, height_) > 1) {
    // The call's threads, started once: for the copy, the first pass and the stages.
    detail::Workers workers(Threads(detail::threads_for(threads, height_)));
    if (!first_pass_in_bands(workers, result)) {
      return result;
    }
    const int stages =
        std::min(workers.count(), detail::threads_for(threads, height_ / kRowsAStage));
    if (stages > 1) {
      run_groups_on_workers(workers, stages, result);
      return result;
    }
  } else {
    copy_rows(0, height_);
    std::vector<std::uint64_t> masks = candidate_masks();
    take_first_candidates(0, height_, masks);
    // The first pass: the input's own marks must stay when it deletes nothing, so it clears only
    // once it is over.
    announce(1);
    PassCounts counts;
    const Candidates whole{&first_, -1};
    for (int row = 0; row < height_; ++row) {
      visit_row(whole, 1, row, counts);
    }
    result.passes = 1;
    result.visits = counts.visits;
    if (counts.deleted == 0) {
      return result;
    }
    result.deleted = counts.deleted;
    for (int row = 0; row < height_; ++row) {
      clear_row(whole, {&handoff_, -1}, row);
    }
  }

  Group group = plan_group(1, cached_passes());
  run_groups(group, result);
  return result;
}

ThinResult thin_view(ImageView image, Connectivity connectivity, compat::ThinObserver* observer,
                     Threads threads) {
  if (image.empty()) {
    // Nothing to delete: the one pass that finds so.
    if (observer != nullptr) {
      observer->on_pass(1);
    }
    return ThinResult{.passes = 1};
  }
  return Thinning(image, connectivity, observer).run(threads);
}

}  // namespace

ThinResult compat::thin_in_place(ImageView image, Connectivity connectivity,
                                 ThinObserver* observer) {
  // The observer hears the passes in the caller's thread, as they begin.
  return thin_view(image, connectivity, observer, Threads());
}

ThinResult thin_in_place(ImageView image, Connectivity connectivity) {
  return thin_view(image, connectivity, nullptr, Threads());
}

ThinResult thin_in_place(ImageView image, Connectivity connectivity, Threads threads) {
  return thin_view(image, connectivity, nullptr, threads);
}

Image thin(ConstImageView source, Connectivity connectivity) {
  return thin(source, connectivity, Threads());
}

Image thin(ConstImageView source, Connectivity connectivity, Threads threads) {
  if (source.empty()) {
    return Image();
  }
  // Left for the thinning to fill: it copies the source as it takes the first candidates.
  Image image(source.width(), source.height());
  Thinning(image.view(), connectivity, nullptr, source).run(threads);
  return image;
}

}  // namespace binimg
