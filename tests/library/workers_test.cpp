// The library's workers kept for one call (src/parallel.h): every piece of every job runs once,
// its results seen by the caller when run() returns, no worker index in two pieces at once, and
// workers that end with no job or right after one. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "binimg/threads.h"
#include "parallel.h"

namespace {

// Jobs one after another, most of them too short for every worker to take a piece, so that a
// worker often comes to a job that has ended: each piece must still run exactly once, in this
// job, and what it wrote be there when run() returns.
TEST(Workers, EveryPieceOfEveryJobRunsOnceOnAWorkerOfItsOwn) {
  for (const int threads : {1, 2, 3, 8, 16}) {
    binimg::detail::Workers workers{binimg::Threads(threads)};
    ASSERT_GE(workers.count(), 1);
    ASSERT_LE(workers.count(), threads);
    std::vector<std::atomic<bool>> busy(static_cast<std::size_t>(workers.count()));
    for (int job = 0; job < 3000; ++job) {
      const std::int64_t pieces = job % 7 == 0 ? 500 : job % 5;
      std::vector<int> runs(static_cast<std::size_t>(pieces), 0);
      bool shared = false;
      bool outside = false;
      workers.run(pieces, [&](std::int64_t piece, int worker) {
        if (worker < 0 || worker >= workers.count()) {
          outside = true;
          return;
        }
        std::atomic<bool>& mine = busy[static_cast<std::size_t>(worker)];
        if (mine.exchange(true)) {
          shared = true;
        }
        // A plain write: a piece run twice at once, or seen late, is a race.
        ++runs[static_cast<std::size_t>(piece)];
        mine = false;
      });
      ASSERT_FALSE(outside) << threads << " threads, job " << job;
      ASSERT_FALSE(shared) << threads << " threads, job " << job;
      for (std::int64_t piece = 0; piece < pieces; ++piece) {
        ASSERT_EQ(runs[static_cast<std::size_t>(piece)], 1)
            << threads << " threads, job " << job << ", piece " << piece;
      }
    }
  }
}

// Workers that never had a job, or had only one, are joined however far they got.
TEST(Workers, EndWithNoJobOrRightAfterOne) {
  for (int round = 0; round < 200; ++round) {
    { const binimg::detail::Workers idle{binimg::Threads(1 + round % 9)}; }
    binimg::detail::Workers once{binimg::Threads(2 + round % 7)};
    std::atomic<int> sum{0};
    once.run(1 + round % 3, [&](std::int64_t piece, int) { sum += static_cast<int>(piece) + 1; });
    const int n = 1 + round % 3;
    ASSERT_EQ(sum, n * (n + 1) / 2);
  }
}

}  // namespace
