#include "labeling.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <unordered_set>

int** LABEL_P;
int CNT;
int LABEL_MAX = 256;
std::vector<int> LAB_NUM_P;
int L_UL, L_UU, L_UR, L_LL;
int I_Sub1, I_Add1, J_Sub1;

std::vector<LabelPair> LOOKUP;
int LOOKUP_CNT;
std::vector<int> QUEUE;
std::vector<int> REP_LAB;
std::vector<int> NEW_LAB;
int NEXT_LAB = 1;

namespace {

// The eight neighbours of a centre in the order the second pass visits them.
constexpr int kDj[8] = {-1, -1, -1, 0, 0, 1, 1, 1};
constexpr int kDi[8] = {-1, 0, 1, -1, 1, -1, 0, 1};

std::uint64_t pair_key(int small, int large) {
  return static_cast<std::uint64_t>(static_cast<std::uint32_t>(small)) << 32 |
         static_cast<std::uint32_t>(large);
}

}  // namespace

void provisional_labels() {
  CNT = 0;
  LAB_NUM_P.assign(1, 0);
  for (int j = 0; j < y_size1; ++j) {
    for (int i = 0; i < x_size1; ++i) {
      if (image1[j][i] != kForeground) {
        continue;
      }
      I_Sub1 = i - 1;
      I_Add1 = i + 1;
      J_Sub1 = j - 1;
      // Neighbours outside the image read as background.
      L_UL = j > 0 && i > 0 ? LABEL_P[J_Sub1][I_Sub1] : 0;
      L_UU = j > 0 ? LABEL_P[J_Sub1][i] : 0;
      L_UR = j > 0 && I_Add1 < x_size1 ? LABEL_P[J_Sub1][I_Add1] : 0;
      L_LL = i > 0 ? LABEL_P[j][I_Sub1] : 0;
      int label = L_UL > 0 ? L_UL : L_UU > 0 ? L_UU : L_UR > 0 ? L_UR : L_LL;
      if (label == 0) {
        label = ++CNT;
        LAB_NUM_P.push_back(0);
      }
      LABEL_P[j][i] = label;
      ++LAB_NUM_P[label];
    }
  }
}

void equivalence_pairs() {
  LOOKUP.clear();
  LOOKUP_CNT = 0;
  // The set answers "already recorded?" at once; LOOKUP keeps the order in which pairs are met.
  std::unordered_set<std::uint64_t> recorded;
  std::uint64_t last = 0;
  for (int j = 1; j < y_size1 - 1; ++j) {
    for (int i = 1; i < x_size1 - 1; ++i) {
      // After the first pass a cell is non-zero exactly at the foreground pixels.
      const int centre = LABEL_P[j][i];
      if (centre == 0) {
        continue;
      }
      for (int k = 0; k < 8; ++k) {
        const int other = LABEL_P[j + kDj[k]][i + kDi[k]];
        if (other == 0 || other == centre) {
          continue;
        }
        const int small = std::min(centre, other);
        const int large = std::max(centre, other);
        const std::uint64_t key = pair_key(small, large);
        if (key == last) {
          continue;
        }
        last = key;
        if (recorded.insert(key).second) {
          LOOKUP.push_back({small, large});
          ++LOOKUP_CNT;
        }
      }
    }
  }
}

void resolve_equivalences() {
  int top = CNT;
  for (int k = 0; k < LOOKUP_CNT; ++k) {
    top = std::max(top, LOOKUP[k].second);
  }
  REP_LAB.assign(static_cast<std::size_t>(top) + 1, 0);

  // The pairs of each label, in recorded order: pairs_of[from[l] .. to[l] - 1]. A walk step
  // meets them in the same order as a scan of the whole LOOKUP table would.
  std::vector<int> from(static_cast<std::size_t>(top) + 2, 0);
  for (int k = 0; k < LOOKUP_CNT; ++k) {
    ++from[LOOKUP[k].first + 1];
    ++from[LOOKUP[k].second + 1];
  }
  for (std::size_t l = 1; l < from.size(); ++l) {
    from[l] += from[l - 1];
  }
  std::vector<int> to(from.begin() + 1, from.end());
  std::vector<int> fill(from.begin(), from.end() - 1);
  std::vector<int> pairs_of(static_cast<std::size_t>(LOOKUP_CNT) * 2);
  for (int k = 0; k < LOOKUP_CNT; ++k) {
    pairs_of[fill[LOOKUP[k].first]++] = k;
    pairs_of[fill[LOOKUP[k].second]++] = k;
  }

  // The first walk that reaches a group starts from its smallest label and uses up all of its
  // pairs, so every label's representative is the smallest label of its group. A label gets its
  // representative as it joins the queue: the same table as filling in the whole queue after
  // each step.
  for (int l = 1; l <= CNT; ++l) {
    QUEUE.assign(1, l);
    if (REP_LAB[l] == 0) {
      REP_LAB[l] = l;
    }
    for (std::size_t head = 0; head < QUEUE.size(); ++head) {
      const int at = QUEUE[head];
      for (int n = from[at]; n < to[at]; ++n) {
        LabelPair& pair = LOOKUP[pairs_of[n]];
        const int next = pair.first == at ? pair.second : pair.second == at ? pair.first : 0;
        if (next == 0) {
          continue;  // used up from its other label
        }
        pair = {0, 0};
        QUEUE.push_back(next);
        if (REP_LAB[next] == 0) {
          REP_LAB[next] = l;
        }
      }
      // Every pair of this label is used up now, so a later visit has nothing to scan.
      from[at] = to[at];
    }
  }
}

void final_labels() {
  NEW_LAB.assign(REP_LAB.size(), 0);
  NEXT_LAB = 1;
  for (int j = 0; j < y_size1; ++j) {
    int* const row = LABEL_P[j];
    for (int i = 0; i < x_size1; ++i) {
      if (row[i] == 0) {
        continue;
      }
      const int rep = REP_LAB[row[i]];
      if (NEW_LAB[rep] == 0) {
        NEW_LAB[rep] = NEXT_LAB++;
      }
      row[i] = NEW_LAB[rep];
    }
  }
}

void Labeling() {
  std::puts(" Let begining the first Labeling !");
  provisional_labels();
  std::printf("CNT=%d\n", CNT);
  // The last label's count is not listed.
  for (int l = 1; l < CNT; ++l) {
    std::printf("LAB_NUM_P=%d\n", LAB_NUM_P[l]);
  }

  equivalence_pairs();
  // CNT + 1 lines whatever the number of pairs: empty entries show as 0=0, and pairs recorded
  // beyond index CNT are not shown.
  for (int k = 0; k <= CNT; ++k) {
    const LabelPair pair = k < LOOKUP_CNT ? LOOKUP[k] : LabelPair{0, 0};
    std::printf("lookups:%d=%d\n", pair.first, pair.second);
  }

  resolve_equivalences();
  for (int l = 1; l <= CNT; ++l) {
    std::printf("%d=%d\n", l, REP_LAB[l]);
  }

  final_labels();
  std::printf("CNT=%d\n", CNT);
}
