// The README's recipes, run as a reader would paste them: each is the indented block that follows
// a line `<!-- tested: NAME -->` in README.md, run with sh in a scratch directory.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e.h"

namespace {

// The indented block after the marker, its four-space indent taken off.
std::string readme_block(const std::string& name) {
  std::ifstream readme(BINIMG_README);
  std::string line;
  const std::string marker = "<!-- tested: " + name + " -->";
  // The marker must be the whole line, with no spaces around it. If no line matches, this loop
  // runs to the end of the file and the block comes out empty.
  while (std::getline(readme, line) && line != marker) {
  }
  std::string block;
  while (std::getline(readme, line)) {
    // Empty lines between the marker and the block are skipped. Once the block has begun, an empty
    // line ends it, as any unindented line does, so a blank line inside a recipe must keep its
    // four spaces.
    if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else if (!line.empty() || !block.empty()) {
      break;
    }
  }
  return block;
}

// Runs the block with sh in dir, the suite's programs first on the path, standard error into
// recipe.err; gives the exit status.
int run_recipe(const std::string& name, const e2e::Scratch& dir) {
  const std::string block = readme_block(name);
  // This does not stop the run: an empty script exits 0, so the line here is what reports a
  // missing block.
  EXPECT_FALSE(block.empty()) << "no block after <!-- tested: " << name << " --> in README.md";
  dir.write("recipe.sh", block);
  const std::string bin = e2e::program_path("binimg").parent_path().string();
  // The cd comes first, so recipe.err and the recipe's own relative names land in dir. Single
  // quotes keep spaces in the two paths from splitting them.
  const std::string command =
      "cd '" + dir.path().string() + "' && PATH='" + bin + "':\"$PATH\" sh recipe.sh 2>recipe.err";
  const int status = std::system(command.c_str());
  // A shell ended by a signal has no exit status, and -1 matches none that a test expects.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Peak {
  long rho, theta, votes;
};

// Reads a list such as "3, \n400 191 216 \n...": the count and its comma, then triples until one
// cannot be read in full.
std::vector<Peak> parse(const std::string& list) {
  std::istringstream in(list);
  long count = 0;
  char comma = 0;
  in >> count >> comma;
  std::vector<Peak> peaks;
  Peak p{};
  while (in >> p.rho >> p.theta >> p.votes)
    peaks.push_back(p);
  // The header must agree with the triples read; a mismatch fails the test but still returns the
  // peaks.
  EXPECT_EQ(static_cast<long>(peaks.size()), count);
  return peaks;
}

// The space before each newline is part of the format, since results are compared byte for byte.
// No peaks give "0, \n".
std::string format(const std::vector<Peak>& peaks) {
  std::string text = std::to_string(peaks.size()) + ", \n";
  for (const Peak& p : peaks) {
    text += std::to_string(p.rho) + " " + std::to_string(p.theta) + " " + std::to_string(p.votes) +
            " \n";
  }
  return text;
}

// What the recipe must give: the `keep` peaks of most votes, the earlier of equal ones first,
// in the list's own order.
std::string strongest(const std::string& list, std::size_t keep) {
  const std::vector<Peak> peaks = parse(list);
  // Positions are sorted instead of the peaks, so that the list's order can be restored after the
  // choice by votes.
  std::vector<std::size_t> order(peaks.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  // Stability puts the earlier of two equal peaks first, which decides who stays at the cut.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return peaks[a].votes > peaks[b].votes; });
  // Without the min, a list shorter than keep would be padded with zeros, repeating peak 0.
  order.resize(std::min(keep, order.size()));
  // Ascending positions are the list's own order again.
  std::sort(order.begin(), order.end());
  std::vector<Peak> kept;
  for (std::size_t i : order)
    kept.push_back(peaks[i]);
  return format(kept);
}

// Builds a list of count peaks. The theta steps by 7 and wraps below 360: peak 51 has 357, peak 52
// has 4.
std::string list_of(int count, long (*votes)(int)) {
  std::vector<Peak> peaks;
  for (int i = 0; i < count; ++i)
    peaks.push_back({300 + i, (i * 7) % 360, votes(i)});
  return format(peaks);
}

struct RecipeCase {
  // Also becomes the test's name, so only letters, digits and underscores will do.
  const char* name;
  std::string hough_r;
  std::string target;
};

// GoogleTest finds this by argument type and prints the name in place of the case's raw bytes.
void PrintTo(const RecipeCase& c, std::ostream* os) {
  *os << c.name;
}

class StrongestPeaks : public testing::TestWithParam<RecipeCase> {};

TEST_P(StrongestPeaks, KeepsTwentyOfMostVotesInListOrder) {
  const RecipeCase& c = GetParam();
  e2e::Scratch dir;
  dir.write("Hough_R.txt", c.hough_r);
  ASSERT_EQ(run_recipe("strongest-20", dir), 0);
  EXPECT_EQ(dir.read("target.txt"), c.target);
  // The recipe must leave its input as it was.
  EXPECT_EQ(dir.read("Hough_R.txt"), c.hough_r);
}

const std::string kShort = "3, \n400 191 216 \n495 0 250 \n544 77 215 \n";
// With every vote equal, the peaks with rho 300 to 319 stay and the last two go.
const std::string kTwentyTwoEqual = list_of(22, [](int) { return 50L; });
// The first two have 11 votes and the other twenty 40 to 42, so exactly those two go; merely
// taking the first twenty lines would fail.
const std::string kWeakFirst = list_of(22, [](int i) { return i < 2 ? 11L : 40L + i % 3; });
// 37 and 90 share no factor, so the 64 votes are all different (11, 48, 85, 32, ...) and no tie
// decides the result.
const std::string kMany = list_of(64, [](int i) { return 11L + (i * 37) % 90; });

INSTANTIATE_TEST_SUITE_P(
    Readme, StrongestPeaks,
    testing::Values(RecipeCase{"NoPeaks", "0, \n", "0, \n"},
                    RecipeCase{"ShortListUnchanged", kShort, kShort},
                    RecipeCase{"EqualVotesKeepTheFirstTwenty", kTwentyTwoEqual,
                               strongest(kTwentyTwoEqual, 20)},
                    RecipeCase{"WeakPeaksDropped", kWeakFirst, strongest(kWeakFirst, 20)},
                    RecipeCase{"SixtyFourPeaks", kMany, strongest(kMany, 20)}),
    [](const testing::TestParamInfo<RecipeCase>& info) { return info.param.name; });

TEST(StrongestPeaks, HandsPeakpairALinedrawListItCanRead) {
  // 25 horizontal strokes of growing length: houghplane and linedraw find 25 lines.
  const int size = 400;
  std::string pixels(static_cast<std::size_t>(size) * size, '\0');
  // Stroke k is 40 + 12k pixels long: the first covers x 10 to 49 on row 20, the last x 10 to 337
  // on row 380, both inside the 400 by 400 image.
  for (int k = 0; k < 25; ++k) {
    const int y = 20 + 15 * k;
    for (int x = 10; x < 50 + 12 * k; ++x)
      pixels[static_cast<std::size_t>(y) * size + x] = '\xff';
  }
  e2e::Scratch dir;
  dir.write("many.pgm", e2e::pgm(size, size, pixels));
  ASSERT_EQ(e2e::run("houghplane", {"many.pgm"}, "", dir.path()).status, 0);
  // Needs the HoughPlane.pgm that the run before it leaves in the folder.
  ASSERT_EQ(e2e::run("linedraw", {"many.pgm", "HoughPlane.pgm"}, "", dir.path()).status, 0);
  const std::string hough_r = dir.read("Hough_R.txt");
  // With twenty peaks or fewer the recipe would have nothing to drop and the checks below would
  // prove little.
  ASSERT_GT(parse(hough_r).size(), 20U);

  // The whole list is refused, the recipe's twenty are read.
  EXPECT_EQ(e2e::run("peakpair", {"Hough_R.txt", "Hough_R.txt"}, "", dir.path()).status, 1);
  ASSERT_EQ(run_recipe("strongest-20", dir), 0);
  EXPECT_EQ(dir.read("target.txt"), strongest(hough_r, 20));
  EXPECT_EQ(e2e::run("peakpair", {"target.txt", "target.txt"}, "", dir.path()).status, 0);
  EXPECT_EQ(dir.read("TP.txt"), "0\n");
}

// The everyday examples, pasted into a fresh folder holding only the demo's page, in the
// README's order.
TEST(EverydayRecipes, RunAsWrittenInAFreshFolder) {
  if (!std::filesystem::exists(e2e::program_path("binimg"))) {
    GTEST_SKIP() << "the binimg command was not built";
  }
  e2e::Scratch dir;
  std::filesystem::create_directory(dir.path() / "samples");
  ASSERT_EQ(e2e::run("make_samples", {"samples"}, "", dir.path()).status, 0);
  if (!std::filesystem::exists(dir.path() / "samples/page.png")) {
    GTEST_SKIP() << "built without PNG files";
  }
  // The page is copied out before the samples go, so a recipe that leans on another sample fails
  // here.
  std::filesystem::copy_file(dir.path() / "samples/page.png", dir.path() / "page.png");
  std::filesystem::remove_all(dir.path() / "samples");

  ASSERT_EQ(run_recipe("everyday", dir), 0) << dir.read("recipe.err");
  for (const char* made : {"skeleton.png", "kept.png", "labels.png", "regions.csv", "turned.png",
                           "plane.pgm", "peaks.csv", "drawn.png", "page-p5.pgm"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / made)) << made;
  }
  const std::string regions = dir.read("regions.csv");
  // Only the header line is compared, not the figures under it.
  EXPECT_EQ(regions.substr(0, regions.find('\n')),
            "label,area,x,y,width,height,centroid_x,centroid_y,kept");

  // Runs in the same folder, on top of what the first recipe left there.
  ASSERT_EQ(run_recipe("everyday-batch", dir), 0) << dir.read("recipe.err");
  for (const char* made :
       {"thinned/turned.png", "thinned/kept.png", "turned-peaks.csv", "pairs.csv"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / made)) << made;
  }

  EXPECT_EQ(run_recipe("everyday-damaged", dir), 1);
  // The expected message is itself a README block, so the page and the program must agree to the
  // byte.
  EXPECT_EQ(dir.read("recipe.err"), readme_block("everyday-damaged-says"));
  // The damaged file makes the status 1, yet the good page must still be converted.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "batch/page.pgm"));
}

// The root system's recipe on the demo's roots.pgm: the figures that the README quotes.
TEST(SkeletonRecipe, GivesTheFiguresTheReadmeQuotes) {
  if (!std::filesystem::exists(e2e::program_path("binimg"))) {
    GTEST_SKIP() << "the binimg command was not built";
  }
  e2e::Scratch dir;
  ASSERT_EQ(e2e::run("make_samples", {"."}, "", dir.path()).status, 0);
  if (!std::filesystem::exists(dir.path() / "page.png")) {
    GTEST_SKIP() << "built without PNG files";
  }
  ASSERT_EQ(run_recipe("roots", dir), 0) << dir.read("recipe.err");
  for (const char* made : {"roots-unpruned.png", "roots-graph.png", "roots-branches.csv",
                           "roots-nodes.csv", "roots-graph.json", "roots-skeleton.pgm"}) {
    EXPECT_TRUE(std::filesystem::exists(dir.path() / made)) << made;
  }
  // 1511 pixels, 64 branches, 34 junctions, 20 end points, 32 triple and 1 quadruple points.
  const std::string summary = dir.read("roots-skeletons.csv");
  // Takes the first row after the header. 33 is the length of the expected text, so the two change
  // together; later columns are not compared.
  EXPECT_EQ(summary.substr(summary.find('\n') + 1, 33), "0,240,8,1511,64,34,20,0,32,1,1747");
}

// The demo's every folder holds its console, the binimg one included: each command as typed and
// what it said.
TEST(Demo, EveryFolderHoldsItsConsole) {
  e2e::Scratch dir;
  const std::string bin = e2e::program_path("make_samples").parent_path().string();
  const std::string command = "sh '" + std::string(BINIMG_SOURCE_DIR) + "/demo/run.sh' '" + bin +
                              "' '" + dir.path().string() + "/out' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  int folders = 0;
  for (const auto& program : std::filesystem::directory_iterator(dir.path() / "out")) {
    const std::string name = program.path().filename().string();
    // These two are not laid out as one subfolder per run; binimg's single console is checked
    // below.
    if (name == "samples" || name == "binimg") {
      continue;
    }
    for (const auto& run : std::filesystem::directory_iterator(program.path())) {
      EXPECT_TRUE(std::filesystem::exists(run.path() / "console.txt")) << run.path();
      ++folders;
    }
  }
  // Keeps the loop from passing by finding nothing to check.
  EXPECT_GE(folders, 6);
  if (std::filesystem::exists(e2e::program_path("binimg"))) {
    const std::string console = dir.read("out/binimg/console.txt");
    // Position 0 means that the console begins with this command.
    EXPECT_EQ(console.find("$ binimg thin -i page"), 0U) << console;
    EXPECT_NE(console.find("binimg thin: 1 of 2 files failed:\n  damaged."), std::string::npos)
        << console;
    EXPECT_NE(console.find("$ echo $?\n1\n"), std::string::npos) << console;
  }
}

}  // namespace
