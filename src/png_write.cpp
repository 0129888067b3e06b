// The PNG writer, over libspng: grey rows encoded in memory, then written out in one piece.

#include <spng.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string>
#include <system_error>

#include "image_file_internal.h"

namespace binimg::detail {

namespace {

struct FreeContext {
  void operator()(spng_ctx* ctx) const noexcept { spng_ctx_free(ctx); }
};

}  // namespace

void encode_png(std::FILE* out, const void* rows, std::size_t row_bytes, int width, int height,
                int bits, const std::string& name, bool rgb) {
  // The smart pointer frees the encoder however the function is left, including when `check`
  // throws half-way.
  const std::unique_ptr<spng_ctx, FreeContext> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!ctx) {
    throw std::bad_alloc();
  }
  const auto check = [&](int status) {
    if (status == SPNG_EMEM) {
      throw std::bad_alloc();
    }
    if (status != 0) {
      refuse(name, std::string("PNG: ") + spng_strerror(status));
    }
  };
  check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = static_cast<std::uint8_t>(bits);
  ihdr.color_type = rgb ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_GRAYSCALE;
  check(spng_set_ihdr(ctx.get(), &ihdr));
  // SPNG_FMT_PNG takes the rows in the image's own channel layout, with 16-bit samples in host
  // order, and finalizing adds the IEND chunk, so the buffer fetched below is a whole file.
  check(spng_encode_image(ctx.get(), rows, row_bytes * static_cast<std::size_t>(height),
                          SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE));
  std::size_t size = 0;
  int status = 0;
  // The encoded buffer passes to the caller, so it needs its own owner; the context no longer
  // frees it.
  void* const buffer = spng_get_png_buffer(ctx.get(), &size, &status);
  check(status);
  const std::unique_ptr<void, decltype(&std::free)> owned(buffer, &std::free);
  if (std::fwrite(buffer, 1, size, out) != size) {
    // A short write may leave errno at 0, whose message would read as success, so EIO stands in
    // for it.
    throw Error("cannot write " + name + ": " +
                std::generic_category().message(errno == 0 ? EIO : errno));
  }
}

}  // namespace binimg::detail
