// labeler end to end: whole transcripts (the CPU time masked), exit statuses and "Labeling.pgm"
// byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "labeler_reference.h"
#include "transcripts.h"

namespace {

using e2e::Case;
using Pairs = std::vector<std::pair<int, int>>;

// Runs labeler on painted images and compares its complete console text and output image with
// expected ones. The text is joined from helpers in print order: echo, reading, labeling_lines,
// numb_lines, the ranking written out by hand in each test, then closing_lines. Where a transcript
// is too long or too varied to write by hand, reference::label computes it from the same pixels.
// Each case passes through the local check, which masks the CPU time.
const std::string kEcho = "load_file_name=in.pgm,in.pgm=argv[1]";

using e2e::mask_time;

// The time differs from run to run, so without the mask no transcript could be compared as a
// whole.
void check(const Case& c) {
  e2e::check("labeler", c, mask_time);
}

// The labeling step's lines: the first-pass count of each provisional label, the pairs as
// recorded and the representative of each label.
std::string labeling_lines(const std::vector<int>& counts, const Pairs& pairs,
                           const std::vector<int>& reps) {
  // The number of provisional labels sets the length of each list below, so reps needs at least as
  // many entries as counts. With no labels the text still holds both CNT=0 lines and one
  // "lookups:0=0".
  const int cnt = static_cast<int>(counts.size());
  std::string lines = " Let begining the first Labeling !\nCNT=" + std::to_string(cnt) + "\n";
  // The loop stops before the last label, whose count is not printed: counts {3, 2} give only
  // "LAB_NUM_P=3".
  for (int l = 1; l < cnt; ++l) {
    lines += "LAB_NUM_P=" + std::to_string(counts[l - 1]) + "\n";
  }
  // One line more than there are labels, whatever the number of pairs: unused places read 0=0 and
  // pairs beyond cnt + 1 are left out. Two labels with the pair {1, 2} give 1=2, 0=0, 0=0.
  for (int k = 0; k <= cnt; ++k) {
    const auto pair = k < static_cast<int>(pairs.size()) ? pairs[k] : std::pair{0, 0};
    lines += "lookups:" + std::to_string(pair.first) + "=" + std::to_string(pair.second) + "\n";
  }
  for (int l = 1; l <= cnt; ++l) {
    lines += std::to_string(l) + "=" + std::to_string(reps[l - 1]) + "\n";
  }
  return lines + "CNT=" + std::to_string(cnt) + "\n" + reference::kTimeLine;
}

// The histogram lines for final labels 1.. of the given sizes.
std::string numb_lines(const std::vector<int>& sizes) {
  std::string lines;
  int all = 0;
  // There are 30 lines whatever the number of regions. Label 0 shows 0, and regions from label 30
  // on are missing from both the lines and the total, since the sum covers just what is listed.
  // Sizes {1, 4} give numb[1]=1, numb[2]=4 and a total of 5.
  for (int l = 0; l < 30; ++l) {
    const int size = l >= 1 && l <= static_cast<int>(sizes.size()) ? sizes[l - 1] : 0;
    lines += "numb[" + std::to_string(l) + "]=" + std::to_string(size) + "\n";
    all += size;
  }
  return lines + "all_pixel_number=" + std::to_string(all) + "\n";
}

// cnt is the number of provisional labels and count the number of regions after merging; they
// differ once labels are joined, as with 2 and 1 in the merging test.
std::string closing_lines(int cnt, int count, int width, int height) {
  return "CNT=" + std::to_string(cnt) + "\nラベリング番号" + std::to_string(count) + "\n" +
         e2e::write_lines_basic("Labeling.pgm", width, height);
}

// Row comes before column and height before width, the reverse of the width-first order used for
// image sizes.
struct Box {
  int row, col, height, width;
};

std::string paint(int width, int height, const std::vector<Box>& boxes) {
  // Boxes are not clipped, so each must lie inside the image. Overlapping boxes simply paint the
  // same pixels white again.
  std::string pixels(static_cast<std::size_t>(width) * height, '\0');
  for (const Box& b : boxes) {
    for (int r = b.row; r < b.row + b.height; ++r) {
      for (int c = b.col; c < b.col + b.width; ++c) {
        pixels[r * width + c] = '\xff';
      }
    }
  }
  return pixels;
}

// Separate boxes, one provisional label each in raster order of their top-left corners, so
// `sizes` are both the first-pass counts and the region sizes; `ranking` runs from the first
// listing to the " real" line.
struct Ranked {
  std::string name;
  int width, height;
  std::vector<Box> in;
  // Given in label order, not by size: the boxes of 4, 3 and 9 pixels are labels 1, 2 and 3
  // because of where their corners lie.
  std::vector<int> sizes;
  std::string ranking;
  // The boxes still white in the output; a region dropped by the ranking shows label 0 in its
  // second listing.
  std::vector<Box> out;
};

// Regions are ranked by falling size, and each step's relative drop is (larger - smaller) /
// larger. The region above the largest drop is the smallest one kept: 100, 90, 80, 5 give 0.1,
// 0.111 and 0.9375, so average_num is 80 and 5 goes. Per is the second size over the image's
// pixels, 4 / 42 = 0.095238 in the first case. In the cases with Per at 0.095 or more the step
// from the largest is skipped; at 0.009 or less it counts. Without a positive drop average_num
// stays 0 and all regions pass.
TEST(Labeler, KeepsTheRegionsAboveTheLargestRelativeDrop) {
  const Ranked cases[] = {
      {"9, 4 and 3 pixels: the step from the largest is skipped",
       7,
       6,
       {{0, 0, 2, 2}, {0, 6, 3, 1}, {3, 0, 3, 3}},
       {4, 3, 9},
       " {    9   3} \n {    4   1} \n {    3   2} \n\n"
       "0=9 1=3\n0=4 1=1\n0=3 1=2\n"
       "#########################Per=0.095238########################\n"
       "Average2 = 0.250000 \n"
       "max--------0.250000, average_num=4 \n"
       " {    9   3} \n {    4   1} \n {    3   0} \n\n"
       " real ==2 \n",
       {{0, 0, 2, 2}, {3, 0, 3, 3}}},
      {"50 and 10 pixels",
       100,
       100,
       {{10, 10, 5, 10}, {50, 50, 2, 5}},
       {50, 10},
       " {   50   1} \n {   10   2} \n\n"
       "0=50 1=1\n0=10 1=2\n"
       "#########################Per=0.001000########################\n"
       "Average1 = 0.800000 \n"
       "max--------0.800000, average_num=50 \n"
       " {   50   1} \n {   10   0} \n\n"
       " real ==1 \n",
       {{10, 10, 5, 10}}},
      {"29 and 30 pixels: the only step is skipped",
       10,
       10,
       {{0, 0, 3, 9}, {3, 0, 1, 2}, {5, 4, 5, 6}},
       {29, 30},
       " {   30   2} \n {   29   1} \n\n"
       "0=30 1=2\n0=29 1=1\n"
       "#########################Per=0.290000########################\n"
       "max--------0.000000, average_num=0 \n"
       " {   30   2} \n {   29   1} \n\n"
       " real ==2 \n",
       {{0, 0, 3, 9}, {3, 0, 1, 2}, {5, 4, 5, 6}}},
      {"equal sizes keep label order and both pass",
       100,
       100,
       {{10, 10, 4, 5}, {10, 50, 4, 5}},
       {20, 20},
       " {   20   1} \n {   20   2} \n\n"
       "0=20 1=1\n0=20 1=2\n"
       "#########################Per=0.002000########################\n"
       "Average1 = 0.000000 \n"
       "max--------0.000000, average_num=0 \n"
       " {   20   1} \n {   20   2} \n\n"
       " real ==2 \n",
       {{10, 10, 4, 5}, {10, 50, 4, 5}}},
      {"40, 20 and 10 pixels: the first of equal drops wins",
       100,
       100,
       {{5, 5, 2, 5}, {20, 5, 5, 8}, {40, 5, 4, 5}},
       {10, 40, 20},
       " {   40   2} \n {   20   3} \n {   10   1} \n\n"
       "0=40 1=2\n0=20 1=3\n0=10 1=1\n"
       "#########################Per=0.002000########################\n"
       "Average1 = 0.500000 \nAverage1 = 0.500000 \n"
       "max--------0.500000, average_num=40 \n"
       " {   40   2} \n {   20   0} \n {   10   0} \n\n"
       " real ==1 \n",
       {{20, 5, 5, 8}}},
      {"100, 90, 80 and 5 pixels",
       100,
       100,
       {{0, 0, 10, 10}, {0, 20, 10, 9}, {0, 40, 10, 8}, {50, 50, 1, 5}},
       {100, 90, 80, 5},
       " {  100   1} \n {   90   2} \n {   80   3} \n {    5   4} \n\n"
       "0=100 1=1\n0=90 1=2\n0=80 1=3\n0=5 1=4\n"
       "#########################Per=0.009000########################\n"
       "Average1 = 0.100000 \nAverage1 = 0.111111 \nAverage1 = 0.937500 \n"
       "max--------0.937500, average_num=80 \n"
       " {  100   1} \n {   90   2} \n {   80   3} \n {    5   0} \n\n"
       " real ==3 \n",
       {{0, 0, 10, 10}, {0, 20, 10, 9}, {0, 40, 10, 8}}},
      {"a single region passes",
       5,
       5,
       {{1, 1, 2, 2}},
       {4},
       " {    4   1} \n\n"
       "0=4 1=1\n"
       "#########################Per=0.000000########################\n"
       "max--------0.000000, average_num=0 \n"
       " {    4   1} \n\n"
       " real ==1 \n",
       {{1, 1, 2, 2}}},
  };
  for (const Ranked& c : cases) {
    const int cnt = static_cast<int>(c.sizes.size());
    std::vector<int> reps;
    // Separate boxes never merge, so each label is its own representative, the pair list is empty,
    // and the provisional and final counts passed to closing_lines are equal.
    for (int l = 1; l <= cnt; ++l) {
      reps.push_back(l);
    }
    check({.name = c.name,
           .args = {"in.pgm"},
           .inputs = {{"in.pgm", e2e::pgm(c.width, c.height, paint(c.width, c.height, c.in))}},
           .out = kEcho + e2e::read_lines_basic(c.width, c.height) +
                  labeling_lines(c.sizes, {}, reps) + numb_lines(c.sizes) + c.ranking +
                  closing_lines(cnt, cnt, c.width, c.height),
           .outputs = {
               {"Labeling.pgm", e2e::pgm(c.width, c.height, paint(c.width, c.height, c.out))}}});
  }
}

// The two top pixels start labels 1 and 2, and the middle row joins them: first-pass counts 3 and
// 2 become one region of 5, with 1 representing both. The merged label appears as "0=0 1=2" in the
// second listing but not in the braces, and the step from 5 to 0 yields no Average line.
TEST(Labeler, ListsMergedLabelsAsEmptyRankingEntries) {
  check({.name = "two provisional labels, one region",
         .args = {"in.pgm"},
         .inputs = {{"in.pgm", e2e::pgm_rows({"101", "111", "000"})}},
         .out = kEcho + e2e::read_lines_basic(3, 3) + labeling_lines({3, 2}, {{1, 2}}, {1, 1}) +
                numb_lines({5}) +
                " {    5   1} \n\n"
                "0=5 1=1\n0=0 1=2\n"
                "#########################Per=0.000000########################\n"
                "max--------0.000000, average_num=0 \n"
                " {    5   1} \n\n"
                " real ==1 \n" +
                closing_lines(2, 1, 3, 3),
         .outputs = {{"Labeling.pgm", e2e::pgm_rows({"101", "111", "000"})}}});
}

// The grey pixel is not foreground: it gets no label and comes out black. The empty ranking prints
// a blank line in both places where regions would be listed.
TEST(Labeler, WritesABlackImageWithoutForeground) {
  check({.name = "black and grey only",
         .args = {"in.pgm"},
         .inputs = {{"in.pgm", e2e::pgm_rows({"0000", "0g00", "0000"})}},
         .out = kEcho + e2e::read_lines_basic(4, 3) + labeling_lines({}, {}, {}) + numb_lines({}) +
                "\n"
                "#########################Per=0.000000########################\n"
                "max--------0.000000, average_num=0 \n"
                "\n"
                " real ==0 \n" +
                closing_lines(0, 0, 4, 3),
         .outputs = {{"Labeling.pgm", e2e::pgm_rows({"0000", "0000", "0000"})}}});
}

TEST(Labeler, LabelsTheWholeLargestImageAndCountsEveryRegion) {
  // One pixel at the top-left corner and a 2x2 block at the bottom-right, far outside the first
  // 1025 rows and columns.
  const int side = 2048;
  std::string in = paint(side, side, {{0, 0, 1, 1}, {side - 2, side - 2, 2, 2}});
  // Per is 1 / 4194304, which prints as 0.000000. The drop from 4 to 1 is 0.75, so the single
  // pixel is removed and just the far block is left, which shows that the output also covers the
  // last rows and columns.
  check({.name = "2048 x 2048",
         .args = {"in.pgm"},
         .inputs = {{"in.pgm", e2e::pgm(side, side, in)}},
         .out = kEcho + e2e::read_lines_basic(side, side) + labeling_lines({1, 4}, {}, {1, 2}) +
                numb_lines({1, 4}) +
                " {    4   2} \n {    1   1} \n\n"
                "0=4 1=2\n0=1 1=1\n"
                "#########################Per=0.000000########################\n"
                "Average1 = 0.750000 \n"
                "max--------0.750000, average_num=4 \n"
                " {    4   2} \n {    1   0} \n\n"
                " real ==1 \n" +
                closing_lines(2, 2, side, side),
         .outputs = {{"Labeling.pgm",
                      e2e::pgm(side, side, paint(side, side, {{side - 2, side - 2, 2, 2}}))}}});
}

TEST(Labeler, RefusesWithStatus1AndNoOutput) {
  // The size is refused only after the image has been read, so the reading lines come first. The
  // message names the height before the width, and the two cases below exceed the limit in one
  // dimension each.
  const auto too_large = [](int width, int height) {
    return kEcho + e2e::read_lines_basic(width, height) +
           " error check 1  the pixel size (y_size1=" + std::to_string(height) +
           " x_size1=" + std::to_string(width) + ")is large than label size (2048)\n";
  };
  // Isolated pixels two apart: 2500 regions, more final labels than the ranking holds.
  std::string specks(100 * 100, '\0');
  // A step of 2 leaves a black pixel between neighbours in each direction, diagonals included, so
  // the 50 x 50 specks cannot join.
  for (int r = 0; r < 100; r += 2) {
    for (int c = 0; c < 100; c += 2) {
      specks[r * 100 + c] = '\xff';
    }
  }
  const reference::Run many = reference::label(100, 100, specks);
  // The expected text for this case comes from the reference, so the reference itself has to
  // refuse the image; otherwise many.console would be no refusal transcript.
  ASSERT_EQ(many.status, 1);
  Case cases[] = {
      {.name = "2049 wide",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", e2e::pgm(2049, 10, std::string(2049 * 10, '\xff'))}},
       .out = too_large(2049, 10)},
      {.name = "2049 high",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", e2e::pgm(1, 2049, std::string(2049, '\0'))}},
       .out = too_large(1, 2049)},
      {.name = "more than 2047 regions",
       .args = {"in.pgm"},
       .inputs = {{"in.pgm", e2e::pgm(100, 100, specks)}},
       .out = kEcho + e2e::read_lines_basic(100, 100) + many.console},
      {.name = "missing file",
       .args = {"in.pgm"},
       .out = kEcho + "-------  Load image data (.pgm )--------------\n"
                      "-------  monokuro \n-------  File Formart: pgm\n"
                      "input the original image (*.pgm): the file is not exist \n"},
  };
  // Taken by reference because status and absent, shared by all four refusals, are filled in here
  // rather than repeated in each entry.
  for (Case& c : cases) {
    c.status = 1;
    c.absent = {"Labeling.pgm"};
    check(c);
  }
}

// No argument is given, so the prompt replaces the echo. A single label also means no LAB_NUM_P
// line, two lookups lines and no step to measure in the ranking.
TEST(Labeler, TakesItsNameFromThePrompt) {
  const std::string image = e2e::pgm_rows({"1"});
  check({.name = "prompt",
         .inputs = {{"in.pgm", image}},
         .input = "in.pgm\n",
         .out = "input the original image (*.pgm):" + e2e::read_lines_basic(1, 1) +
                labeling_lines({1}, {}, {1}) + numb_lines({1}) +
                " {    1   1} \n\n"
                "0=1 1=1\n"
                "#########################Per=0.000000########################\n"
                "max--------0.000000, average_num=0 \n"
                " {    1   1} \n\n"
                " real ==1 \n" +
                closing_lines(1, 1, 1, 1),
         .outputs = {{"Labeling.pgm", image}}});
}

TEST(Labeler, AgreesWithThePlainQuadraticStepsOnRandomImages) {
  // The fixed seed and plain remainders, instead of library distributions, give the same images on
  // each run, so a failing round can be repeated.
  std::mt19937 random(99);
  for (int round = 0; round < 30; ++round) {
    // The last rounds are larger and dense, beyond a thousand pairs, most of them unlisted.
    const bool dense = round >= 25;
    const int width =
        dense ? 150 + static_cast<int>(random() % 50) : 1 + static_cast<int>(random() % 90);
    const int height =
        dense ? 150 + static_cast<int>(random() % 50) : 1 + static_cast<int>(random() % 90);
    // Noise over random boxes: regions of many sizes with ragged edges and holes.
    std::vector<Box> boxes;
    // Dense rounds start from a black image without boxes, so their white pixels come from the
    // noise alone.
    for (int b = 0; b < (dense ? 0 : 6); ++b) {
      const int r = static_cast<int>(random() % height), c = static_cast<int>(random() % width);
      // The height is drawn from 1 to height - r and the width from 1 to width - c, which keeps
      // the box inside the image as paint requires.
      boxes.push_back({r, c, 1 + static_cast<int>(random() % (height - r)),
                       1 + static_cast<int>(random() % (width - c))});
    }
    std::string pixels = paint(width, height, boxes);
    const int noise = dense ? 8 : 2 + static_cast<int>(random() % 6);
    for (char& p : pixels) {
      // Of 16 equally likely rolls, those below noise flip the pixel, 15 makes it grey (100), and
      // the rest leave it. With noise 5, rolls 0 to 4 flip and 5 to 14 keep. As noise is at most
      // 8, it never reaches the grey roll.
      const unsigned roll = random() % 16;
      p = roll < static_cast<unsigned>(noise) ? (p == '\0' ? '\xff' : '\0')
          : roll == 15                        ? '\x64'
                                              : p;
    }
    const reference::Run expected = reference::label(width, height, pixels);
    Case c{.name = "random " + std::to_string(width) + "x" + std::to_string(height),
           .args = {"in.pgm"},
           .inputs = {{"in.pgm", e2e::pgm(width, height, pixels)}},
           .status = expected.status,
           .out = kEcho + e2e::read_lines_basic(width, height) + expected.console};
    // A refused image ends with the reference's console text, so the lines for writing and the
    // output image are expected only on status 0.
    if (expected.status == 0) {
      c.out += e2e::write_lines_basic("Labeling.pgm", width, height);
      c.outputs = {{"Labeling.pgm", e2e::pgm(width, height, expected.image)}};
    }
    check(c);
  }
}

}  // namespace
