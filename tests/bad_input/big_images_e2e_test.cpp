// Every program on the largest images it takes, all white and all black, runs to its end: the
// whole console where it is known in advance, otherwise its opening and closing lines, and the
// outputs at full size. Each run takes from seconds to minutes under the sanitizers, so these
// run only with BINIMG_BIG_TESTS=1 in the environment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "transcripts.h"

namespace {

// Each image test has the fixture fill in.pgm with one byte value and run a single program in a
// scratch folder, then holds its exit status, console text and output raster against what is
// expected. Expected consoles are put together from the e2e line helpers and the text particular
// to each program. The linedraw tests also build a plane file along with the console and list it
// must lead to. The last test uses no image: it feeds two random peak lists to peakpair and checks
// that the result is a one-to-one pairing.
constexpr int kSide = 8192;

// Holds no newline, unlike the rotator's echo, which rotator_console spells out with one.
const std::string kEcho = "load_file_name=in.pgm,in.pgm=argv[1]";

class BigImages : public testing::Test {
 protected:
  // A skip raised here keeps the test body from running, so the 64 MiB input is not even built.
  void SetUp() override {
    const char* const big = std::getenv("BINIMG_BIG_TESTS");
    // The null test has to come first, as a std::string cannot be built from a null pointer. Only
    // the exact value 1 turns the tests on; "0" or "yes" still skips them.
    if (big == nullptr || std::string(big) != "1") {
      GTEST_SKIP() << "set BINIMG_BIG_TESTS=1 to run the 8192 x 8192 cases";
    }
  }

  // Writes in.pgm, 8192 x 8192 of one value, and the other inputs, then runs the program.
  e2e::Result run(const char* program, const std::vector<std::string>& args, unsigned char value,
                  const e2e::Files& inputs = {}) {
    scratch_.write(
        "in.pgm",
        e2e::pgm(kSide, kSide, std::string(std::size_t{kSide} * kSide, static_cast<char>(value))));
    for (const auto& [name, bytes] : inputs) {
      scratch_.write(name, bytes);
    }
    // The e2e:: is needed: a plain run would find this member instead.
    return e2e::run(program, args, "", scratch_.path());
  }

  // Checks that `name` is a whole P5 image of width x height and returns its pixels.
  std::string image(const std::string& name, int width, int height) const {
    const std::string bytes = scratch_.read(name);
    const std::string header = "P5\n# Created by Image Processing\n" + std::to_string(width) + " " +
                               std::to_string(height) + "\n255\n";
    // EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns a
    // value. A wrong file therefore marks the test failed and the code goes on to the return
    // below.
    EXPECT_EQ(bytes.substr(0, header.size()), header) << name;
    EXPECT_EQ(bytes.size(), header.size() + std::size_t(width) * height) << name;
    // A file shorter than its header gives an empty string, since substr would throw for a start
    // past the end.
    return bytes.size() < header.size() ? std::string() : bytes.substr(header.size());
  }

  e2e::Scratch scratch_;
};

// A text shorter than `start` compares unequal, so it needs no length check of its own.
bool starts_with(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}
// The size test guards the subtraction, which would wrap round for a text shorter than `end`.
bool ends_with(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
// Also true for an empty string, so the length has to be checked elsewhere, as image() does.
bool all_of_value(const std::string& pixels, char value) {
  return pixels.find_first_not_of(value) == std::string::npos;
}

// ---- skeletonize ------------------------------------------------------------------------------

const std::string kThinningOpening =
    "\x82\x51\x92\x6c\x89\xe6\x91\x9c\x82\xcc\x8d\xd7\x90\xfc\x89\xbb"
    "\x8f\x88\x97\x9d\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7\x81\x44\n";

// The number of passes is not known in advance, so it is taken from the console, and the whole
// text is then rebuilt from it and compared.
TEST_F(BigImages, SkeletonizeThinsAWhiteImagePassByPass) {
  const e2e::Result r = run("skeletonize", {"in.pgm"}, 255);
  EXPECT_EQ(r.status, 0);
  const std::string head = kEcho + e2e::read_lines_basic(kSide, kSide) + kThinningOpening;
  const std::string tail = e2e::write_lines_basic("Thinning.pgm", kSide, kSide);
  // Both ends are asserted before the count below, which starts head.size() characters into the
  // output.
  ASSERT_TRUE(starts_with(r.out, head));
  ASSERT_TRUE(ends_with(r.out, tail));
  // The passes between them, numbered from 1.
  std::string passes;
  // Newlines after the opening, less those of the closing lines, give the number of pass lines.
  const std::size_t count =
      std::count(r.out.begin() + static_cast<std::ptrdiff_t>(head.size()), r.out.end(), '\n') -
      std::count(tail.begin(), tail.end(), '\n');
  for (std::size_t pass = 1; pass <= count; ++pass) {
    passes += "path : " + std::to_string(pass) + "\n";
  }
  // With a count of 3 this demands exactly "path : 1" to "path : 3" in order, so a repeated,
  // skipped or foreign line fails here.
  EXPECT_EQ(r.out, head + passes + tail);
  const std::string pixels = image("Thinning.pgm", kSide, kSide);
  // The length 2 is given because the literal would otherwise end at its leading zero byte.
  EXPECT_EQ(pixels.find_first_not_of(std::string("\0\xff", 2)), std::string::npos);
  // Thinning keeps a region connected: the skeleton is one 8-connected region.
  std::set<std::pair<int, int>> white;
  for (std::size_t at = pixels.find('\xff'); at != std::string::npos;
       at = pixels.find('\xff', at + 1)) {
    // Offset to (row, column): 8193 becomes (1, 1).
    white.emplace(static_cast<int>(at / kSide), static_cast<int>(at % kSide));
  }
  ASSERT_FALSE(white.empty()) << "a skeleton remains";
  // The fill starts from the first white pixel in row order; the set is known not to be empty by
  // now.
  std::set<std::pair<int, int>> reached = {*white.begin()};
  std::vector<std::pair<int, int>> open = {*white.begin()};
  while (!open.empty()) {
    const auto [row, col] = open.back();
    open.pop_back();
    // The step (0, 0) is tried too, but it is harmless because the pixel itself is already in
    // `reached`.
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dc = -1; dc <= 1; ++dc) {
        const std::pair<int, int> next{row + dr, col + dc};
        // Positions outside the image, such as row -1, are not in `white`, so no bounds check is
        // needed. The insert succeeds once per pixel, which keeps a pixel from being stacked twice
        // and makes the loop end.
        if (white.count(next) != 0 && reached.insert(next).second) {
          open.push_back(next);
        }
      }
    }
  }
  // `reached` holds only white pixels, so equal sizes mean that the two sets are the same.
  EXPECT_EQ(reached.size(), white.size());
}

TEST_F(BigImages, SkeletonizeLeavesABlackImageAfterOnePass) {
  const e2e::Result r = run("skeletonize", {"in.pgm"}, 0);
  EXPECT_EQ(r.status, 0);
  // With nothing to thin, the pass count is fixed at one and the whole console can be compared.
  EXPECT_EQ(r.out, kEcho + e2e::read_lines_basic(kSide, kSide) + kThinningOpening + "path : 1\n" +
                       e2e::write_lines_basic("Thinning.pgm", kSide, kSide));
  EXPECT_TRUE(all_of_value(image("Thinning.pgm", kSide, kSide), '\0'));
}

// ---- labeler ----------------------------------------------------------------------------------

void expect_labeler_refusal(const e2e::Result& r) {
  EXPECT_EQ(r.status, 1);
  // Height comes before width in this message. The text is the same for white and black input, as
  // only the size matters.
  EXPECT_EQ(r.out, kEcho + e2e::read_lines_basic(kSide, kSide) +
                       " error check 1  the pixel size (y_size1=8192 x_size1=8192)is large than "
                       "label size (2048)\n");
}

TEST_F(BigImages, LabelerRefusesAWhiteImageOverItsSize) {
  expect_labeler_refusal(run("labeler", {"in.pgm"}, 255));
  // A refused run must not leave even an empty output file.
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "Labeling.pgm"));
}

TEST_F(BigImages, LabelerRefusesABlackImageOverItsSize) {
  expect_labeler_refusal(run("labeler", {"in.pgm"}, 0));
  EXPECT_FALSE(std::filesystem::exists(scratch_.path() / "Labeling.pgm"));
}

// ---- rotator ----------------------------------------------------------------------------------

std::string rotator_console() {
  // Takes no argument because the text depends on the size and the angle, not on the pixels, so
  // both rotator tests share it.
  return "load_file_name=in.pgm,in.pgm=argv[1]\n" +
         e2e::read_lines_rotator("in.pgm", kSide, kSide) +
         "thita=30\nTHITA = 30.000000\n\n Filtering :\n"
         " _CosThita = 0.866025 _SinThita = 0.500000 \n"
         "M = 1.0, thita = 30.0\n" +
         e2e::write_lines_rotator(kSide, kSide);
}

TEST_F(BigImages, RotatorTurnsAWhiteImage) {
  const e2e::Result r = run("rotator", {"in.pgm", "30"}, 255);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, rotator_console());
  const std::string pixels = image("image.pgm", kSide, kSide);
  // Turning may only move pixels, not blend them: no grey value may appear.
  EXPECT_EQ(pixels.find_first_not_of(std::string("\0\xff", 2)), std::string::npos);
  // The centre stays white, the corners turned out of the image are black.
  EXPECT_EQ(pixels[std::size_t{kSide / 2} * kSide + kSide / 2], '\xff');
  // Turned by 30 degrees, the corner's offset of (4096, 4096) from the centre reaches 4096 *
  // (0.866 + 0.5), about 5595, along one axis, well past the half side of 4096.
  EXPECT_EQ(pixels[0], '\0');
}

TEST_F(BigImages, RotatorTurnsABlackImage) {
  const e2e::Result r = run("rotator", {"in.pgm", "30"}, 0);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, rotator_console());
  EXPECT_TRUE(all_of_value(image("image.pgm", kSide, kSide), '\0'));
}

// ---- houghplane -------------------------------------------------------------------------------

TEST_F(BigImages, HoughplaneVotesAWhiteImage) {
  const e2e::Result r = run("houghplane", {"in.pgm"}, 255);
  EXPECT_EQ(r.status, 0);
  // All 8192 * 8192 = 67108864 pixels are counted as white. The 360 columns of 0.5 degrees cover
  // 180 degrees. The comparison stops just before the strongest vote, whose value is not fixed
  // here.
  EXPECT_TRUE(starts_with(r.out, kEcho + e2e::read_lines_basic(kSide, kSide) +
                                     "houghplane: image 8192 x 8192, white pixels 67108864, "
                                     "theta-rho plane 360 x 720\n"
                                     "rho step 30.341 pixels, theta step 0.5 degrees\n"
                                     "strongest vote "));
  EXPECT_TRUE(ends_with(r.out, e2e::write_lines_basic("HoughPlane.pgm", 360, 720)));
  // Called for its checks of header and size; the returned pixels are not used.
  image("HoughPlane.pgm", 360, 720);
}

TEST_F(BigImages, HoughplaneFindsNothingInABlackImage) {
  const e2e::Result r = run("houghplane", {"in.pgm"}, 0);
  EXPECT_EQ(r.status, 0);
  // Without white pixels there are no votes, so here the console is known to its last line.
  EXPECT_EQ(r.out, kEcho + e2e::read_lines_basic(kSide, kSide) +
                       "houghplane: image 8192 x 8192, white pixels 0, theta-rho plane 360 x 720\n"
                       "rho step 30.341 pixels, theta step 0.5 degrees\n"
                       "strongest vote 0\n"
                       "cells kept 0, peaks only\n" +
                       e2e::write_lines_basic("HoughPlane.pgm", 360, 720));
  EXPECT_TRUE(all_of_value(image("HoughPlane.pgm", 360, 720), '\0'));
}

// ---- linedraw ---------------------------------------------------------------------------------

// A plane of 120 cells of 200 votes spread over all angles and distances, so the peak table
// fills and 20 cells are told as overflow, and every one is drawn across the image.
struct Plane {
  // Bytes of plane.pgm: 360 columns of angles by 720 rows of distances, one byte a cell.
  std::string file;
  std::string listing;  // console from the first listed cell to the count line
  std::string list;     // "Hough_R.txt"
};

// Builds the input together with the console and list text it must produce, so the three cannot
// drift apart.
Plane big_plane() {
  std::string cells(360 * 720, '\0');
  Plane p;
  p.list = "100, \n";
  int listed = 0;
  for (int i = 0; i < 120; ++i) {
    // Distances run from 0 to 714, each in a row of its own, so scanning the plane by rows meets
    // the cells in the order of i, which is the order of the expected lists.
    const int r = 6 * i;
    // 37 has no common factor with 360, so the 120 angles all differ: i = 10 gives 370 % 360 = 10,
    // in row 60.
    const int t = (i * 37) % 360;
    cells[static_cast<std::size_t>(r) * 360 + t] = static_cast<char>(200);
    if (listed < 100) {
      // The space after the newline belongs to the console text and so opens the following line,
      // even the first overflow line. The list file has no such space.
      p.listing += "new Cluster " + std::to_string(r) + " " + std::to_string(t) + " 200 \n ";
      p.list += std::to_string(r) + " " + std::to_string(t) + " 200 \n";
      ++listed;
    } else {
      // Reached for i from 100 to 119, one line for each cell that no longer fits; these cells are
      // left out of the list file.
      p.listing += "Hough Clustering Count is more than MAX Hough_CL_CNT={100}\n";
    }
  }
  p.listing += "全部で100本の直線が検出されました．\n";
  p.file = e2e::pgm(360, 720, cells);
  return p;
}

std::string linedraw_console(const Plane& plane) {
  return kEcho + "まず，元の画像データを読み込みます．\n" + e2e::read_lines_linedraw(kSide, kSide) +
         "load_file_name=plane.pgm,plane.pgm=argv[2]" + "θρ平面のデータを読み込みます．\n" +
         e2e::read_lines_linedraw(360, 720) + "読み込んだθρ平面から，画像上の直線を再現します．\n" +
         plane.listing +
         "------------- Save 3D data  ---------\n"
         "-input save  3D data file name (txt) \n"
         "the data are writen correctly \n" +
         e2e::kRule + e2e::write_lines_basic("Hough.pgm", kSide, kSide) +
         e2e::write_lines_linedraw();
}

// `original` is the dimmed value of the original's pixels.
void check_linedraw(const e2e::Result& r, const Plane& plane, char original,
                    const std::string& lines, const std::string& drawing) {
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, linedraw_console(plane));
  EXPECT_EQ(lines.find_first_not_of(std::string("\0\xff", 2)), std::string::npos);
  EXPECT_NE(lines.find('\xff'), std::string::npos);
  // The drawing is the dimmed original with the same lines.
  ASSERT_EQ(drawing.size(), lines.size());
  for (std::size_t i = 0; i < drawing.size(); ++i) {
    if (drawing[i] != (lines[i] == '\xff' ? '\xff' : original)) {
      // FAIL leaves at the first difference, so a bad drawing gives one message and not millions.
      FAIL() << "the drawing differs at pixel " << i;
    }
  }
}

TEST_F(BigImages, LinedrawDrawsOverAWhiteImage) {
  const Plane plane = big_plane();
  const e2e::Result r = run("linedraw", {"in.pgm", "plane.pgm"}, 255, {{"plane.pgm", plane.file}});
  EXPECT_EQ(scratch_.read("Hough_R.txt"), plane.list);
  // White is dimmed from 255 to 0x50, which is 80, so a drawn line still stands out at 255.
  check_linedraw(r, plane, '\x50', image("Hough.pgm", kSide, kSide),
                 image("Hough_R.pgm", kSide, kSide));
}

TEST_F(BigImages, LinedrawDrawsOverABlackImage) {
  const Plane plane = big_plane();
  const e2e::Result r = run("linedraw", {"in.pgm", "plane.pgm"}, 0, {{"plane.pgm", plane.file}});
  EXPECT_EQ(scratch_.read("Hough_R.txt"), plane.list);
  // Black stays 0 when dimmed, so here the drawing must equal the plain line image.
  check_linedraw(r, plane, '\0', image("Hough.pgm", kSide, kSide),
                 image("Hough_R.pgm", kSide, kSide));
}

// ---- peakpair ---------------------------------------------------------------------------------

TEST(BigLists, PeakpairPairsTwoFullLists) {
  const char* const big = std::getenv("BINIMG_BIG_TESTS");
  if (big == nullptr || std::string(big) != "1") {
    GTEST_SKIP() << "set BINIMG_BIG_TESTS=1 to run";
  }
  // The fixed seed gives the same lists on every run, so a failure can be repeated.
  std::mt19937 random(8192);
  std::string lists[2];
  std::string side_by_side[2];
  int peaks[2][20][3];
  for (int l = 0; l < 2; ++l) {
    lists[l] = "20, \n";
    for (auto& p : peaks[l]) {
      p[0] = static_cast<int>(random() % 720);
      p[1] = static_cast<int>(random() % 360);
      // Votes lie between 11 and 11 + 244 = 255.
      p[2] = 11 + static_cast<int>(random() % 245);
      lists[l] +=
          std::to_string(p[0]) + " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " \n";
    }
  }
  // The table is expected twice: after the first list is read, with zeros in the right half, and
  // after the second, with both halves filled.
  for (int after = 0; after < 2; ++after) {
    side_by_side[after] = "input_data  \ndata1       ||   data 2 :\n";
    for (int i = 0; i < 20; ++i) {
      char line[96];
      const int* t = peaks[0][i];
      const int zero[3] = {0, 0, 0};
      const int* p = after == 1 ? peaks[1][i] : zero;
      std::snprintf(line, sizeof line, "%3d %3d %3d    %3d %3d %3d \n", t[0], t[1], t[2], p[0],
                    p[1], p[2]);
      side_by_side[after] += line;
    }
  }
  e2e::Scratch scratch;
  scratch.write("t.txt", lists[0]);
  scratch.write("p.txt", lists[1]);
  const e2e::Result r = e2e::run("peakpair", {"t.txt", "p.txt"}, "", scratch.path());
  EXPECT_EQ(r.status, 0);
  const std::string head = "load_fileName1=t.txt,t.txt=argv[1]" + side_by_side[0] +
                           "load_fileName2=p.txt,p.txt=argv[2]" + side_by_side[1] +
                           "Temp1_0,Temp2 0\nTemp1_20,Temp2 20\n";
  ASSERT_TRUE(starts_with(r.out, head));
  // The total with six decimals, then the pairing: 20 rows of 20 entries, one 1 in each row
  // and each column.
  const std::string tp = scratch.read("TP.txt");
  ASSERT_TRUE(ends_with(tp, "\n"));
  // The first character that is no digit must be the last one, so the file is a single whole
  // number and its newline.
  EXPECT_EQ(tp.find_first_not_of("0123456789"), tp.size() - 1);
  std::istringstream rest(r.out.substr(head.size()));
  std::string total;
  std::getline(rest, total);
  // If TP.txt holds 123, the console total must begin with "123."; the decimals are not compared.
  EXPECT_TRUE(starts_with(total, tp.substr(0, tp.size() - 1) + ".")) << total;
  std::vector<int> column_ones(20, 0);
  std::string row;
  for (int i = 0; i < 20 && std::getline(rest, row); ++i) {
    // Twenty entries of two characters each; the length is asserted so that the offsets up to 2 *
    // 19 stay inside the row.
    ASSERT_EQ(row.size(), 40u) << row;
    int ones = 0;
    for (int j = 0; j < 20; ++j) {
      ASSERT_TRUE(row.compare(2 * j, 2, "0 ") == 0 || row.compare(2 * j, 2, "1 ") == 0) << row;
      ones += row[2 * j] == '1';
      column_ones[j] += row[2 * j] == '1';
    }
    EXPECT_EQ(ones, 1) << row;
  }
  // One 1 in each row and each column means that every peak has exactly one partner. Missing rows
  // show up here too, as some column then has no 1.
  EXPECT_EQ(column_ones, std::vector<int>(20, 1));
  // Nothing may follow the twentieth row.
  EXPECT_FALSE(std::getline(rest, row));
}

}  // namespace
