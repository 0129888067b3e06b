// Threads within one call: how many threads a function of the library may use on one image.
//
// A function that takes Threads spreads its work over that many threads: the calling thread and
// count - 1 threads that the call itself starts and joins before it returns. Nothing is started
// when the library is loaded, no thread outlives a call, and there is no global setting: a
// program or an interpreter with a pool of its own is never handed threads that it did not ask
// for, and two calls with different counts may run at once.
//   - Threads{} is one thread, the library's default: the work runs in the caller's thread alone;
//   - Threads{n}, n >= 1, uses at most n threads; a call never uses more threads than it has
//     pieces of work, so a small image may use fewer;
//   - Threads::all() is one thread a core (std::thread::hardware_concurrency(), 1 when unknown);
//   - a count below 1 is refused, with binimg::Error ("thread count N is not valid"), when the
//     Threads is made.
// The results (pixels, labels, records, counts, their order) are the same bytes for every
// count. When the system refuses to start a thread, the threads already going do its share.
// Memory: the image's own plus a bounded amount a thread (a few rows, or a tile, or one vote
// plane), never a copy of the image per thread.
#pragma once

#include "binimg/export.h"

namespace binimg {

class BINIMG_API Threads {
 public:
  Threads() = default;
  explicit Threads(int count);
  static Threads all();

  int count() const noexcept { return count_; }

 private:
  int count_ = 1;
};

}  // namespace binimg
