// Zeroed blocks for large images. Inside the library.
#pragma once

#include <cstddef>

namespace binimg::detail {

// `count` zeroed elements of `size` bytes, freed with std::free; nullptr when the memory cannot
// be had. A block of many megabytes is fresh zero pages from the system, which the threads that
// first write them fault in; there they are asked for in 2 MiB pages where the system allows it,
// so that a 256 MiB label image costs 128 faults and not 65536.
void* zeroed_block(std::size_t count, std::size_t size) noexcept;

// The rows a thread takes at a time where threads write the rows of a fresh block (`height` rows
// of `row_bytes` bytes each, on `threads`): at least `least`, and as many as fill one such 2 MiB
// page while that leaves two pieces a thread, so that two threads seldom fault in one page at once
// (the second waits while the first clears it).
int rows_per_piece(std::size_t row_bytes, int height, int threads, int least) noexcept;

// `bytes` zeroed bytes, for a working block that a call makes afresh and writes at once: from 4 MiB
// on a mapping of its own in 2 MiB pages where the system allows it (its faults in ordinary pages
// would cost more than writing it), below that from calloc. Throws std::bad_alloc when the memory
// cannot be had; given back by the destructor.
class ZeroedPages {
 public:
  explicit ZeroedPages(std::size_t bytes);
  ~ZeroedPages();
  ZeroedPages(const ZeroedPages&) = delete;
  ZeroedPages& operator=(const ZeroedPages&) = delete;

  void* data() const noexcept { return block_; }
  // The block's 2 MiB pieces, and a write of the zero that the first byte of piece i holds, so
  // that its page is faulted in now by the calling thread: threads that fault in one piece each
  // do not wait on one another as threads writing side by side in one page would.
  std::size_t pieces() const noexcept;
  void touch(std::size_t piece) noexcept;

 private:
  void* block_ = nullptr;
  std::size_t bytes_ = 0;
  bool mapped_ = false;
};

}  // namespace binimg::detail
