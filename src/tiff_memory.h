// libtiff over bytes in memory, with its messages kept for the refusal: what the TIFF reader
// and writer share. No global handler is set; each handle has its own (libtiff's open options).
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace binimg::detail {

// The bytes a handle reads, or the bytes it writes (growing), and its first error.
struct TiffMemory {
  std::span<const std::uint8_t> input;
  std::vector<std::uint8_t>* output = nullptr;
  std::uint64_t position = 0;
  char error[256] = {};  // libtiff's first message, cut to fit
  // While pixels are decoded a warning (a fax line too long, codes running out) is damage: it
  // counts as the error, so a page is never filled in.
  bool strict = false;
};

struct CloseTiff {
  void operator()(TIFF* tif) const noexcept { TIFFClose(tif); }
};
using TiffHandle = std::unique_ptr<TIFF, CloseTiff>;

// mode "rm" reads memory.input, "w" writes memory.output. Null when libtiff refuses the start
// (its reason in memory.error).
TiffHandle open_tiff(TiffMemory& memory, const std::string& name, const char* mode);

}  // namespace binimg::detail
