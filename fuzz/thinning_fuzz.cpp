// skeletonize's thinning on small images against the full-scan thinning kept in the tests: the
// same console lines (one per pass) and the same output, or the target aborts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "small_image.h"
#include "thinning.h"
#include "thinning_reference.h"

namespace {

constexpr int kMaxSide = 32;

// Runs `step` with standard output collected into a string.
template <typename Step>
std::string console_of(Step step) {
  char* text = nullptr;
  std::size_t length = 0;
  std::FILE* const console = open_memstream(&text, &length);
  if (console == nullptr) {
    std::abort();
  }
  std::FILE* const saved = stdout;
  stdout = console;
  step();
  stdout = saved;
  std::fclose(console);
  std::string out(text, length);
  std::free(text);
  return out;
}

std::string output_image() {
  std::string pixels;
  for (int r = 0; r < y_size2; ++r) {
    pixels.append(reinterpret_cast<const char*>(image2[r]), static_cast<std::size_t>(x_size2));
  }
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  read_small_image(bytes, kMaxSide);
  const std::string expected_console = console_of(thinning_full_scan);
  const std::string expected = output_image();
  const std::string console = console_of(thinning);
  if (console != expected_console || output_image() != expected || x_size2 != x_size1 ||
      y_size2 != y_size1) {
    std::abort();
  }
  if (image2.width() != x_size2 || image2.height() != y_size2) {
    std::abort();
  }
  clear_corner([](int r) { return image2[r]; }, y_size2, x_size2);
  return 0;
}
