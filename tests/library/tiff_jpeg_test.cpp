// TIFF and JPEG through the library's readers and writers: every layout libtiff writes read back
// as its samples, the writers' output read by libtiff itself, pages, and damaged files.
#include <gtest/gtest.h>
#include <tiffio.h>

// jpeglib.h needs size_t and FILE declared before it.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "binimg/image_file.h"
#include "e2e.h"
#include "error_of.h"

namespace {

namespace fs = std::filesystem;
using binimg::GreyImage;

using test_errors::error_of;

// Reads through stream iterators, so a file that cannot be opened comes back as an empty vector
// and the test then fails on the decoded result, not here.
std::vector<std::uint8_t> bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixed name "in.tif" is what the error texts expected below begin with. `index` counts from
// zero.
GreyImage decode(const std::vector<std::uint8_t>& bytes, int index = 0) {
  return binimg::decode_grey(bytes, "in.tif", index);
}

// The callback ignores its argument and returns a default threshold. The damaged-file test uses
// this beside decode() to check that both routes report the same error.
binimg::Image decode_binary(const std::vector<std::uint8_t>& bytes) {
  return binimg::decode_binary(bytes, "in.tif", binimg::ReadOptions{},
                               [](unsigned) { return binimg::Threshold{}; });
}

// Copies `width()` bytes from each row pointer, so two images compare by their pixels alone,
// without assuming that rows lie next to each other in memory.
std::vector<std::uint8_t> pixels_of(const binimg::Image& image) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height(); ++y) {
    out.insert(out.end(), image.row(y), image.row(y) + image.width());
  }
  return out;
}

// A page to write with libtiff: its tags and its samples (0 black), one value a pixel.
struct Page {
  // 37 x 29 divides evenly by neither 8, 16 nor 7. One-bit rows end inside a byte, tiles overhang
  // the right and bottom edges, and the last strip is short.
  int width = 37;
  int height = 29;
  int bits = 8;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  std::uint16_t fill = FILLORDER_MSB2LSB;
  bool tiled = false;
  std::vector<std::uint16_t> samples;  // 0 to 2^bits - 1, 0 black
};

// The fixed seed makes the samples repeatable. With 1 bit, pixels 0 to 4 have i / 5 = 0 and noise
// 0, 1 or 2 gives 0, 1 or 0, so black prevails; pixels 5 to 9 turn that round and white prevails.
std::vector<std::uint16_t> pattern(int width, int height, int bits, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint16_t> values(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Runs as a scan has them, with noise, so the fax codes see both.
    const unsigned v = (i / 5 + random() % 3) % (1U << bits);
    values[i] = static_cast<std::uint16_t>(v);
  }
  return values;
}

// Writes `pages` into one file with libtiff's own writer.
void write_pages(const fs::path& path, const std::vector<Page>& pages) {
  TIFF* const tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  for (const Page& page : pages) {
    // The tags are set anew for each page because libtiff starts an empty directory after
    // TIFFWriteDirectory. They must be in place before the first sample is written and before the
    // tile or scanline size is asked for.
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, page.width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, page.height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bits);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, page.compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, page.photometric);
    TIFFSetField(tif, TIFFTAG_FILLORDER, page.fill);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    const unsigned maxval = (1U << page.bits) - 1;
    // Samples in Page have 0 as black whatever the photometric. For a min-is-white page the value
    // is turned round on its way to the file: with 1 bit, black 0 is stored as 1.
    const auto stored = [&](int x, int y) -> unsigned {
      const unsigned v = page.samples[static_cast<std::size_t>(y) * page.width + x];
      return page.photometric == PHOTOMETRIC_MINISWHITE ? maxval - v : v;
    };
    // Packs `across` pixels of page row y0, from column x0, into `out`. Bits go in from the high
    // end whatever the page's fill order, as libtiff itself reverses the bytes of an LSB-first
    // page when it flushes them.
    const auto pack = [&](int y0, int x0, int across, std::uint8_t* out) {
      if (page.bits == 16) {
        // 16-bit samples are handed over in the machine's own byte order, which is what libtiff
        // expects from its caller. Columns past the page edge become 0.
        auto* const wide = reinterpret_cast<std::uint16_t*>(out);
        for (int x = 0; x < across; ++x) {
          wide[x] = x0 + x < page.width ? static_cast<std::uint16_t>(stored(x0 + x, y0)) : 0;
        }
        return;
      }
      // Stops at the page edge: the tile at column 32 of a 37-pixel page gets 5 pixels, and the
      // rest keeps the zeros the caller put there.
      for (int x = 0; x < across && x0 + x < page.width; ++x) {
        const unsigned bit = static_cast<unsigned>(x * page.bits);
        // The sample is ORed in, so the buffer must be zero beforehand. With 4 bits, x = 3 starts
        // at bit 12: byte 1, shift 8 - 4 - 4 = 0, the low half. With 1 bit, x = 10 falls in byte 1
        // with shift 5.
        out[bit / 8] = static_cast<std::uint8_t>(
            out[bit / 8] | stored(x0 + x, y0) << (8 - page.bits - static_cast<int>(bit % 8)));
      }
    };
    if (page.tiled) {
      // TIFF wants tile sides in multiples of 16. Both must be set before TIFFTileSize and
      // TIFFTileRowSize below can answer; a 1-bit tile then has 2-byte rows and 32 bytes in all.
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, 16);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, 16);
      std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tif)));
      const auto row_bytes = static_cast<std::size_t>(TIFFTileRowSize(tif));
      for (int ty = 0; ty < page.height; ty += 16) {
        for (int tx = 0; tx < page.width; tx += 16) {
          // One buffer serves all tiles of the page. Without clearing it, pack() would OR new bits
          // onto the previous tile, and edge tiles would carry its leftovers.
          std::fill(tile.begin(), tile.end(), 0);
          for (int r = 0; r < 16 && ty + r < page.height; ++r) {
            pack(ty + r, tx, 16, tile.data() + static_cast<std::size_t>(r) * row_bytes);
          }
          // libtiff finds the tile from the pixel coordinates of its corner, not from a tile
          // number, and returns -1 on failure.
          ASSERT_GE(TIFFWriteTile(tif, tile.data(), static_cast<std::uint32_t>(tx),
                                  static_cast<std::uint32_t>(ty), 0, 0),
                    0);
        }
      }
    } else {
      // Seven rows a strip puts the default 29 rows into five strips, the last with a single row.
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 7);
      std::vector<std::uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
      for (int y = 0; y < page.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        pack(y, 0, page.width, row.data());
        ASSERT_GE(TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0), 0);
      }
    }
    // Closes this page and opens a fresh directory for the next turn of the loop; this is what
    // makes a file of several pages.
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
}

// `name` is a borrowed pointer, so its text must outlive the tests; layouts() keeps it in a static
// vector. `page` comes without samples, which the test fills in.
struct Layout {
  const char* name;
  Page page;
};

class TiffLayouts : public testing::TestWithParam<Layout> {};

// The same samples are expected from each layout: fill order, photometric, compression and tiling
// must leave no trace in what the reader returns, and the depth shows only in `maxval`.
TEST_P(TiffLayouts, ReadAsTheirSamples) {
  Page page = GetParam().page;
  page.samples = pattern(page.width, page.height, page.bits, 7);
  const e2e::Scratch scratch;
  write_pages(scratch.path() / "in.tif", {page});
  const GreyImage image = decode(bytes_of(scratch.path() / "in.tif"));
  EXPECT_EQ(image.width, page.width);
  EXPECT_EQ(image.height, page.height);
  EXPECT_EQ(image.maxval, (1U << page.bits) - 1);
  EXPECT_EQ(image.values(), page.samples);
  EXPECT_TRUE(image.alpha.empty());
  // Straight into a binary image, the same pixels as the grey values thresholded.
  for (const binimg::Threshold& threshold : {binimg::Threshold{}, binimg::Threshold{1, true}}) {
    // Decodes the file's bytes again instead of reusing `image`, so that the direct route to a
    // binary image is compared with decoding to grey and then binarizing.
    const binimg::Image binary =
        binimg::decode_binary(bytes_of(scratch.path() / "in.tif"), "in.tif", binimg::ReadOptions{},
                              [&](unsigned) { return threshold; });
    EXPECT_EQ(pixels_of(binary), pixels_of(binimg::binarize(image, threshold)));
  }
}

// Builds 7 x 2 x 2 x 2 = 56 bilevel layouts and 4 x 4 x 2 = 32 grey ones, 88 in all.
std::vector<Layout> layouts() {
  std::vector<Layout> all;
  const struct {
    const char* name;
    std::uint16_t code;
  } bilevel[] = {{"none", COMPRESSION_NONE},        {"packbits", COMPRESSION_PACKBITS},
                 {"lzw", COMPRESSION_LZW},          {"deflate", COMPRESSION_ADOBE_DEFLATE},
                 {"g3", COMPRESSION_CCITTFAX3},     {"g4", COMPRESSION_CCITTFAX4},
                 {"ccittrle", COMPRESSION_CCITTRLE}};
  static std::vector<std::string> names;
  // The layouts point into these strings, and a short string may keep its text inside the object,
  // so the vector must not reallocate. Raise this figure before the names can outgrow it.
  names.reserve(200);
  for (const auto& c : bilevel) {
    for (const bool white : {true, false}) {
      for (const bool lsb : {false, true}) {
        for (const bool tiled : {false, true}) {
          // googletest uses the name as the test's suffix, so it must be unique and hold only
          // letters, digits and underscores, as in bilevel_g4_minwhite_msb_tiles.
          names.push_back(std::string("bilevel_") + c.name + (white ? "_minwhite" : "_minblack") +
                          (lsb ? "_lsb" : "_msb") + (tiled ? "_tiles" : "_strips"));
          Page page;
          page.bits = 1;
          page.compression = c.code;
          page.photometric = white ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK;
          page.fill = lsb ? FILLORDER_LSB2MSB : FILLORDER_MSB2LSB;
          page.tiled = tiled;
          all.push_back({names.back().c_str(), page});
        }
      }
    }
  }
  for (const int bits : {2, 4, 8, 16}) {
    for (const std::uint16_t code :
         {COMPRESSION_NONE, COMPRESSION_LZW, COMPRESSION_ADOBE_DEFLATE, COMPRESSION_PACKBITS}) {
      for (const bool tiled : {false, true}) {
        // The compression appears as its tag number: grey4_5_tiles is 4-bit LZW in tiles.
        names.push_back("grey" + std::to_string(bits) + "_" + std::to_string(code) +
                        (tiled ? "_tiles" : "_strips"));
        Page page;
        page.bits = bits;
        page.compression = code;
        page.tiled = tiled;
        all.push_back({names.back().c_str(), page});
      }
    }
  }
  return all;
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffLayouts, testing::ValuesIn(layouts()),
                         [](const testing::TestParamInfo<Layout>& info) {
                           return std::string(info.param.name);
                         });

// RGB, RGBA and palette pages through libtiff's rendering: grey by the Rec. 601 weights.
TEST(TiffColour, RgbRgbaAndPaletteBecomeGrey) {
  const e2e::Scratch scratch;
  const fs::path path = scratch.path() / "colour.tif";
  const std::uint8_t rgba[2][4] = {{200, 100, 50, 255}, {10, 250, 30, 128}};
  // Adding 500 before the division rounds to nearest. (200, 100, 50) gives 124700 / 1000 = 124 and
  // (10, 250, 30) gives 153660 / 1000 = 153.
  const auto grey_of = [](const std::uint8_t* p) {
    return static_cast<std::uint16_t>((299U * p[0] + 587U * p[1] + 114U * p[2] + 500U) / 1000U);
  };
  TIFF* const tif = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tif, nullptr);
  // The first two pages hold the same two colours, once as RGB and once with alpha, so their grey
  // values can be compared directly.
  for (const int samples : {3, 4}) {
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    if (samples == 4) {
      // Unassociated alpha means the colours are not multiplied by it, so the second pixel keeps
      // its full colour beside alpha 128.
      const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
      TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
    }
    std::uint8_t row[8];
    for (int x = 0; x < 2; ++x) {
      std::memcpy(row + x * samples, rgba[x], static_cast<std::size_t>(samples));
    }
    ASSERT_GE(TIFFWriteScanline(tif, row, 0, 0), 0);
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  {
    std::vector<std::uint16_t> red(256, 0), green(256, 0), blue(256, 0);
    // Colour map entries are 16-bit. Multiplying by 257 repeats the byte, 200 becoming 51400
    // (0xC8C8), so reducing it to 8 bits gives 200 again.
    red[1] = 200 * 257;
    green[1] = 100 * 257;
    blue[1] = 50 * 257;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, 2);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_PALETTE);
    // libtiff takes 2^bits entries from each array, so the bit depth has to be set first and the
    // arrays need 256 entries.
    TIFFSetField(tif, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
    std::uint8_t row[2] = {1, 0};
    ASSERT_GE(TIFFWriteScanline(tif, row, 0, 0), 0);
    ASSERT_EQ(TIFFWriteDirectory(tif), 1);
  }
  TIFFClose(tif);
  const std::vector<std::uint8_t> bytes = bytes_of(path);
  ASSERT_EQ(binimg::count_images(bytes, "colour.tif"), 3);
  const GreyImage rgb = decode(bytes, 0);
  EXPECT_EQ(rgb.maxval, 255U);
  EXPECT_EQ(rgb.values(), (std::vector<std::uint16_t>{grey_of(rgba[0]), grey_of(rgba[1])}));
  EXPECT_TRUE(rgb.alpha.empty());
  const GreyImage with_alpha = decode(bytes, 1);
  // Equal grey on both pages shows that alpha is returned separately and not blended in.
  EXPECT_EQ(with_alpha.values(), rgb.values());
  EXPECT_EQ(with_alpha.alpha, (std::vector<std::uint16_t>{255, 128}));
  const GreyImage palette = decode(bytes, 2);
  EXPECT_EQ(palette.values(), (std::vector<std::uint16_t>{grey_of(rgba[0]), 0}));
}

TEST(TiffPages, IndexPicksAPageAndCountsThem) {
  std::vector<Page> pages(3);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    // Widths 10, 11 and 12 and a different seed for each page make a mix-up of pages show.
    pages[i].width = 10 + static_cast<int>(i);
    pages[i].height = 5;
    pages[i].samples = pattern(pages[i].width, 5, 8, static_cast<unsigned>(i));
  }
  const e2e::Scratch scratch;
  write_pages(scratch.path() / "pages.tif", pages);
  const std::vector<std::uint8_t> bytes = bytes_of(scratch.path() / "pages.tif");
  EXPECT_EQ(binimg::count_images(bytes, "pages.tif"), 3);
  EXPECT_EQ(binimg::count_images((scratch.path() / "pages.tif").string()), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(decode(bytes, i).values(), pages[static_cast<std::size_t>(i)].samples);
  }
  // Indexes run from 0 to 2, so 3 is the first one past the end.
  EXPECT_EQ(error_of([&] { decode(bytes, 3); }), "in.tif: image 3 not found: the file holds 3");
}

// What the writers make, read by libtiff itself: its compression and its samples.
TEST(TiffWrite, BinaryAsGroup4GreyAndLabelsAsDeflate) {
  const e2e::Scratch scratch;
  binimg::Image binary(21, 9);
  binimg::Image grey(21, 9);
  std::vector<std::uint16_t> labels16(21 * 9);
  std::vector<std::uint32_t> labels32(21 * 9);
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 21; ++x) {
      binary.row(y)[x] = (x * y) % 3 == 0 ? 255 : 0;
      // The factors keep each value in its type: at most 20 * 12 + 8 = 248 here and 60008 for the
      // 16-bit labels, while the 32-bit ones reach 6000008, beyond what 16 bits can hold.
      grey.row(y)[x] = static_cast<std::uint8_t>(x * 12 + y);
      labels16[static_cast<std::size_t>(y * 21 + x)] = static_cast<std::uint16_t>(x * 3000 + y);
      labels32[static_cast<std::size_t>(y * 21 + x)] = static_cast<std::uint32_t>(x * 300000 + y);
    }
  }
  const auto file = [&](const char* name) { return (scratch.path() / name).string(); };
  // This call and the next differ only in name and pixels, yet must give 1-bit Group 4 and 8-bit
  // deflate: an image of just 0 and 255 is stored as bilevel.
  binimg::write_image_file(file("binary.tif"), binary, binimg::ImageFormat::tiff);
  binimg::write_image_file(file("grey.tif"), grey, binimg::ImageFormat::tiff);
  binimg::write_image16_file(file("labels16.tif"), labels16, 21, 9, binimg::ImageFormat::tiff);
  binimg::write_image32_file(file("labels32.tif"), labels32, 21, 9, binimg::ImageFormat::tiff);
  const auto tags = [&](const char* name, std::uint16_t compression, std::uint16_t bits) {
    TIFF* const tif = TIFFOpen(file(name).c_str(), "r");
    ASSERT_NE(tif, nullptr) << name;
    // TIFFGetField writes through untyped arguments, so these variables must be 16 bits wide, as
    // the two tags are.
    std::uint16_t c = 0;
    std::uint16_t b = 0;
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &c);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &b);
    EXPECT_EQ(c, compression) << name;
    EXPECT_EQ(b, bits) << name;
    TIFFClose(tif);
  };
  tags("binary.tif", COMPRESSION_CCITTFAX4, 1);
  tags("grey.tif", COMPRESSION_ADOBE_DEFLATE, 8);
  tags("labels16.tif", COMPRESSION_ADOBE_DEFLATE, 16);
  tags("labels32.tif", COMPRESSION_ADOBE_DEFLATE, 32);
  // Back through our reader: the binary page as PBM reads (white 1), the rest as written.
  const GreyImage b = binimg::read_grey(file("binary.tif"));
  ASSERT_EQ(b.maxval, 1U);
  const GreyImage g = binimg::read_grey(file("grey.tif"));
  const GreyImage l = binimg::read_grey(file("labels16.tif"));
  for (int y = 0; y < 9; ++y) {
    for (int x = 0; x < 21; ++x) {
      const auto i = static_cast<std::size_t>(y * 21 + x);
      ASSERT_EQ(b.at(i) == 1, binary.row(y)[x] == 255);
      ASSERT_EQ(g.at(i), grey.row(y)[x]);
      ASSERT_EQ(l.at(i), labels16[i]);
    }
  }
  // The 32-bit labels are read with libtiff directly, row by row from the top, the order
  // compressed strips need.
  TIFF* const tif = TIFFOpen(file("labels32.tif").c_str(), "r");
  std::vector<std::uint32_t> row(21);
  for (std::uint32_t y = 0; y < 9; ++y) {
    ASSERT_GE(TIFFReadScanline(tif, row.data(), y, 0), 0);
    for (std::size_t x = 0; x < 21; ++x) {
      ASSERT_EQ(row[x], labels32[y * 21 + x]);
    }
  }
  TIFFClose(tif);
  EXPECT_EQ(error_of([&] {
              binimg::write_image32_file(file("l.png"), labels32, 21, 9, binimg::ImageFormat::png);
            }),
            file("l.png") + ": a 32-bit image can only be written as TIFF");
  // The refusal must leave no file behind, not even an empty one.
  EXPECT_FALSE(fs::exists(file("l.png")));
}

// A JPEG made with libjpeg: grey or colour, of a given quality.
std::vector<std::uint8_t> jpeg(int width, int height, int components, J_COLOR_SPACE space) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  // The error manager has to be in place before jpeg_create_compress, which may already report
  // through it. The standard one ends the process on a fatal error.
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Starting from a null pointer and size 0 makes libjpeg allocate the buffer, growing it as
  // needed; it then belongs to the caller.
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = components;
  info.in_color_space = space;
  // Needs in_color_space set, from which it picks the colour space of the file. It also resets the
  // quality, so jpeg_set_quality must follow it.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * components);
  while (info.next_scanline < info.image_height) {
    for (std::size_t i = 0; i < row.size(); ++i) {
      // A ramp of 7 a byte and 3 a row, wrapping at 256. Byte 5 of the top row is 35, the value
      // the grey test looks for.
      row[i] = static_cast<std::uint8_t>((i * 7 + info.next_scanline * 3) % 256);
    }
    JSAMPROW line = row.data();
    jpeg_write_scanlines(&info, &line, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // `out` and `size` are final only after jpeg_finish_compress. Destroying the compressor does not
  // free the buffer, hence the free() after the copy.
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

TEST(Jpeg, GreyAndColourReadCmykRefused) {
  const GreyImage grey = binimg::decode_grey(jpeg(40, 30, 1, JCS_GRAYSCALE), "g.jpg");
  EXPECT_EQ(grey.width, 40);
  EXPECT_EQ(grey.height, 30);
  EXPECT_EQ(grey.maxval, 255U);
  // Quality 95 keeps a smooth ramp within a few grey values.
  EXPECT_NEAR(grey.at(5), 35, 4);
  const GreyImage colour = binimg::decode_grey(jpeg(40, 30, 3, JCS_RGB), "c.jpg");
  EXPECT_EQ(colour.width, 40);
  EXPECT_TRUE(colour.alpha.empty());
  EXPECT_EQ(error_of([] { binimg::decode_grey(jpeg(8, 8, 4, JCS_CMYK), "k.jpg"); }),
            "k.jpg: JPEG: CMYK images are not supported (convert to RGB first)");
}

TEST(DamagedFiles, AreRefusedWithTheirName) {
  const std::vector<std::uint8_t> whole = jpeg(64, 48, 3, JCS_RGB);
  // Half the file keeps the headers and loses scan data. libjpeg only warns about that and pads
  // the picture, so the expected error means the reader treats the warning as a failure.
  const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + whole.size() / 2);
  EXPECT_EQ(error_of([&] { binimg::decode_grey(cut, "cut.jpg"); }),
            "cut.jpg: JPEG: Premature end of JPEG file");
  // 20 bytes hold just the start marker and the JFIF segment. The test fixes only the beginning of
  // the message, since rfind(text, 0) is 0 exactly when the string starts with that text.
  std::vector<std::uint8_t> header_only(whole.begin(), whole.begin() + 20);
  EXPECT_EQ(error_of([&] { binimg::decode_grey(header_only, "h.jpg"); }).rfind("h.jpg: JPEG: ", 0),
            0U);

  Page page;
  page.bits = 1;
  page.compression = COMPRESSION_CCITTFAX4;
  page.photometric = PHOTOMETRIC_MINISWHITE;
  page.width = 300;
  page.height = 200;
  page.samples = pattern(300, 200, 1, 3);
  const e2e::Scratch scratch;
  write_pages(scratch.path() / "page.tif", {page});
  const std::vector<std::uint8_t> tiff = bytes_of(scratch.path() / "page.tif");
  // The cuts fall inside the 8-byte header, right after it, halfway, and 4 bytes before the end.
  // libtiff writes the directory behind the strips, so even the smallest cut damages the directory
  // or its values.
  for (const std::size_t keep :
       {std::size_t{3}, std::size_t{8}, tiff.size() / 2, tiff.size() - 4}) {
    const std::vector<std::uint8_t> short_file(tiff.begin(),
                                               tiff.begin() + static_cast<std::ptrdiff_t>(keep));
    EXPECT_EQ(error_of([&] { decode(short_file); }).rfind("in.tif: ", 0), 0U) << keep;
    // Both routes must fail with the same words, so a caller sees one message whichever way the
    // page is read.
    EXPECT_EQ(error_of([&] { decode_binary(short_file); }), error_of([&] { decode(short_file); }));
  }
  // Noise over the strip's fax codes: refused, never a page of garbage.
  std::vector<std::uint8_t> noisy = tiff;
  // Starts at 8 to leave the header whole and stops after 200 bytes, short of the directory, so
  // the page still opens and the failure comes from decoding the codes.
  for (std::size_t i = 8; i < 8 + 200 && i < noisy.size(); ++i) {
    noisy[i] = static_cast<std::uint8_t>(i * 37);
  }
  const std::string noise = error_of([&] { decode(noisy); });
  EXPECT_EQ(noise.rfind("in.tif: TIFF: ", 0), 0U) << noise;
  EXPECT_EQ(error_of([&] { decode_binary(noisy); }), noise);
}

}  // namespace
