// The peak-list reader of peakpair on arbitrary text: nothing stored past the 20-peak table,
// the count within it, and every entry past the count left 0.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "peak_list.h"

using namespace peakpair;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Opened in text mode like the files Read_Coord opens.
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "r");
  if (in == nullptr) {
    return 0;
  }
  int table[3][kMaxPeaks] = {};
  int count = 0;
  int announced = 0;
  const PeakListFault fault = scan_peak_table(in, table, count, announced);
  std::fclose(in);
  if (fault == PeakListFault::too_many && announced <= kMaxPeaks) {
    std::abort();
  }
  if (fault == PeakListFault::none && count != (announced > 0 ? announced : 0)) {
    std::abort();
  }
  if (count < 0 || count > kMaxPeaks || (fault != PeakListFault::none && count != 0)) {
    std::abort();
  }
  for (int i = count; i < kMaxPeaks; ++i) {
    if (table[0][i] != 0 || table[1][i] != 0 || table[2][i] != 0) {
      std::abort();
    }
  }
  return 0;
}
