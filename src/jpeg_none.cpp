// A build without libjpeg: JPEG files are refused by name.

#include "image_file_internal.h"

namespace binimg::detail {

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

GreyImage decode_jpeg(std::span<const std::uint8_t>, const std::string& name, const ReadOptions&) {
  refuse(name, "JPEG files are not supported by this build");
}

}  // namespace binimg::detail
