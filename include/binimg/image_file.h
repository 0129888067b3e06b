// Image files of the binimg library: PBM, PGM, PPM and PAM (plain and raw), PNG, TIFF and JPEG
// in, the suite's P5 PGM, raw PBM, 8-bit grey PNG and TIFF (Group 4 when binary) out, and 16-bit
// PGM, PNG and TIFF (and 32-bit TIFF) for label images. The form is told by the file's first
// bytes, never by its name.
//
// Reading gives a GreyImage: one grey value a pixel from 0 to maxval, and the opacity when the
// file has one. What each form becomes:
//   - PBM (P1, P4): maxval 1, a white pixel 1 and a black (ink) pixel 0, as pbmtopgm reads it;
//   - PGM (P2, P5): the samples as they are, any maxval from 1 to 65535 (two bytes big-endian in
//     P5 above 255);
//   - PPM (P3, P6) and colour PAM: grey = (299 R + 587 G + 114 B + 500) / 1000 in integers, the
//     Rec. 601 weights of netpbm's ppmtopgm, so a ppmtopgm conversion reads alike;
//   - PAM (P7): WIDTH, HEIGHT, DEPTH and MAXVAL lines (any order, comments, TUPLTYPE taken as
//     a note only) up to ENDHDR; depth 1 is grey, 2 grey and opacity, 3 colour, 4 colour and
//     opacity; other depths are refused. BLACKANDWHITE tuples are 0 black and 1 white already;
//   - PNG (libspng): any bit depth and colour type; 1 to 8 bits come out at maxval 255 (a 1-bit 1
//     is 255), 16 bits at 65535; a palette is looked up, tRNS becomes opacity, colour as above;
//   - TIFF (libtiff), one page a directory: bilevel and grey pages of 1, 2, 4, 8 or 16 bits as
//     their samples (maxval 1, 3, 15, 255 or 65535; min-is-white turned over, so 0 is black),
//     strips or tiles, every compression and fill order libtiff decodes; every other layout it
//     renders (RGB, RGBA, palette, CMYK, YCbCr, grey with alpha) at 8 bits, colour as above,
//     alpha as opacity; `index` picks the page;
//   - JPEG (libjpeg): grey as it is, colour as above at maxval 255; CMYK is refused.
// The PNM header takes any white space and "#" comments between its fields, a comment right
// after the maxval included, and one white-space byte before a raw raster. Plain rasters take
// white space and comments between samples. A stream may hold several images back to back
// (netpbm's multi-image files): `index` picks one (0, the first, by default); bytes after it are
// never looked at. A PNG or JPEG holds one image.
//
// Every reader takes ReadOptions (binimg/read_options.h): the image of a stream and the pixel
// limit; the forms with an `index` use the default limit.
//
// Every refusal is binimg::Error "NAME: WHAT", NAME the name given by the caller:
//   "not a PNM or PNG file", "the file is empty", "the header ends early", "bad number in the
//   header", "width 0 is not valid" (likewise height, depth, maxval), "image size W x H is too
//   large" (the bytes a raster needs do not fit in memory's sizes, or a side passes INT_MAX),
//   "no white space after the header", "the pixels end early at row R of H" (never padded),
//   "sample S above maxval M at row R", "bad plain sample at row R", "image I not found: the
//   file holds N", "PAM header: ..." for a missing or unknown PAM field, "image size W x H is
//   over the limit of N pixels", "PNG: the file is too short for W x H pixels" (its image data
//   could not hold them even at deflate's largest ratio), "PNG: no IEND chunk: the file ends
//   early", "PNG: palette index I past the palette of N colours at row R", "PNG: ..." with
//   libspng's reason, "TIFF: ..." and "JPEG: ..." with libtiff's and libjpeg's (a page or JPEG
//   whose data are damaged or end early is refused, not padded), "TIFF: the file is too short
//   for W x H pixels" and the like for JPEG, "JPEG: CMYK images are not supported (convert to RGB
//   first)". A file that cannot be opened or read: "cannot read NAME: REASON".
// std::bad_alloc when memory cannot be had. A raster is never allocated before the file has
// shown that it can hold it (PNM: its bytes; PNG: its image data at deflate's largest ratio) and
// the size is within the limit, so memory follows the file, not its header.
//
// binarize() (binimg/threshold.h) makes the suite's binary image from a GreyImage, by the
// suite's own rule (foreground from half the maxval on) or a computed threshold.
//
// Writing (every function throws binimg::Error naming the file when a write fails, and refuses
// an empty image: "NAME: an empty image cannot be written"; the *_file
// forms write through AtomicFile, so the name holds the earlier file or the whole new one):
//   - pgm: "P5\n# Created by Image Processing\nW H\n255\n" and the bytes, the suite's own form;
//   - pbm: raw P4, a pixel of 128 or more white (bit 0), the rest black (bit 1), so a binary
//     image reads back the same;
//   - png: 8-bit grey, no interlace;
//   - tiff: an image of 0 and 255 only as a bilevel page, CCITT Group 4, min-is-white (255 white),
//     one strip; any other as 8-bit grey, Deflate with the horizontal predictor.
// The 16-bit writers take one value a pixel, row by row: pgm at maxval 65535 (big-endian), png
// 16-bit grey, tiff 16-bit grey (Deflate); write_image32 writes 32-bit grey TIFF only. The colour
// writers take three bytes a pixel (red, green, blue), row by row: pgm writes the netpbm colour
// form, raw P6 at maxval 255, png 8-bit RGB; the other formats are refused ("NAME: a colour image
// cannot be written as PBM", "... as TIFF"), and so is a byte count that is not 3 x width x height.
// format_for_path() picks a format from ".pgm", ".pbm", ".png", ".tif" or ".tiff" (any case).
//
// Without libspng the library is built without PNG: png_supported() is false and every PNG read
// or write is refused with "NAME: PNG files are not supported by this build"; likewise TIFF
// without libtiff and JPEG without libjpeg.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/read_options.h"
#include "binimg/threshold.h"

namespace binimg {

// The samples are kept in the narrowest width that holds maxval: 8 bits up to 255 (what most
// files hold, so reading and thresholding touch half the memory), 16 bits above. Code that needs
// no speed reads and writes them through at() and set(); loops over many pixels take the vector
// of the image's width, or a GreyView (binimg/threshold.h), which a GreyImage converts to.
struct GreyImage {
  int width = 0;
  int height = 0;
  unsigned maxval = 0;                // 1 to 65535
  std::vector<std::uint8_t> grey8;    // width x height samples, row by row, when maxval <= 255
  std::vector<std::uint16_t> grey16;  // the same when maxval > 255; the other vector is empty
  std::vector<std::uint16_t> alpha;   // empty, or the opacity of each pixel (0 to maxval)

  // Whether the samples are 8-bit (in grey8).
  bool narrow() const noexcept { return maxval <= 255; }
  std::size_t pixels() const noexcept { return narrow() ? grey8.size() : grey16.size(); }
  unsigned at(std::size_t i) const { return narrow() ? grey8[i] : grey16[i]; }
  void set(std::size_t i, unsigned value) {
    if (narrow()) {
      grey8[i] = static_cast<std::uint8_t>(value);
    } else {
      grey16[i] = static_cast<std::uint16_t>(value);
    }
  }
  // width x height zero samples in the vector of maxval's width (the other emptied); width,
  // height and maxval are set first. The opacity is left as it is.
  BINIMG_API void allocate();
  // Every sample widened to 16 bits, row by row.
  BINIMG_API std::vector<std::uint16_t> values() const;
  // An image of the given samples (each at most maxval), stored in maxval's width.
  BINIMG_API static GreyImage of(int width, int height, unsigned maxval,
                                 std::span<const std::uint16_t> samples,
                                 std::vector<std::uint16_t> alpha = {});
};

enum class ImageFormat { pgm, pbm, png, tiff };

BINIMG_API bool png_supported() noexcept;
BINIMG_API bool tiff_supported() noexcept;
BINIMG_API bool jpeg_supported() noexcept;

// How many images the file holds, each one `index` of decode_grey: a TIFF's pages, the images of
// a netpbm stream (one after another, white space between them allowed; the count ends at the
// first bytes that begin no image, and at a damaged image, which counts, so that reading it
// names its fault), 1 for PNG and JPEG. Refusals: a file that begins no image, as decode_grey's.
BINIMG_API int count_images(std::span<const std::uint8_t> bytes, const std::string& name);
BINIMG_API int count_images(const std::string& path);

// The file's bytes as an image; `name` only names the file in messages.
BINIMG_API GreyImage decode_grey(std::span<const std::uint8_t> bytes, const std::string& name,
                                 const ReadOptions& options);
BINIMG_API GreyImage decode_grey(std::span<const std::uint8_t> bytes, const std::string& name,
                                 int index = 0);
// Reads the whole stream (or the file at `path`), then decodes it.
BINIMG_API GreyImage read_grey(std::FILE* stream, const std::string& name,
                               const ReadOptions& options);
BINIMG_API GreyImage read_grey(const std::string& path, const ReadOptions& options);
BINIMG_API GreyImage read_grey(std::FILE* stream, const std::string& name, int index = 0);
BINIMG_API GreyImage read_grey(const std::string& path, int index = 0);

// The threshold for an image whose grey values run from 0 to `maxval`, asked for once the file's
// header has told the maxval (a percentage of it, or a check that a level lies within it, needs
// it), and before any pixel is read. What it throws goes to the caller as it is.
using ThresholdFor = std::function<Threshold(unsigned maxval)>;

// The file's image as the suite's binary image: the same pixels as binarize(decode_grey(...),
// threshold) and the same refusals, but without the grey image where the threshold is a fixed
// level (the suite's own rule, -t N): a bilevel TIFF page in strips (Group 3 and 4 runs laid
// down as runs of pixels), a raw PBM and a raw PGM of maxval 255 or less go straight from the
// file's samples into the result. Every other image, and the computed methods, go through a
// GreyImage.
BINIMG_API Image decode_binary(std::span<const std::uint8_t> bytes, const std::string& name,
                               const ReadOptions& options, const ThresholdFor& threshold);
// As decode_binary, from a stream or a file. A raw PBM or PGM of maxval 255 or less in a regular
// file is read into the result row by row as it comes, never held whole beside it; every other
// image is read whole first.
BINIMG_API Image read_binary(std::FILE* stream, const std::string& name, const ReadOptions& options,
                             const ThresholdFor& threshold);
BINIMG_API Image read_binary(const std::string& path, const ReadOptions& options,
                             const ThresholdFor& threshold);

inline Image read_binary(const std::string& path, const Threshold& threshold = {}, int index = 0) {
  return read_binary(path, ReadOptions{.index = index}, [&](unsigned) { return threshold; });
}

BINIMG_API std::optional<ImageFormat> format_for_path(std::string_view path) noexcept;

BINIMG_API void write_image(std::FILE* out, ConstImageView image, ImageFormat format,
                            const std::string& name);
BINIMG_API void write_image_file(const std::string& path, ConstImageView image, ImageFormat format);

// 16-bit grey (label images); `values` holds width x height values. PBM is refused.
BINIMG_API void write_image16(std::FILE* out, std::span<const std::uint16_t> values, int width,
                              int height, ImageFormat format, const std::string& name);
BINIMG_API void write_image16_file(const std::string& path, std::span<const std::uint16_t> values,
                                   int width, int height, ImageFormat format);
// 32-bit grey TIFF (label images of more than 65535 regions); other formats are refused.
BINIMG_API void write_image32(std::FILE* out, std::span<const std::uint32_t> values, int width,
                              int height, ImageFormat format, const std::string& name);
BINIMG_API void write_image32_file(const std::string& path, std::span<const std::uint32_t> values,
                                   int width, int height, ImageFormat format);

// Colour: `rgb` holds 3 x width x height bytes.
BINIMG_API void write_rgb(std::FILE* out, std::span<const std::uint8_t> rgb, int width, int height,
                          ImageFormat format, const std::string& name);
BINIMG_API void write_rgb_file(const std::string& path, std::span<const std::uint8_t> rgb,
                               int width, int height, ImageFormat format);

}  // namespace binimg
