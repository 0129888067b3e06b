// The writer's exact file bytes and console lines for each console variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>

#include "console_capture.h"
#include "e2e.h"
#include "pgm_io.h"

namespace {

// Consoles as the programs hand them over: the name at the end of a line that goes on, the name
// left out and no size line, the name on a line of its own.
constexpr PgmConsole kNameLeftOut{"", true,
                                  "------------- (pgm) \noutput file name  (*.pgm) : ", false};
// The path is printed in place of %s, and the line break after it puts the file size on a line of
// its own.
constexpr PgmConsole kNameOnItsLine{"", false, "output file name  (*.pgm) : file_name = %s\n",
                                    true};

// In console_text the word NAME stands for the output path, which is known only once the test has
// its scratch directory.
struct WriterCase {
  const char* name;
  PgmConsole console;
  const char* console_text;
};
void PrintTo(const WriterCase& c, std::ostream* os) {
  *os << c.name;
}

class WriterTest : public testing::TestWithParam<WriterCase> {};

// Fills a 5 by 3 raster with r * 16 + c, shrinks it to 4 by 2 and saves it. The file must hold 00
// to 03 and 10 to 13 in hex; a 99 or a byte of row 2 would mean that the old size or row length
// was still in use.
TEST_P(WriterTest, WritesHeaderAndCornerOnly) {
  e2e::Scratch scratch;
  // Kept in a variable so that the pointer given to select_pgm_console is still valid when the
  // file is saved.
  const std::string name = (scratch.path() / "out.pgm").string();
  size_image2(5, 3);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 4; ++c) {
      image2[r][c] = static_cast<unsigned char>(r * 16 + c);
    }
  }
  image2[0][4] = 99;
  // Smaller again: the shared corner stays, and only it is written.
  size_image2(4, 2);
  // save_image_data takes no arguments, so the console and the file name must be chosen before it
  // runs.
  select_pgm_console(GetParam().console, "", name.c_str());
  const std::string console = e2e::captured_console(save_image_data);

  std::string expected_console = GetParam().console_text;
  // The variant that leaves the name out has no NAME in its text, and the search then gives npos.
  if (const auto at = expected_console.find("NAME"); at != std::string::npos) {
    expected_console.replace(at, 4, name);
  }
  EXPECT_EQ(console, expected_console);
  const std::string file = scratch.read("out.pgm");
  // The length is given because the first pixel is a zero byte, where a plain C string would end.
  // It is 41 header bytes and 4 * 2 pixels.
  EXPECT_EQ(file, std::string("P5\n# Created by Image Processing\n4 2\n255\n"
                              "\x00\x01\x02\x03\x10\x11\x12\x13",
                              49));
  EXPECT_EQ(file.size(), 3u + 30u + 4u + 4u + 8u);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, WriterTest,
    testing::Values(WriterCase{"plain", kPlainPgmConsole,
                               "------------- Save image data (pgm) -----------------\n"
                               "------------- (pgm) \n"
                               "output file name  (*.pgm) :NAME file size 4 2\n"
                               "the data are writen correctly \n"
                               "-----------------------------------------------------\n"},
                    WriterCase{"name_left_out", kNameLeftOut,
                               "------------- Save image data (pgm) -----------------\n"
                               "------------- (pgm) \n"
                               "output file name  (*.pgm) : the data are writen correctly \n"
                               "-----------------------------------------------------\n"},
                    WriterCase{"name_on_its_line", kNameOnItsLine,
                               "------------- Save image data (pgm) -----------------\n"
                               "output file name  (*.pgm) : file_name = NAME\n"
                               "file size 4 2\n"
                               "the data are writen correctly \n"
                               "-----------------------------------------------------\n"}),
    [](const testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// The widest raster, with only its first and last pixel set: they must come out as the first byte
// after the header and the last byte of the file.
TEST(Writer, FullWidthRowsGoOutWhole) {
  e2e::Scratch scratch;
  const std::string name = (scratch.path() / "wide.pgm").string();
  size_image2(kRasterSide, 2);
  image2[0][0] = 1;
  image2[1][kRasterSide - 1] = 2;
  select_pgm_console(kPlainPgmConsole, "", name.c_str());
  e2e::captured_console(save_image_data);
  const std::string header = "P5\n# Created by Image Processing\n8192 2\n255\n";
  const std::string file = scratch.read("wide.pgm");
  // Fatal on purpose: with a shorter file the indexing below would run past its end.
  ASSERT_EQ(file.size(), header.size() + 2 * kRasterSide);
  EXPECT_EQ(file.substr(0, header.size()), header);
  EXPECT_EQ(file[header.size()], 1);
  EXPECT_EQ(file.back(), 2);
}

// The source fills the same buffer again for each row, so save_pgm must be done with a row before
// it asks for the next. If it gathered the pointers first, all three rows would hold 3 instead of
// 1, 2 and 3.
TEST(Writer, RowSourceMayHandOutOneBuffer) {
  e2e::Scratch scratch;
  const std::string name = (scratch.path() / "rows.pgm").string();
  e2e::captured_console([&] {
    save_pgm(kPlainPgmConsole, name.c_str(), kRasterSide, 3, [](int r) -> const unsigned char* {
      // Static, so that the returned pointer outlives the call.
      static unsigned char buffer[kRasterSide];
      std::fill(buffer, buffer + kRasterSide, static_cast<unsigned char>(r + 1));
      return buffer;
    });
  });
  const std::string header = "P5\n# Created by Image Processing\n8192 3\n255\n";
  EXPECT_EQ(scratch.read("rows.pgm"), header + std::string(kRasterSide, '\1') +
                                          std::string(kRasterSide, '\2') +
                                          std::string(kRasterSide, '\3'));
}

}  // namespace

namespace {

// A 3 by 2 raster holding 1 2 3 and 4 5 6 becomes 2 by 3. Pixels keep their row and column, not
// their place in memory: with the stride going from 3 to 2, the 4 has to move from offset 3 to
// offset 2. The new third row is zero.
TEST(Raster, ResizingKeepsTheSharedCornerAndZeroesTheRest) {
  size_image1(3, 2);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      image1[r][c] = static_cast<unsigned char>(1 + r * 3 + c);
    }
  }
  size_image1(2, 3);
  ASSERT_EQ(image1.width(), 2);
  ASSERT_EQ(image1.height(), 3);
  EXPECT_EQ(x_size1, 2);
  EXPECT_EQ(y_size1, 3);
  const unsigned char expected[3][2] = {{1, 2}, {4, 5}, {0, 0}};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(image1[r][c], expected[r][c]) << r << "," << c;
    }
  }
  const binimg::ImageView view = image1_view();
  // The view looks at the raster's own memory and is no copy.
  EXPECT_EQ(view.data(), image1.data());
  EXPECT_EQ(view.width(), 2);
  EXPECT_EQ(view.stride(), 2);
  size_image1(0, 0);
  EXPECT_TRUE(image1_view().empty());
}

TEST(Raster, MemoryThatCannotBeHadEndsWithAMessage) {
  // About 4.6e18 pixels, more than can be allocated. GoogleTest runs the statement in a child
  // process, so the exit does not end the test program.
  EXPECT_EXIT(size_image2(INT_MAX, INT_MAX), testing::ExitedWithCode(1), "");
}

}  // namespace
