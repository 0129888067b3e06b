// The PNG reader, over libspng: it decodes from memory, checks every CRC and the size before it
// allocates, and reports its faults as codes (libpng's longjmp would cross C++ frames).

#include <spng.h>

#include <climits>
#include <cstddef>
#include <cstring>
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

// What the chunk layout shows before anything is decoded: the bytes of image data, and whether
// the file reaches its IEND chunk. A chunk cut short ends the walk (the decoder names the fault).
struct ChunkWalk {
  std::uint64_t image_data = 0;
  bool ends = false;
};

std::uint32_t big_endian(const std::uint8_t* p) noexcept {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

ChunkWalk walk_chunks(std::span<const std::uint8_t> bytes) noexcept {
  ChunkWalk walk;
  std::size_t at = 8;  // past the signature
  while (bytes.size() - at >= 12) {
    const std::uint64_t length = big_endian(bytes.data() + at);
    const std::uint8_t* const type = bytes.data() + at + 4;
    if (length > bytes.size() - at - 12) {
      break;
    }
    if (std::memcmp(type, "IDAT", 4) == 0) {
      walk.image_data += length;
    } else if (std::memcmp(type, "IEND", 4) == 0) {
      walk.ends = true;
      break;
    }
    at += 12 + static_cast<std::size_t>(length);
  }
  return walk;
}

// Deflate's largest expansion is 1032 to 1 (258 bytes from a length code and a distance code
// of two bits together, plus block overhead); the slack covers the zlib and block headers of a
// tiny stream, so no real file comes near it.
constexpr std::uint64_t kDeflateRatio = 1032;
constexpr std::uint64_t kDeflateSlack = std::uint64_t{1} << 16;

std::uint64_t channels_of(std::uint8_t colour_type) noexcept {
  switch (colour_type) {
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA:
      return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR:
      return 3;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA:
      return 4;
    default:
      return 1;  // grey, palette indices
  }
}

}  // namespace

GreyImage decode_png(std::span<const std::uint8_t> bytes, const std::string& name,
                     const ReadOptions& options) {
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
  check_pixel_limit(options, ihdr.width, ihdr.height, name);
  // The image data, inflated, holds at least every pixel's bits: a file whose data could not
  // hold them at deflate's largest ratio is refused before memory is taken for them.
  const ChunkWalk walk = walk_chunks(bytes);
  const std::uint64_t pixels64 = std::uint64_t{ihdr.width} * ihdr.height;
  check_compressed_size(name, "PNG", walk.image_data, kDeflateRatio, kDeflateSlack,
                        pixels64 * channels_of(ihdr.color_type) * ihdr.bit_depth / 8, ihdr.width,
                        ihdr.height);
  const bool indexed = ihdr.color_type == SPNG_COLOR_TYPE_INDEXED;
  const bool colour = ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR ||
                      ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
  // Looking for tRNS reads the chunks before the image data, so a fault there is the file's.
  spng_trns trns{};
  const int has_trns = spng_get_trns(ctx.get(), &trns);
  if (has_trns != SPNG_ECHUNKAVAIL) {
    check(has_trns, name);
  }
  spng_plte plte{};
  if (indexed) {
    check(spng_get_plte(ctx.get(), &plte), name);
  }
  const bool alpha = ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                     ihdr.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA || has_trns == 0;
  const bool wide = ihdr.bit_depth == 16;
  // Grey with alpha is already two channels, which libspng hands over only in the PNG's own
  // layout (host order at 16 bits); plain grey becomes grey and alpha, colour RGBA. Palette
  // indices come as they are (packed below 8 bits), so an index past the palette shows.
  int format =
      colour ? (wide ? SPNG_FMT_RGBA16 : SPNG_FMT_RGBA8) : (wide ? SPNG_FMT_GA16 : SPNG_FMT_GA8);
  if (ihdr.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA || indexed) {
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
  check(spng_decode_image(ctx.get(), decoded.data(), decoded_bytes, format,
                          indexed ? 0 : SPNG_DECODE_TRNS),
        name);
  // Reads on through IEND, so a file cut after its last image data is refused too.
  check(spng_decode_chunks(ctx.get()), name);
  if (!walk.ends) {
    refuse(name, "PNG: no IEND chunk: the file ends early");
  }

  GreyImage image;
  image.width = static_cast<int>(ihdr.width);
  image.height = static_cast<int>(ihdr.height);
  image.maxval = wide ? 65535 : 255;
  image.allocate();
  if (alpha) {
    image.alpha.resize(pixels);
  }
  const auto* const bytes8 = reinterpret_cast<const std::uint8_t*>(decoded.data());
  if (indexed) {
    const std::size_t width = ihdr.width;
    const unsigned depth = ihdr.bit_depth;
    const std::size_t row_bytes = (width * depth + 7) / 8;
    const unsigned mask = (1U << depth) - 1;
    for (std::size_t y = 0; y < ihdr.height; ++y) {
      const std::uint8_t* const row = bytes8 + y * row_bytes;
      for (std::size_t x = 0; x < width; ++x) {
        const std::size_t bit = x * depth;
        const unsigned i = (row[bit / 8] >> (8 - depth - bit % 8)) & mask;
        if (i >= plte.n_entries) {
          refuse(name, "PNG: palette index " + std::to_string(i) + " past the palette of " +
                           std::to_string(plte.n_entries) + " colours at row " +
                           std::to_string(y + 1));
        }
        const spng_plte_entry& c = plte.entries[i];
        image.set(y * width + x, luminance(c.red, c.green, c.blue));
        if (alpha) {
          image.alpha[y * width + x] = i < trns.n_type3_entries ? trns.type3_alpha[i] : 255;
        }
      }
    }
    return image;
  }
  const auto sample = [&](std::size_t i) -> unsigned { return wide ? decoded[i] : bytes8[i]; };
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::size_t at = p * channels;
    image.set(p, colour ? luminance(sample(at), sample(at + 1), sample(at + 2)) : sample(at));
    if (alpha) {
      image.alpha[p] = static_cast<std::uint16_t>(sample(at + channels - 1));
    }
  }
  return image;
}

}  // namespace binimg::detail
