// skeletonize's thinning on small images against the full-scan reference: the same console lines
// (one per pass) and the same output, or the target aborts; then binimg::thin with eight
// connectivity against the reference's. The rasters are at the image's size, so the sanitizers
// see any access outside the image.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "binimg/thin.h"
#include "consoles.h"
#include "small_image.h"
#include "thin_reference.h"
#include "thinning.h"

namespace {

using namespace skeletonize;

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

std::string pixels_of(binimg::ConstImageView image) {
  std::string pixels;
  for (int r = 0; r < image.height(); ++r) {
    pixels.append(reinterpret_cast<const char*>(image[r]), static_cast<std::size_t>(image.width()));
  }
  return pixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  read_small_image(bytes, kMaxSide);
  std::int64_t passes = 0;
  const std::string expected =
      pixels_of(binimg::reference::thin(image1_view(), binimg::Connectivity::four, &passes));
  const std::string console = console_of(thinning);
  if (console != consoles::thinning(passes) || pixels_of(image2_view()) != expected ||
      x_size2 != x_size1 || y_size2 != y_size1) {
    std::abort();
  }
  std::int64_t eight_passes = 0;
  const binimg::Image eight =
      binimg::reference::thin(image1_view(), binimg::Connectivity::eight, &eight_passes);
  binimg::Image thinned = binimg::Image::copy_of(image1_view());
  const binimg::ThinResult result =
      binimg::thin_in_place(thinned.view(), binimg::Connectivity::eight);
  if (result.passes != eight_passes || pixels_of(thinned) != pixels_of(eight)) {
    std::abort();
  }
  return 0;
}
