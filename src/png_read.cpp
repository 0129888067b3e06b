// The PNG reader, over libspng: it decodes from memory, checks every CRC and the size before it
// allocates, and reports its faults as codes (libpng's longjmp would cross C++ frames).

#include <spng.h>

#include <climits>
#include <cstddef>
#include <memory>
#include <string>

#include "image_file_internal.h"

namespace binimg::detail {

namespace {

struct FreeContext {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};
using Context = std::unique_ptr<spng_ctx, FreeContext>;

// Chunks beyond the image (text, profiles) are kept small, so a file cannot make the decoder
// hold much more memory than its raster.
constexpr std::size_t kChunkLimit = std::size_t{1} << 24;

void check(int status, const std::string& name) {
  if (status == SPNG_EMEM) {
    throw std::bad_alloc();
  }
  if (status != 0) {
    refuse(name, std::string("PNG: ") + spng_strerror(status));
  }
}

}  // namespace

GreyImage decode_png(std::span<const std::uint8_t> bytes, const std::string& name) {
  const Context ctx(spng_ctx_new(0));
  if (!ctx) {
    throw std::bad_alloc();
  }
  check(spng_set_chunk_limits(ctx.get(), kChunkLimit, kChunkLimit), name);
  check(spng_set_png_buffer(ctx.get(), bytes.data(), bytes.size()), name);
  spng_ihdr ihdr{};
  check(spng_get_ihdr(ctx.get(), &ihdr), name);
  if (ihdr.width > INT_MAX || ihdr.height > INT_MAX) {
    refuse(name, "image size " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
                     " is too large");
  }
  const bool colour = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ||
                      ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ||
                      ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  // Looking for tRNS reads the chunks before the image data, so a fault there is the file's.
  spng_trns trns{};
  const int has_trns = spng_get_trns(ctx.get(), &trns);
  if (has_trns != SPNG_ECHUNKAVAIL) {
    check(has_trns, name);
  }
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || has_trns == 0;
  const bool wide = ihdr.bit_depth == 16;
  // Grey with alpha is already two channels, which libspng hands over only in the PNG's own
  // layout (host order at 16 bits); plain grey becomes grey and alpha, colour RGBA.
  int format =
      colour ? (wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8) : (wide ? SPNG_FMT_GA16 : SPNG_FMT_GA8);
  if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA) {
    format = SPNG_FMT_PNG;
  }
  const std::size_t channels = colour ? 4 : 2;

  const std::size_t pixels = std::size_t{ihdr.width} * ihdr.height;
  std::size_t held = 0;
  if (__builtin_mul_overflow(pixels, std::size_t{4}, &held) || held > PTRDIFF_MAX) {
    refuse(name, "image size " + std::to_string(ihdr.width) + " x " + std::to_string(ihdr.height) +
                     " is too large");
  }
  std::size_t decoded_bytes = 0;
  check(spng_decoded_image_size(ctx.get(), format, &decoded_bytes), name);
  // 16-bit samples come in host order, so a uint16_t buffer holds either depth.
  std::vector<std::uint16_t> decoded(decoded_bytes / 2 + 1);
  check(spng_decode_image(ctx.get(), decoded.data(), decoded_bytes, format, SPNG_DECODE_TRNS),
        name);
  // Reads on through IEND, so a file cut after its last image data is refused too.
  check(spng_decode_chunks(ctx.get()), name);

  GreyImage image;
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  image.maxval = wide ? 65535 : 255;
  image.grey.resize(pixels);
  if (alpha) {
    image.alpha.resize(pixels);
  }
  const auto* const bytes8 = reinterpret_cast<const std::uint8_t*>(decoded.data());
  const auto sample = [&](std::size_t i) -> unsigned { return wide ? decoded[i] : bytes8[i]; };
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::size_t at = p * channels;
    image.grey[p] = colour ? luminance(sample(at), sample(at + 1), sample(at + 2))
                           : static_cast<std::uint16_t>(sample(at));
    if (alpha) {
      image.alpha[p] = static_cast<std::uint16_t>(sample(at + channels - 1));
    }
  }
  return image;
}

}  // namespace binimg::detail
