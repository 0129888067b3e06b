// Reading a file whole, choosing its decoder, and the PNM writers.

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <system_error>

#include "binimg/atomic_file.h"
#include "image_file_internal.h"

namespace binimg {

namespace detail {

// Declared [[noreturn]], and callers lean on that: decode_jpeg ends in a call to it without
// returning a value.
void refuse(const std::string& name, const std::string& what) {
  throw Error(name + ": " + what);
}

// Works out the most that the compressed bytes could expand to. With 100 bytes, ratio 1000 and
// slack 50 the bound is 100050, so a raster of 200000 bytes is refused and one of 100050 passes.
void check_compressed_size(const std::string& name, const char* codec, std::uint64_t compressed,
                           std::uint64_t ratio, std::uint64_t slack, std::uint64_t needed,
                           std::uint64_t width, std::uint64_t height) {
  std::uint64_t most = 0;
  // An overflow means the bound is beyond 64 bits, hence above any `needed`, so it counts as a
  // pass.
  if (__builtin_mul_overflow(compressed, ratio, &most) ||
      __builtin_add_overflow(most, slack, &most) || most >= needed) {
    return;
  }
  refuse(name, std::string(codec) + ": the file is too short for " + std::to_string(width) + " x " +
                   std::to_string(height) + " pixels");
}

bool looks_like_png(std::span<const std::uint8_t> bytes) noexcept {
  static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // The length is tested first, so memcmp never reads past a short input.
  return bytes.size() >= 8 && std::memcmp(bytes.data(), kSignature, 8) == 0;
}

std::string reason(int error) {
  return std::error_code(error, std::generic_category()).message();
}

// Reads from the stream's current position, not from its start. A short fread ends the loop, and
// only afterwards is it settled whether that was the end of the file or an error.
std::vector<std::uint8_t> read_all(std::FILE* stream, const std::string& name) {
  std::vector<std::uint8_t> bytes;
  std::size_t size = 0;
  constexpr std::size_t kChunk = std::size_t{1} << 16;
  // A regular file says its size, so it is read in one piece into a buffer of that size (and
  // in chunks after it, should it have grown meanwhile).
  struct stat info {};
  const int fd = fileno(stream);
  // Stays -1 for pipes, devices and failed calls, which are then read in chunks.
  const off_t at =
      fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::ftello(stream) : -1;
  std::size_t first = kChunk;
  if (at >= 0 && info.st_size > at && std::uint64_t(info.st_size - at) < PTRDIFF_MAX / 2) {
    // The extra byte makes the first read come up short at the end of the file: with 1000 bytes
    // left, 1001 are asked for and 1000 arrive, so the loop stops without a second read or a
    // larger buffer.
    first = static_cast<std::size_t>(info.st_size - at) + 1;
  }
  for (std::size_t want = first;; want = kChunk) {
    bytes.resize(size + want);
    const std::size_t got = std::fread(bytes.data() + size, 1, want, stream);
    size += got;
    if (got < want) {
      break;
    }
    // Bytes that begin no image are refused as they are, not read to their end (/dev/zero).
    if (size == kChunk && !looks_like_png(bytes) && !looks_like_tiff(bytes) &&
        !looks_like_jpeg(bytes) && !(bytes[0] == 'P' && bytes[1] >= '1' && bytes[1] <= '7')) {
      // Tested once exactly one chunk is in, so bytes[0] and bytes[1] exist. The caller gets these
      // 65536 bytes without an error here, and the refusal is left to the decoder.
      break;
    }
  }
  // fread need not set errno, so a zero is reported as a general I/O error rather than as success.
  if (std::ferror(stream)) {
    throw Error("cannot read " + name + ": " + reason(errno == 0 ? EIO : errno));
  }
  // Drops the part of the last request that was not filled.
  bytes.resize(size);
  return bytes;
}

}  // namespace detail

namespace {

using detail::read_all;
using detail::reason;

[[noreturn]] void write_failed(const std::string& name, int error) {
  throw Error("cannot write " + name + ": " + reason(error == 0 ? EIO : error));
}

// A short count is a failure. Zero bytes are skipped, so an empty buffer with a null pointer never
// reaches fwrite.
void put(std::FILE* out, const void* data, std::size_t bytes, const std::string& name) {
  if (bytes != 0 && std::fwrite(data, 1, bytes, out) != bytes) {
    write_failed(name, errno);
  }
}

void put(std::FILE* out, const std::string& text, const std::string& name) {
  put(out, text.data(), text.size(), name);
}

// stdio buffers output, so a full disk may show only at this point. The public stream writers end
// with this call; without it they could return normally while data are still unwritten. ferror
// also catches a fault the stream remembers from earlier.
void flush(std::FILE* out, const std::string& name) {
  if (std::fflush(out) != 0 || std::ferror(out)) {
    write_failed(name, errno);
  }
}

// A maxval above 255 tells the reader that each sample takes two bytes, so it must agree with the
// raster that follows.
std::string pgm_header(int width, int height, unsigned maxval) {
  return "P5\n# Created by Image Processing\n" + std::to_string(width) + " " +
         std::to_string(height) + "\n" + std::to_string(maxval) + "\n";
}

// Any grey below 128 becomes black, so an image that is not binary loses its levels here.
void write_pbm(std::FILE* out, ConstImageView image, const std::string& name) {
  put(out, "P4\n" + std::to_string(image.width()) + " " + std::to_string(image.height()) + "\n",
      name);
  // Rounded up to whole bytes: a width of 10 gives 1 + 1 = 2.
  const std::size_t row_bytes =
      static_cast<std::size_t>(image.width()) / 8 + (image.width() % 8 != 0);
  std::string row(row_bytes, '\0');
  for (int y = 0; y < image.height(); ++y) {
    // The bits are only ever set below, so the black pixels of the previous row must be cleared
    // first.
    row.assign(row_bytes, '\0');
    const std::uint8_t* const pixels = image.row(y);
    for (int x = 0; x < image.width(); ++x) {
      if (pixels[x] < 128) {  // black is bit 1
        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in byte 1.
        row[static_cast<std::size_t>(x / 8)] |= static_cast<char>(0x80U >> (x % 8));
      }
    }
    put(out, row, name);
  }
}

// A binary image (0 and 255 only) as packed rows, 1 for black, for a Group 4 page.
bool pack_binary(ConstImageView image, std::vector<std::uint8_t>& packed, std::size_t& row_bytes) {
  row_bytes = static_cast<std::size_t>(image.width()) / 8 + (image.width() % 8 != 0);
  // The whole image is checked before anything is packed, so a grey image returns false with
  // `packed` untouched and no memory spent on it.
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* const pixels = image.row(y);
    for (int x = 0; x < image.width(); ++x) {
      if (pixels[x] != 0 && pixels[x] != 255) {
        return false;
      }
    }
  }
  // Zero bits are white, so the pass below has only the black pixels to set.
  packed.assign(row_bytes * static_cast<std::size_t>(image.height()), 0);
  for (int y = 0; y < image.height(); ++y) {
    const std::uint8_t* const pixels = image.row(y);
    std::uint8_t* const row = packed.data() + static_cast<std::size_t>(y) * row_bytes;
    for (int x = 0; x < image.width(); ++x) {
      if (pixels[x] == 0) {
        row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80U >> (x % 8)));
      }
    }
  }
  return true;
}

// commit() is reached only when `write` returns normally. If it throws, the exception leaves
// through the destructor of AtomicFile with nothing committed.
template <typename Write>
void write_atomically(const std::string& path, Write write) {
  AtomicFile file(path);
  write(file.stream());
  file.commit();
}

// Refuses an empty image, and samples that are not `per_pixel` a pixel of width x height: "N
// values for an image of W x H" (`what` names the samples and the image).
void check_samples(std::size_t given, std::size_t per_pixel, int width, int height,
                   const char* what, const std::string& name) {
  // Also throws for negative or too large sizes, before the count is used. With the stride equal
  // to the width, the result is the number of pixels.
  const std::size_t count = checked_image_bytes(width, height, width);
  if (count == 0) {
    throw Error(name + ": an empty image cannot be written");
  }
  // For 4 x 3 pixels, 12 grey values or 36 colour bytes are expected. The writers index or pass on
  // the samples by width and height alone, so a shorter span would be read past its end.
  if (given != count * per_pixel) {
    throw Error(name + ": " + std::to_string(given) + " " + what + " " + std::to_string(width) +
                " x " + std::to_string(height));
  }
}

}  // namespace

// Settled when the library is built, not by looking at a file or at the system.
bool tiff_supported() noexcept {
#ifdef BINIMG_HAVE_TIFF
  return true;
#else
  return false;
#endif
}

// When this is false, JPEG files are still recognised, but decode_jpeg refuses them by name.
bool jpeg_supported() noexcept {
#ifdef BINIMG_HAVE_JPEG
  return true;
#else
  return false;
#endif
}

// Goes by the leading bytes, not by the file name. PNG and JPEG count as 1 without being decoded,
// so a damaged one still counts; whatever has no known signature is left to the PNM counter.
int count_images(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (detail::looks_like_tiff(bytes)) {
    return detail::count_tiff_pages(bytes, name);
  }
  if (detail::looks_like_png(bytes) || detail::looks_like_jpeg(bytes)) {
    return 1;
  }
  return detail::count_pnm_images(bytes, name);
}

int count_images(const std::string& path) {
  std::FILE* const stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    throw Error("cannot read " + path + ": " + reason(errno));
  }
  // Closes the stream also when reading or counting throws. It is made after the null test, so
  // fclose never gets a null pointer.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{stream};
  return count_images(read_all(stream, path), path);
}

bool png_supported() noexcept {
#ifdef BINIMG_HAVE_PNG
  return true;
#else
  return false;
#endif
}

// Does nothing when no limit is set. A size equal to the limit passes: with a limit of 1000000,
// 1000 x 1000 is accepted and 1001 x 1000 refused.
void check_pixel_limit(const ReadOptions& options, std::uint64_t width, std::uint64_t height,
                       const std::string& name) {
  std::uint64_t pixels = 0;
  // A product that overflows 64 bits is above any limit, so it falls through to the refusal.
  if (!options.max_pixels ||
      (!__builtin_mul_overflow(width, height, &pixels) && pixels <= *options.max_pixels)) {
    return;
  }
  detail::refuse(name, "image size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is over the limit of " + std::to_string(*options.max_pixels) +
                           " pixels");
}

// Images are numbered from 0. PNG and JPEG are taken to hold one image, so another index is
// refused before decoding; the TIFF and PNM decoders receive the index in `options`.
GreyImage decode_grey(std::span<const std::uint8_t> bytes, const std::string& name,
                      const ReadOptions& options) {
  if (options.index < 0) {
    detail::refuse(name, "image " + std::to_string(options.index) + " not found");
  }
  const auto only_one = [&] {
    if (options.index != 0) {
      detail::refuse(name,
                     "image " + std::to_string(options.index) + " not found: the file holds 1");
    }
  };
  if (detail::looks_like_png(bytes)) {
    only_one();
    return detail::decode_png(bytes, name, options);
  }
  if (detail::looks_like_tiff(bytes)) {
    return detail::decode_tiff(bytes, name, options);
  }
  if (detail::looks_like_jpeg(bytes)) {
    only_one();
    return detail::decode_jpeg(bytes, name, options);
  }
  // The fallback for bytes with no known signature, so unknown input is refused, if at all, by the
  // PNM decoder.
  return detail::decode_pnm(bytes, name, options);
}

// The other read options keep their defaults.
GreyImage decode_grey(std::span<const std::uint8_t> bytes, const std::string& name, int index) {
  return decode_grey(bytes, name, ReadOptions{.index = index});
}

// The readers form a chain: a path is opened as a stream, the stream is read whole, and the bytes
// go to decode_grey. The name is carried along for error messages.
GreyImage read_grey(std::FILE* stream, const std::string& name, const ReadOptions& options) {
  return decode_grey(read_all(stream, name), name, options);
}

GreyImage read_grey(std::FILE* stream, const std::string& name, int index) {
  return read_grey(stream, name, ReadOptions{.index = index});
}

GreyImage read_grey(const std::string& path, int index) {
  return read_grey(path, ReadOptions{.index = index});
}

GreyImage read_grey(const std::string& path, const ReadOptions& options) {
  std::FILE* const stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    throw Error("cannot read " + path + ": " + reason(errno));
  }
  // Keeps the stream open until the decoding is done, and closes it on a throw as well.
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{stream};
  return read_grey(stream, path, options);
}

// Gives a format only for extensions that can be written, so "scan.jpg" gives none although JPEG
// files can be read.
std::optional<ImageFormat> format_for_path(std::string_view path) noexcept {
  const std::size_t dot = path.rfind('.');
  // A slash after the last dot means the dot belongs to a directory, as in "v1.2/scan". The length
  // limit of 5 is that of ".tiff", the longest extension known here.
  if (dot == std::string_view::npos || path.find('/', dot) != std::string_view::npos ||
      path.size() - dot > 5) {
    return std::nullopt;
  }
  std::string ext(path.substr(dot + 1));
  for (char& c : ext) {
    // Lowers ASCII letters by hand, so "PNG" matches "png" whatever the locale.
    c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  if (ext == "pgm") {
    return ImageFormat::pgm;
  }
  if (ext == "pbm") {
    return ImageFormat::pbm;
  }
  if (ext == "png") {
    return ImageFormat::png;
  }
  if (ext == "tif" || ext == "tiff") {
    return ImageFormat::tiff;
  }
  return std::nullopt;
}

// Refuses an empty image before any byte is written. The stream is flushed but not closed, which
// stays with the caller.
void write_image(std::FILE* out, ConstImageView image, ImageFormat format,
                 const std::string& name) {
  if (image.empty()) {
    throw Error(name + ": an empty image cannot be written");
  }
  switch (format) {
    case ImageFormat::pgm:
      put(out, pgm_header(image.width(), image.height(), 255), name);
      if (image.stride() == image.width()) {
        // Rows back to back: one write, not one a row.
        put(out, image.data(), checked_image_bytes(image.width(), image.height(), image.width()),
            name);
        break;
      }
      // With a wider stride only the pixels of each row are written, since padding would shift
      // every later row in the file.
      for (int y = 0; y < image.height(); ++y) {
        put(out, image.row(y), static_cast<std::size_t>(image.width()), name);
      }
      break;
    case ImageFormat::pbm:
      write_pbm(out, image, name);
      break;
    case ImageFormat::png:
      if (image.stride() == image.width()) {
        detail::encode_png(out, image.data(), static_cast<std::size_t>(image.width()),
                           image.width(), image.height(), 8, name);
      } else {
        // The encoder is given rows of exactly `width` bytes, so a view with padding is packed
        // first, at the cost of a second copy of the image.
        const Image packed = Image::copy_of(image);
        detail::encode_png(out, packed.data(), static_cast<std::size_t>(image.width()),
                           image.width(), image.height(), 8, name);
      }
      break;
    case ImageFormat::tiff: {
      std::vector<std::uint8_t> packed;
      std::size_t row_bytes = 0;
      // The pixels choose the depth: an image of only 0 and 255 is written at 1 bit, while a
      // single other value makes the whole page 8-bit. Packing copes with any stride, so only the
      // 8-bit cases need to look at it.
      if (pack_binary(image, packed, row_bytes)) {
        detail::encode_tiff(out, packed.data(), row_bytes, image.width(), image.height(), 1, name);
      } else if (image.stride() == image.width()) {
        detail::encode_tiff(out, image.data(), static_cast<std::size_t>(image.width()),
                            image.width(), image.height(), 8, name);
      } else {
        const Image copy = Image::copy_of(image);
        detail::encode_tiff(out, copy.data(), static_cast<std::size_t>(image.width()),
                            image.width(), image.height(), 8, name);
      }
      break;
    }
  }
  flush(out, name);
}

// The path doubles as the name in error messages.
void write_image_file(const std::string& path, ConstImageView image, ImageFormat format) {
  write_atomically(path, [&](std::FILE* out) { write_image(out, image, format, path); });
}

// The values are taken row after row without padding, in host byte order.
void write_image16(std::FILE* out, std::span<const std::uint16_t> values, int width, int height,
                   ImageFormat format, const std::string& name) {
  check_samples(values.size(), 1, width, height, "values for an image of", name);
  switch (format) {
    case ImageFormat::pgm: {
      put(out, pgm_header(width, height, 65535), name);
      std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 2);
      for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
          const std::uint16_t v = values[y * static_cast<std::size_t>(width) + x];
          // PGM stores the high byte first, so 0x1234 is written as 0x12, 0x34 on any host.
          row[2 * x] = static_cast<std::uint8_t>(v >> 8);
          row[2 * x + 1] = static_cast<std::uint8_t>(v & 0xFF);
        }
        put(out, row.data(), row.size(), name);
      }
      break;
    }
    case ImageFormat::pbm:
      throw Error(name + ": a 16-bit image cannot be written as PBM");
    case ImageFormat::png:
      // Passed on in host order, unlike the PGM rows above, because encode_png takes 16-bit
      // samples that way.
      detail::encode_png(out, values.data(), static_cast<std::size_t>(width) * 2, width, height, 16,
                         name);
      break;
    case ImageFormat::tiff:
      detail::encode_tiff(out, values.data(), static_cast<std::size_t>(width) * 2, width, height,
                          16, name);
      break;
  }
  flush(out, name);
}

void write_image16_file(const std::string& path, std::span<const std::uint16_t> values, int width,
                        int height, ImageFormat format) {
  write_atomically(
      path, [&](std::FILE* out) { write_image16(out, values, width, height, format, path); });
}

void write_image32(std::FILE* out, std::span<const std::uint32_t> values, int width, int height,
                   ImageFormat format, const std::string& name) {
  check_samples(values.size(), 1, width, height, "values for an image of", name);
  // Checked before any output, so a refused format leaves the stream as it was.
  if (format != ImageFormat::tiff) {
    throw Error(name + ": a 32-bit image can only be written as TIFF");
  }
  // Four bytes a value: a width of 100 gives rows of 400 bytes.
  detail::encode_tiff(out, values.data(), static_cast<std::size_t>(width) * 4, width, height, 32,
                      name);
  flush(out, name);
}

void write_image32_file(const std::string& path, std::span<const std::uint32_t> values, int width,
                        int height, ImageFormat format) {
  write_atomically(
      path, [&](std::FILE* out) { write_image32(out, values, width, height, format, path); });
}

// Takes three bytes a pixel, red, green and blue, with rows back to back.
void write_rgb(std::FILE* out, std::span<const std::uint8_t> rgb, int width, int height,
               ImageFormat format, const std::string& name) {
  check_samples(rgb.size(), 3, width, height, "bytes for a colour image of", name);
  switch (format) {
    case ImageFormat::pgm:
      // Asking for pgm gives a P6 file here, the colour form of the same family, because P5 holds
      // grey only.
      put(out, "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n", name);
      put(out, rgb.data(), rgb.size(), name);
      break;
    case ImageFormat::pbm:
      throw Error(name + ": a colour image cannot be written as PBM");
    case ImageFormat::png:
      // The 8 is bits per sample, not per pixel; the final `true` says that each pixel has three
      // samples.
      detail::encode_png(out, rgb.data(), static_cast<std::size_t>(width) * 3, width, height, 8,
                         name, true);
      break;
    case ImageFormat::tiff:
      throw Error(name + ": a colour image cannot be written as TIFF");
  }
  flush(out, name);
}

void write_rgb_file(const std::string& path, std::span<const std::uint8_t> rgb, int width,
                    int height, ImageFormat format) {
  // The format is tested inside the callback, so a refusal comes after the AtomicFile is made but
  // before commit().
  write_atomically(path, [&](std::FILE* out) { write_rgb(out, rgb, width, height, format, path); });
}

}  // namespace binimg
