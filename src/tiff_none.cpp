// A build without libtiff: TIFF files are refused by name.

#include "image_file_internal.h"

namespace binimg::detail {

// Recognises TIFF data by its byte-order mark, then turns each request to decode, count or encode
// into a refusal carrying the file's name. Four bytes starting II or MM are enough; bytes 2 and 3
// go unchecked.
bool looks_like_tiff(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 4 &&
         ((bytes[0] == 'I' && bytes[1] == 'I') || (bytes[0] == 'M' && bytes[1] == 'M'));
}

// Has no return value to give, so it relies on refuse never returning.
GreyImage decode_tiff(std::span<const std::uint8_t>, const std::string& name, const ReadOptions&) {
  refuse(name, "TIFF files are not supported by this build");
}

Image decode_tiff_binary(std::span<const std::uint8_t>, const std::string& name, const ReadOptions&,
                         const ThresholdFor&) {
  refuse(name, "TIFF files are not supported by this build");
}

int count_tiff_pages(std::span<const std::uint8_t>, const std::string& name) {
  refuse(name, "TIFF files are not supported by this build");
}

void encode_tiff(std::FILE*, const void*, std::size_t, int, int, int, const std::string& name) {
  refuse(name, "TIFF files are not supported by this build");
}

}  // namespace binimg::detail
