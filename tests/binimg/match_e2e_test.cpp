// binimg match end to end: the least total of peakpair on the lists peakpair takes, both list
// forms, the output forms and the refusals.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>

#include "e2e.h"

namespace {

using e2e::Case;

// A list in linedraw's Hough_R.txt form, of n random peaks.
std::string random_list(std::mt19937& random, int n) {
  // The count comes first, then one "rho theta votes" line a peak: rho index 0 to 719, theta index
  // 0 to 359, votes 11 to 255 (11 + 244).
  std::string list = std::to_string(n) + ", \n";
  for (int i = 0; i < n; ++i) {
    list += std::to_string(random() % 720) + " " + std::to_string(random() % 360) + " " +
            std::to_string(11 + random() % 245) + " \n";
  }
  return list;
}

// The pairs' distances summed: the last column of each row after the header.
double total_of(const std::string& csv) {
  std::istringstream in(csv);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line.rfind("first,second,", 0), 0U) << csv;
  double total = 0.0;
  while (std::getline(in, line)) {
    // rfind finds the last comma, so the row 0,1,100,10,50,100,13,12,3 adds 3 whatever columns
    // precede it; an empty line would make stod throw.
    total += std::stod(line.substr(line.rfind(',') + 1));
  }
  return total;
}

TEST(BinimgMatch, LeastTotalIsPeakpairs) {
  std::mt19937 random(41);
  for (int trial = 0; trial < 40; ++trial) {
    const e2e::Scratch scratch;
    // One to eight peaks a list, drawn separately, so the two lengths can be equal or differ
    // either way.
    const int n = 1 + static_cast<int>(random() % 8);
    const int m = 1 + static_cast<int>(random() % 8);
    scratch.write("target.txt", random_list(random, n));
    scratch.write("template.txt", random_list(random, m));
    // Both programs run in the same scratch directory on the same two files; peakpair has to
    // succeed first, since its TP.txt is read below.
    ASSERT_EQ(e2e::run("peakpair", {"target.txt", "template.txt"}, "", scratch.path()).status, 0);
    const e2e::Result got =
        e2e::run("binimg", {"match", "target.txt", "template.txt"}, "", scratch.path());
    ASSERT_EQ(got.status, 0) << got.err;
    // TP.txt holds peakpair's float total cut to an integer; the exact total lies within float
    // rounding of it.
    const int tp = std::stoi(scratch.read("TP.txt"));
    const double total = total_of(got.out);
    // With 57 in TP.txt, a total from 56.999 up to, but not including, 58.001 passes.
    EXPECT_GE(total, tp - 1e-3) << trial;
    EXPECT_LT(total, tp + 1 + 1e-3) << trial;
    // One pair a peak of the shorter list.
    EXPECT_EQ(std::count(got.out.begin(), got.out.end(), '\n'), 1 + std::min(n, m));
  }
}

// Counted from zero, these are peaks 0 and 1 of the first list; kPairs refers to them by those
// numbers.
const std::string kFirst = "2, \n100 10 50 \n300 200 60 \n";
const std::string kSecondCsv =
    "rho_index,theta_index,votes,rho,theta_deg,x0,y0,x1,y1\n"
    "303,204,99,1.5,102,0,0,5,5\n"
    "100,13,12,0,6.5,,,,\n"
    "700,0,12,0,0,,,,\n";
// (100,10) to (100,13) is 3 apart; (300,200) to (303,204) is the root of 9 + 16, so 5. The second
// list's third peak, 700,0, stays unpaired, as the first list has only two.
const std::string kPairs =
    "first,second,first_rho_index,first_theta_index,first_votes,second_rho_index,"
    "second_theta_index,second_votes,distance\n"
    "0,1,100,10,50,100,13,12,3\n"
    "1,0,300,200,60,303,204,99,5\n";

TEST(BinimgMatch, FormsAndRefusals) {
  const std::string usage = "Run with --help for more information.\n";
  // In short_list, "3, 1 2 3 4" announces three peaks but holds one full triple; the stray 4 does
  // not count as a second. The refusal must also leave no p.csv behind.
  const std::vector<Case> cases = {
      {.name = "list_and_csv",
       .args = {"match", "a.txt", "b.csv"},
       .inputs = {{"a.txt", kFirst}, {"b.csv", kSecondCsv}},
       .out = kPairs,
       .err = ""},
      {.name = "first_from_stdin_to_file",
       .args = {"match", "-", "b.csv", "-o", "pairs.csv"},
       .inputs = {{"b.csv", kSecondCsv}},
       .input = kFirst,
       .outputs = {{"pairs.csv", kPairs}},
       .err = ""},
      {.name = "missing_list",
       .args = {"match", "a.txt", "no.txt"},
       .inputs = {{"a.txt", kFirst}},
       .status = 1,
       .err = "binimg match: cannot read no.txt: No such file or directory\n"},
      {.name = "short_list",
       .args = {"match", "a.txt", "b.txt", "-o", "p.csv"},
       .inputs = {{"a.txt", kFirst}, {"b.txt", "3, 1 2 3 4"}},
       .status = 1,
       .absent = {"p.csv"},
       .err = "binimg match: b.txt: peak list: 3 peaks announced, 1 read\n"},
      {.name = "both_from_stdin",
       .args = {"match", "-", "-"},
       .status = 2,
       .err = "binimg match: standard input can be read only once\n" + usage},
      {.name = "one_list", .args = {"match", "a.txt"}, .inputs = {{"a.txt", kFirst}}, .status = 2},
  };
  for (const Case& c : cases) {
    e2e::check("binimg", c);
  }
  const e2e::Scratch scratch;
  scratch.write("a.txt", kFirst);
  scratch.write("b.csv", kSecondCsv);
  ASSERT_EQ(
      e2e::run("binimg", {"match", "a.txt", "b.csv", "-o", "p.json"}, "", scratch.path()).status,
      0);
  const std::string json = scratch.read("p.json");
  // 8 is the sum of the distances 3 and 5; the other parts belong to the pair 1,0. Only fragments
  // are sought, so the order of the fields is not fixed here.
  for (const char* part : {"\"total\": 8", "\"first\": 1", "\"second\": 0", "\"distance\": 5",
                           "\"second_votes\": 99"}) {
    EXPECT_NE(json.find(part), std::string::npos) << part << json;
  }
}

}  // namespace
