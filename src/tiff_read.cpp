// The TIFF reader, over libtiff: one page (directory) of the file as a GreyImage.
//
// Grey and bilevel pages of 1, 2, 4, 8 or 16 bits are read as their samples, strips or tiles,
// in every compression libtiff decodes (it also undoes the fill order and the byte order), the
// min-is-white sense turned over so that 0 is black. Every other layout libtiff can render (RGB,
// RGBA, palette, CMYK, YCbCr, grey with alpha, 16-bit colour) goes through its RGBA rendering
// at 8 bits, colour made grey by the Rec. 601 weights and alpha kept as opacity.
//
// A bilevel page in strips is also read straight into a binary image (decode_tiff_binary): the fax
// codes' runs are laid down as whole runs of pixels by a fill routine of our own in place of
// libtiff's, which would set them as bits to be unpacked again, and the other codes' packed rows
// go through a table of eight pixels a byte.

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "image_file_internal.h"
#include "tiff_memory.h"

namespace binimg::detail {

namespace {

// The reason libtiff gave, or what it was doing.
[[noreturn]] void refuse_tiff(const TiffMemory& memory, const std::string& name,
                              const std::string& doing) {
  std::string why = memory.error[0] != '\0' ? std::string(memory.error) : doing;
  // libtiff names the file itself in some of its messages.
  if (why.rfind(name + ": ", 0) == 0) {
    why.erase(0, name.size() + 2);
  }
  refuse(name, "TIFF: " + why);
}

template <typename T>
T field(TIFF* tif, ttag_t tag, T fallback) {
  T value = fallback;
  return TIFFGetFieldDefaulted(tif, tag, &value) == 1 ? value : fallback;
}

// Samples of `bits` bits, most significant first, from a packed row.
// `flip` (the maxval for min-is-white, else 0) is xor'ed in: 0 comes out black either way.
// Sample is the image's sample type (8 bits unless `bits` is 16).
template <typename Sample>
void unpack(const std::uint8_t* row, int bits, std::size_t count, std::uint16_t flip, Sample* out) {
  if (bits == 16) {
    std::uint16_t wide = 0;
    for (std::size_t x = 0; x < count; ++x) {
      std::memcpy(&wide, row + 2 * x, sizeof wide);
      out[x] = static_cast<Sample>(wide ^ flip);
    }
    return;
  }
  if (bits == 8) {
    for (std::size_t x = 0; x < count; ++x) {
      out[x] = static_cast<Sample>(row[x] ^ flip);
    }
    return;
  }
  if (bits == 1) {
    // Eight samples a byte, most significant first.
    std::size_t x = 0;
    for (; x + 8 <= count; x += 8) {
      const unsigned byte = row[x / 8];
      for (unsigned b = 0; b < 8; ++b) {
        out[x + b] = static_cast<Sample>(((byte >> (7 - b)) & 1U) ^ flip);
      }
    }
    for (; x < count; ++x) {
      out[x] = static_cast<Sample>(((row[x / 8] >> (7 - x % 8)) & 1U) ^ flip);
    }
    return;
  }
  const unsigned mask = (1U << bits) - 1;
  for (std::size_t x = 0; x < count; ++x) {
    const std::size_t bit = x * static_cast<std::size_t>(bits);
    const auto shift = static_cast<unsigned>(8 - bits) - static_cast<unsigned>(bit % 8);
    out[x] = static_cast<Sample>(((row[bit / 8] >> shift) & mask) ^ flip);
  }
}

template <typename Sample>
void read_samples(TIFF* tif, TiffMemory& memory, const std::string& name, int bits,
                  std::uint16_t flip, GreyImage& image, Sample* samples_out) {
  const auto width = static_cast<std::size_t>(image.width);
  if (TIFFIsTiled(tif) != 0) {
    std::uint32_t tile_width = 0;
    std::uint32_t tile_height = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height);
    const tmsize_t tile_bytes = TIFFTileSize(tif);
    const tmsize_t row_bytes = TIFFTileRowSize(tif);
    if (tile_width == 0 || tile_height == 0 || tile_bytes <= 0 || row_bytes <= 0) {
      refuse_tiff(memory, name, "bad tile size");
    }
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_bytes));
    std::vector<Sample> samples(tile_width);
    for (std::uint32_t ty = 0; ty < static_cast<std::uint32_t>(image.height); ty += tile_height) {
      for (std::uint32_t tx = 0; tx < width; tx += tile_width) {
        if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0 || memory.error[0] != '\0') {
          refuse_tiff(memory, name,
                      "cannot read the tile at " + std::to_string(tx) + ", " + std::to_string(ty));
        }
        const std::size_t across = std::min<std::size_t>(tile_width, width - tx);
        for (std::uint32_t r = 0; r < tile_height && ty + r < std::uint32_t(image.height); ++r) {
          unpack(tile.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(row_bytes),
                 bits, across, flip, samples.data());
          std::copy(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(across),
                    samples_out + (ty + r) * width + tx);
        }
      }
    }
    return;
  }
  const tmsize_t row_bytes = TIFFScanlineSize(tif);
  if (row_bytes <= 0) {
    refuse_tiff(memory, name, "bad row size");
  }
  std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes));
  for (int y = 0; y < image.height; ++y) {
    if (TIFFReadScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) < 0 ||
        memory.error[0] != '\0') {
      refuse_tiff(memory, name,
                  "the pixels end early at row " + std::to_string(y) + " of " +
                      std::to_string(image.height));
    }
    unpack(row.data(), bits, width, flip, samples_out + static_cast<std::size_t>(y) * width);
  }
}

void read_rgba(TIFF* tif, TiffMemory& memory, const std::string& name, bool has_alpha,
               GreyImage& image) {
  char why[1024] = {};
  if (TIFFRGBAImageOK(tif, why) == 0) {
    refuse(name, std::string("TIFF: ") + why);
  }
  const std::size_t pixels = image.grey8.size();
  std::vector<std::uint32_t> raster(pixels);
  if (TIFFReadRGBAImageOriented(tif, static_cast<std::uint32_t>(image.width),
                                static_cast<std::uint32_t>(image.height), raster.data(),
                                ORIENTATION_TOPLEFT, 1) == 0 ||
      memory.error[0] != '\0') {
    refuse_tiff(memory, name, "cannot read the pixels");
  }
  if (has_alpha) {
    image.alpha.resize(pixels);
  }
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t p = raster[i];
    const unsigned a = TIFFGetA(p);
    // libtiff's rendering multiplies the colour by alpha; the colour itself is wanted here.
    const auto straight = [a](unsigned c) {
      return a == 0 ? 0U : std::min(255U, (c * 255U + a / 2) / a);
    };
    image.grey8[i] = static_cast<std::uint8_t>(
        luminance(straight(TIFFGetR(p)), straight(TIFFGetG(p)), straight(TIFFGetB(p))));
    if (has_alpha) {
      image.alpha[i] = static_cast<std::uint16_t>(a);
    }
  }
}

// The largest ratio of decoded to stored bytes of each compression that has one: PackBits
// repeats a byte at most 128 times for 2, deflate's is about 1032, LZW's codes of 9 to 12 bits
// stand for at most 4096 bytes. The fax codes have none worth the name (a white line is one bit),
// so their pages are bounded by the pixel limit alone.
std::uint64_t largest_ratio(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
      return 1;
    case COMPRESSION_PACKBITS:
      return 64;
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
      return 1032;
    case COMPRESSION_LZW:
      return 2731;
    default:
      return 0;
  }
}

// Refuses a page whose strips or tiles, at their compression's largest ratio, could not hold
// its pixels, before anything is allocated for them.
void check_stored_size(TIFF* tif, const std::string& name, std::uint32_t width,
                       std::uint32_t height, std::uint16_t samples, std::uint16_t bits) {
  const std::uint64_t ratio = largest_ratio(field<std::uint16_t>(tif, TIFFTAG_COMPRESSION, 1));
  std::uint64_t* counts = nullptr;
  const bool tiled = TIFFIsTiled(tif) != 0;
  if (ratio == 0 ||
      TIFFGetField(tif, tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, &counts) != 1 ||
      counts == nullptr) {
    return;
  }
  const std::uint32_t parts = tiled ? TIFFNumberOfTiles(tif) : TIFFNumberOfStrips(tif);
  std::uint64_t stored = 0;
  for (std::uint32_t i = 0; i < parts; ++i) {
    if (__builtin_add_overflow(stored, counts[i], &stored)) {
      return;
    }
  }
  // The bytes of the raster at its bits, ignoring the padding of each row and tile.
  const std::uint64_t row_bits = std::uint64_t{width} * samples * bits;
  const std::uint64_t needed = (row_bits / 8) * height;
  check_compressed_size(name, "TIFF", stored, ratio, 64 * std::uint64_t{parts}, needed, width,
                        height);
}

// libtiff's type of a fax fill routine (tif_fax3.h, not installed): it lays one decoded row's
// runs, white first and then black by turns, over `buf`, the row given to the decoder.
using FaxFill = void (*)(unsigned char* buf, std::uint32_t* runs, std::uint32_t* erun,
                         std::uint32_t lastx);

// A fill routine that lays the runs down as whole samples: `buf` is the start of a row of
// `lastx` samples of type T (the decoder is handed one row at a time, so it passes the row it was
// given). The runs are clipped in place to the row as libtiff's own routine clips them, since
// the row's runs become the reference for the next row's codes; a row the runs leave short is
// finished in white (the decoder has then reported the damage, and the page is refused).
template <typename T, T kWhite, T kBlack>
void fill_runs(unsigned char* buf, std::uint32_t* runs, std::uint32_t* erun, std::uint32_t lastx) {
  T* const out = reinterpret_cast<T*>(buf);
  if (((erun - runs) & 1) != 0) {
    *erun++ = 0;
  }
  // A scan's runs are mostly short: those are laid down as one store of a whole block, the
  // pixels past the run being written again by the runs after it.
  constexpr std::uint32_t kBlock = 16 / sizeof(T);
  const auto block_of = [](T value) {
    std::array<T, kBlock> block{};
    block.fill(value);
    return block;
  };
  static constexpr std::array<T, kBlock> kBlocks[2] = {block_of(kWhite), block_of(kBlack)};
  std::uint32_t x = 0;
  for (; runs < erun; runs += 2) {
    for (int colour = 0; colour < 2; ++colour) {
      std::uint32_t run = runs[colour];
      if (run > lastx || x + run > lastx) {
        run = runs[colour] = lastx - x;
      }
      if (run <= kBlock && lastx - x >= kBlock) {
        std::memcpy(out + x, kBlocks[colour].data(), sizeof kBlocks[colour]);
      } else {
        std::fill_n(out + x, run, kBlocks[colour][0]);
      }
      x += run;
    }
  }
  std::fill(out + x, out + lastx, kWhite);
}

// The fill routine for samples of type T whose white (a 0 bit) and black (a 1 bit) values are
// `white` and `black`; none when no instance lays down those values.
template <typename T>
FaxFill fill_for(T white, T black) {
  // The pairs the readers ask for: the suite's binary values, and a bilevel page's grey 0 and 1.
  static_assert(kBackground == 0 && kForeground == 255);
  const auto pair = [&](unsigned w, unsigned b) { return white == w && black == b; };
  return pair(0, 0)       ? fill_runs<T, 0, 0>
         : pair(0, 255)   ? fill_runs<T, 0, 255>
         : pair(255, 0)   ? fill_runs<T, 255, 0>
         : pair(255, 255) ? fill_runs<T, 255, 255>
         : pair(0, 1)     ? fill_runs<T, 0, 1>
         : pair(1, 0)     ? fill_runs<T, 1, 0>
                          : nullptr;
}

bool is_fax(std::uint16_t compression) {
  return compression == COMPRESSION_CCITTRLE || compression == COMPRESSION_CCITTRLEW ||
         compression == COMPRESSION_CCITTFAX3 || compression == COMPRESSION_CCITTFAX4;
}

// Reads a bilevel page in strips into rows of T, `stride` samples apart: a 0 bit becomes
// values[0], a 1 bit values[1].
template <typename T>
void read_bilevel(TIFF* tif, TiffMemory& memory, const std::string& name, int width, int height,
                  const std::array<T, 2>& values, T* rows, std::size_t stride) {
  const tmsize_t row_bytes = TIFFScanlineSize(tif);
  if (row_bytes <= 0 || static_cast<std::uint64_t>(row_bytes) * 8 < std::uint64_t(width)) {
    refuse_tiff(memory, name, "bad row size");
  }
  const auto fail_at = [&](int y) {
    refuse_tiff(
        memory, name,
        "the pixels end early at row " + std::to_string(y) + " of " + std::to_string(height));
  };
  const FaxFill fill = is_fax(field<std::uint16_t>(tif, TIFFTAG_COMPRESSION, 1))
                           ? fill_for<T>(values[0], values[1])
                           : nullptr;
  // The decoder writes at most a packed row into the buffer it is given, and the row of
  // samples is longer than that, so each row is decoded into its own place.
  if (fill != nullptr &&
      sizeof(T) * static_cast<std::size_t>(width) >= static_cast<std::size_t>(row_bytes)) {
    if (TIFFSetField(tif, TIFFTAG_FAXFILLFUNC, fill) != 1) {
      refuse_tiff(memory, name, "cannot set up the fax decoder");
    }
    for (int y = 0; y < height; ++y) {
      T* const row = rows + static_cast<std::size_t>(y) * stride;
      if (TIFFReadScanline(tif, row, static_cast<std::uint32_t>(y), 0) < 0 ||
          memory.error[0] != '\0') {
        fail_at(y);
      }
    }
    return;
  }
  // Eight samples a byte, most significant bit first, through a table of every byte.
  std::vector<std::array<T, 8>> table(256);
  for (unsigned byte = 0; byte < 256; ++byte) {
    for (unsigned b = 0; b < 8; ++b) {
      table[byte][b] = values[(byte >> (7 - b)) & 1U];
    }
  }
  std::vector<std::uint8_t> packed(static_cast<std::size_t>(row_bytes));
  const auto whole = static_cast<std::size_t>(width) / 8;
  const auto rest = static_cast<std::size_t>(width) % 8;
  for (int y = 0; y < height; ++y) {
    if (TIFFReadScanline(tif, packed.data(), static_cast<std::uint32_t>(y), 0) < 0 ||
        memory.error[0] != '\0') {
      fail_at(y);
    }
    T* const row = rows + static_cast<std::size_t>(y) * stride;
    for (std::size_t i = 0; i < whole; ++i) {
      std::memcpy(row + 8 * i, table[packed[i]].data(), sizeof(T) * 8);
    }
    if (rest != 0) {
      std::memcpy(row + 8 * whole, table[packed[whole]].data(), sizeof(T) * rest);
    }
  }
}

// The page chosen by `index`, its fields read and checked before any pixel is.
struct Page {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 1;
  std::uint16_t bits = 1;
  std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  bool alpha = false;
  bool grey = false;  // one sample a pixel of 1, 2, 4, 8 or 16 bits, read as it is
  // Turning min-is-white over is maxval - v, which for all-ones maxval is v ^ maxval.
  std::uint16_t flip() const {
    return photometric == PHOTOMETRIC_MINISWHITE ? static_cast<std::uint16_t>((1U << bits) - 1) : 0;
  }
};

Page open_page(TIFF* tif, const std::string& name, const ReadOptions& options) {
  const int index = options.index;
  if (index != 0) {
    const int pages = static_cast<int>(TIFFNumberOfDirectories(tif));
    if (index >= pages || TIFFSetDirectory(tif, static_cast<tdir_t>(index)) == 0) {
      refuse(name, "image " + std::to_string(index) + " not found: the file holds " +
                       std::to_string(pages));
    }
  }
  Page page;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &page.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &page.height);
  if (page.width == 0 || page.height == 0) {
    refuse(name, "TIFF: image size " + std::to_string(page.width) + " x " +
                     std::to_string(page.height) + " is not valid");
  }
  if (page.width > INT_MAX || page.height > INT_MAX) {
    refuse(name, "image size " + std::to_string(page.width) + " x " + std::to_string(page.height) +
                     " is too large");
  }
  page.samples = field<std::uint16_t>(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
  page.bits = field<std::uint16_t>(tif, TIFFTAG_BITSPERSAMPLE, 1);
  const auto format = field<std::uint16_t>(tif, TIFFTAG_SAMPLEFORMAT, SAMPLEFORMAT_UINT);
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &page.photometric) != 1) {
    page.photometric = page.samples == 1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_RGB;
  }
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  page.alpha = extra_count > 0 && extra != nullptr;

  check_pixel_limit(options, page.width, page.height, name);
  check_stored_size(tif, name, page.width, page.height, page.samples, page.bits);
  checked_image_bytes(static_cast<int>(page.width), static_cast<int>(page.height),
                      static_cast<int>(page.width));
  const std::uint16_t bits = page.bits;
  page.grey =
      page.samples == 1 && format == SAMPLEFORMAT_UINT &&
      (page.photometric == PHOTOMETRIC_MINISBLACK || page.photometric == PHOTOMETRIC_MINISWHITE) &&
      (bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16);
  return page;
}

// A handle reading `bytes` through `memory`, which must outlive it; a file libtiff does not
// take is refused with its own message.
TiffHandle open_for_reading(TiffMemory& memory, std::span<const std::uint8_t> bytes,
                            const std::string& name) {
  memory.input = bytes;
  TiffHandle handle = open_tiff(memory, name, "rm");
  if (!handle) {
    refuse_tiff(memory, name, "not a TIFF file");
  }
  return handle;
}

}  // namespace

bool looks_like_tiff(std::span<const std::uint8_t> bytes) noexcept {
  return bytes.size() >= 4 && ((bytes[0] == 'I' && bytes[1] == 'I' &&
                                (bytes[2] == 42 || bytes[2] == 43) && bytes[3] == 0) ||
                               (bytes[0] == 'M' && bytes[1] == 'M' && bytes[2] == 0 &&
                                (bytes[3] == 42 || bytes[3] == 43)));
}

int count_tiff_pages(std::span<const std::uint8_t> bytes, const std::string& name) {
  TiffMemory memory;
  const TiffHandle tif = open_for_reading(memory, bytes, name);
  return static_cast<int>(TIFFNumberOfDirectories(tif.get()));
}

GreyImage decode_tiff(std::span<const std::uint8_t> bytes, const std::string& name,
                      const ReadOptions& options) {
  TiffMemory memory;
  const TiffHandle handle = open_for_reading(memory, bytes, name);
  TIFF* const tif = handle.get();
  const Page page = open_page(tif, name, options);
  GreyImage image;
  image.width = static_cast<int>(page.width);
  image.height = static_cast<int>(page.height);
  memory.strict = true;
  if (!page.grey) {
    image.maxval = 255;
    image.allocate();
    read_rgba(tif, memory, name, page.alpha, image);
    return image;
  }
  image.maxval = (1U << page.bits) - 1;
  image.allocate();
  const std::uint16_t flip = page.flip();
  if (page.bits == 1 && TIFFIsTiled(tif) == 0) {
    const std::array<std::uint8_t, 2> values{static_cast<std::uint8_t>(flip),
                                             static_cast<std::uint8_t>(1U ^ flip)};
    read_bilevel(tif, memory, name, image.width, image.height, values, image.grey8.data(),
                 page.width);
    return image;
  }
  if (image.narrow()) {
    read_samples(tif, memory, name, page.bits, flip, image, image.grey8.data());
  } else {
    read_samples(tif, memory, name, page.bits, flip, image, image.grey16.data());
  }
  return image;
}

Image decode_tiff_binary(std::span<const std::uint8_t> bytes, const std::string& name,
                         const ReadOptions& options, const ThresholdFor& threshold_for) {
  std::optional<Threshold> threshold;
  {
    TiffMemory memory;
    const TiffHandle handle = open_for_reading(memory, bytes, name);
    TIFF* const tif = handle.get();
    const Page page = open_page(tif, name, options);
    if (page.grey && page.bits == 1 && TIFFIsTiled(tif) == 0) {
      threshold = threshold_for(1);
      if (const std::optional<Levels> levels = fixed_levels(*threshold, 1)) {
        Image image(static_cast<int>(page.width), static_cast<int>(page.height));
        const std::uint16_t flip = page.flip();
        const std::array<std::uint8_t, 2> values{(*levels)[flip], (*levels)[1U ^ flip]};
        memory.strict = true;
        read_bilevel(tif, memory, name, image.width(), image.height(), values, image.data(),
                     page.width);
        return image;
      }
    }
  }
  // Every other page, and a threshold computed from the image, through its grey values.
  const GreyImage grey = decode_tiff(bytes, name, options);
  return binarize(grey, threshold ? *threshold : threshold_for(grey.maxval));
}

}  // namespace binimg::detail
