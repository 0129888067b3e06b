// The README's recipes, run as a reader would paste them: each is the indented block that follows
// a line `<!-- tested: NAME -->` in README.md, run with sh in a scratch directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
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
  while (std::getline(readme, line) && line != marker) {
  }
  std::string block;
  while (std::getline(readme, line)) {
    if (line.rfind("    ", 0) == 0) {
      block += line.substr(4) + "\n";
    } else if (!line.empty() || !block.empty()) {
      break;
    }
  }
  return block;
}

int run_recipe(const std::string& name, const e2e::Scratch& dir) {
  const std::string block = readme_block(name);
  EXPECT_FALSE(block.empty()) << "no block after <!-- tested: " << name << " --> in README.md";
  dir.write("recipe.sh", block);
  const std::string command = "cd '" + dir.path().string() + "' && sh recipe.sh";
  return std::system(command.c_str());
}

struct Peak {
  long rho, theta, votes;
};

std::vector<Peak> parse(const std::string& list) {
  std::istringstream in(list);
  long count = 0;
  char comma = 0;
  in >> count >> comma;
  std::vector<Peak> peaks;
  Peak p{};
  while (in >> p.rho >> p.theta >> p.votes)
    peaks.push_back(p);
  EXPECT_EQ(static_cast<long>(peaks.size()), count);
  return peaks;
}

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
  std::vector<std::size_t> order(peaks.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return peaks[a].votes > peaks[b].votes; });
  order.resize(std::min(keep, order.size()));
  std::sort(order.begin(), order.end());
  std::vector<Peak> kept;
  for (std::size_t i : order)
    kept.push_back(peaks[i]);
  return format(kept);
}

std::string list_of(int count, long (*votes)(int)) {
  std::vector<Peak> peaks;
  for (int i = 0; i < count; ++i)
    peaks.push_back({300 + i, (i * 7) % 360, votes(i)});
  return format(peaks);
}

struct RecipeCase {
  const char* name;
  std::string hough_r;
  std::string target;
};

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
  EXPECT_EQ(dir.read("Hough_R.txt"), c.hough_r);
}

const std::string kShort = "3, \n400 191 216 \n495 0 250 \n544 77 215 \n";
const std::string kTwentyTwoEqual = list_of(22, [](int) { return 50L; });
const std::string kWeakFirst = list_of(22, [](int i) { return i < 2 ? 11L : 40L + i % 3; });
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
  for (int k = 0; k < 25; ++k) {
    const int y = 20 + 15 * k;
    for (int x = 10; x < 50 + 12 * k; ++x)
      pixels[static_cast<std::size_t>(y) * size + x] = '\xff';
  }
  e2e::Scratch dir;
  dir.write("many.pgm", e2e::pgm(size, size, pixels));
  ASSERT_EQ(e2e::run("houghplane", {"many.pgm"}, "", dir.path()).status, 0);
  ASSERT_EQ(e2e::run("linedraw", {"many.pgm", "HoughPlane.pgm"}, "", dir.path()).status, 0);
  const std::string hough_r = dir.read("Hough_R.txt");
  ASSERT_GT(parse(hough_r).size(), 20U);

  // The whole list is refused, the recipe's twenty are read.
  EXPECT_EQ(e2e::run("peakpair", {"Hough_R.txt", "Hough_R.txt"}, "", dir.path()).status, 1);
  ASSERT_EQ(run_recipe("strongest-20", dir), 0);
  EXPECT_EQ(dir.read("target.txt"), strongest(hough_r, 20));
  EXPECT_EQ(e2e::run("peakpair", {"target.txt", "target.txt"}, "", dir.path()).status, 0);
  EXPECT_EQ(dir.read("TP.txt"), "0\n");
}

}  // namespace
