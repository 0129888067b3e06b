// The PNG reader past its checksums: every chunk's CRC is put right after the mutation, so a
// mutated header, palette or transparency chunk reaches the size checks and the decoder instead
// of stopping at "invalid chunk checksum". The first byte picks the pixel limit (the default, a
// small one, or none). The image either decodes to values within its maxval and sizes that agree
// and stay within the limit, or is refused with binimg::Error; a claim larger than the data could
// inflate to must be refused before its memory is taken, which libFuzzer's memory limit catches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "binimg/image_file.h"
#include "binimg/read_options.h"

namespace {

std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  static const auto table = [] {
    std::vector<std::uint32_t> t(256);
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) {
        c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
      }
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xffffffffU;
  for (std::size_t i = 0; i < size; ++i) {
    c = table[(c ^ data[i]) & 0xff] ^ (c >> 8);
  }
  return c ^ 0xffffffffU;
}

// Writes the right CRC after every whole chunk; a chunk cut short is left as it is.
void fix_checksums(std::vector<std::uint8_t>& png) {
  std::size_t at = 8;
  while (png.size() - at >= 12) {
    const std::uint64_t length = std::uint64_t{png[at]} << 24 | std::uint64_t{png[at + 1]} << 16 |
                                 std::uint64_t{png[at + 2]} << 8 | png[at + 3];
    if (length > png.size() - at - 12) {
      return;
    }
    const std::size_t end = at + 8 + static_cast<std::size_t>(length);
    const std::uint32_t crc = crc32(png.data() + at + 4, 4 + static_cast<std::size_t>(length));
    for (int i = 0; i < 4; ++i) {
      png[end + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
    }
    at = end + 4;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) {
    return 0;
  }
  binimg::ReadOptions options;
  switch (data[0] % 3) {
    case 1:
      options.max_pixels = 4096;
      break;
    case 2:
      options.max_pixels = std::nullopt;
      break;
    default:
      break;
  }
  // The signature is the PNG's own, so the bytes always go to the PNG reader.
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  std::vector<std::uint8_t> png(kSignature, kSignature + 8);
  png.insert(png.end(), data + 1, data + size);
  fix_checksums(png);
  binimg::GreyImage grey;
  try {
    grey = binimg::decode_grey(png, "fuzz.png", options);
  } catch (const binimg::Error&) {
    return 0;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  const auto pixels = static_cast<std::size_t>(grey.width) * static_cast<std::size_t>(grey.height);
  if (grey.width <= 0 || grey.height <= 0 || (grey.maxval != 255 && grey.maxval != 65535) ||
      grey.pixels() != pixels || (grey.narrow() ? !grey.grey16.empty() : !grey.grey8.empty()) ||
      (!grey.alpha.empty() && grey.alpha.size() != pixels) ||
      (options.max_pixels && pixels > *options.max_pixels)) {
    std::abort();
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    if (grey.at(i) > grey.maxval || (!grey.alpha.empty() && grey.alpha[i] > grey.maxval)) {
      std::abort();
    }
  }
  return 0;
}
