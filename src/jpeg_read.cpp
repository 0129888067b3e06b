// The JPEG reader, over libjpeg(-turbo): grey and colour (YCbCr, RGB) pages in, CMYK refused.
//
// libjpeg reports faults by calling error_exit, which must not return; ours longjmps back to
// decode_raw(), a function that holds no C++ object across the jump: the decoder's state and the
// raster (malloc'd) are plain C, freed on both paths. Warnings (corrupt data, a file that ends
// before its image) are faults too, so nothing is padded with libjpeg's grey.

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
// after jpeglib.h, which it needs
#include <jerror.h>

#include <climits>
#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "image_file_internal.h"

namespace binimg::detail {

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
  bool out_of_memory;
};

void on_error(j_common_ptr info) {
  auto* const errors = reinterpret_cast<ErrorManager*>(info->err);
  errors->out_of_memory = errors->base.msg_code == JERR_OUT_OF_MEMORY;
  errors->base.format_message(info, errors->message);
  std::longjmp(errors->jump, 1);
}

void on_message(j_common_ptr info, int level) {
  if (level < 0) {  // a warning: the data are damaged
    on_error(info);
  }
}

enum class Outcome { ok, failed, cmyk, too_large, over_limit, no_memory };

struct Raw {
  std::uint8_t* pixels = nullptr;  // width x height x components, malloc'd
  unsigned width = 0;
  unsigned height = 0;
  int components = 0;
};

// Plain C from here to the end of the function: longjmp may land in it.
Outcome decode_raw(const std::uint8_t* bytes, std::size_t size, std::uint64_t max_pixels, Raw* raw,
                   char* message) {
  jpeg_decompress_struct info;
  ErrorManager errors;
  std::memset(&errors, 0, sizeof errors);
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = on_error;
  errors.base.emit_message = on_message;
  std::uint8_t* volatile pixels = nullptr;
  if (setjmp(errors.jump) != 0) {
    std::free(pixels);
    jpeg_destroy_decompress(&info);
    std::memcpy(message, errors.message, JMSG_LENGTH_MAX);
    return errors.out_of_memory ? Outcome::no_memory : Outcome::failed;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK) {
    jpeg_destroy_decompress(&info);
    return Outcome::cmyk;
  }
  raw->width = info.image_width;
  raw->height = info.image_height;
  if (std::uint64_t{info.image_width} * info.image_height > max_pixels) {
    jpeg_destroy_decompress(&info);
    return Outcome::over_limit;
  }
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  const std::size_t row = static_cast<std::size_t>(info.output_width) *
                          static_cast<std::size_t>(info.output_components);
  if (info.output_height != 0 && row > SIZE_MAX / info.output_height) {
    jpeg_destroy_decompress(&info);
    return Outcome::too_large;
  }
  pixels = static_cast<std::uint8_t*>(std::malloc(row * info.output_height));
  if (pixels == nullptr) {
    jpeg_destroy_decompress(&info);
    return Outcome::no_memory;
  }
  while (info.output_scanline < info.output_height) {
    JSAMPROW line = pixels + static_cast<std::size_t>(info.output_scanline) * row;
    jpeg_read_scanlines(&info, &line, 1);
  }
  jpeg_finish_decompress(&info);
  raw->pixels = pixels;
  raw->width = info.output_width;
  raw->height = info.output_height;
  raw->components = info.output_components;
  jpeg_destroy_decompress(&info);
  return Outcome::ok;
}

}  // namespace

bool looks_like_jpeg(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

GreyImage decode_jpeg(std::span<const std::uint8_t> bytes, const std::string& name,
                      const ReadOptions& options) {
  Raw raw;
  char message[JMSG_LENGTH_MAX] = {};
  const std::uint64_t limit = options.max_pixels ? *options.max_pixels : UINT64_MAX;
  switch (decode_raw(bytes.data(), bytes.size(), limit, &raw, message)) {
    case Outcome::ok:
      break;
    case Outcome::failed:
      refuse(name, std::string("JPEG: ") + message);
    case Outcome::cmyk:
      refuse(name, "JPEG: CMYK images are not supported (convert to RGB first)");
    case Outcome::too_large:
      refuse(name, "image size too large");
    case Outcome::over_limit:
      check_pixel_limit(options, raw.width, raw.height, name);
      refuse(name, "image size too large");
    case Outcome::no_memory:
      throw std::bad_alloc();
  }
  struct Free {
    std::uint8_t* p;
    ~Free() { std::free(p); }
  } owned{raw.pixels};
  if (raw.width > INT_MAX || raw.height > INT_MAX) {
    refuse(name, "image size " + std::to_string(raw.width) + " x " + std::to_string(raw.height) +
                     " is too large");
  }
  GreyImage image;
  image.width = static_cast<int>(raw.width);
  image.height = static_cast<int>(raw.height);
  image.maxval = 255;
  const std::size_t pixels = checked_image_bytes(image.width, image.height, image.width);
  image.allocate();
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* const p = raw.pixels + i * static_cast<std::size_t>(raw.components);
    image.grey8[i] =
        raw.components == 1 ? p[0] : static_cast<std::uint8_t>(luminance(p[0], p[1], p[2]));
  }
  return image;
}

}  // namespace binimg::detail
