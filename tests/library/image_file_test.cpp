/*
 * Holds the image readers and writers to exact results: bytes spelled out by hand are decoded to
 * grey values or to a refusal's full text, grey images are thresholded to 0 and 255, and images
 * are written out and read back. Reading cases go in through decode or decode_grey, and error_of
 * turns a thrown refusal into a string to compare. Writing cases go through written, which
 * collects a writer's bytes from a temporary stream so that decode and binarize can bring them
 * back to pixels. The PNG cases that need libspng and zlib are compiled only under
 * BINIMG_TEST_PNG, while others ask png_supported() at run time. The tests share constants only,
 * so they may run in any order.
 */
#include "binimg/image_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#ifdef BINIMG_TEST_PNG
#include <spng.h>
#include <zlib.h>
#endif

#include "binimg/image.h"
#include "e2e.h"
#include "error_of.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using binimg::GreyImage;
using Values = std::vector<std::uint16_t>;

// The span only points into the string, so the string must outlive it. A temporary passed straight
// into a decoding call lasts until that call's full expression ends, which is enough here.
std::span<const std::uint8_t> as_bytes(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The file name is fixed, which is why refusals obtained through this helper begin with "in.pnm:
// ". The data need not be PNM: the format is told from the bytes.
GreyImage decode(const std::string& bytes, int index = 0) {
  return binimg::decode_grey(as_bytes(bytes), "in.pnm", index);
}

using test_errors::error_of;

// Every netpbm layout, written out by hand: what it must read as.
struct Layout {
  const char* name;
  std::string bytes;
  // Which image of a stream to read, counted from 0.
  int index;
  int width;
  int height;
  // The scale of grey and alpha: 1 for PBM, otherwise the maxval that the header gives.
  unsigned maxval;
  // Samples row by row in the file's own scale, never stretched to 255: a 7 under maxval 15 is
  // expected as 7.
  Values grey;
  // One opacity for each pixel in the same scale as grey, or empty when the file has no alpha
  // channel.
  Values alpha;
};

class Layouts : public testing::TestWithParam<Layout> {};

TEST_P(Layouts, ReadAsTheFormatDocumentsThem) {
  const Layout& c = GetParam();
  const GreyImage image = decode(c.bytes, c.index);
  EXPECT_EQ(image.width, c.width);
  EXPECT_EQ(image.height, c.height);
  EXPECT_EQ(image.maxval, c.maxval);
  EXPECT_EQ(image.values(), c.grey);
  EXPECT_EQ(image.alpha, c.alpha);
}

// The s suffix matters: the raster starts with a zero byte, at which a plain C string would end.
// The four pixels read as 0, 128, 255 and 127, and several stream cases put a second image or
// stray bytes after them.
const std::string kP5_2x2 = "P5\n2 2\n255\n"s + "\x00\x80\xff\x7f"s;

// Raw PBM rows start on a whole byte: a row of 10 pixels takes two bytes, so 0x80 0x40 is ink at
// pixels 0 and 9, and the last six bits are padding. Colours become (299 R + 587 G + 114 B + 500)
// / 1000: pure red at 255 gives 76745 / 1000 = 76, green 150 and blue 29. Two-byte samples have
// the high byte first, so 01 02 is 258. The name of each case becomes part of its test's name, so
// names must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, Layouts,
    testing::Values(
        // PBM: 1 is black ink, read as grey 0; white 0 as grey 1.
        Layout{"plain_pbm_run_together",
               "P1\n# c\n3 2\n010\n1 1\n0",
               0,
               3,
               2,
               1,
               {1, 0, 1, 0, 0, 1},
               {}},
        Layout{"plain_pbm_comment_in_raster", "P1 2 1 1#x\n0", 0, 2, 1, 1, {0, 1}, {}},
        Layout{"raw_pbm_padded_rows",
               "P4\n10 2\n"s + "\x80\x40\xff\xc0"s,
               0,
               10,
               2,
               1,
               {0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
               {}},
        Layout{"plain_pgm_comments_crlf",
               "P2\r\n#a\r\n3\t# b\r\n1 15\n0 7\n15",
               0,
               3,
               1,
               15,
               {0, 7, 15},
               {}},
        Layout{"raw_pgm", kP5_2x2, 0, 2, 2, 255, {0, 128, 255, 127}, {}},
        Layout{"raw_pgm_comment_after_maxval", "P5 1 1 255#z\n"s + "\x2a"s, 0, 1, 1, 255, {42}, {}},
        Layout{"raw_pgm_two_bytes",
               "P5\n2 1\n65535\n"s + "\x01\x02\xff\xff"s,
               0,
               2,
               1,
               65535,
               {0x0102, 65535},
               {}},
        Layout{"raw_pgm_maxval_1", "P5 2 1 1 "s + "\x01\x00"s, 0, 2, 1, 1, {1, 0}, {}},
        Layout{"plain_ppm", "P3 2 1 255 255 0 0  0 0 255", 0, 2, 1, 255, {76, 29}, {}},
        Layout{"raw_ppm", "P6 1 1 255\n"s + "\x00\xff\x00"s, 0, 1, 1, 255, {150}, {}},
        Layout{"raw_ppm_two_bytes",
               "P6 1 1 1000\n"s + "\x03\xe8\x03\xe8\x03\xe8"s,
               0,
               1,
               1,
               1000,
               {1000},
               {}},
        Layout{"pam_grey",
               "P7\nWIDTH 2\n# c\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\n"s +
                   "TUPLTYPE GRAYSCALE\nENDHDR\n\x05\x06"s,
               0,
               2,
               1,
               255,
               {5, 6},
               {}},
        Layout{"pam_blackandwhite",
               "P7\nHEIGHT 1\nWIDTH 2\nDEPTH 1\nMAXVAL 1\nENDHDR\n\x01\x00"s,
               0,
               2,
               1,
               1,
               {1, 0},
               {}},
        Layout{"pam_grey_alpha",
               "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n"s + "\x09\x00"s,
               0,
               1,
               1,
               255,
               {9},
               {0}},
        Layout{"pam_rgb",
               "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 3\nMAXVAL 255\nENDHDR\n\xff\x00\x00"s,
               0,
               1,
               1,
               255,
               {76},
               {}},
        Layout{"pam_rgba_two_bytes",
               "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 4\nMAXVAL 65535\nENDHDR\n"s +
                   "\xff\xff\xff\xff\xff\xff\x80\x00"s,
               0,
               1,
               1,
               65535,
               {65535},
               {0x8000}},
        Layout{"second_of_two_raw", kP5_2x2 + "P5 1 1 255\n\x09"s, 1, 1, 1, 255, {9}, {}},
        Layout{"first_of_two_raw",
               kP5_2x2 + "P5 1 1 255\n\x09"s,
               0,
               2,
               2,
               255,
               {0, 128, 255, 127},
               {}},
        Layout{"second_after_plain", "P2 1 1 9 4\n\nP1 1 1 1", 1, 1, 1, 1, {0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Refusals: each names the file and what is wrong.
struct Bad {
  const char* name;
  std::string bytes;
  // The text after "in.pnm: ", which the test puts in front before it compares.
  std::string message;
  // Left at 0 except in the cases about a later image of a stream or an index that does not exist.
  int index = 0;
};

class Refusals : public testing::TestWithParam<Bad> {};

// The whole message is compared, so rewording a refusal in the library has to be matched in the
// table below.
TEST_P(Refusals, NameTheFileAndTheFault) {
  const Bad& c = GetParam();
  EXPECT_EQ(error_of([&] { decode(c.bytes, c.index); }), "in.pnm: " + c.message);
}

// Rows in the messages count from 1: three bytes of a 2 x 3 raster fill row 1 and half of row 2,
// hence "row 2 of 3". A side of 2147483648 is one more than an int holds, and the product case, at
// six bytes a pixel, is beyond 64 bits too. A number too long to hold is reported as beyond
// 1099511627776, which is 2^40. The 16000 x 16000 case stays below the default pixel limit, so it
// is the missing raster that gets reported.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, Refusals,
    testing::Values(
        Bad{"empty", "", "the file is empty"}, Bad{"text", "hello", "not a PNM or PNG file"},
        Bad{"p8", "P8 1 1", "not a PNM or PNG file"},
        Bad{"header_ends", "P5 2 2", "the header ends early"},
        Bad{"header_ends_in_comment", "P5 2 2 # 255", "the header ends early"},
        Bad{"letter_for_number", "P5 2 x 255\n", "bad number in the header"},
        Bad{"negative", "P2 -2 2 255\n", "bad number in the header"},
        Bad{"width_zero", "P5 0 2 255\n", "width 0 is not valid"},
        Bad{"height_zero", "P4 2 0\n", "height 0 is not valid"},
        Bad{"maxval_zero", "P5 1 1 0\n\x01"s, "maxval 0 is not between 1 and 65535"},
        Bad{"maxval_big", "P5 1 1 65536\n\x01"s, "maxval 65536 is not between 1 and 65535"},
        Bad{"no_space_after_maxval", "P5 1 1 255x", "no white space after the header"},
        Bad{"side_past_int", "P5 2147483648 1 255\n", "image size 2147483648 x 1 is too large"},
        Bad{"product_overflows", "P6 2147483647 2147483647 65535\n",
            "image size 2147483647 x 2147483647 is too large"},
        Bad{"huge_number", "P5 99999999999999999999999 1 255\n",
            "image size beyond 1099511627776 x 1 is too large"},
        Bad{"raw_ends", "P5 2 3 255\n\x01\x02\x03"s, "the pixels end early at row 2 of 3"},
        Bad{"raw_no_raster", "P5 2 3 255", "the pixels end early at row 1 of 3"},
        Bad{"big_header_small_file", "P5 16000 16000 255\n\x01"s,
            "the pixels end early at row 1 of 16000"},
        Bad{"raw_pbm_ends", "P4 9 2\n\x01\x02\x03"s, "the pixels end early at row 2 of 2"},
        Bad{"plain_ends", "P2 2 2 9 1 2 3", "the pixels end early at row 2 of 2"},
        Bad{"plain_pbm_ends", "P1 2 2 0 1 0", "the pixels end early at row 2 of 2"},
        Bad{"plain_bad_sample", "P2 2 1 9 1 x", "bad plain sample at row 1"},
        Bad{"plain_pbm_bad_sample", "P1 2 1 0 2", "bad plain sample at row 1"},
        Bad{"plain_above_maxval", "P2 1 2 9 1 10", "sample 10 above maxval 9 at row 2"},
        Bad{"raw_above_maxval", "P5 1 1 100\n\x65"s, "sample 101 above maxval 100 at row 1"},
        Bad{"raw16_above_maxval", "P5 1 1 300\n\x01\x2d"s, "sample 301 above maxval 300 at row 1"},
        Bad{"pam_unknown_field", "P7\nWIDTH 1\nCOLOUR 3\n", "PAM header: unknown field COLOUR"},
        Bad{"pam_no_depth", "P7\nWIDTH 1\nHEIGHT 1\nMAXVAL 1\nENDHDR\n\x01"s,
            "PAM header: no DEPTH"},
        Bad{"pam_depth_5", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 5\nMAXVAL 1\nENDHDR\n\x01"s,
            "depth 5 is not supported"},
        Bad{"pam_no_endhdr", "P7\nWIDTH 1\nHEIGHT 1\n", "the header ends early"},
        Bad{"pam_bad_number", "P7\nWIDTH one\n", "bad number in the header"},
        Bad{"index_past_end", kP5_2x2 + "\n", "image 1 not found: the file holds 1", 1},
        Bad{"index_past_garbage", kP5_2x2 + "junk", "image 1 not found: the file holds 1", 1},
        Bad{"second_truncated", kP5_2x2 + "P5 2 2 255\n\x01"s, "the pixels end early at row 1 of 2",
            1},
        Bad{"negative_index", kP5_2x2, "image -1 not found", -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Builds a grey image without a file. Leaving alpha out means that there is no transparency. The
// refusal tests also use it with sizes and value counts that do not agree.
GreyImage grey_of(int width, int height, unsigned maxval, Values grey, Values alpha = {}) {
  return GreyImage::of(width, height, maxval, grey, std::move(alpha));
}

// Copies exactly width bytes from each row's own pointer, so the result depends on the pixels
// alone and not on how far apart the rows lie in memory.
std::vector<std::uint8_t> pixels_of(const binimg::Image& image) {
  std::vector<std::uint8_t> out;
  for (int y = 0; y < image.height(); ++y) {
    out.insert(out.end(), image.row(y), image.row(y) + image.width());
  }
  return out;
}

// Without a level, a grey g is foreground when 2g is at least the maxval. With 255 that splits 127
// (254, background) from 128 (256, foreground).
TEST(ImageFileBinarize, HalfTheMaxvalByDefaultAndAnyLevelOrInversion) {
  const GreyImage odd = grey_of(4, 1, 255, {0, 127, 128, 255});
  EXPECT_EQ(pixels_of(binimg::binarize(odd)), (std::vector<std::uint8_t>{0, 0, 255, 255}));
  // A level that is given is itself foreground, so 127 now passes.
  EXPECT_EQ(pixels_of(binimg::binarize(odd, {127, false})),
            (std::vector<std::uint8_t>{0, 255, 255, 255}));
  // With no level, inversion swaps the two sides of the default threshold and does not move it.
  EXPECT_EQ(pixels_of(binimg::binarize(odd, {std::nullopt, true})),
            (std::vector<std::uint8_t>{255, 255, 0, 0}));
  // An even maxval: half of it is itself foreground.
  const GreyImage even = grey_of(3, 1, 4, {1, 2, 3});
  // Twice 2 is 4, which reaches the maxval, so the middle value passes.
  EXPECT_EQ(pixels_of(binimg::binarize(even)), (std::vector<std::uint8_t>{0, 255, 255}));
  // PBM's white (1) is foreground, its black ink background unless inverted.
  const GreyImage pbm = decode("P1 2 1 1 0");
  EXPECT_EQ(pixels_of(binimg::binarize(pbm)), (std::vector<std::uint8_t>{0, 255}));
  EXPECT_EQ(pixels_of(binimg::binarize(pbm, {std::nullopt, true})),
            (std::vector<std::uint8_t>{255, 0}));
}

// Opacity is applied after inversion. The fourth pixel shows why: it is black and transparent, and
// inversion alone would make it 255.
TEST(ImageFileBinarize, TransparentPixelsAreBackgroundEitherWay) {
  // White and black, each opaque and transparent.
  const GreyImage image = grey_of(4, 1, 255, {255, 255, 0, 0}, {255, 0, 255, 0});
  EXPECT_EQ(pixels_of(binimg::binarize(image)), (std::vector<std::uint8_t>{255, 0, 0, 0}));
  EXPECT_EQ(pixels_of(binimg::binarize(image, {std::nullopt, true})),
            (std::vector<std::uint8_t>{0, 0, 255, 0}));
}

// Only the first case pins the wording; the others just need a refusal: two opacities for one
// pixel, maxval 0, and a negative width.
TEST(ImageFileBinarize, InconsistentGreyImagesAreRefused) {
  EXPECT_EQ(error_of([] {
              binimg::binarize(grey_of(2, 2, 255, {1, 2, 3}));
            }),
            "binarize: grey image of 2 x 2 with 3 grey and 0 opacity values, maxval 255, is not "
            "valid");
  EXPECT_NE(error_of([] { binimg::binarize(grey_of(1, 1, 255, {1}, {1, 2})); }), "(no error)");
  EXPECT_NE(error_of([] { binimg::binarize(grey_of(1, 1, 0, {0})); }), "(no error)");
  EXPECT_NE(error_of([] { binimg::binarize(grey_of(-1, 1, 255, {})); }), "(no error)");
  // Zero values do agree with a size of 0 x 0, so here it is the empty size itself that has to be
  // refused.
  EXPECT_NE(error_of([] { binimg::binarize(grey_of(0, 0, 255, {})); }), "(no error)");
}

// Only the ending after the last dot of the last path component counts, in either case. A dot in a
// directory's name does not help, nor does a bare "pgm" without a dot. An unknown ending gives
// nullopt, not an error, so the caller decides what follows.
TEST(ImageFileFormat, FromTheExtension) {
  using binimg::ImageFormat;
  EXPECT_EQ(binimg::format_for_path("a/b.pgm"), ImageFormat::pgm);
  EXPECT_EQ(binimg::format_for_path("B.PBM"), ImageFormat::pbm);
  EXPECT_EQ(binimg::format_for_path(".x.Png"), ImageFormat::png);
  EXPECT_EQ(binimg::format_for_path("a.pgm/b"), std::nullopt);
  EXPECT_EQ(binimg::format_for_path("a.ppm"), std::nullopt);
  EXPECT_EQ(binimg::format_for_path("pgm"), std::nullopt);
  EXPECT_EQ(binimg::format_for_path("a.pgmx"), std::nullopt);
}

// An image with every kind of pixel, at a width that is not a whole number of bytes.
binimg::Image sample_image() {
  // Eleven pixels make two bytes a row in PBM, with five bits of padding that must not come back
  // as pixels.
  binimg::Image image(11, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 11; ++x) {
      // Foreground falls where x + y is a multiple of 4: columns 0, 4, 8 in row 0, then 3, 7, then
      // 2, 6, 10. Each row differs from the one before, so a row written twice or shifted shows
      // up.
      image.row(y)[x] = (x * 7 + y * 3) % 4 == 0 ? 255 : 0;
    }
  }
  return image;
}

// Runs a writer on a temporary stream and returns every byte it wrote.
std::string written(const std::function<void(std::FILE*)>& write) {
  std::FILE* const out = std::tmpfile();
  write(out);
  // A stream opened for both needs a reposition between writing and reading; rewind also flushes
  // what is still buffered.
  std::rewind(out);
  std::string bytes;
  // The result of fgetc stays an int until it has been compared with EOF; narrowed to char first,
  // a 0xff pixel could pass for the end of the file.
  for (int c; (c = std::fgetc(out)) != EOF;) {
    bytes += static_cast<char>(c);
  }
  std::fclose(out);
  return bytes;
}

TEST(ImageFileWrite, PgmIsTheSuitesOwnForm) {
  binimg::Image image(2, 1);
  image.row(0)[1] = 255;
  // The comment line is part of the expected header. The raster is built with an explicit length
  // because its first byte is zero.
  EXPECT_EQ(
      written(
          [&](std::FILE* out) { binimg::write_image(out, image, binimg::ImageFormat::pgm, "o"); }),
      std::string("P5\n# Created by Image Processing\n2 1\n255\n") + std::string("\x00\xff", 2));
}

// PNG is in the list without asking png_supported(), so the empty image must be refused before the
// format matters, even in a build that cannot write PNG.
TEST(ImageFileWrite, EmptyImagesAreRefused) {
  for (const auto format :
       {binimg::ImageFormat::pgm, binimg::ImageFormat::pbm, binimg::ImageFormat::png}) {
    EXPECT_EQ(
        error_of([&] {
          written([&](std::FILE* out) { binimg::write_image(out, binimg::Image(), format, "o"); });
        }),
        "o: an empty image cannot be written");
  }
  // No values for 0 x 0 agree in number, so the message must come from the empty size and not from
  // the check of the count.
  EXPECT_EQ(error_of([] {
              written([](std::FILE* out) {
                binimg::write_image16(out, {}, 0, 0, binimg::ImageFormat::pgm, "o");
              });
            }),
            "o: an empty image cannot be written");
}

// The maxval is 65535 whatever the values are, and 0x0102 must come out as the bytes 01 02 on
// every machine, the high byte first as PGM requires.
TEST(ImageFileWrite, SixteenBitPgmIsBigEndian) {
  const Values values = {0x0102, 0xfffe};
  EXPECT_EQ(written([&](std::FILE* out) {
              binimg::write_image16(out, values, 2, 1, binimg::ImageFormat::pgm, "o");
            }),
            std::string("P5\n# Created by Image Processing\n2 1\n65535\n") + "\x01\x02\xff\xfe");
  EXPECT_EQ(error_of([&] {
              written([&](std::FILE* out) {
                binimg::write_image16(out, values, 2, 1, binimg::ImageFormat::pbm, "o");
              });
            }),
            "o: a 16-bit image cannot be written as PBM");
  // Two values cannot fill 3 x 1, and the writer has to notice that before it reads past them.
  EXPECT_EQ(error_of([&] {
              written([&](std::FILE* out) {
                binimg::write_image16(out, values, 3, 1, binimg::ImageFormat::pgm, "o");
              });
            }),
            "o: 2 values for an image of 3 x 1");
}

// Colour: P6 or RGB PNG, read back as the reader's grey (299 R + 587 G + 114 B + 500) / 1000.
TEST(ImageFileWrite, ColourReadsBackAsItsGrey) {
  const std::vector<std::uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 10, 20, 30};
  // The last pixel shows the rounding: 10, 20, 30 give 2990 + 11740 + 3420 + 500 = 18650, which
  // divided by 1000 is 18.
  const Values grey = {76, 150, 29, 18};
  // For colour, ImageFormat::pgm means a P6 file. Its header has no comment line, unlike the grey
  // PGM, and is exactly the 11 characters compared here.
  EXPECT_EQ(written([&](std::FILE* out) {
              binimg::write_rgb(out, rgb, 2, 2, binimg::ImageFormat::pgm, "o");
            }).substr(0, 11),
            "P6\n2 2\n255\n");
  for (const auto format : {binimg::ImageFormat::pgm, binimg::ImageFormat::png}) {
    // A build without PNG still checks the P6 half.
    if (format == binimg::ImageFormat::png && !binimg::png_supported()) {
      continue;
    }
    const std::string bytes =
        written([&](std::FILE* out) { binimg::write_rgb(out, rgb, 2, 2, format, "o"); });
    EXPECT_EQ(decode(bytes).values(), grey);
  }
  EXPECT_EQ(error_of([&] {
              written([&](std::FILE* out) {
                binimg::write_rgb(out, rgb, 2, 2, binimg::ImageFormat::pbm, "o");
              });
            }),
            "o: a colour image cannot be written as PBM");
  // A 3 x 2 colour image needs 18 bytes, three for each pixel, and only 12 are given.
  EXPECT_EQ(error_of([&] {
              written([&](std::FILE* out) {
                binimg::write_rgb(out, rgb, 3, 2, binimg::ImageFormat::pgm, "o");
              });
            }),
            "o: 12 bytes for a colour image of 3 x 2");
}

TEST(ImageFileWrite, EveryFormatReadsBackTheSameBinaryImage) {
  const binimg::Image image = sample_image();
  for (const auto format :
       {binimg::ImageFormat::pgm, binimg::ImageFormat::pbm, binimg::ImageFormat::png}) {
    if (format == binimg::ImageFormat::png && !binimg::png_supported()) {
      continue;
    }
    SCOPED_TRACE(static_cast<int>(format));
    const std::string bytes =
        written([&](std::FILE* out) { binimg::write_image(out, image, format, "o"); });
    // In PBM the foreground takes the longest way round: 255 is stored as white, bit 0, which
    // reads as grey 1 of maxval 1 and passes the default threshold back to 255.
    EXPECT_EQ(pixels_of(binimg::binarize(decode(bytes))), pixels_of(image));
  }
}

TEST(ImageFileWrite, FilesGoThroughAtomicOutput) {
  const e2e::Scratch scratch;
  const fs::path path = scratch.path() / "out.pbm";
  binimg::write_image_file(path.string(), sample_image(), binimg::ImageFormat::pbm);
  EXPECT_EQ(pixels_of(binimg::read_binary(path.string())), pixels_of(sample_image()));
  // The directory "no" does not exist, so no file can be created beside the target. The message
  // must name the path that the caller asked for.
  const std::string missing = (scratch.path() / "no" / "out.pgm").string();
  EXPECT_NE(error_of([&] {
              binimg::write_image_file(missing, sample_image(), binimg::ImageFormat::pgm);
            }).find("cannot create a file beside " + missing),
            std::string::npos);
  // Sevens are far below the maxval of 65535, so equality also shows that 16-bit values are not
  // rescaled on the way out or in.
  const Values values(33, 7);
  binimg::write_image16_file((scratch.path() / "l.pgm").string(), values, 11, 3,
                             binimg::ImageFormat::pgm);
  EXPECT_EQ(binimg::read_grey((scratch.path() / "l.pgm").string()).values(), values);
}

TEST(ImageFileRead, UnreadableFileIsNamed) {
  EXPECT_EQ(error_of([] { binimg::read_grey("/nonexistent/x.pgm"); }),
            "cannot read /nonexistent/x.pgm: No such file or directory");
  // For a directory only the start of the message is checked, and the system's reason after it is
  // left open. rfind with position 0 tests for a prefix.
  EXPECT_EQ(error_of([] { binimg::read_grey("/"); }).rfind("cannot read /: ", 0), 0U);
}

// The limit holds at its value exactly, for the image the index picks, before the raster is read.
TEST(ImageFileRead, PixelLimitIsCheckedBeforeTheRaster) {
  const std::string small = "P5 3 2 255\n" + std::string(6, '\x07');
  const std::string stream = small + "P5 300 300 255\n";  // the second image's raster is missing
  const auto limited = [](std::optional<std::uint64_t> max, int index) {
    binimg::ReadOptions options;
    options.index = index;
    options.max_pixels = max;
    return options;
  };
  // Six pixels under a limit of six are accepted; a limit of five refuses them.
  EXPECT_EQ(binimg::decode_grey(as_bytes(small), "in.pgm", limited(6, 0)).pixels(), 6U);
  EXPECT_EQ(error_of([&] { binimg::decode_grey(as_bytes(small), "in.pgm", limited(5, 0)); }),
            "in.pgm: image size 3 x 2 is over the limit of 5 pixels");
  // The second image has 90000 pixels, yet reading the first under a limit of 6 works, because
  // only the chosen image is measured.
  EXPECT_EQ(binimg::decode_grey(as_bytes(stream), "in.pgm", limited(6, 0)).pixels(), 6U);
  // The limit is one less than 300 x 300. Had the reader gone to the raster first, the missing
  // pixels would be reported instead, as they are below with no limit.
  EXPECT_EQ(error_of([&] { binimg::decode_grey(as_bytes(stream), "in.pgm", limited(89999, 1)); }),
            "in.pgm: image size 300 x 300 is over the limit of 89999 pixels");
  EXPECT_EQ(
      error_of([&] { binimg::decode_grey(as_bytes(stream), "in.pgm", limited(std::nullopt, 1)); }),
      "in.pgm: the pixels end early at row 1 of 300");
  // The default limit is 268435456 pixels, exactly 16384 x 16384; one more column is refused.
  EXPECT_NO_THROW(binimg::check_pixel_limit(binimg::ReadOptions{}, 16384, 16384, "x"));
  EXPECT_THROW(binimg::check_pixel_limit(binimg::ReadOptions{}, 16385, 16384, "x"), binimg::Error);
  // The product is 2^80, which wraps to 0 in 64 bits, so multiplying first and comparing
  // afterwards would let this size through.
  EXPECT_THROW(binimg::check_pixel_limit(binimg::ReadOptions{}, std::uint64_t{1} << 40,
                                         std::uint64_t{1} << 40, "x"),
               binimg::Error);
}

// A stream's images are counted as --index finds them; a damaged one counts (reading it names
// the fault), bytes that begin no image end the count.
TEST(ImageFileCount, EveryImageOfAStream) {
  const std::string one = "P5 2 1 255\n\x01\x02"s;
  const struct {
    const char* name;
    // Cases that hold a zero byte would need the s suffix on their literals; the ones below avoid
    // zero bytes in the raster.
    std::string bytes;
    int count;
    const char* last_fault;  // of reading the last image counted; null when it reads
  } cases[] = {
      {"one", one, 1, nullptr},
      {"three_raw", one + one + "P4 3 1\n\xa0"s, 3, nullptr},
      {"plain_with_space_between", "P2 1 1 9 4\n\n  P1 2 1 0 1\nP3 1 1 9 1 2 3 \n", 3, nullptr},
      {"pam_then_pgm", "P7\nWIDTH 1\nHEIGHT 1\nDEPTH 1\nMAXVAL 255\nENDHDR\n\x05"s + one, 2,
       nullptr},
      {"trailing_bytes", one + "garbage", 1, nullptr},
      {"damaged_second", one + "P5 2 2 255\n\x01", 2, "in.pnm: the pixels end early at row 1 of 2"},
      {"damaged_header", one + "P5 x", 2, "in.pnm: bad number in the header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The damaged cases are counted without an exception: counting needs to recognise where an
    // image begins, and the fault waits for the read.
    EXPECT_EQ(binimg::count_images(as_bytes(c.bytes), "in.pnm"), c.count);
    // Every image counted is one --index reaches; past them, none is found.
    if (c.last_fault == nullptr) {
      // Indexes start at 0, so count - 1 is the last image and count is the first index that must
      // be refused.
      EXPECT_NO_THROW(decode(c.bytes, c.count - 1));
      EXPECT_EQ(error_of([&] { decode(c.bytes, c.count); }),
                "in.pnm: image " + std::to_string(c.count) + " not found: the file holds " +
                    std::to_string(c.count));
    } else {
      EXPECT_EQ(error_of([&] { decode(c.bytes, c.count - 1); }), c.last_fault);
    }
  }
  // 0xa0 begins with the bits 101, which is ink, white, ink, or grey 0, 1, 0.
  EXPECT_EQ(decode(one + one + "P4 3 1\n\xa0"s, 2).values(), (Values{0, 1, 0}));
  // Bytes that begin no image end a count once there has been an image; at the very start they are
  // a refusal, not a count of 0.
  EXPECT_EQ(error_of([] { binimg::count_images(as_bytes("hello"), "in.pnm"); }),
            "in.pnm: not a PNM or PNG file");
}

// What a read gives: its pixels, or its refusal word for word.
struct Outcome {
  std::vector<std::uint8_t> pixels;
  std::string error;
  // Both members are compared, so a refusal equals only a refusal with the same words and can
  // never match an image.
  bool operator==(const Outcome&) const = default;
};

// Fills pixels or error, not both. Only binimg::Error is caught; another exception passes through
// and fails the test.
Outcome outcome_of(const std::function<binimg::Image()>& read) {
  Outcome outcome;
  try {
    outcome.pixels = pixels_of(read());
  } catch (const binimg::Error& e) {
    outcome.error = e.what();
  }
  return outcome;
}

// Each byte is less than below: 256 allows every value, and 101 keeps samples within a maxval of
// 100. The seed is fixed, so a failure can be repeated with the same bytes.
std::string random_bytes(std::size_t n, unsigned below, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(n, '\0');
  for (char& c : bytes) {
    c = static_cast<char>(random() % below);
  }
  return bytes;
}

// Reading straight into a binary image gives binarize's pixels of the grey reading, or the grey
// reading's refusal, for every form and threshold: the raw rasters that go the short way (whole
// in memory, and from a file larger than what is read with the header), and those that do not.
TEST(ImageFileBinaryRead, SameAsTheGreyReadingThresholded) {
  // At 76800 bytes the raster is large enough for the case of a file that is not all read along
  // with its header.
  const std::string big_p5 = "P5\n320 240\n255\n" + random_bytes(320 * 240, 256, 1);
  std::string over_maxval = "P5 300 250 100\n" + random_bytes(300 * 250, 101, 2);
  // Only the very last sample is above the maxval, so a reader that checks just the beginning, or
  // skips the check on the short way, would return pixels where the grey reading refuses.
  over_maxval.back() = 101;
  const struct {
    const char* name;
    std::string bytes;
    int index = 0;
    // The limited case sets this to 320 * 240 - 1, one pixel too few. In the PBM cases, 1001
    // pixels take 126 bytes a row and 13 pixels take 2.
    std::optional<std::uint64_t> max_pixels = binimg::kDefaultMaxPixels;
  } cases[] = {
      {"p5_255", big_p5},
      {"p5_maxval_100", "P5 300 250 100\n" + random_bytes(300 * 250, 101, 3)},
      {"p5_over_maxval", over_maxval},
      {"p5_truncated", big_p5.substr(0, big_p5.size() - 500)},
      {"p5_over_the_pixel_limit", big_p5, 0, 320 * 240 - 1},
      {"p5_header_past_the_first_bytes",
       "P5 320 240\n#" + std::string(70000, 'c') + "\n255\n" + random_bytes(320 * 240, 256, 4)},
      {"p5_second_of_a_stream", "P5 1 1 255\n\x01"s + big_p5, 1},
      {"p4_big", "P4 1001 600\n" + random_bytes(126 * 600, 256, 5)},
      {"p4_small", "P4 13 3\n" + random_bytes(6, 256, 6)},
      {"p2_plain", "P2 3 1 9 0 5 9\n"},
      {"p5_16_bit", "P5 2 1 65535\n\x80\x00\x7f\xff"s},
      {"pam_grey_alpha", "P7\nWIDTH 2\nHEIGHT 1\nDEPTH 2\nMAXVAL 255\nENDHDR\n\xff\x80\xff\x00"s},
      {"not_an_image", "hello"},
  };
  // Level 0 puts even the darkest opaque grey in the foreground, and 200 lies above the maxval of
  // several cases, such as 100 and 9. Otsu's method picks its level from the histogram of the
  // whole image, so no pixel can be decided until all have been seen.
  const binimg::Threshold thresholds[] = {
      {},
      {1, false},
      {0, false},
      {std::nullopt, true},
      {0, true},
      {200, false},
      {std::nullopt, false, binimg::ThresholdMethod::otsu},
  };
  const e2e::Scratch scratch;
  for (const auto& c : cases) {
    const std::string path = (scratch.path() / (std::string(c.name) + ".pnm")).string();
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the reads below open it.
    std::ofstream(path, std::ios::binary) << c.bytes;
    binimg::ReadOptions options;
    options.index = c.index;
    options.max_pixels = c.max_pixels;
    for (const binimg::Threshold& threshold : thresholds) {
      SCOPED_TRACE(std::string(c.name) + " level " +
                   (threshold.level ? std::to_string(*threshold.level) : "default") +
                   (threshold.invert ? " inverted" : "") + " method " +
                   std::string(binimg::threshold_method_name(threshold.method)));
      // The reference is the longer way, a grey reading followed by binarize. The other two reads
      // are given the same path as their name, since their refusals must match it word for word.
      const Outcome expected =
          outcome_of([&] { return binimg::binarize(binimg::read_grey(path, options), threshold); });
      // Guards the reference itself: if it fails, it has to be with a message that names this
      // file.
      ASSERT_TRUE(expected.error.empty() || expected.error.rfind(path + ": ", 0) == 0);
      std::vector<unsigned> asked;
      const binimg::ThresholdFor threshold_for = [&](unsigned maxval) {
        // Records each request, so the number of calls is checked as well as the maxval handed
        // over.
        asked.push_back(maxval);
        return threshold;
      };
      EXPECT_EQ(outcome_of([&] {
                  return binimg::decode_binary(as_bytes(c.bytes), path, options, threshold_for);
                }),
                expected);
      EXPECT_EQ(outcome_of([&] { return binimg::read_binary(path, options, threshold_for); }),
                expected);
      // The threshold is asked for once a read, with the file's maxval.
      if (expected.error.empty()) {
        const unsigned maxval = binimg::read_grey(path, options).maxval;
        // Two entries, one from decode_binary and one from read_binary. A refused read may stop
        // before it needs a threshold, so this is checked only when the reading succeeds.
        EXPECT_EQ(asked, (std::vector<unsigned>{maxval, maxval}));
      }
    }
  }
  // A stream already past some bytes is read from where it stands.
  const std::string path = (scratch.path() / "after.pnm").string();
  std::ofstream(path, std::ios::binary) << "junk" << big_p5;
  std::FILE* const stream = std::fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // Skips the four bytes of "junk". A reader that went back to the start of the file would find no
  // image there.
  ASSERT_EQ(std::fseek(stream, 4, SEEK_SET), 0);
  const binimg::Image image = binimg::read_binary(stream, "after.pnm", binimg::ReadOptions{},
                                                  [](unsigned) { return binimg::Threshold{}; });
  // The stream is still the caller's to close after read_binary has used it.
  std::fclose(stream);
  EXPECT_EQ(pixels_of(image), pixels_of(binimg::binarize(decode(big_p5))));
}

#ifdef BINIMG_TEST_PNG

// A PNG written by libspng itself from samples in the PNG's own layout.
std::string png_of(int width, int height, int bits, int colour_type,
                   const std::vector<std::uint8_t>& rows,
                   const std::vector<spng_plte_entry>& palette = {},
                   const spng_trns* trns = nullptr) {
  spng_ctx* const ctx = spng_ctx_new(SPNG_CTX_ENCODER);
  // Makes libspng collect the file in memory, which spng_get_png_buffer relies on below.
  spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
  spng_ihdr ihdr{};
  ihdr.width = static_cast<std::uint32_t>(width);
  ihdr.height = static_cast<std::uint32_t>(height);
  ihdr.bit_depth = static_cast<std::uint8_t>(bits);
  ihdr.color_type = static_cast<std::uint8_t>(colour_type);
  EXPECT_EQ(spng_set_ihdr(ctx, &ihdr), 0);
  if (!palette.empty()) {
    spng_plte plte{};
    plte.n_entries = static_cast<std::uint32_t>(palette.size());
    // The entries are a fixed array of 256 and the copy does not check, so a palette must not be
    // longer than that.
    std::copy(palette.begin(), palette.end(), plte.entries);
    EXPECT_EQ(spng_set_plte(ctx, &plte), 0);
  }
  // This comes after the palette because for an indexed image the transparency entries refer to
  // the palette's colours.
  if (trns != nullptr) {
    // libspng takes a pointer to non-const, so it gets a copy of the caller's struct.
    spng_trns copy = *trns;
    EXPECT_EQ(spng_set_trns(ctx, &copy), 0);
  }
  // SPNG_FMT_PNG takes the rows as already being in the layout the header describes, so their
  // total size must fit the width, height, depth and colour type exactly. Finalizing also writes
  // the IEND chunk.
  EXPECT_EQ(spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE),
            0);
  std::size_t size = 0;
  int error = 0;
  void* const buffer = spng_get_png_buffer(ctx, &size, &error);
  // Copied with its length, since a PNG contains zero bytes, and before the buffer is freed:
  // libspng hands over ownership of it to the caller.
  std::string bytes(static_cast<const char*>(buffer), size);
  std::free(buffer);
  spng_ctx_free(ctx);
  return bytes;
}

struct PngCase {
  const char* name;
  int bits;
  int colour_type;
  std::vector<std::uint8_t> rows;  // one row of pixels, in the PNG's layout (host order at 16)
  // 255 for depths up to 8 bits, to which the smaller depths are stretched, and 65535 for 16 bits.
  unsigned maxval;
  // Its length is also the width of the image, so it must count the pixels and leave out the
  // padding bits of the last byte.
  Values grey;
  Values alpha = {};
  std::vector<spng_plte_entry> palette = {};
  // Adds the transparency chunk that the test builds, which makes grey 0 or palette entry 0
  // transparent.
  bool with_trns = false;
};

// Copies the samples in the machine's own byte order, as libspng expects them for 16 bits when
// encoding. The swap to the PNG's high byte first is left to the library.
std::vector<std::uint8_t> host16(std::initializer_list<std::uint16_t> samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), std::data(samples), bytes.size());
  return bytes;
}

class PngForms : public testing::TestWithParam<PngCase> {};

TEST_P(PngForms, EveryBitDepthAndColourType) {
  const PngCase& c = GetParam();
  const int width = static_cast<int>(c.grey.size());
  // One struct serves both uses: gray is for greyscale images, the type 3 entries for indexed
  // ones. Only the first palette entry is given an opacity, so the remaining ones stay opaque.
  spng_trns trns{};
  trns.gray = 0;  // grey 0 transparent
  trns.type3_alpha[0] = 0;
  trns.n_type3_entries = 1;
  const std::string bytes =
      png_of(width, 1, c.bits, c.colour_type, c.rows, c.palette, c.with_trns ? &trns : nullptr);
  const GreyImage image = binimg::decode_grey(as_bytes(bytes), "in.png");
  EXPECT_EQ(image.width, width);
  EXPECT_EQ(image.height, 1);
  EXPECT_EQ(image.maxval, c.maxval);
  EXPECT_EQ(image.values(), c.grey);
  EXPECT_EQ(image.alpha, c.alpha);
}

// Red, green, blue and white, which read as 76, 150, 29 and 255, so each index can be told from
// the others by its grey.
const std::vector<spng_plte_entry> kPalette = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}};

// Small depths are packed from the high bits down: 0x1b is 00 01 10 11, so as 2-bit grey it gives
// 0, 1, 2, 3 times 85, and as palette indexes the four colours in order. Four-bit samples are
// multiplied by 17, so 7 becomes 119. In the 16-bit colour case pure blue gives (114 * 65535 +
// 500) / 1000 = 7471, computed at full depth and not from 8 bits.
INSTANTIATE_TEST_SUITE_P(
    ImageFile, PngForms,
    testing::Values(
        PngCase{"grey1", 1, SPNG_COLOR_TYPE_GRAYSCALE, {0xa0}, 255, {255, 0, 255}, {}},
        PngCase{"grey2", 2, SPNG_COLOR_TYPE_GRAYSCALE, {0x1b}, 255, {0, 85, 170, 255}, {}},
        PngCase{"grey4", 4, SPNG_COLOR_TYPE_GRAYSCALE, {0x0f, 0x70}, 255, {0, 255, 119}, {}},
        PngCase{"grey8", 8, SPNG_COLOR_TYPE_GRAYSCALE, {3, 200}, 255, {3, 200}, {}},
        PngCase{
            "grey16", 16, SPNG_COLOR_TYPE_GRAYSCALE, host16({258, 65535}), 65535, {258, 65535}, {}},
        PngCase{
            "grey8_trns", 8, SPNG_COLOR_TYPE_GRAYSCALE, {0, 9}, 255, {0, 9}, {0, 255}, {}, true},
        PngCase{"grey_alpha8",
                8,
                SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                {10, 20, 30, 40},
                255,
                {10, 30},
                {20, 40}},
        PngCase{"grey_alpha16",
                16,
                SPNG_COLOR_TYPE_GRAYSCALE_ALPHA,
                host16({1000, 2, 3, 65535}),
                65535,
                {1000, 3},
                {2, 65535}},
        PngCase{"rgb8", 8, SPNG_COLOR_TYPE_TRUECOLOR, {255, 0, 0, 0, 255, 0}, 255, {76, 150}, {}},
        PngCase{"rgb16", 16, SPNG_COLOR_TYPE_TRUECOLOR, host16({0, 0, 65535}), 65535, {7471}, {}},
        PngCase{"rgba8", 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, {0, 0, 255, 7}, 255, {29}, {7}},
        PngCase{"rgba16",
                16,
                SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                host16({65535, 65535, 65535, 9}),
                65535,
                {65535},
                {9}},
        PngCase{"palette1",
                1,
                SPNG_COLOR_TYPE_INDEXED,
                {0x40},
                255,
                {76, 150},
                {},
                {kPalette.begin(), kPalette.begin() + 2}},
        PngCase{
            "palette2", 2, SPNG_COLOR_TYPE_INDEXED, {0x1b}, 255, {76, 150, 29, 255}, {}, kPalette},
        PngCase{"palette4", 4, SPNG_COLOR_TYPE_INDEXED, {0x32}, 255, {255, 29}, {}, kPalette},
        PngCase{"palette8", 8, SPNG_COLOR_TYPE_INDEXED, {1, 3}, 255, {150, 255}, {}, kPalette},
        PngCase{"palette8_trns",
                8,
                SPNG_COLOR_TYPE_INDEXED,
                {0, 3},
                255,
                {76, 255},
                {0, 255},
                kPalette,
                true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageFilePng, DamagedFilesAreRefused) {
  const std::string good =
      png_of(8, 8, 8, SPNG_COLOR_TYPE_GRAYSCALE, std::vector<std::uint8_t>(64, 9));
  ASSERT_EQ(binimg::decode_grey(as_bytes(good), "in.png").values(), Values(64, 9));
  const auto refusal = [](const std::string& bytes) {
    return error_of([&] { binimg::decode_grey(as_bytes(bytes), "in.png"); });
  };
  // The cuts fall after the 8-byte signature, inside the IHDR chunk, just after it (it ends at
  // byte 33), inside the image data, and right before the 12 bytes of IEND. The last leaves all
  // pixels in place and is refused all the same.
  for (const std::size_t cut :
       {std::size_t{8}, std::size_t{20}, std::size_t{40}, good.size() - 20, good.size() - 12}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(refusal(good.substr(0, cut)), "in.png: PNG: end of stream");
  }
  std::string flipped = good;
  flipped[good.size() - 20] = static_cast<char>(flipped[good.size() - 20] ^ 0x10);
  // The flipped bit lies in the last bytes of the compressed data. Which of the checks trips first
  // is up to libspng, so only the prefix is compared.
  EXPECT_EQ(refusal(flipped).rfind("in.png: PNG: ", 0), 0U);
  std::string wide = good;
  // The width's first byte is at offset 16, after 8 bytes of signature, 4 of length and 4 of type.
  // The width becomes 0x7f000008, which is 2130706440.
  wide[16] = '\x7f';  // width near 2^31: past the pixel limit, and the IHDR's CRC is wrong
  EXPECT_EQ(refusal(wide),
            "in.png: image size 2130706440 x 8 is over the limit of 268435456 pixels");
  // A PNG counts as a file of one image, so index 1 is refused in the same words as for a PNM
  // stream.
  EXPECT_EQ(error_of([&] { binimg::decode_grey(as_bytes(good), "in.png", 1); }),
            "in.png: image 1 not found: the file holds 1");
}

// A PNG put together chunk by chunk, so its header may claim what its data does not hold.
std::string chunk(const char* type, const std::string& data) {
  std::string bytes;
  for (int shift = 24; shift >= 0; shift -= 8) {
    // The length is written with its high byte first and covers the data alone, without the type
    // or the CRC.
    bytes += static_cast<char>(data.size() >> shift & 0xff);
  }
  const std::string body = type + data;
  // The CRC covers the type and the data but not the length, so both are joined before it is
  // computed.
  const uLong crc =
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
  bytes += body;
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes += static_cast<char>(crc >> shift & 0xff);
  }
  return bytes;
}

// The rows in filtered each begin with their filter byte, where 0 means unfiltered, and nothing
// checks them against the size claimed. The extra string holds complete chunks and goes between
// IHDR and IDAT, where a palette has to be.
std::string raw_png(std::uint32_t width, std::uint32_t height, int bits, int colour_type,
                    const std::string& filtered, const std::string& extra = "") {
  std::string ihdr;
  for (const std::uint32_t side : {width, height}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      ihdr += static_cast<char>(side >> shift & 0xff);
    }
  }
  // The three zeros are the compression method, the filter method and no interlacing.
  ihdr += {static_cast<char>(bits), static_cast<char>(colour_type), 0, 0, 0};
  uLongf size = compressBound(static_cast<uLong>(filtered.size()));
  std::string idat(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(idat.data()), &size,
                      reinterpret_cast<const Bytef*>(filtered.data()),
                      static_cast<uLong>(filtered.size()), 9),
            Z_OK);
  // compressBound gives only an upper bound; compress2 has replaced it with the real size. Without
  // this cut the IDAT chunk would end in stray zeros.
  idat.resize(size);
  return "\x89PNG\r\n\x1a\n"s + chunk("IHDR", ihdr) + extra + chunk("IDAT", idat) +
         chunk("IEND", "");
}

TEST(ImageFilePng, HostileFilesAreRefusedBeforeTheirMemory) {
  // 40000 x 40000 claimed by a file of a hundred bytes: its data inflates to a few kilobytes.
  const std::string bomb =
      raw_png(40000, 40000, 1, SPNG_COLOR_TYPE_GRAYSCALE, std::string(4096, '\0'));
  ASSERT_LT(bomb.size(), 200U);
  binimg::ReadOptions unlimited;
  // Lifts the pixel limit, so the check of the file's length against the claimed size is the one
  // that answers.
  unlimited.max_pixels = std::nullopt;
  // The claim needs 40000 rows of 5001 bytes, about 200 million. Deflate shrinks data by about
  // 1032 to 1 at best, so fewer than 200 bytes cannot hold them.
  EXPECT_EQ(error_of([&] { binimg::decode_grey(as_bytes(bomb), "in.png", unlimited); }),
            "in.png: PNG: the file is too short for 40000 x 40000 pixels");
  EXPECT_EQ(error_of([&] { binimg::decode_grey(as_bytes(bomb), "in.png"); }),
            "in.png: image size 40000 x 40000 is over the limit of 268435456 pixels");
  // A real file that deflate shrinks the most still reads: 4000 x 4000 zeros, 1 bit a pixel.
  std::string rows;
  for (int y = 0; y < 4000; ++y) {
    // One filter byte and 4000 / 8 = 500 bytes of pixels.
    rows += std::string(1 + 500, '\0');
  }
  const std::string dense = raw_png(4000, 4000, 1, SPNG_COLOR_TYPE_GRAYSCALE, rows);
  // The other side of the length check: about two million zero bytes compress close to deflate's
  // best ratio, and a stricter estimate would refuse this valid file.
  EXPECT_EQ(binimg::decode_grey(as_bytes(dense), "in.png").pixels(), 16'000'000U);

  // The end of the file: the IEND chunk cut short is a truncated file.
  const std::string good = raw_png(2, 1, 8, SPNG_COLOR_TYPE_GRAYSCALE, "\0\x01\x02"s);
  // Both cuts fall in the CRC of IEND, so every pixel is present and only the end marker is
  // incomplete.
  for (const std::size_t cut : {1, 4}) {
    EXPECT_EQ(error_of([&] {
                binimg::decode_grey(as_bytes(good.substr(0, good.size() - cut)), "in.png");
              }),
              "in.png: PNG: no IEND chunk: the file ends early");
  }
  // A palette of two colours and pixels that name the third and fourth.
  const std::string plte = chunk("PLTE", "\xff\0\0\0\xff\0"s);
  // The first byte is the row's filter. Then 0x44 is 01 00 01 00: green, red, green, red.
  EXPECT_EQ(binimg::decode_grey(
                as_bytes(raw_png(4, 1, 2, SPNG_COLOR_TYPE_INDEXED, "\0\x44"s, plte)), "in.png")
                .values(),
            Values({150, 76, 150, 76}));
  // 0x4b is 01 00 10 11. The message names index 2, the first one past the palette, although 3
  // follows it.
  EXPECT_EQ(error_of([&] {
              binimg::decode_grey(
                  as_bytes(raw_png(4, 1, 2, SPNG_COLOR_TYPE_INDEXED, "\0\x4b"s, plte)), "in.png");
            }),
            "in.png: PNG: palette index 2 past the palette of 2 colours at row 1");
}

TEST(ImageFilePng, SixteenBitLabelsReadBack) {
  // Values such as 300 and 4097 change when their two bytes are swapped, so a mistake in byte
  // order cannot go unnoticed.
  const Values values = {0, 1, 300, 65535, 4097, 2};
  const std::string bytes = written([&](std::FILE* out) {
    binimg::write_image16(out, values, 3, 2, binimg::ImageFormat::png, "o");
  });
  const GreyImage image = binimg::decode_grey(as_bytes(bytes), "o");
  EXPECT_EQ(image.maxval, 65535U);
  EXPECT_EQ(image.values(), values);
}

#endif  // BINIMG_TEST_PNG

// netpbm's and ImageMagick's own conversions of one image read as the same grey values.
bool have(const char* tool) {
  // The shell's command -v exits with 0 only if it finds the tool; its output is thrown away.
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(ImageFileInterop, ConversionsByNetpbmAndImageMagick) {
  const e2e::Scratch scratch;
  std::mt19937 random(7);
  std::string pixels(13 * 5, '\0');
  for (char& p : pixels) {
    p = static_cast<char>(random() % 256);
  }
  scratch.write("in.pgm", e2e::pgm(13, 5, pixels));
  const GreyImage original = binimg::read_grey((scratch.path() / "in.pgm").string());
  struct Conversion {
    const char* tools;
    // Each command writes to the same file, out, which is replaced before it is read again, so the
    // order of the list does not matter.
    const char* command;
    // Set when the output is a PNG, so that the conversion is left out in a build that cannot read
    // one.
    bool png;
  };
  const Conversion conversions[] = {
      {"pnmtoplainpnm", "pnmtoplainpnm in.pgm > out", false},
      {"pgmtoppm", "pgmtoppm white in.pgm > out", false},
      {"pamtopam", "pamtopam < in.pgm > out", false},
      {"pnmtopng", "pnmtopng in.pgm > out", true},
      {"convert", "convert in.pgm -depth 8 PNG8:out", true},
      {"convert", "convert in.pgm -type TrueColorAlpha -depth 8 PNG32:out", true},
  };
  int ran = 0;
  for (const Conversion& c : conversions) {
    if (!have(c.tools) || (c.png && !binimg::png_supported())) {
      continue;
    }
    SCOPED_TRACE(c.command);
    const std::string command = "cd '" + scratch.path().string() + "' && " + c.command;
    ASSERT_EQ(std::system(command.c_str()), 0);
    const GreyImage converted = binimg::read_grey((scratch.path() / "out").string());
    EXPECT_EQ(converted.width, 13);
    EXPECT_EQ(converted.maxval, 255U);
    // Equality holds for the colour outputs too: with R = G = B = g the weights add up to 1000, so
    // (1000 g + 500) / 1000 is g again.
    EXPECT_EQ(converted.values(), original.values());
    ++ran;
  }
  if (have("pamdepth")) {
    // 16 bits, as two-byte PGM and (kept at 16 bits) as PNG: every value times 257.
    std::string command = "cd '" + scratch.path().string() + "' && pamdepth 65535 in.pgm > out16";
    // Without the tool or PNG support, out16.png is not made, and the loop below passes over it.
    if (have("pnmtopng") && binimg::png_supported()) {
      command += " && pnmtopng -force out16 > out16.png";
    }
    ASSERT_EQ(std::system(command.c_str()), 0);
    for (const char* name : {"out16", "out16.png"}) {
      if (!fs::exists(scratch.path() / name)) {
        continue;
      }
      SCOPED_TRACE(name);
      const GreyImage converted = binimg::read_grey((scratch.path() / name).string());
      // Has to stop the test here, since the loop below reads the converted image at each index of
      // the original.
      ASSERT_EQ(converted.pixels(), original.pixels());
      EXPECT_EQ(converted.maxval, 65535U);
      for (std::size_t i = 0; i < original.pixels(); ++i) {
        // 65535 / 255 is exactly 257, so the scaling leaves no remainder: a grey of 200 becomes
        // 51400.
        EXPECT_EQ(converted.at(i), original.at(i) * 257);
      }
    }
    ++ran;
  }
  // With no tool installed nothing has been compared, so the test reports itself as skipped and
  // not as passed.
  if (ran == 0) {
    GTEST_SKIP() << "neither netpbm nor ImageMagick is installed";
  }
}

}  // namespace
