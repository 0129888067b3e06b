// Typed words into name buffers of every size the programs use: never past the buffer, always
// terminated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte picks the buffer; the rest is standard input.
  constexpr std::size_t kSizes[] = {20, 25, 26, 256};
  const std::size_t capacity = kSizes[data[0] % 4];
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data + 1), size - 1, "rb");
  if (in == nullptr) {
    return 0;
  }
  std::vector<char> buffer(capacity, 'x');
  buffer[capacity - 1] = '\0';
  while (read_word_from(in, buffer.data(), buffer.size())) {
    if (std::memchr(buffer.data(), '\0', buffer.size()) == nullptr) {
      std::abort();
    }
  }
  std::fclose(in);
  return 0;
}
