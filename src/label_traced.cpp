// The two-pass labeling with its working tables, for the labeler's console and its tests.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <unordered_set>

#include "binimg/label_trace.h"

namespace binimg {

namespace {

// The eight neighbours of a centre in the order the second pass visits them.
constexpr int kDy[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDx[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

std::uint64_t pair_key(std::int32_t small, std::int32_t large) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(small)) << 32 |
         static_cast<std::uint32_t>(large);
}

std::size_t index(std::int32_t label) {
  return static_cast<std::size_t>(label);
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
    const std::int32_t* const up = y > 0 ? t.labels.row(y - 1) : nullptr;
    for (int x = 0; x < width; ++x) {
      if (in[x] != kForeground) {
        continue;
      }
      // Neighbours outside the image read as background.
      const std::int32_t upper_left = up != nullptr && x > 0 ? up[x - 1] : 0;
      const std::int32_t upper = up != nullptr ? up[x] : 0;
      const std::int32_t upper_right = up != nullptr && x + 1 < width ? up[x + 1] : 0;
      const std::int32_t left = x > 0 ? row[x - 1] : 0;
      std::int32_t label = upper_left > 0    ? upper_left
                           : upper > 0       ? upper
                           : upper_right > 0 ? upper_right
                                             : left;
      if (label == 0) {
        if (t.count == std::numeric_limits<std::int32_t>::max()) {
          throw Error("too many regions for 32-bit labels");
        }
        label = ++t.count;
        t.pixels.push_back(0);
      }
      row[x] = label;
      ++t.pixels[index(label)];
    }
  }
}

void equivalence_pairs(LabelTables& t) {
  t.pairs.clear();
  // The set answers "already recorded?" at once; the table keeps the order in which pairs are met.
  std::unordered_set<std::uint64_t> recorded;
  std::uint64_t last = 0;
  const LabelImage& labels = t.labels;
  for (int y = 1; y < labels.height() - 1; ++y) {
    for (int x = 1; x < labels.width() - 1; ++x) {
      // After the first pass a cell is non-zero exactly at the foreground pixels.
      const std::int32_t centre = labels[y][x];
      if (centre == 0) {
        continue;
      }
      for (int k = 0; k < 8; ++k) {
        const std::int32_t other = labels[y + kDy[k]][x + kDx[k]];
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
        if (recorded.insert(key).second) {
          t.pairs.push_back({small, large});
        }
      }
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
  for (int y = 0; y < t.labels.height(); ++y) {
    std::int32_t* const row = t.labels.row(y);
    for (int x = 0; x < t.labels.width(); ++x) {
      if (row[x] == 0) {
        continue;
      }
      const std::size_t rep = index(t.representative[index(row[x])]);
      if (t.final_label[rep] == 0) {
        t.final_label[rep] = t.next_label++;
      }
      row[x] = t.final_label[rep];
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

}  // namespace binimg
