// The vote counting that hough_votes and the peak search share: pixels gathered in chunks, and
// each column of a column-major plane raising the counters of a whole chunk at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "binimg/hough_geometry.h"

namespace binimg::detail {

// A column-major plane's column: the 720 counters, and one more that takes the votes beyond the
// plane's rows, so that the vector form needs no branch.
inline constexpr std::size_t kVoteColumn = kPlaneHeight + 1;

// Pixels whose votes are to be counted, their coordinates as doubles (exact).
struct VoteChunk {
  static constexpr std::size_t kCapacity = 4096;
  std::vector<double> xs = std::vector<double>(kCapacity);
  std::vector<double> ys = std::vector<double>(kCapacity);
  std::size_t n = 0;

  bool full() const noexcept { return n == kCapacity; }
  void add(int x, int y) noexcept {
    xs[n] = x;
    ys[n] = y;
    ++n;
  }
};

// The counting's inner loop: the fastest the CPU runs (AVX2 where it has it), or the plain one,
// which the tests hold the other against.
enum class VoteKernel { fastest, plain };

// Adds one vote of every pixel of the chunk, in every column t whose wanted[t] is true (all when
// wanted is null), to by_column ([t * kVoteColumn + r]): at the row HoughGeometry::row_of gives,
// to the last bit, whichever the kernel.
void count_votes(const HoughGeometry& g, const VoteChunk& chunk, std::uint32_t* by_column,
                 const bool* wanted = nullptr, VoteKernel kernel = VoteKernel::fastest);

class Workers;
// The same (fastest kernel), the columns shared out over `workers`: each column is counted by
// one of them, so the counts are the same.
void count_votes(const HoughGeometry& g, const VoteChunk& chunk, std::uint32_t* by_column,
                 const bool* wanted, Workers& workers);

}  // namespace binimg::detail
