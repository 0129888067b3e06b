// A build without libspng: PNG files are refused by name.

#include "image_file_internal.h"

namespace binimg::detail {

GreyImage decode_png(std::span<const std::uint8_t>, const std::string& name, const ReadOptions&) {
  refuse(name, "PNG files are not supported by this build");
}

void encode_png(std::FILE*, const void*, std::size_t, int, int, int, const std::string& name,
                bool) {
  refuse(name, "PNG files are not supported by this build");
}

}  // namespace binimg::detail
