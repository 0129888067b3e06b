#include "large_block.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace binimg::detail {

namespace {

constexpr std::size_t kLargePage = std::size_t{2} << 20;

}  // namespace

void* zeroed_block(std::size_t count, std::size_t size) noexcept {
  void* const block = std::calloc(count, size);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Beyond glibc's largest mmap threshold (32 MiB) a block is always a mapping of its own, so the
  // advice reaches no other allocation; only its whole 2 MiB pages inside it are advised.
  constexpr std::size_t kLarge = std::size_t{32} << 20;
  if (block != nullptr && count != 0 && size <= SIZE_MAX / count && count * size > kLarge) {
    const auto begin = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    const std::uintptr_t last = (begin + count * size) & ~(kLargePage - 1);
    if (last > first) {
      // Only advice: where the system refuses it, the block is ordinary pages.
      // The advised range as a pointer into the block, not one made from an integer.
      char* const start = static_cast<char*>(block) + (first - begin);
      static_cast<void>(madvise(start, last - first, MADV_HUGEPAGE));
    }
  }
#endif
  return block;
}

int rows_per_piece(std::size_t row_bytes, int height, int threads, int least) noexcept {
  const std::size_t page_rows = (kLargePage + row_bytes - 1) / std::max<std::size_t>(row_bytes, 1);
  const int shared = height / (2 * std::max(threads, 1));
  return std::max(least, std::min(shared, static_cast<int>(page_rows)));  // page_rows <= 2^21
}

ZeroedPages::ZeroedPages(std::size_t bytes) : bytes_(bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  // Smaller blocks from calloc: a huge page would be more memory than the block, and cleared in
  // whole however little of it is used.
  if (bytes >= 2 * kLargePage && bytes <= SIZE_MAX - 2 * kLargePage) {
    // A mapping 2 MiB longer than the block's whole 2 MiB pages, its start moved up to a 2 MiB
    // boundary and the rest given back, so that the whole block can be huge pages.
    const std::size_t length = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* const mapped = mmap(nullptr, length + kLargePage, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      throw std::bad_alloc();
    }
    char* const begin = static_cast<char*>(mapped);
    const std::size_t head =
        (kLargePage - reinterpret_cast<std::uintptr_t>(begin) % kLargePage) % kLargePage;
    if (head != 0) {
      munmap(begin, head);
    }
    munmap(begin + head + length, kLargePage - head);
    block_ = begin + head;
    bytes_ = length;
    mapped_ = true;
    // Only advice: where the system refuses it, the block is ordinary pages.
    static_cast<void>(madvise(block_, length, MADV_HUGEPAGE));
    return;
  }
#endif
  block_ = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (block_ == nullptr) {
    throw std::bad_alloc();
  }
}

std::size_t ZeroedPages::pieces() const noexcept {
  return (bytes_ + kLargePage - 1) / kLargePage;
}

void ZeroedPages::touch(std::size_t piece) noexcept {
  static_cast<volatile char*>(block_)[piece * kLargePage] = 0;
}

ZeroedPages::~ZeroedPages() {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (mapped_) {
    munmap(block_, bytes_);
    return;
  }
#endif
  std::free(block_);
}

}  // namespace binimg::detail
