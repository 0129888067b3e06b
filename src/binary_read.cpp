// Reading a file straight into a binary image: the fixed levels of a threshold, the raw PNM
// rasters thresholded as they are read, and the choice between that and a grey image.

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "image_file_internal.h"
#include "simd.h"

namespace binimg {

namespace detail {

std::optional<Levels> fixed_levels(const Threshold& threshold, unsigned maxval) {
  if (threshold.method != ThresholdMethod::fixed || maxval == 0 || maxval > 255) {
    return std::nullopt;
  }
  GreyImage ramp;
  ramp.width = static_cast<int>(maxval) + 1;
  ramp.height = 1;
  ramp.maxval = maxval;
  ramp.allocate();
  for (unsigned v = 0; v <= maxval; ++v) {
    ramp.set(v, v);
  }
  const Image sorted = binarize(ramp, threshold);
  Levels levels{};
  std::copy_n(sorted.data(), maxval + 1, levels.begin());
  return levels;
}

}  // namespace detail

namespace {

// A fixed level as one comparison: from `from` on `high`, below it `low`.
struct Cut {
  unsigned from = 0;  // 0 to 256
  std::uint8_t high = kForeground;
  std::uint8_t low = kBackground;
};

// The levels of a fixed threshold rise once at most, from low to high; none otherwise.
std::optional<Cut> cut_of(const detail::Levels& levels, unsigned maxval) {
  Cut cut{maxval + 1, levels[maxval], levels[0]};
  for (unsigned v = 0; v <= maxval; ++v) {
    if (levels[v] != levels[0]) {
      cut.from = v;
      cut.high = levels[v];
      break;
    }
  }
  if (cut.from == maxval + 1) {
    cut.from = 0;  // one value throughout
    cut.high = levels[0];
  }
  for (unsigned v = 0; v <= maxval; ++v) {
    if (levels[v] != (v >= cut.from ? cut.high : cut.low)) {
      return std::nullopt;
    }
  }
  return cut;
}

// bytes[i] = bytes[i] >= cut.from ? high : low, in place; returns the greatest byte seen.
std::uint8_t apply_cut(std::uint8_t* bytes, std::size_t n, const Cut& cut) {
  std::size_t i = 0;
  std::uint8_t most = 0;
  if (cut.from == 0 || cut.from > 255) {
    for (; i < n; ++i) {
      most = std::max(most, bytes[i]);
    }
    std::memset(bytes, cut.from == 0 ? cut.high : cut.low, n);
    return most;
  }
  const auto from = static_cast<std::uint8_t>(cut.from);
#ifdef BINIMG_SIMD_X86
  const __m128i level = _mm_set1_epi8(static_cast<char>(from));
  const __m128i high = _mm_set1_epi8(static_cast<char>(cut.high));
  const __m128i low = _mm_set1_epi8(static_cast<char>(cut.low));
  __m128i largest = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    auto* const at = reinterpret_cast<__m128i*>(bytes + i);
    const __m128i v = _mm_loadu_si128(at);
    largest = _mm_max_epu8(largest, v);
    // v >= from exactly where max(v, from) is v.
    const __m128i above = _mm_cmpeq_epi8(_mm_max_epu8(v, level), v);
    _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(above, high), _mm_andnot_si128(above, low)));
  }
  alignas(16) std::uint8_t lanes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), largest);
  most = *std::max_element(lanes, lanes + 16);
#endif
  for (; i < n; ++i) {
    most = std::max(most, bytes[i]);
    bytes[i] = bytes[i] >= from ? cut.high : cut.low;
  }
  return most;
}

// Eight pixels for each byte of a packed PBM row (1 is black, grey 0; 0 is white, grey 1).
struct PackedTable {
  std::array<std::uint64_t, 256> pixels{};
  explicit PackedTable(const detail::Levels& levels) {
    for (unsigned byte = 0; byte < 256; ++byte) {
      std::uint8_t eight[8];
      for (unsigned b = 0; b < 8; ++b) {
        eight[b] = levels[((byte >> (7 - b)) & 1U) != 0 ? 0 : 1];
      }
      std::memcpy(&pixels[byte], eight, 8);
    }
  }
  void expand(const std::uint8_t* packed, int width, std::uint8_t* row) const {
    const auto whole = static_cast<std::size_t>(width) / 8;
    for (std::size_t i = 0; i < whole; ++i) {
      std::memcpy(row + 8 * i, &pixels[packed[i]], 8);
    }
    if (const auto rest = static_cast<std::size_t>(width) % 8; rest != 0) {
      std::memcpy(row + 8 * whole, &pixels[packed[whole]], rest);
    }
  }
};

// Where a raw raster's bytes come from: what was read with the header, then the stream.
class RasterBytes {
 public:
  RasterBytes(std::span<const std::uint8_t> held, std::FILE* stream)
      : held_(held), stream_(stream) {}
  // False when the bytes end first.
  bool take(std::uint8_t* out, std::size_t n) {
    const std::size_t from_held = std::min(n, held_.size());
    std::memcpy(out, held_.data(), from_held);
    held_ = held_.subspan(from_held);
    n -= from_held;
    return n == 0 || (stream_ != nullptr && std::fread(out + from_held, 1, n, stream_) == n);
  }

 private:
  std::span<const std::uint8_t> held_;
  std::FILE* stream_;
};

// The raster of `layout` from `bytes`, thresholded as it comes, a slice of rows at a time so
// that each slice is thresholded while it is still in the cache. None when the bytes end early
// or a sample passes the maxval: the grey reading then names the fault.
std::optional<Image> read_raw(const detail::RawLayout& layout, const detail::Levels& levels,
                              RasterBytes bytes) {
  Image image(layout.width, layout.height);
  constexpr std::size_t kSlice = std::size_t{1} << 18;
  const auto width = static_cast<std::size_t>(layout.width);
  const std::size_t rows = std::max<std::size_t>(1, kSlice / layout.row_bytes);
  if (layout.pbm) {
    const PackedTable table(levels);
    std::vector<std::uint8_t> packed(rows * layout.row_bytes);
    for (int y = 0; y < layout.height;) {
      const int count =
          static_cast<int>(std::min(rows, static_cast<std::size_t>(layout.height - y)));
      if (!bytes.take(packed.data(), static_cast<std::size_t>(count) * layout.row_bytes)) {
        return std::nullopt;
      }
      for (int r = 0; r < count; ++r) {
        table.expand(packed.data() + static_cast<std::size_t>(r) * layout.row_bytes, layout.width,
                     image.row(y + r));
      }
      y += count;
    }
    return image;
  }
  const std::optional<Cut> cut = cut_of(levels, layout.maxval);
  for (int y = 0; y < layout.height;) {
    const int count = static_cast<int>(std::min(rows, static_cast<std::size_t>(layout.height - y)));
    const std::size_t n = static_cast<std::size_t>(count) * width;
    std::uint8_t* const start = image.row(y);
    if (!bytes.take(start, n)) {
      return std::nullopt;
    }
    std::uint8_t most = 0;
    if (cut) {
      most = apply_cut(start, n, *cut);
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        most = std::max(most, start[i]);
        start[i] = levels[start[i]];
      }
    }
    if (most > layout.maxval) {
      return std::nullopt;
    }
    y += count;
  }
  return image;
}

// The threshold asked for once, and the image through its grey values with it.
Image through_grey(const GreyImage& grey, const std::optional<Threshold>& threshold,
                   const ThresholdFor& threshold_for) {
  return binarize(grey, threshold ? *threshold : threshold_for(grey.maxval));
}

}  // namespace

Image decode_binary(std::span<const std::uint8_t> bytes, const std::string& name,
                    const ReadOptions& options, const ThresholdFor& threshold_for) {
  if (options.index >= 0 && detail::looks_like_tiff(bytes)) {
    return detail::decode_tiff_binary(bytes, name, options, threshold_for);
  }
  std::optional<Threshold> threshold;
  if (options.index == 0 && !detail::looks_like_png(bytes) && !detail::looks_like_jpeg(bytes)) {
    if (const std::optional<detail::RawLayout> layout = detail::raw_layout(bytes, name);
        layout && bytes.size() - layout->offset >= layout->raster_bytes()) {
      check_pixel_limit(options, static_cast<std::uint64_t>(layout->width),
                        static_cast<std::uint64_t>(layout->height), name);
      threshold = threshold_for(layout->maxval);
      if (const auto levels = detail::fixed_levels(*threshold, layout->maxval)) {
        if (auto image =
                read_raw(*layout, *levels, RasterBytes(bytes.subspan(layout->offset), nullptr))) {
          return std::move(*image);
        }
      }
    }
  }
  return through_grey(decode_grey(bytes, name, options), threshold, threshold_for);
}

Image read_binary(std::FILE* stream, const std::string& name, const ReadOptions& options,
                  const ThresholdFor& threshold_for) {
  // Large enough for any header worth reading this way; smaller files are read whole.
  constexpr std::size_t kPrefix = std::size_t{1} << 16;
  struct stat info {};
  const int fd = fileno(stream);
  const off_t start =
      fd >= 0 && ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) ? ::ftello(stream) : -1;
  if (options.index != 0 || start < 0 || info.st_size - start <= static_cast<off_t>(kPrefix)) {
    return decode_binary(detail::read_all(stream, name), name, options, threshold_for);
  }
  const auto size = static_cast<std::uint64_t>(info.st_size - start);
  std::vector<std::uint8_t> prefix(kPrefix);
  std::optional<detail::RawLayout> layout;
  if (std::fread(prefix.data(), 1, kPrefix, stream) == kPrefix) {
    try {
      layout = detail::raw_layout(prefix, name);
    } catch (const Error&) {
      // The header may run past the prefix: the whole file's reading tells.
    }
  }
  std::optional<Threshold> threshold;
  if (layout && layout->offset < kPrefix && size - layout->offset >= layout->raster_bytes()) {
    check_pixel_limit(options, static_cast<std::uint64_t>(layout->width),
                      static_cast<std::uint64_t>(layout->height), name);
    threshold = threshold_for(layout->maxval);
    if (const auto levels = detail::fixed_levels(*threshold, layout->maxval)) {
      if (auto image = read_raw(*layout, *levels,
                                RasterBytes(std::span(prefix).subspan(layout->offset), stream))) {
        return std::move(*image);
      }
    }
  }
  // Any other image, or a raster that ends early or passes its maxval, read again from the start.
  if (::fseeko(stream, start, SEEK_SET) != 0) {
    throw Error("cannot read " + name + ": the file cannot be read again from its start");
  }
  const std::vector<std::uint8_t> bytes = detail::read_all(stream, name);
  if (!threshold) {
    return decode_binary(bytes, name, options, threshold_for);
  }
  return through_grey(decode_grey(bytes, name, options), threshold, threshold_for);
}

Image read_binary(const std::string& path, const ReadOptions& options,
                  const ThresholdFor& threshold_for) {
  std::FILE* const stream = std::fopen(path.c_str(), "rb");
  if (stream == nullptr) {
    throw Error("cannot read " + path + ": " + detail::reason(errno));
  }
  struct Closer {
    std::FILE* f;
    ~Closer() { std::fclose(f); }
  } closer{stream};
  return read_binary(stream, path, options, threshold_for);
}

}  // namespace binimg
