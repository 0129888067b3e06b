// The vote counting that hough_votes and the peak search share: pixels gathered in chunks, and
// each column of a column-major plane raising the counters of a whole chunk at once. Long runs of
// pixels along an image row are kept whole and counted a block at a time: the pixels of a run
// whose row in a column is one and the same.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <span>
#include <vector>

#include "binimg/hough_geometry.h"
#include "parallel.h"

namespace binimg::detail {

// A column-major plane's column: the 720 counters, and one more that takes the votes beyond the
// plane's rows, so that the vector form needs no branch.
inline constexpr std::size_t kVoteColumn = kPlaneHeight + 1;

// Pixels x0..x1 of image row y, all voting.
struct VoteRun {
  int y, x0, x1;
};
// A run at least this long is counted whole; shorter ones pixel by pixel, which is then cheaper.
inline constexpr int kLongRun = 16;

// Pixels whose votes are to be counted: single pixels, their coordinates as doubles (exact), and
// runs, each holding at most kCapacity of either.
struct VoteChunk {
  static constexpr std::size_t kCapacity = 4096;
  std::vector<double> xs = std::vector<double>(kCapacity);
  std::vector<double> ys = std::vector<double>(kCapacity);
  std::size_t n = 0;
  std::vector<VoteRun> runs;

  bool full() const noexcept { return n == kCapacity; }
  // Whether add_run can take any run.
  bool has_room() const noexcept { return n + kLongRun <= kCapacity && runs.size() < kCapacity; }
  bool empty() const noexcept { return n == 0 && runs.empty(); }
  void clear() noexcept {
    n = 0;
    runs.clear();
  }
  void add(int x, int y) noexcept {
    xs[n] = x;
    ys[n] = y;
    ++n;
  }
  // Pixels x0..x1 of row y: whole when the run is long, else one by one; needs has_room().
  void add_run(int y, int x0, int x1) {
    if (x1 - x0 + 1 >= kLongRun) {
      runs.push_back({y, x0, x1});
      return;
    }
    for (int x = x0; x <= x1; ++x) {
      add(x, y);
    }
  }
};

// Image row `row`'s foreground pixels (exactly 255) as bits, 64 pixels a word (pixel x is bit
// x % 64 of bits[x / 64]), the bits beyond the width 0: the one rule for the pixel bits of the
// votes and of the peak search. Returns whether some pixel of the row is neither 255 nor 0, found
// in the same read of the row.
bool foreground_bits(const std::uint8_t* row, int width, std::uint64_t* bits);

// The counting's inner loop: the fastest the CPU runs (AVX2 where it has it), or the plain one,
// which the tests hold the other against.
enum class VoteKernel { fastest, plain };

// Adds one vote of every pixel of the chunk (its runs' too), in every column t whose wanted[t] is
// true (all when wanted is null), to by_column ([t * kVoteColumn + r]): at the row
// HoughGeometry::row_of gives, to the last bit, whichever the kernel.
void count_votes(const HoughGeometry& g, const VoteChunk& chunk, std::uint32_t* by_column,
                 const bool* wanted = nullptr, VoteKernel kernel = VoteKernel::fastest);

// Runs work(piece, worker) for every piece on `workers`, for work that may run out of memory:
// the pieces after a std::bad_alloc are passed over, and it is thrown here once all have stopped.
template <class Work>
void run_allocating(Workers& workers, std::int64_t pieces, Work work) {
  std::atomic<bool> out_of_memory{false};
  workers.run(pieces, [&](std::int64_t piece, int worker) {
    if (out_of_memory.load(std::memory_order_relaxed)) {
      return;
    }
    try {
      work(piece, worker);
    } catch (const std::bad_alloc&) {
      out_of_memory = true;
    }
  });
  if (out_of_memory) {
    throw std::bad_alloc();
  }
}

// The same for several chunks (fastest kernel), the columns shared out over `workers`: each column
// is counted by one of them, so the counts are the same.
void count_votes(const HoughGeometry& g, std::span<const VoteChunk> chunks,
                 std::uint32_t* by_column, const bool* wanted, Workers& workers);

}  // namespace binimg::detail
