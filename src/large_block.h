// Zeroed blocks for large images. Inside the library.
#pragma once

#include <cstddef>

namespace binimg::detail {

// `count` zeroed elements of `size` bytes, freed with std::free; nullptr when the memory cannot
// be had. A block of many megabytes is fresh zero pages from the system, which the threads that
// first write them fault in; there they are asked for in 2 MiB pages where the system allows it,
// so that a 256 MiB label image costs 128 faults and not 65536.
void* zeroed_block(std::size_t count, std::size_t size) noexcept;

}  // namespace binimg::detail
