// The P5 reader's core on arbitrary bytes: header lines, checks and pixel padding.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "pgm_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
  if (in == nullptr) {
    return 0;
  }
  PgmHeader header;
  if (read_pgm_header(in, header) == PgmFault::none && check_pgm_header(header) == PgmFault::none &&
      static_cast<long long>(header.width) * header.height <= 1 << 20) {
    read_pgm_pixels(in, header.width, header.height);
  }
  std::fclose(in);
  return 0;
}
