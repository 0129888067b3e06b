// libtiff's client procedures over a byte span (reading) or a growing vector (writing).

#include "tiff_memory.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>

namespace binimg::detail {

namespace {

// Lets libtiff treat a TiffMemory as its file. open_tiff passes the struct's address both as the
// client handle and as the message handlers' user data, and the procedures cast it back, so the
// struct must stay in place until the handle is closed. A non-null output selects writing, and
// reads, writes and seeks share one position.
TiffMemory& memory_of(thandle_t handle) {
  return *static_cast<TiffMemory*>(handle);
}

std::uint64_t size_of(const TiffMemory& m) {
  return m.output != nullptr ? m.output->size() : m.input.size();
}

tmsize_t read_proc(thandle_t handle, void* data, tmsize_t size) {
  TiffMemory& m = memory_of(handle);
  // Stopping at the end here also keeps the subtraction below from wrapping. With 10 input bytes
  // and position 8, a request for 5 copies 2 and returns 2.
  if (m.output != nullptr || size < 0 || m.position >= m.input.size()) {
    return 0;
  }
  const std::uint64_t n =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(size), m.input.size() - m.position);
  std::memcpy(data, m.input.data() + m.position, n);
  m.position += n;
  return static_cast<tmsize_t>(n);
}

tmsize_t write_proc(thandle_t handle, void* data, tmsize_t size) {
  TiffMemory& m = memory_of(handle);
  if (m.output == nullptr || size < 0) {
    return 0;
  }
  const auto n = static_cast<std::uint64_t>(size);
  try {
    // Grows only when the write passes the end, so rewriting earlier bytes keeps the size. With
    // size 8, position 12 and n 4 it becomes 16, and bytes 8 to 11 are zero.
    if (m.position + n > m.output->size()) {
      m.output->resize(m.position + n);
    }
  } catch (const std::bad_alloc&) {
    return 0;  // libtiff reports the failed write; exceptions must not cross its frames
  }
  std::memcpy(m.output->data() + m.position, data, n);
  m.position += n;
  return size;
}

toff_t seek_proc(thandle_t handle, toff_t offset, int whence) {
  TiffMemory& m = memory_of(handle);
  std::uint64_t base = 0;
  if (whence == SEEK_CUR) {
    base = m.position;
  } else if (whence == SEEK_END) {
    base = size_of(m);
  }
  // Unsigned arithmetic: a sum that wraps lands below base and is refused, leaving position
  // unchanged.
  const std::uint64_t target = base + offset;
  // Reading past the end is refused; writing may seek beyond it and fill the gap later.
  if (target < base || (m.output == nullptr && target > m.input.size()) ||
      target > (std::uint64_t{1} << 40)) {
    return static_cast<toff_t>(-1);
  }
  m.position = target;
  return target;
}

int close_proc(thandle_t) {
  return 0;
}

toff_t size_proc(thandle_t handle) {
  return size_of(memory_of(handle));
}

int map_proc(thandle_t, void**, toff_t*) {
  // Zero means no mapping, so libtiff fetches bytes through read_proc.
  return 0;
}
void unmap_proc(thandle_t, void*, toff_t) {}

int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  TiffMemory& m = *static_cast<TiffMemory*>(user);
  // Later messages are dropped, so the first cause survives.
  if (m.error[0] == '\0') {
    std::vsnprintf(m.error, sizeof m.error, format, args);
    (void)module;
  }
  // Nonzero tells libtiff the message is handled, keeping its global handler out.
  return 1;
}

int on_warning(TIFF* tif, void* user, const char* module, const char* format, va_list args) {
  if (static_cast<TiffMemory*>(user)->strict) {
    return on_error(tif, user, module, format, args);
  }
  return 1;
}

struct FreeOptions {
  void operator()(TIFFOpenOptions* options) const noexcept { TIFFOpenOptionsFree(options); }
};

}  // namespace

TiffHandle open_tiff(TiffMemory& memory, const std::string& name, const char* mode) {
  const std::unique_ptr<TIFFOpenOptions, FreeOptions> options(TIFFOpenOptionsAlloc());
  if (!options) {
    throw std::bad_alloc();
  }
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &memory);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &memory);
  return TiffHandle(TIFFClientOpenExt(name.c_str(), mode, &memory, read_proc, write_proc, seek_proc,
                                      close_proc, size_proc, map_proc, unmap_proc, options.get()));
}

}  // namespace binimg::detail
