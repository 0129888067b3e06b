// linedraw end to end: whole transcripts, exit statuses and the three outputs byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "e2e.h"
#include "rows.h"
#include "transcripts.h"

namespace {

using e2e::Case;

// Builds input images and vote planes in memory, hands them to e2e::check as cases, and states the
// console text, exit status and output files expected of the run. The console text is put together
// from pieces in the order the program prints them: reading() covers both inputs,
// listing_and_outputs() the rest of a run that succeeds. Changing a shared piece therefore moves
// the expectation of several tests at once. A small worked example comes first, then the vote
// threshold, the limit of the peak list, the prompts, refused inputs and outputs that cannot be
// written.
const std::string kFirst = "まず，元の画像データを読み込みます．\n";
const std::string kSecond = "θρ平面のデータを読み込みます．\n";
const std::string kReproduce = "読み込んだθρ平面から，画像上の直線を再現します．\n";
// No line feed ends this echo or the next one, so the message of the reading step continues the
// same console line.
const std::string kEchoes = "load_file_name=in.pgm,in.pgm=argv[1]";
const std::string kPlaneEcho = "load_file_name=plane.pgm,plane.pgm=argv[2]";
const std::string kWrongPlane = "これは対象とするθρ平面のデータと異なります\n";
// Printed before the outcome of the write is known, which is why the failing runs further down
// expect these lines too.
const std::string kPeakListLines =
    "------------- Save 3D data  ---------\n"
    "-input save  3D data file name (txt) \n";

std::string count_line(int n) {
  return "全部で" + std::to_string(n) + "本の直線が検出されました．\n";
}

// A 360 x 720 plane with the given cells (rho index, theta index, votes).
std::string plane(const std::vector<std::vector<int>>& cells) {
  std::string bytes(360 * 720, '\0');
  for (const auto& c : cells) {
    // One row per rho, one column per theta: {402, 90, 37} puts 37 at byte 402 * 360 + 90 =
    // 144810. Nothing checks the indexes, so rho must stay within 0..719 and theta within 0..359.
    // A cell given twice keeps its last votes.
    bytes[static_cast<std::size_t>(c[0] * 360 + c[1])] = static_cast<char>(c[2]);
  }
  return e2e::pgm(360, 720, bytes);
}

// Rows of an image ('0' black, '1' white, 'd' the dimmed 80, 'g' a grey 100) as a P5 file.
std::string image(std::initializer_list<std::string_view> rows) {
  // The width is the length of the first row, so there must be at least one row and the rows must
  // be equally long.
  return e2e::pgm(static_cast<int>(rows.begin()->size()), static_cast<int>(rows.size()),
                  test_rows::pixels_of_rows(rows));
}

// Console of a complete run from the plane's listing on, for a W x H original.
std::string listing_and_outputs(const std::string& listing, int width, int height) {
  // The order is that of the writes: peak list, lines alone, drawing. The "writen correctly" line
  // belongs to the peak list, so a run that fails there ends before it.
  return kReproduce + listing + kPeakListLines + "the data are writen correctly \n" + e2e::kRule +
         e2e::write_lines_basic("Hough.pgm", width, height) + e2e::write_lines_linedraw();
}

// The console up to the plane's size check, both names from the command line.
std::string reading(int width, int height, int plane_width = 360, int plane_height = 720) {
  // Ends before kReproduce so that a refusal can follow directly. The plane's size is a parameter
  // because the program prints the size it read before it rejects it.
  return kEchoes + kFirst + e2e::read_lines_linedraw(width, height) + kPlaneEcho + kSecond +
         e2e::read_lines_linedraw(plane_width, plane_height);
}

// The two peaks of the peak list's worked example over a 4 x 4 original, S = 16/3:
//  - rho index 402, theta index 90 (45 degrees): rho 0.622, y = 0.880 - x: (0,0) and (1,0),
//    the second by truncating -0.120 toward zero;
//  - rho index 415, theta index 268 (134 degrees): rho 0.815, y = 1.133 + 0.966 x: (0,1),
//    (1,2), (2,3), and 4.03 beyond the image.
const std::string kExamplePlane = plane({{402, 90, 37}, {415, 268, 12}});
// Holds the pixel kinds the drawing treats differently: white on a line at (0,1) and (2,3), white
// off the lines at (3,0) and (1,3), and a grey at (3,2).
const std::string kExampleOriginal = image({"0001", "1000", "000g", "0110"});
const std::string kExampleLines = image({"1100", "1000", "0100", "0010"});
// Line pixels turn white whatever was below them, as (1,0) does on black. White off the lines
// drops to 80, as at (3,0) and (1,3), while the grey 100 at (3,2) stays as it was.
const std::string kExampleDrawing = image({"110d", "1000", "010g", "0d10"});
const std::string kExampleList = "2, \n402 90 37 \n415 268 12 \n";
// The blank after each line feed is part of the output: it stands before the next "new Cluster"
// and, after the last one, before the count line.
const std::string kExampleListing =
    "new Cluster 402 90 37 \n new Cluster 415 268 12 \n " + count_line(2);

// With 37 and 12 votes both peaks are above ten, so here the list, the lines and the drawing all
// show the same two peaks. The next test is where they part.
TEST(Linedraw, WritesThePeakListTheLinesAndTheDrawing) {
  e2e::check("linedraw", {.name = "two peaks",
                          .args = {"in.pgm", "plane.pgm"},
                          .inputs = {{"in.pgm", kExampleOriginal}, {"plane.pgm", kExamplePlane}},
                          .out = reading(4, 4) + listing_and_outputs(kExampleListing, 4, 4),
                          .outputs = {{"Hough_R.txt", kExampleList},
                                      {"Hough.pgm", kExampleLines},
                                      {"Hough_R.pgm", kExampleDrawing}}});
}

// Listing needs more than 10 votes, drawing is content with 10. The same cell is therefore missing
// from the console and from "Hough_R.txt", which still gets its "0, " line, yet appears in both
// images.
TEST(Linedraw, SplitsListingAndDrawingAtTen) {
  // Over a 100 x 100 original: 10 votes at rho index 414, theta index 180 draws row 19 unlisted.
  std::string lines(100 * 100, '\0');
  // 0x50 is the dimmed 80: the original is white throughout, so whatever the line does not cover
  // must come out dimmed.
  std::string drawing(100 * 100, '\x50');
  for (int x = 0; x < 100; ++x) {
    // Row 19 takes bytes 1900 to 1999 in both images.
    lines[19 * 100 + x] = drawing[19 * 100 + x] = '\xff';
  }
  e2e::check("linedraw", {.name = "a cell of exactly 10 votes",
                          .args = {"in.pgm", "plane.pgm"},
                          .inputs = {{"in.pgm", e2e::pgm(100, 100, std::string(100 * 100, '\xff'))},
                                     {"plane.pgm", plane({{414, 180, 10}, {0, 0, 9}})}},
                          .out = reading(100, 100) + listing_and_outputs(count_line(0), 100, 100),
                          .outputs = {{"Hough_R.txt", "0, \n"},
                                      {"Hough.pgm", e2e::pgm(100, 100, lines)},
                                      {"Hough_R.pgm", e2e::pgm(100, 100, drawing)}}});
}

TEST(Linedraw, KeepsTheFirst100PeaksInTheList) {
  // 101 cells on rho index 0, whose lines all miss a 4 x 4 original.
  std::vector<std::vector<int>> cells;
  std::string listing;
  std::string list = "100, \n";
  // Runs to 100 inclusive for 101 cells, one more than the list holds. With 11 votes each, just
  // above the threshold, none is dropped for lack of votes.
  for (int t = 0; t <= 100; ++t) {
    cells.push_back({0, t, 11});
    // The plane is read along theta within a rho row, so theta 0 to 99 fill the list and theta 100
    // is the cell left out.
    if (t < 100) {
      listing += "new Cluster 0 " + std::to_string(t) + " 11 \n ";
      list += "0 " + std::to_string(t) + " 11 \n";
    }
  }
  // The surplus peak gives a message in place of a "new Cluster" line, and the count stays at 100.
  // The run then goes on to write its outputs.
  listing += "Hough Clustering Count is more than MAX Hough_CL_CNT={100}\n" + count_line(100);
  // No line reaches the image, so its two white pixels just turn into 80.
  const std::string original = image({"0000", "0110", "0000", "0000"});
  e2e::check("linedraw", {.name = "101 peaks",
                          .args = {"in.pgm", "plane.pgm"},
                          .inputs = {{"in.pgm", original}, {"plane.pgm", plane(cells)}},
                          .out = reading(4, 4) + listing_and_outputs(listing, 4, 4),
                          .outputs = {{"Hough_R.txt", list},
                                      {"Hough.pgm", image({"0000", "0000", "0000", "0000"})},
                                      {"Hough_R.pgm", image({"0000", "0dd0", "0000", "0000"})}}});
}

TEST(Linedraw, AsksForTheNamesItIsNotGiven) {
  // Shared by both cases, which differ only in how the first name arrives. The second prompt has
  // no line feed either, so kSecond follows it directly.
  const std::string rest =
      kFirst + e2e::read_lines_linedraw(4, 4) + "input the theta-rho plane (*.pgm):" + kSecond +
      e2e::read_lines_linedraw(360, 720) + listing_and_outputs(kExampleListing, 4, 4);
  const e2e::Files inputs = {{"in.pgm", kExampleOriginal}, {"plane.pgm", kExamplePlane}};
  const e2e::Files outputs = {{"Hough_R.txt", kExampleList}, {"Hough_R.pgm", kExampleDrawing}};
  // One line answers both prompts: the first read stops at the blank and leaves "plane.pgm" for
  // the second.
  e2e::check("linedraw", {.name = "both names at the prompts, on one line",
                          .inputs = inputs,
                          .input = "in.pgm plane.pgm\n",
                          .out = "input the original image (*.pgm):" + rest,
                          .outputs = outputs});
  e2e::check("linedraw", {.name = "the plane's name at the prompt",
                          .args = {"in.pgm"},
                          .inputs = inputs,
                          .input = "plane.pgm\n",
                          .out = kEchoes + rest,
                          .outputs = outputs});
}

// The refusals come at different depths: no original, no plane, a plane with the wrong header, and
// a readable plane of the wrong size. The expected text shows how far each run gets.
TEST(Linedraw, RefusesAnUnusableInputWithStatus1AndNoOutput) {
  const std::string original = kEchoes + kFirst + e2e::read_lines_linedraw(4, 4);
  // Ends right after the reader's own prompt, where the missing plane and the one that is not P5
  // part ways.
  const std::string plane_head = kPlaneEcho + kSecond +
                                 "-------  Load image data (.pgm )--------------\n"
                                 "-------  monokuro \n"
                                 "-------  File Formart: pgm\n"
                                 "input file  (*.pgm) : ";
  // Width and height decide, not the amount of data: 720 x 360 and 360 x 720 both make 259200
  // cells. That file is a header without pixels, and the run still gets as far as the size check.
  const Case cases[] = {
      {.name = "plane of 720 x 360",
       .inputs = {{"in.pgm", kExampleOriginal}, {"plane.pgm", e2e::pgm(720, 360, "")}},
       .out = reading(4, 4, 720, 360) + kWrongPlane},
      {.name = "the original given as the plane",
       .inputs = {{"in.pgm", kExampleOriginal}, {"plane.pgm", kExampleOriginal}},
       .out = reading(4, 4, 4, 4) + kWrongPlane},
      {.name = "missing original",
       .inputs = {{"plane.pgm", kExamplePlane}},
       .out = kEchoes + kFirst +
              "-------  Load image data (.pgm )--------------\n"
              "-------  monokuro \n"
              "-------  File Formart: pgm\n"
              "input file  (*.pgm) :  the file is not exist \n"},
      {.name = "missing plane",
       .inputs = {{"in.pgm", kExampleOriginal}},
       .out = original + plane_head + " the file is not exist \n"},
      {.name = "plane not P5",
       .inputs = {{"in.pgm", kExampleOriginal}, {"plane.pgm", "P2\n360 720\n255\n"}},
       .out = original + plane_head + "file formart is different with  P5. \n"},
  };
  // Copied by value, because the table is const and the shared fields are filled in here.
  for (Case c : cases) {
    c.args = {"in.pgm", "plane.pgm"};
    c.status = 1;
    c.absent = {"Hough_R.txt", "Hough.pgm", "Hough_R.pgm"};
    e2e::check("linedraw", c);
  }
}

TEST(Linedraw, ReportsAnOutputThatCannotBeWritten) {
  const std::string head = reading(4, 4) + kReproduce + kExampleListing + kPeakListLines;
  // The list has been reported as written by this point, but the run can still fail on
  // "Hough.pgm". The last line stays open after the file name, hence the line feed that begins the
  // error message below.
  const std::string lines_head = head + "the data are writen correctly \n" + e2e::kRule +
                                 "------------- Save image data (pgm) -----------------\n"
                                 "------------- (pgm) \n"
                                 "output file name  (*.pgm) :Hough.pgm ";
  // A folder of the same name keeps the program from creating its file. The inner lambda keeps
  // just the pointer, which is fine for the string literals passed here.
  const auto folder = [](const char* name) {
    return
        [name](const std::filesystem::path& dir) { std::filesystem::create_directory(dir / name); };
  };
  // The outputs stand or fall together: when "Hough.pgm" fails, "Hough_R.txt" must be absent too,
  // although the console called it written. The blocked name is left out of the absent list
  // because the folder itself bears it.
  const Case cases[] = {
      {.name = "peak list name taken by a folder",
       .out = head + "cannot write the file Hough_R.txt\n",
       .absent = {"Hough.pgm", "Hough_R.pgm"},
       .setup = folder("Hough_R.txt")},
      {.name = "lines-only name taken by a folder",
       .out = lines_head + "\ncannot write the file Hough.pgm\n",
       .absent = {"Hough_R.txt", "Hough_R.pgm"},
       .setup = folder("Hough.pgm")},
  };
  for (Case c : cases) {
    c.args = {"in.pgm", "plane.pgm"};
    c.inputs = {{"in.pgm", kExampleOriginal}, {"plane.pgm", kExamplePlane}};
    c.status = 1;
    e2e::check("linedraw", c);
  }
  // No room for a byte: the first output already fails, and no output of the set appears.
  e2e::check("linedraw", {.name = "peak list with no room for a byte",
                          .args = {"in.pgm", "plane.pgm"},
                          .inputs = {{"in.pgm", kExampleOriginal}, {"plane.pgm", kExamplePlane}},
                          .status = 1,
                          .out = head + "cannot write the file Hough_R.txt\n",
                          .absent = {"Hough_R.txt", "Hough.pgm", "Hough_R.pgm"},
                          .start = {.file_size_limit = 0}});
}

}  // namespace
