// The matching steps through the library: distances, the report, and the pruned search against
// the plain exhaustive search kept here as the reference.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "binimg/match.h"
#include "e2e.h"
#include "exhaustive_pairing.h"
#include "matching.h"
#include "peak_list.h"

namespace {

using namespace peakpair;

// Runs `body` with the working directory in a fresh scratch folder, where "TP.txt" goes.
template <typename Body>
void in_scratch(const e2e::Scratch& scratch, Body body) {
  const std::filesystem::path home = std::filesystem::current_path();
  std::filesystem::current_path(scratch.path());
  body();
  std::filesystem::current_path(home);
}

std::string captured(void (*step)()) {
  testing::internal::CaptureStdout();
  step();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

TEST(MinDistance, TakesTheNearestOfTheThreeWritings) {
  struct {
    int rho1, theta1, rho2, theta2;
    double expected;
  } const cases[] = {
      {400, 100, 404, 103, 5.0},         // direct: 3 in theta, 4 in rho
      {300, 10, 420, 350, 20.0},         // row peak half a turn behind
      {420, 350, 300, 10, 20.0},         // row peak half a turn ahead
      {360, 0, 360, 359, 1.0},           // rho 0 at both ends of theta
      {100, 20, 100, 20, 0.0},           // the same cell
      {0, 0, 719, 359, std::sqrt(2.0)},  // opposite corners are one line
      // Saturated indices: theta 2^32 - 361 and rho 721 apart half a turn ahead, without overflow.
      {INT_MAX, INT_MIN, INT_MIN, INT_MAX, std::sqrt(4294966935.0 * 4294966935.0 + 721.0 * 721.0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MIN_Distance(c.rho1, c.theta1, c.rho2, c.theta2), c.expected)
        << c.rho1 << " " << c.theta1 << " " << c.rho2 << " " << c.theta2;
  }
}

TEST(ReportPairing, CutsTheTotalAndPrintsItWithSixDecimals) {
  struct {
    float total;
    std::vector<std::vector<int>> best;
    std::string tp, out;
  } const cases[] = {
      {20.75f, {{0, 1}, {1, 0}}, "20\n", "20.750000\n0 1 \n1 0 \n"},
      {0.0f, {}, "0\n", "0.000000\n"},
      {kNoPairingTotal, {{0}}, "9999999\n", "9999999.000000\n0 \n"},
  };
  for (const auto& c : cases) {
    const e2e::Scratch scratch;
    min = c.total;
    best_matrix = c.best;
    std::string out;
    in_scratch(scratch, [&] { out = captured(report_pairing); });
    EXPECT_EQ(out, c.out);
    EXPECT_EQ(scratch.read("TP.txt"), c.tp);
  }
}

// The console and "TP.txt" of a run whose search gave `least` and `best`.
std::string report(int m, int n, float least, const std::vector<std::vector<int>>& best) {
  char line[64];
  std::snprintf(line, sizeof line, "Temp1_0,Temp2 0\nTemp1_%d,Temp2 %d\n%lf\n", m, n,
                static_cast<double>(least));
  std::string out = line;
  for (const auto& row : best) {
    for (const int entry : row) {
      out += std::to_string(entry) + " ";
    }
    out += "\n";
  }
  return out;
}

std::vector<binimg::Peak> peaks(const int (&data)[3][kMaxPeaks], int count) {
  std::vector<binimg::Peak> list;
  for (int i = 0; i < count; ++i) {
    list.push_back({data[0][i], data[1][i], data[2][i]});
  }
  return list;
}

// Random lists: sometimes over the whole plane, sometimes in a few cells so that totals tie,
// sometimes with peaks repeated within a list or shared between the lists.
void random_list(std::mt19937& random, int (&data)[3][kMaxPeaks], int count, int rho_range,
                 int theta_range, const int (&other)[3][kMaxPeaks], int other_count) {
  for (int i = 0; i < count; ++i) {
    const unsigned kind = random() % 8;
    if (kind == 0 && i > 0) {
      const int from = static_cast<int>(random() % static_cast<unsigned>(i));
      data[0][i] = data[0][from];
      data[1][i] = data[1][from];
    } else if (kind == 1 && other_count > 0) {
      const int from = static_cast<int>(random() % static_cast<unsigned>(other_count));
      data[0][i] = other[0][from];
      data[1][i] = other[1][from];
    } else {
      data[0][i] = static_cast<int>(random() % static_cast<unsigned>(rho_range));
      data[1][i] = static_cast<int>(random() % static_cast<unsigned>(theta_range));
      if (kind == 2) {  // near the wrap of theta
        data[1][i] = random() % 2 == 0 ? data[1][i] % 4 : 359 - data[1][i] % 4;
      }
    }
    data[2][i] = 11 + static_cast<int>(random() % 245);
  }
}

TEST(FindPair, GivesTheExhaustiveSearchsTotalMatrixAndOutput) {
  std::mt19937 random(2024);
  const int ranges[][2] = {{720, 360}, {3, 3}, {6, 4}, {40, 30}, {720, 360}};
  const e2e::Scratch scratch;
  for (int round = 0; round < 400; ++round) {
    initial();
    Data1_Coord_Num = static_cast<int>(random() % 9);
    Data2_Coord_Num = static_cast<int>(random() % 9);
    const auto& range = ranges[round % 5];
    random_list(random, Data1, Data1_Coord_Num, range[0], range[1], Data2, 0);
    random_list(random, Data2, Data2_Coord_Num, range[0], range[1], Data1, Data1_Coord_Num);

    const bool target_rows = Data1_Coord_Num < Data2_Coord_Num;
    const auto& rows = target_rows ? Data1 : Data2;
    const auto& columns = target_rows ? Data2 : Data1;
    const auto reference = binimg::reference::exhaustive_pairing(
        peaks(rows, std::min(Data1_Coord_Num, Data2_Coord_Num)),
        peaks(columns, std::max(Data1_Coord_Num, Data2_Coord_Num)), kNoPairingTotal);
    const int m = std::min(Data1_Coord_Num, Data2_Coord_Num);
    const int n = std::max(Data1_Coord_Num, Data2_Coord_Num);

    Temp1_Coord_Num = Temp2_Coord_Num = 0;
    min = kNoPairingTotal;
    std::string out;
    in_scratch(scratch, [&] { out = captured(Two_Part_Matching); });
    SCOPED_TRACE("round " + std::to_string(round) + ": " + std::to_string(Data1_Coord_Num) +
                 " against " + std::to_string(Data2_Coord_Num));
    ASSERT_EQ(min, reference.least);
    ASSERT_EQ(best_matrix, reference.best);
    ASSERT_EQ(out, report(m, n, reference.least, reference.best));
    ASSERT_EQ(scratch.read("TP.txt"), std::to_string(static_cast<int>(reference.least)) + "\n");
  }
}

}  // namespace
