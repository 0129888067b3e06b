// binimg::match_peaks on short lists of any indices: one pair for each peak of the shorter list,
// no peak used twice, each distance peak_distance's, and the total the least exact total of
// trying every pairing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "binimg/match.h"
#include "exhaustive_pairing.h"
#include "fuzz_bytes.h"

namespace {

// Indices mostly on the plane, now and then far outside it.
binimg::Peak peak_from(FuzzBytes& bytes) {
  const std::uint8_t kind = bytes.next();
  binimg::Peak p;
  if (kind < 240) {
    p.rho_index = bytes.value<std::uint16_t>() % 720;
    p.theta_index = bytes.value<std::uint16_t>() % 360;
  } else {
    p.rho_index = bytes.value<int>();
    p.theta_index = bytes.value<int>();
  }
  p.votes = bytes.next();
  return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  const int first_count = bytes.next() % 8;
  const int second_count = bytes.next() % 8;
  std::vector<binimg::Peak> first;
  std::vector<binimg::Peak> second;
  for (int i = 0; i < first_count; ++i) {
    first.push_back(peak_from(bytes));
  }
  for (int i = 0; i < second_count; ++i) {
    second.push_back(peak_from(bytes));
  }
  const binimg::PeakMatch match = binimg::match_peaks(first, second);
  if (match.pairs.size() != std::min(first.size(), second.size())) {
    std::abort();
  }
  std::vector<bool> first_used(first.size(), false);
  std::vector<bool> second_used(second.size(), false);
  for (const binimg::PeakPair& pair : match.pairs) {
    if (pair.first >= first.size() || pair.second >= second.size() || first_used[pair.first] ||
        second_used[pair.second] ||
        pair.distance != binimg::peak_distance(first[pair.first], second[pair.second])) {
      std::abort();
    }
    first_used[pair.first] = true;
    second_used[pair.second] = true;
  }
  const bool first_shorter = first.size() <= second.size();
  const double least = first_shorter ? binimg::reference::least_exact_total(first, second)
                                     : binimg::reference::least_exact_total(second, first);
  if (match.pairs.empty() ? match.total != 0.0 : match.total != least) {
    std::abort();
  }
  return 0;
}
