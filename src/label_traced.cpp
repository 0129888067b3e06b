// The two-pass labeling with its working tables, for a console that prints them and for tests.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>

#include "binimg/compat/label_trace.h"
#include "pixel_words.h"

namespace binimg::compat {

namespace {

// The eight neighbours of a centre in the order the second pass visits them.
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

// The pairs recorded so far, as keys of two labels (never 0: labels are 1 or more), in open
// addressing with linear probing: a look-up is a multiplication and a probe or two.
class PairSet {
 public:
  // True when the key was not in the set yet.
  bool insert(std::uint64_t key) {
    if ((size_ + 1) * 2 > slots_.size()) {
      grow();
    }
    for (std::size_t i = slot(key);; i = (i + 1) & mask_) {
      if (slots_[i] == key) {
        return false;
      }
      if (slots_[i] == 0) {
        slots_[i] = key;
        ++size_;
        return true;
      }
    }
  }

 private:
  std::size_t slot(std::uint64_t key) const {
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> shift_) & mask_;
  }
  void grow() {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(old.empty() ? 1024 : old.size() * 2, 0);
    mask_ = slots_.size() - 1;
    shift_ = 64 - std::countr_zero(slots_.size());
    size_ = 0;
    for (const std::uint64_t key : old) {
      if (key != 0) {
        insert(key);
      }
    }
  }
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  int shift_ = 64;
  std::size_t size_ = 0;
};

std::uint64_t pair_key(std::int32_t small, std::int32_t large) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(small)) << 32 |
         static_cast<std::uint32_t>(large);
}

// Four labels at once: one SSE2 register on x86-64, the baseline, through the compilers' vector
// extension.
using Lanes = std::int32_t __attribute__((vector_size(16)));
constexpr int kLanes = 4;

Lanes load(const std::int32_t* cells) {
  Lanes lanes;
  std::memcpy(&lanes, cells, sizeof lanes);
  return lanes;
}

std::size_t index(std::int32_t label) {
  return static_cast<std::size_t>(label);
}

// The first non-zero of the upper-left, upper, upper-right and left labels, 0 for none.
std::int32_t first_labelled(std::int32_t upper_left, std::int32_t upper, std::int32_t upper_right,
                            std::int32_t left) {
  std::int32_t label = left;
  label = upper_right != 0 ? upper_right : label;
  label = upper != 0 ? upper : label;
  return upper_left != 0 ? upper_left : label;
}

std::int32_t new_label(LabelTables& t) {
  if (t.count == std::numeric_limits<std::int32_t>::max()) {
    throw Error("too many regions for 32-bit labels");
  }
  t.pixels.push_back(0);
  return ++t.count;
}

// The latest run of one label in a row: pixels are counted a run at a time, not each in memory.
struct Run {
  std::int32_t label = 0;
  std::int64_t length = 0;
};

// Gives a foreground pixel its label (a new one for 0), counts it and returns the label.
inline std::int32_t take(LabelTables& t, Run& run, std::int32_t* cell, std::int32_t label) {
  if (label == 0) {
    label = new_label(t);
  }
  *cell = label;
  if (label != run.label) {
    t.pixels[index(run.label)] += run.length;
    run = {label, 0};
  }
  ++run.length;
  return label;
}

}  // namespace

void provisional_labels(ConstImageView image, LabelTables& t) {
  t.labels = image.empty() ? LabelImage() : LabelImage(image.width(), image.height());
  t.count = 0;
  t.pixels.assign(1, 0);
  const int width = image.width();
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* const in = image.row(y);
    std::int32_t* const row = t.labels.row(y);
    Run run;
    if (y == 0) {
      for (int x = 0; x < width; ++x) {
        if (in[x] == kForeground) {
          take(t, run, row + x, x > 0 ? row[x - 1] : 0);
        }
      }
    } else {
      // Neighbours outside the image read as background.
      const std::int32_t* const up = t.labels.row(y - 1);
      if (in[0] == kForeground) {
        take(t, run, row, first_labelled(0, up[0], width > 1 ? up[1] : 0, 0));
      }
      // The left neighbour's label is carried along rather than read back from memory, and it
      // is needed only when all three upper neighbours are background: no pixel waits on the
      // one before.
      std::int32_t left = row[0];
      int x = 1;
      while (x < width - 1) {
        if (in[x] != kForeground) {
          left = 0;
          // Background comes in stretches: skipped eight pixels at a time.
          for (++x; x + 8 <= width - 1 && !any_foreground(in + x); x += 8) {
          }
          continue;
        }
        const std::int32_t upper = first_labelled(up[x - 1], up[x], up[x + 1], 0);
        left = take(t, run, row + x, upper != 0 ? upper : left);
        ++x;
      }
      if (width > 1 && in[width - 1] == kForeground) {
        take(t, run, row + width - 1,
             first_labelled(up[width - 2], up[width - 1], 0, row[width - 2]));
      }
    }
    t.pixels[index(run.label)] += run.length;
  }
}

void equivalence_pairs(LabelTables& t) {
  t.pairs.clear();
  // The set answers "already recorded?" at once; the table keeps the order in which pairs are met.
  PairSet recorded;
  std::uint64_t last = 0;
  const LabelImage& labels = t.labels;
  const int width = labels.width();
  for (int y = 1; y < labels.height() - 1; ++y) {
    const std::int32_t* const rows[3] = {labels.row(y - 1), labels.row(y), labels.row(y + 1)};
    // Records the pairs of the centre at x, in neighbour order. After the first pass a cell is
    // non-zero exactly at the foreground pixels.
    const auto visit = [&](int x) {
      const std::int32_t centre = rows[1][x];
      if (centre == 0) {
        return;
      }
      for (int k = 0; k < 8; ++k) {
        const std::int32_t other = rows[1 + kDy[k]][x + kDx[k]];
        if (other == 0 || other == centre) {
          continue;
        }
        const std::int32_t small = std::min(centre, other);
        const std::int32_t large = std::max(centre, other);
        const std::uint64_t key = pair_key(small, large);
        if (key == last) {
          continue;
        }
        last = key;
        if (recorded.insert(key)) {
          t.pairs.push_back({small, large});
        }
      }
    };
    // Nearly every centre meets only its own label and background: four at a time are tested
    // for a neighbour of another label, and only the centres that have one are visited.
    int x = 1;
    for (; x + kLanes <= width - 1; x += kLanes) {
      const std::int32_t* const up = rows[0] + x;
      const std::int32_t* const mid = rows[1] + x;
      const std::int32_t* const down = rows[2] + x;
      const Lanes centre = load(mid);
      const Lanes zero = {0, 0, 0, 0};
      const auto same_or_background = [&](const std::int32_t* cells) {
        const Lanes other = load(cells);
        return (other == centre) | (other == zero);
      };
      const Lanes quiet = same_or_background(up - 1) & same_or_background(up) &
                          same_or_background(up + 1) & same_or_background(mid - 1) &
                          same_or_background(mid + 1) & same_or_background(down - 1) &
                          same_or_background(down) & same_or_background(down + 1);
      const Lanes other_label = ~quiet & (centre != zero);
      if ((other_label[0] | other_label[1] | other_label[2] | other_label[3]) == 0) {
        continue;
      }
      for (int lane = 0; lane < kLanes; ++lane) {
        if (other_label[lane] != 0) {
          visit(x + lane);
        }
      }
    }
    for (; x < width - 1; ++x) {
      visit(x);
    }
  }
}

void resolve_equivalences(LabelTables& t) {
  std::int32_t top = t.count;
  for (const LabelPair& pair : t.pairs) {
    top = std::max(top, pair.second);
  }
  t.representative.assign(index(top) + 1, 0);

  // The pairs of each label, in recorded order: pairs_of[from[l] .. to[l] - 1]. A walk step
  // meets them in the same order as a scan of the whole pair table would.
  std::vector<std::size_t> from(index(top) + 2, 0);
  for (const LabelPair& pair : t.pairs) {
    ++from[index(pair.first) + 1];
    ++from[index(pair.second) + 1];
  }
  for (std::size_t l = 1; l < from.size(); ++l) {
    from[l] += from[l - 1];
  }
  std::vector<std::size_t> to(from.begin() + 1, from.end());
  std::vector<std::size_t> fill(from.begin(), from.end() - 1);
  std::vector<std::size_t> pairs_of(t.pairs.size() * 2);
  for (std::size_t k = 0; k < t.pairs.size(); ++k) {
    pairs_of[fill[index(t.pairs[k].first)]++] = k;
    pairs_of[fill[index(t.pairs[k].second)]++] = k;
  }

  // The first walk that reaches a group starts from its smallest label and uses up all of its
  // pairs, so every label's representative is the smallest label of its group. A label gets its
  // representative as it joins the queue: the same table as filling in the whole queue after
  // each step.
  std::vector<std::int32_t>& queue = t.queue;
  std::vector<std::int32_t>& rep = t.representative;
  for (std::int32_t l = 1; l <= t.count; ++l) {
    queue.assign(1, l);
    if (rep[index(l)] == 0) {
      rep[index(l)] = l;
    }
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const std::size_t at = index(queue[head]);
      for (std::size_t n = from[at]; n < to[at]; ++n) {
        LabelPair& pair = t.pairs[pairs_of[n]];
        const std::int32_t here = queue[head];
        const std::int32_t next = pair.first == here    ? pair.second
                                  : pair.second == here ? pair.first
                                                        : 0;
        if (next == 0) {
          continue;  // used up from its other label
        }
        pair = {0, 0};
        queue.push_back(next);
        if (rep[index(next)] == 0) {
          rep[index(next)] = l;
        }
      }
      // Every pair of this label is used up now, so a later visit has nothing to scan.
      from[at] = to[at];
    }
  }
}

void final_labels(LabelTables& t) {
  t.final_label.assign(t.representative.size(), 0);
  t.next_label = 1;
  // The final label of each provisional label once its representative has been met, -1 before:
  // one look-up a pixel, and background (0) stays 0 without a test.
  std::vector<std::int32_t> direct(std::max<std::size_t>(t.representative.size(), 1), -1);
  direct[0] = 0;
  const Lanes zero = {0, 0, 0, 0};
  for (int y = 0; y < t.labels.height(); ++y) {
    std::int32_t* const row = t.labels.row(y);
    const int width = t.labels.width();
    for (int x = 0; x < width; ++x) {
      // Background stays 0: skipped four cells at a time.
      if (x + kLanes <= width) {
        const Lanes cells = load(row + x);
        if (((cells != zero)[0] | (cells != zero)[1] | (cells != zero)[2] | (cells != zero)[3]) ==
            0) {
          x += kLanes - 1;
          continue;
        }
      }
      const auto label = static_cast<std::size_t>(row[x]);
      if (label >= direct.size()) {
        throw Error("label " + std::to_string(row[x]) + " has no representative");
      }
      std::int32_t final_label = direct[label];
      if (final_label < 0) {
        const std::size_t rep = index(t.representative[label]);
        if (t.final_label[rep] == 0) {
          t.final_label[rep] = t.next_label++;
        }
        final_label = direct[label] = t.final_label[rep];
      }
      row[x] = final_label;
    }
  }
}

void label_traced(ConstImageView image, LabelTables& t, LabelObserver* observer) {
  provisional_labels(image, t);
  if (observer != nullptr) {
    observer->provisional_labels(t);
  }
  equivalence_pairs(t);
  if (observer != nullptr) {
    observer->equivalence_pairs(t);
  }
  resolve_equivalences(t);
  if (observer != nullptr) {
    observer->representatives(t);
  }
  final_labels(t);
  if (observer != nullptr) {
    observer->final_labels(t);
  }
}

}  // namespace binimg::compat
