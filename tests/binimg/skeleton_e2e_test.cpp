// binimg skeleton end to end: the tables of a hand-made skeleton, the image as the library
// thins and prunes it, and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "binimg/skeleton_graph.h"
#include "binimg/thin.h"
#include "e2e.h"
#include "images.h"

namespace {

using e2e::Case;
const std::string kUsage = "Run with --help for more information.\n";

// A line of 6 with a spur of 1 above its junction and of 2 below: pruning at 1.5 takes the first.
const std::string kSkeleton = e2e::pgm_rows({"0001000", "1111111", "0001000", "0001000"});
// Only the pixel at 3,0 goes: its spur is 1 long, under 1.5, while the lower one is 2 long and
// stays, so 3,1 remains a junction.
const std::string kPruned = e2e::pgm_rows({"0000000", "1111111", "0001000", "0001000"});

// Lengths count steps, not pixels: 4 pixels in a row make 3. The three branches each include the
// junction pixel, so 4 + 4 + 3 = 11 counts it three times, and the skeleton has 9.
const std::string kBranches =
    "branch,skeleton,first_node,last_node,kind,length,distance,first_x,first_y,last_x,last_y,"
    "pixels\n"
    "0,0,0,1,end_to_junction,3,3,0,1,3,1,4\n"
    "1,0,2,1,end_to_junction,3,3,6,1,3,1,4\n"
    "2,0,3,1,end_to_junction,2,2,3,3,3,1,3\n";
// Nodes are numbered in row order, top to bottom and left to right; first_node and last_node in
// kBranches point at these numbers, so the two tables must change together.
const std::string kNodes =
    "node,skeleton,kind,x,y,pixels,degree\n"
    "0,0,end_point,0,1,1,1\n"
    "1,0,junction,3,1,1,3\n"
    "2,0,end_point,6,1,1,1\n"
    "3,0,end_point,3,3,1,1\n";
// 3 + 3 + 2 gives the total of 8, and 8 / 3 the average, written to full double precision.
// Branches 0 and 1 tie at length 3; the lower number is reported.
const std::string kSummary =
    "skeleton,x,y,pixels,branches,junctions,end_points,isolated_points,triple_points,"
    "quadruple_points,total_length,average_length,longest_length,longest_branch\n"
    "0,0,1,9,3,1,3,0,1,0,8,2.6666666666666665,3,0\n";

TEST(BinimgSkeleton, PrunesAndWritesTheTables) {
  // The tables of the first case describe the skeleton after pruning. The refused cases also list
  // files that must be absent: a bad option may not leave even the main output behind.
  const std::vector<Case> cases = {
      {.name = "tables",
       .args = {"skeleton", "--thinned", "-p", "1.5", "in.pgm", "-o", "out.pgm", "--branches",
                "b.csv", "--nodes", "n.csv", "--summary", "s.csv"},
       .inputs = {{"in.pgm", kSkeleton}},
       .outputs =
           {{"out.pgm", kPruned}, {"b.csv", kBranches}, {"n.csv", kNodes}, {"s.csv", kSummary}},
       .err = ""},
      {.name = "branches_on_stdout",
       .args = {"skeleton", "--thinned", "-p", "1.5", "in.pgm", "-o", "out.pgm", "--branches", "-"},
       .inputs = {{"in.pgm", kSkeleton}},
       .out = kBranches,
       .outputs = {{"out.pgm", kPruned}},
       .err = ""},
      {.name = "paths_need_a_graph",
       .args = {"skeleton", "in.pgm", "-o", "out.pgm", "--paths"},
       .inputs = {{"in.pgm", kSkeleton}},
       .status = 2,
       .absent = {"out.pgm"},
       .err = "binimg skeleton: --paths goes into the --graph file: give --graph FILE\n" + kUsage},
      {.name = "drawing_needs_png_or_ppm",
       .args = {"skeleton", "in.pgm", "-o", "out.pgm", "--draw", "d.jpg"},
       .inputs = {{"in.pgm", kSkeleton}},
       .status = 2,
       .absent = {"out.pgm", "d.jpg"},
       .err = "binimg skeleton: --draw d.jpg: the name does not end in .png or .ppm\n" + kUsage},
      {.name = "negative_length",
       .args = {"skeleton", "in.pgm", "-o", "out.pgm", "-p", "-1"},
       .inputs = {{"in.pgm", kSkeleton}},
       .status = 2,
       .absent = {"out.pgm"}},
      {.name = "tables_take_one_input",
       .args = {"skeleton", "a.pgm", "b.pgm", "-O", ".", "--graph", "g.json"},
       .inputs = {{"a.pgm", kSkeleton}, {"b.pgm", kSkeleton}},
       .status = 2,
       .absent = {"g.json", "a.pgm.pgm"}},
      {.name = "graph_over_the_input",
       .args = {"skeleton", "in.pgm", "-o", "out.pgm", "--graph", "in.pgm"},
       .inputs = {{"in.pgm", kSkeleton}},
       .status = 2,
       .absent = {"out.pgm"}},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
}

TEST(BinimgSkeleton, ThinsAndPrunesAsTheLibraryDoes) {
  std::mt19937 random(5);
  binimg::Image picture(40, 30);
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      picture.row(y)[x] = random() % 3 != 0 ? 255 : 0;
    }
  }
  const std::string in = binimg_test::file_of(picture, binimg::ImageFormat::pgm);
  for (const auto connectivity : {binimg::Connectivity::four, binimg::Connectivity::eight}) {
    binimg::Image expected = binimg::thin(picture, connectivity);
    // {4.0, true} has to match -p 4 and --prune-lone in the arguments below; changing one side
    // alone makes the comparison fail or lose its meaning.
    binimg::prune_in_place(expected, {4.0, true});
    const std::string c = connectivity == binimg::Connectivity::eight ? "8" : "4";
    // The drawing over the input, in the netpbm colour form.
    const std::vector<std::uint8_t> rgb =
        binimg::draw_skeleton_graph(binimg::skeleton_graph(expected), picture);
    // P6 takes three bytes a pixel after the header, so rgb must hold 40 * 30 * 3 = 3600 bytes;
    // the iterator pair copies them all, zeros included.
    const std::string drawing = "P6\n40 30\n255\n" + std::string(rgb.begin(), rgb.end());
    // The library's own result, not a stored file, is the reference, so this checks how the
    // options map to library calls rather than the thinning itself.
    e2e::check("binimg",
               {.name = "connectivity " + c,
                .args = {"skeleton", "in.pgm", "-c", c, "-p", "4", "--prune-lone", "-o", "out.pgm",
                         "--draw", "d.ppm"},
                .inputs = {{"in.pgm", in}},
                .outputs = {{"out.pgm", binimg_test::file_of(expected, binimg::ImageFormat::pgm)},
                            {"d.ppm", drawing}},
                .err = ""});
  }
}

}  // namespace
