// The library's image readers on any bytes: every PNM layout and PNG either decode to a grey
// image whose samples stay within its maxval and whose size matches its values, or are refused
// with binimg::Error; a decoded image binarizes to 0 and 255 only, and the PGM writer's bytes
// of it read back to the same pixels. Reading straight into a binary image gives the same
// pixels, or the same refusal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <span>
#include <string>
#include <vector>

#include "binimg/image_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  binimg::GreyImage grey;
  // The first byte picks the image of a stream, so multi-image files are walked too.
  const int index = size > 0 ? data[0] % 3 : 0;
  const std::span bytes = std::span(data, size).subspan(size > 0 ? 1 : 0);
  // The binary reading's short ways give the grey reading's pixels thresholded, or its refusal.
  std::string binary_fault;
  binimg::Image direct;
  try {
    direct = binimg::decode_binary(bytes, "fuzz", binimg::ReadOptions{.index = index},
                                   [](unsigned) { return binimg::Threshold{}; });
  } catch (const binimg::Error& e) {
    binary_fault = e.what();
  } catch (const std::bad_alloc&) {
    return 0;
  }
  try {
    grey = binimg::decode_grey(bytes, "fuzz", index);
  } catch (const binimg::Error& e) {
    if (binary_fault != e.what()) {
      std::abort();
    }
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  if (!binary_fault.empty()) {
    std::abort();
  }
  const auto pixels = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
  if (grey.width <= 0 || grey.height <= 0 || grey.maxval < 1 || grey.maxval > 65535 ||
      grey.pixels() != pixels || (grey.narrow() ? !grey.grey16.empty() : !grey.grey8.empty()) ||
      (!grey.alpha.empty() && grey.alpha.size() != pixels)) {
    std::abort();
  }
  for (const std::uint16_t v : grey.values()) {
    if (v > grey.maxval) {
      std::abort();
    }
  }
  const binimg::Image binary = binimg::binarize(grey, binimg::Threshold{});
  if (direct.width() != binary.width() || direct.height() != binary.height()) {
    std::abort();
  }
  for (int y = 0; y < binary.height(); ++y) {
    for (int x = 0; x < binary.width(); ++x) {
      if ((binary[y][x] != 0 && binary[y][x] != 255) || direct[y][x] != binary[y][x]) {
        std::abort();
      }
    }
  }
  // Small images go through the writer and back.
  if (pixels <= 4096) {
    char* buffer = nullptr;
    std::size_t length = 0;
    std::FILE* const out = open_memstream(&buffer, &length);
    if (out == nullptr) {
      return 0;
    }
    binimg::write_image(out, binary.view(), binimg::ImageFormat::pgm, "fuzz");
    std::fclose(out);
    const binimg::GreyImage again = binimg::decode_grey(
        std::span(reinterpret_cast<const std::uint8_t*>(buffer), length), "again");
    std::free(buffer);
    const binimg::Image back = binimg::binarize(again, binimg::Threshold{});
    for (int y = 0; y < binary.height(); ++y) {
      for (int x = 0; x < binary.width(); ++x) {
        if (back[y][x] != binary[y][x]) {
          std::abort();
        }
      }
    }
  }
  return 0;
}
