// peakpair's pruned search on small random lists against the plain exhaustive search, which
// scores every pairing in order over the whole matrix: the least total and the best matrix must
// be the same, bit for bit, or the target aborts.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "fuzz_bytes.h"
#include "matching.h"

namespace {

constexpr int kMaxListed = 6;

struct Exhaustive {
  int m = 0, n = 0;
  std::vector<std::vector<int>> pairing, best;
  std::vector<int> taken;
  float least = kNoPairingTotal;

  void search(int k) {
    if (k == m) {
      float total = 0.0f;
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j) {
          if (pairing[i][j] == 1) {
            total =
                static_cast<float>(static_cast<double>(total) +
                                   MIN_Distance(Temp1_Y[i], Temp1_X[i], Temp2_Y[j], Temp2_X[j]));
          }
        }
      }
      if (least > total) {
        least = total;
        best = pairing;
      }
      return;
    }
    for (int j = 0; j < n; ++j) {
      if (taken[j] == 0) {
        pairing[k][j] = taken[j] = 1;
        search(k + 1);
        pairing[k][j] = taken[j] = 0;
      }
    }
  }
};

// One index: a few cells (so totals tie), the whole plane, or any int (saturated lists).
int index_from(FuzzBytes& bytes, int kind, int plane_side) {
  switch (kind) {
    case 0:
      return bytes.next() % 3;
    case 1:
      return bytes.value<std::uint16_t>() % plane_side;
    default: {
      const std::uint8_t pick = bytes.next();
      return pick < 32 ? INT_MAX : pick < 64 ? INT_MIN : bytes.value<int>();
    }
  }
}

void read_list(FuzzBytes& bytes, int (&data)[3][kMaxPeaks], int count) {
  const int kind = bytes.next() % 3;
  for (int i = 0; i < count; ++i) {
    data[0][i] = index_from(bytes, kind, 720);
    data[1][i] = index_from(bytes, kind, 360);
    data[2][i] = bytes.next();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  initial();
  Data1_Coord_Num = bytes.next() % (kMaxListed + 1);
  Data2_Coord_Num = bytes.next() % (kMaxListed + 1);
  read_list(bytes, Data1, Data1_Coord_Num);
  read_list(bytes, Data2, Data2_Coord_Num);

  choose_rows();
  min = kNoPairingTotal;
  search_pairing();

  Exhaustive reference;
  reference.m = Temp1_Coord_Num;
  reference.n = Temp2_Coord_Num;
  reference.pairing.assign(static_cast<std::size_t>(reference.m),
                           std::vector<int>(static_cast<std::size_t>(reference.n), 0));
  reference.best = reference.pairing;
  reference.taken.assign(static_cast<std::size_t>(reference.n), 0);
  reference.search(0);
  if (!(min == reference.least) || best_matrix != reference.best) {
    std::abort();
  }
  return 0;
}
