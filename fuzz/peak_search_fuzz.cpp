// peakpair's pruned search on small random lists against the plain exhaustive search, which
// scores every pairing in order over the whole matrix: the least total and the best matrix must
// be the same, bit for bit, or the target aborts.
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "binimg/match.h"
#include "exhaustive_pairing.h"
#include "fuzz_bytes.h"
#include "matching.h"
#include "peak_list.h"

namespace {

using namespace peakpair;

constexpr int kMaxListed = 6;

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

  std::vector<binimg::Peak> rows, columns;
  for (int i = 0; i < Temp1_Coord_Num; ++i) {
    rows.push_back({Temp1_Y[i], Temp1_X[i], 0});
  }
  for (int j = 0; j < Temp2_Coord_Num; ++j) {
    columns.push_back({Temp2_Y[j], Temp2_X[j], 0});
  }
  const auto reference = binimg::reference::exhaustive_pairing(rows, columns, kNoPairingTotal);
  if (!(min == reference.least) || best_matrix != reference.best) {
    std::abort();
  }
  return 0;
}
