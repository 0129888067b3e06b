// The library's pairings against the exhaustive reference, and the peak-list readers.
#include "binimg/match.h"

#include "binimg/compat/match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "binimg/image.h"
#include "binimg/peak_list.h"
#include "exhaustive_pairing.h"

namespace {

using binimg::Peak;

TEST(PlaneDistance, TakesTheNearestOfTheThreeWritingsWithoutOverflow) {
  struct {
    Peak a, b;
    double expected;
  } const cases[] = {
      {{400, 100}, {404, 103}, 5.0},
      {{300, 10}, {420, 350}, 20.0},  // a half a turn behind
      {{420, 350}, {300, 10}, 20.0},  // a half a turn ahead
      {{0, 0}, {719, 359}, std::sqrt(2.0)},
      {{INT_MAX, INT_MIN},
       {INT_MIN, INT_MAX},
       std::sqrt(4294966935.0 * 4294966935.0 + 721.0 * 721.0)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(binimg::peak_distance(c.a, c.b), c.expected);
  }
}

// Lists of up to `most` peaks: over the plane, in a few cells (ties), with peaks repeated within
// a list and shared with the other, and near the wrap of theta.
std::vector<Peak> random_list(std::mt19937& random, int count, int kind,
                              const std::vector<Peak>& other) {
  const int rho_range[] = {720, 3, 6, 40, 2};
  const int theta_range[] = {360, 3, 4, 30, 1};
  std::vector<Peak> list;
  for (int i = 0; i < count; ++i) {
    const unsigned pick = random() % 8;
    Peak peak{static_cast<int>(random() % static_cast<unsigned>(rho_range[kind])),
              static_cast<int>(random() % static_cast<unsigned>(theta_range[kind])),
              static_cast<int>(random() % 256)};
    if (pick == 0 && !list.empty()) {
      peak = list[random() % list.size()];
    } else if (pick == 1 && !other.empty()) {
      peak = other[random() % other.size()];
    } else if (pick == 2) {
      peak.theta_index = random() % 2 == 0 ? peak.theta_index % 4 : 359 - peak.theta_index % 4;
    }
    list.push_back(peak);
  }
  return list;
}

TEST(FirstLeastPairing, GivesTheExhaustiveSearchsTotalAndMatrixBitForBit) {
  std::mt19937 random(13);
  for (int round = 0; round < 1500; ++round) {
    const int m = static_cast<int>(random() % 7), n = m + static_cast<int>(random() % 3);
    const int kind = round % 5;
    const std::vector<Peak> rows = random_list(random, m, kind, {});
    const std::vector<Peak> columns = random_list(random, n, kind, rows);
    const float above = round % 7 == 0 ? 30.0f : 9999999.0f;  // sometimes nothing beats it
    const auto reference = binimg::reference::exhaustive_pairing(rows, columns, above);
    const auto found = binimg::compat::first_least_pairing(rows, columns, above);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(found.total, reference.least);
    ASSERT_EQ(binimg::compat::pairing_matrix(found.column_of_row, columns.size()), reference.best);
    if (found.total < above) {
      ASSERT_EQ(binimg::compat::float_total(rows, columns, found.column_of_row), found.total);
    } else {
      ASSERT_EQ(found.column_of_row, std::vector<int>(rows.size(), -1));
    }
  }
}

TEST(FirstLeastPairing, FindsTheFirstOfManyEqualTotalsOnFullLists) {
  // One peak twenty times against twenty others, both ways round: every pairing has the same
  // distances, so the float rounding of their order alone decides.
  std::mt19937 random(7);
  std::vector<Peak> same(20, Peak{400, 100, 50}), spread;
  for (int i = 0; i < 20; ++i) {
    spread.push_back({static_cast<int>(random() % 720), static_cast<int>(random() % 360), 0});
  }
  const auto identity_first = binimg::compat::first_least_pairing(spread, same);
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(identity_first.column_of_row[static_cast<std::size_t>(i)], i);
  }
  const auto rows_alike = binimg::compat::first_least_pairing(same, spread);
  EXPECT_EQ(binimg::compat::float_total(same, spread, rows_alike.column_of_row), rows_alike.total);
  std::vector<int> sorted = rows_alike.column_of_row;
  std::sort(sorted.begin(), sorted.end());
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i);
  }
}

// One cell twenty times as the rows against twenty cells: the answer of the earlier pruned
// search, itself checked against the exhaustive one on smaller lists.
TEST(FirstLeastPairing, AgreesWithTheEarlierSearchOnRowsThatRepeatOnePeak) {
  const std::vector<Peak> rows(20, Peak{400, 100, 50});
  const std::vector<Peak> columns{{637, 130}, {367, 353}, {667, 271}, {29, 238},  {255, 332},
                                  {53, 80},   {115, 190}, {480, 126}, {389, 278}, {104, 293},
                                  {255, 6},   {221, 208}, {286, 93},  {398, 81},  {73, 71},
                                  {632, 316}, {455, 64},  {135, 0},   {5, 107},   {220, 84}};
  const auto found = binimg::compat::first_least_pairing(rows, columns, 9999999.0f);
  char total[32];
  std::snprintf(total, sizeof total, "%lf", static_cast<double>(found.total));
  EXPECT_STREQ(total, "4449.525391");
  EXPECT_EQ(found.column_of_row, (std::vector<int>{0,  1, 2, 4, 5,  8,  9,  11, 13, 16,
                                                   14, 3, 6, 7, 12, 15, 18, 17, 10, 19}));
}

TEST(FirstLeastPairing, RefusesMoreRowsThanColumnsAndTooManyColumns) {
  const std::vector<Peak> two(2), one(1), many(binimg::compat::kMaxFirstLeastColumns + 1);
  EXPECT_THROW(binimg::compat::first_least_pairing(two, one), binimg::Error);
  EXPECT_THROW(binimg::compat::first_least_pairing(one, many), binimg::Error);
}

// The exact least total of the Hungarian method against every pairing's exact sum, and
// against peakpair's float total within the rounding of its partial sums.
TEST(MatchPeaks, GivesTheLeastExactTotalAndPeakpairsWithinItsRounding) {
  std::mt19937 random(16);
  for (int round = 0; round < 1500; ++round) {
    const int a = static_cast<int>(random() % 8), b = static_cast<int>(random() % 8);
    const int kind = round % 5;
    const std::vector<Peak> first = random_list(random, a, kind, {});
    const std::vector<Peak> second = random_list(random, b, kind, first);
    const binimg::PeakMatch match = binimg::match_peaks(first, second);
    SCOPED_TRACE("round " + std::to_string(round));
    ASSERT_EQ(match.pairs.size(), static_cast<std::size_t>(std::min(a, b)));
    std::vector<bool> first_used(first.size()), second_used(second.size());
    for (std::size_t p = 0; p < match.pairs.size(); ++p) {
      const binimg::PeakPair& pair = match.pairs[p];
      ASSERT_FALSE(first_used[pair.first] || second_used[pair.second]);
      first_used[pair.first] = second_used[pair.second] = true;
      ASSERT_EQ(pair.distance, binimg::peak_distance(first[pair.first], second[pair.second]));
      ASSERT_TRUE(p == 0 || match.pairs[p - 1].first < pair.first);
    }
    ASSERT_EQ(match.total, binimg::reference::least_exact_total(first, second));

    const bool first_rows = a < b;  // peakpair's rows: the shorter list, the second on a tie
    const auto& rows = first_rows ? first : second;
    const auto& columns = first_rows ? second : first;
    const float peakpair_total = binimg::compat::first_least_pairing(rows, columns).total;
    const double bound = static_cast<double>(rows.size()) * std::ldexp(1.0, -23) *
                         std::max(static_cast<double>(peakpair_total), match.total);
    ASSERT_LE(std::fabs(static_cast<double>(peakpair_total) - match.total), bound);
  }
}

TEST(MatchPeaks, PairsLongListsOneToOne) {
  std::mt19937 random(3);
  std::vector<Peak> first = random_list(random, 300, 0, {}), second = first;
  std::shuffle(second.begin(), second.end(), random);
  second.resize(250);
  const binimg::PeakMatch match = binimg::match_peaks(first, second);
  EXPECT_EQ(match.pairs.size(), 250u);
  EXPECT_EQ(match.total, 0.0);  // each of the second list's peaks is in the first
}

TEST(ReadPeakList, ReadsLinedrawsFormOfAnyLength) {
  std::string text = "25, \n";
  for (int i = 0; i < 25; ++i) {
    text += std::to_string(i) + " " + std::to_string(2 * i) + " " + std::to_string(11 + i) + " \n";
  }
  const std::vector<Peak> peaks = binimg::read_peak_list(text);
  ASSERT_EQ(peaks.size(), 25u);
  EXPECT_EQ(peaks[24], (Peak{24, 48, 35}));
  EXPECT_EQ(binimg::read_peak_list("2\n1 2\n3 4 5 6 -7 8 trailing"),
            (std::vector<Peak>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(binimg::read_peaks("  0, \n"), std::vector<Peak>{});
}

TEST(ReadPeakList, RefusesWhatIsNotAWholeList) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"", "peak list: no peak count at the start"},
      {"x, \n", "peak list: no peak count at the start"},
      {"-1, \n", "peak list: the count -1 is negative"},
      {"3, \n1 2 3 \n4 5 6 \n", "peak list: 3 peaks announced, 2 read"},
      {"1, \n1 x 3 \n", "peak list: 1 peaks announced, 0 read"},
      {"1, \n1 2 3000000000 \n", "peak list: a number does not fit in an int"},
      {"1 , 1 2 3", "peak list: 1 peaks announced, 0 read"},  // one character after the count
  };
  for (const auto& c : cases) {
    try {
      binimg::read_peak_list(c.text);
      ADD_FAILURE() << c.text;
    } catch (const binimg::Error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(ReadPeakCsv, FindsColumnsByName) {
  const std::vector<Peak> expected{{402, 90, 37}, {415, 268, 12}};
  EXPECT_EQ(binimg::read_peak_csv("rho_index,theta_index,votes\n402,90,37\n415,268,12\n"),
            expected);
  EXPECT_EQ(binimg::read_peaks("rho,theta_deg,votes,theta_index,rho_index,x0,y0,x1,y1\r\n"
                               "12.5,45.0,37,90,402,0,0,9,9\r\n\r\n"
                               " -3.25 , 134 , 12 , 268 , 415 ,1,2,3,4\r\n"),
            expected);
  EXPECT_EQ(binimg::read_peak_csv("theta_index, rho_index\n90,402\n"),
            (std::vector<Peak>{{402, 90, 0}}));
  EXPECT_EQ(binimg::read_peak_csv("rho_index,theta_index\n"), std::vector<Peak>{});
}

TEST(ReadPeakCsv, RefusesNamingTheLine) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"\n\n", "peak CSV: no header line"},
      {"rho_index,votes\n1,2\n", "peak CSV: no column theta_index"},
      {"rho_index,theta_index,rho_index\n", "peak CSV: column rho_index appears twice"},
      {"rho_index,theta_index\n1,2\n3\n", "peak CSV line 3: 1 fields, the header names 2"},
      {"rho_index,theta_index\n1,2.5\n", "peak CSV line 2: theta_index '2.5' is not an integer"},
      {"rho_index,theta_index\n,2\n", "peak CSV line 2: rho_index '' is not an integer"},
      {"rho_index,theta_index\n9999999999,2\n",
       "peak CSV line 2: rho_index '9999999999' is not an integer"},
  };
  for (const auto& c : cases) {
    try {
      binimg::read_peak_csv(c.text);
      ADD_FAILURE() << c.text;
    } catch (const binimg::Error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
