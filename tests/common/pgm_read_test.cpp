// The reader's header rules and pixel padding, driven through its status-returning core.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>

#include "pgm_io.h"

namespace {

// Checks how a PGM header is read and judged, and how pixel bytes fill image1. Each header text
// goes into a temporary file, read_pgm_header takes it apart, and only if that succeeds does
// check_pgm_header judge the numbers, so one expected fault serves both steps. The pixel tests
// skip the header and call read_pgm_pixels with a size of their own, then look at the global
// image1 and its size variables.
struct HeaderCase {
  const char* name;
  std::string text;
  PgmFault fault;  // of read_pgm_header, then of check_pgm_header
  int width, height, maxval;
  int next_byte;  // the first byte after the header, -1 for none
};

// GoogleTest finds this by the argument's type and prints the case name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const HeaderCase& c, std::ostream* os) {
  *os << c.name;
}

// The rewind is needed both to start at the first byte and to switch the stream from writing to
// reading. The caller closes the file, which also removes it.
std::FILE* open_text(const std::string& text) {
  std::FILE* f = std::tmpfile();
  std::fwrite(text.data(), 1, text.size(), f);
  std::rewind(f);
  return f;
}

class HeaderTest : public testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, ReadsAndChecks) {
  const HeaderCase& c = GetParam();
  std::FILE* f = open_text(c.text);
  PgmHeader header;
  PgmFault fault = read_pgm_header(f, header);
  // After a read fault the header is not looked at, so the zeros in the not_p5 rows are fillers
  // and are not compared.
  if (fault == PgmFault::none) {
    EXPECT_EQ(header.width, c.width);
    EXPECT_EQ(header.height, c.height);
    EXPECT_EQ(header.maxval, c.maxval);
    // Proves that the reader stopped right after the line with the maxval: one byte more or less
    // and the pixels would be shifted.
    EXPECT_EQ(std::fgetc(f), c.next_byte);
    fault = check_pgm_header(header);
  }
  EXPECT_EQ(fault, c.fault);
  std::fclose(f);
}

// 302 characters with the # and the line break, long enough that the reader takes the line in more
// than one piece.
const std::string kLongComment = "#" + std::string(300, 'x') + "\n";

// The limits are tried on both sides: 8192 passes and 8193 is too_large, for width and height
// apart. Numbers beyond int end at INT_MAX or INT_MIN, so they are still refused by size or sign.
// In 9000 2 with maxval 1 both are wrong, and the size is reported first. The case names become
// test names, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderTest,
    testing::Values(
        HeaderCase{"plain", "P5\n4 3\n255\nZ", PgmFault::none, 4, 3, 255, 'Z'},
        HeaderCase{"comments_everywhere", "P5\n#a\n# b\n4 3\n#c\n#\n255\nZ", PgmFault::none, 4, 3,
                   255, 'Z'},
        HeaderCase{"magic_line_goes_on", "P5 9 9 255\n4 3\n255\nZ", PgmFault::none, 4, 3, 255, 'Z'},
        // Each number of a size split over two lines is read as a width.
        HeaderCase{"size_on_two_lines", "P5\n4\n3\n5 6\n255\nZ", PgmFault::none, 5, 6, 255, 'Z'},
        HeaderCase{"zero_sizes_skipped", "P5\n0 5\n5 0\n2 2\n255\nZ", PgmFault::none, 2, 2, 255,
                   'Z'},
        HeaderCase{"maxval_zero_and_text_skipped", "P5\n2 2\n0\nabc\n\n255\nZ", PgmFault::none, 2,
                   2, 255, 'Z'},
        HeaderCase{"crlf", "P5\r\n2 2\r\n255\r\nZ", PgmFault::none, 2, 2, 255, 'Z'},
        HeaderCase{"tabs_and_signs", "P5\n\t+2\t 3 junk\n255 7\nZ", PgmFault::none, 2, 3, 255, 'Z'},
        // The second piece of an overlong comment line is no comment and yields no number.
        HeaderCase{"overlong_comment", "P5\n" + kLongComment + "2 2\n255\nZ", PgmFault::none, 2, 2,
                   255, 'Z'},
        HeaderCase{"largest", "P5\n8192 8192\n255\n", PgmFault::none, 8192, 8192, 255, EOF},
        HeaderCase{"too_wide", "P5\n8193 1\n255\n", PgmFault::too_large, 8193, 1, 255, EOF},
        HeaderCase{"too_high", "P5\n1 8193\n255\n", PgmFault::too_large, 1, 8193, 255, EOF},
        HeaderCase{"huge_saturates", "P5\n99999999999999999999 1\n255\n", PgmFault::too_large,
                   INT_MAX, 1, 255, EOF},
        HeaderCase{"negative", "P5\n-3 2\n255\n", PgmFault::bad_size, -3, 2, 255, EOF},
        HeaderCase{"huge_negative", "P5\n2 -99999999999999\n255\n", PgmFault::bad_size, 2, INT_MIN,
                   255, EOF},
        HeaderCase{"size_before_maxval_fault", "P5\n9000 2\n1\n", PgmFault::too_large, 9000, 2, 1,
                   EOF},
        HeaderCase{"maxval_1", "P5\n2 2\n1\n", PgmFault::bad_maxval, 2, 2, 1, EOF},
        HeaderCase{"maxval_16_bit", "P5\n2 2\n65535\n", PgmFault::bad_maxval, 2, 2, 65535, EOF},
        HeaderCase{"empty", "", PgmFault::not_p5, 0, 0, 0, EOF},
        HeaderCase{"p2", "P2\n2 2\n255\n", PgmFault::not_p5, 0, 0, 0, EOF},
        HeaderCase{"ends_before_size", "P5\n# only a comment\n", PgmFault::not_p5, 0, 0, 0, EOF},
        HeaderCase{"ends_before_height", "P5\n7\n", PgmFault::not_p5, 0, 0, 0, EOF},
        HeaderCase{"ends_before_maxval", "P5\n2 2\n0\n", PgmFault::not_p5, 0, 0, 0, EOF}),
    [](const testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

TEST(ReadPixels, PadsMissingBytesWith255AndIgnoresExtraOnes) {
  // Five bytes for a 2 by 3 image: the rows are 1 2, 3 4 and 5, and the sixth pixel has to be
  // filled in.
  std::FILE* f = open_text("\x01\x02\x03\x04\x05");
  read_pgm_pixels(f, 2, 3);
  EXPECT_EQ(image1[0][0], 1);
  EXPECT_EQ(image1[0][1], 2);
  EXPECT_EQ(image1[1][0], 3);
  EXPECT_EQ(image1[1][1], 4);
  EXPECT_EQ(image1[2][0], 5);
  EXPECT_EQ(image1[2][1], 255);
  EXPECT_EQ(x_size1, 2);
  EXPECT_EQ(y_size1, 3);
  EXPECT_EQ(image1.width(), 2) << "the raster is as large as the image";
  EXPECT_EQ(image1.height(), 3);
  std::fclose(f);

  f = open_text("abcdefgh");
  read_pgm_pixels(f, 3, 1);
  EXPECT_EQ(image1[0][2], 'c');
  EXPECT_EQ(image1.width(), 3);
  // Three of the eight bytes make the image; the rest stay unread in the stream.
  EXPECT_EQ(std::fgetc(f), 'd');
  std::fclose(f);
}

TEST(ReadPixels, FullWidthRowsReadInOneGoAndPad) {
  // Enough for row 0 and the first five pixels of row 1, with nothing for row 2, so both a row cut
  // short and a row wholly absent must be padded.
  std::string bytes(kRasterSide + 5, '\x07');
  // Marks the first byte of row 1, so a row starting one byte off would show.
  bytes[kRasterSide] = 9;
  std::FILE* f = open_text(bytes);
  read_pgm_pixels(f, kRasterSide, 3);
  EXPECT_EQ(image1[0][kRasterSide - 1], 7);
  EXPECT_EQ(image1[1][0], 9);
  EXPECT_EQ(image1[1][4], 7);
  EXPECT_EQ(image1[1][5], 255);
  EXPECT_EQ(image1[2][kRasterSide - 1], 255);
  std::fclose(f);
}

}  // namespace
