// What the image-file sources share: each format's decoder and encoder, and the refusal.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "binimg/image_file.h"

namespace binimg::detail {

[[noreturn]] void refuse(const std::string& name, const std::string& what);

// The text of an errno value.
std::string reason(int error);
// The rest of the stream, whole; throws Error "cannot read NAME: REASON" when it cannot be read.
std::vector<std::uint8_t> read_all(std::FILE* stream, const std::string& name);

// Rec. 601 luminance of a colour, rounded; integer weights summing to 1000 keep it exact.
constexpr std::uint16_t luminance(unsigned r, unsigned g, unsigned b) noexcept {
  return static_cast<std::uint16_t>((299U * r + 587U * g + 114U * b + 500U) / 1000U);
}

bool looks_like_png(std::span<const std::uint8_t> bytes) noexcept;
GreyImage decode_pnm(std::span<const std::uint8_t> bytes, const std::string& name,
                     const ReadOptions& options);
// The images of a netpbm stream, back to back: a damaged one counts and ends the count.
int count_pnm_images(std::span<const std::uint8_t> bytes, const std::string& name);
GreyImage decode_png(std::span<const std::uint8_t> bytes, const std::string& name,
                     const ReadOptions& options);
bool looks_like_tiff(std::span<const std::uint8_t> bytes) noexcept;
GreyImage decode_tiff(std::span<const std::uint8_t> bytes, const std::string& name,
                      const ReadOptions& options);
// A bilevel page in strips read straight into the binary image; any other page, or a computed
// threshold, through decode_tiff and binarize.
Image decode_tiff_binary(std::span<const std::uint8_t> bytes, const std::string& name,
                         const ReadOptions& options, const ThresholdFor& threshold);
int count_tiff_pages(std::span<const std::uint8_t> bytes, const std::string& name);
bool looks_like_jpeg(std::span<const std::uint8_t> bytes) noexcept;
GreyImage decode_jpeg(std::span<const std::uint8_t> bytes, const std::string& name,
                      const ReadOptions& options);

// What a fixed threshold makes of each grey value 0 to maxval (at most 255), found by binarize
// itself on a ramp of those values, so that the rule stays in one place; none for a method whose
// level depends on the image.
using Levels = std::array<std::uint8_t, 256>;
std::optional<Levels> fixed_levels(const Threshold& threshold, unsigned maxval);

// The layout of a raw PBM (P4) or raw PGM (P5) of maxval 255 or less at the start of `bytes`,
// for reading its raster straight into a binary image; none for any other form. The header's
// refusals are decode_pnm's.
struct RawLayout {
  bool pbm = false;
  int width = 0;
  int height = 0;
  unsigned maxval = 1;
  std::size_t offset = 0;     // where the raster begins
  std::size_t row_bytes = 0;  // bytes of one row
  std::uint64_t raster_bytes() const noexcept {
    return std::uint64_t{row_bytes} * static_cast<std::uint64_t>(height);
  }
};
std::optional<RawLayout> raw_layout(std::span<const std::uint8_t> bytes, const std::string& name);

// For compressed rasters: refuses "CODEC: the file is too short for W x H pixels" when
// `compressed` bytes cannot expand to `needed` bytes at the codec's largest ratio `ratio` (plus
// `slack` bytes for its headers), before anything is allocated for them.
void check_compressed_size(const std::string& name, const char* codec, std::uint64_t compressed,
                           std::uint64_t ratio, std::uint64_t slack, std::uint64_t needed,
                           std::uint64_t width, std::uint64_t height);

// Rows of `bits` (8 or 16) grey samples, 16-bit ones in host order; with `rgb`, rows of 8-bit
// red, green and blue.
void encode_png(std::FILE* out, const void* rows, std::size_t row_bytes, int width, int height,
                int bits, const std::string& name, bool rgb = false);
// Rows of `bits` (1: packed, 1 black; 8, 16 or 32: grey in host order) as one TIFF page: Group 4
// for 1 bit, Deflate for the rest.
void encode_tiff(std::FILE* out, const void* rows, std::size_t row_bytes, int width, int height,
                 int bits, const std::string& name);

}  // namespace binimg::detail
