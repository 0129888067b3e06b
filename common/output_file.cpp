#include "output_file.h"

#include <cstdlib>

namespace {

[[noreturn]] void refuse_output(const char* name, bool at_line_start) {
  std::printf("%scannot write the file %s\n", at_line_start ? "" : "\n", name);
  std::exit(1);
}

}  // namespace

std::FILE* open_output(const char* name, const char* mode, bool at_line_start) {
  std::FILE* const out = std::fopen(name, mode);
  if (out == nullptr) {
    refuse_output(name, at_line_start);
  }
  return out;
}

void close_output(std::FILE* out, const char* name, bool at_line_start) {
  const bool written = std::ferror(out) == 0;
  if (std::fclose(out) != 0 || !written) {
    std::remove(name);
    refuse_output(name, at_line_start);
  }
}
