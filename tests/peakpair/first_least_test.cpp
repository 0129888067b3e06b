// binimg::compat::first_least_pairing, the pairing peakpair keeps: bit for bit the exhaustive
// search's, ties and rounding included, and within the float rounding of the least exact total
// that binimg::match_peaks finds.
#include "binimg/compat/match.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "binimg/match.h"
#include "exhaustive_pairing.h"
#include "peak_lists.h"

namespace {

using test_peaks::random_list;

TEST(FirstLeastPairing, GivesTheExhaustiveSearchsTotalAndMatrixBitForBit) {
  std::mt19937 random(13);
  for (int round = 0; round < 1500; ++round) {
    const int m = static_cast<int>(random() % 7), n = m + static_cast<int>(random() % 3);
    const int kind = round % 5;
    const std::vector<binimg::Peak> rows = random_list(random, m, kind, {});
    const std::vector<binimg::Peak> columns = random_list(random, n, kind, rows);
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
  std::vector<binimg::Peak> same(20, binimg::Peak{400, 100, 50}), spread;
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
  const std::vector<binimg::Peak> rows(20, binimg::Peak{400, 100, 50});
  const std::vector<binimg::Peak> columns{
      {637, 130}, {367, 353}, {667, 271}, {29, 238}, {255, 332}, {53, 80},  {115, 190},
      {480, 126}, {389, 278}, {104, 293}, {255, 6},  {221, 208}, {286, 93}, {398, 81},
      {73, 71},   {632, 316}, {455, 64},  {135, 0},  {5, 107},   {220, 84}};
  const auto found = binimg::compat::first_least_pairing(rows, columns, 9999999.0f);
  char total[32];
  std::snprintf(total, sizeof total, "%lf", static_cast<double>(found.total));
  EXPECT_STREQ(total, "4449.525391");
  EXPECT_EQ(found.column_of_row, (std::vector<int>{0,  1, 2, 4, 5,  8,  9,  11, 13, 16,
                                                   14, 3, 6, 7, 12, 15, 18, 17, 10, 19}));
}

TEST(FirstLeastPairing, RefusesMoreRowsThanColumnsAndTooManyColumns) {
  const std::vector<binimg::Peak> two(2), one(1), many(binimg::compat::kMaxFirstLeastColumns + 1);
  EXPECT_THROW(binimg::compat::first_least_pairing(two, one), binimg::Error);
  EXPECT_THROW(binimg::compat::first_least_pairing(one, many), binimg::Error);
}

// peakpair's least float total against the least exact total: within the rounding of its m
// partial sums.
TEST(FirstLeastPairing, IsWithinItsRoundingOfTheLeastExactTotal) {
  std::mt19937 random(16);
  for (int round = 0; round < 1500; ++round) {
    const int a = static_cast<int>(random() % 8), b = static_cast<int>(random() % 8);
    const int kind = round % 5;
    const std::vector<binimg::Peak> first = random_list(random, a, kind, {});
    const std::vector<binimg::Peak> second = random_list(random, b, kind, first);
    const binimg::PeakMatch match = binimg::match_peaks(first, second);
    SCOPED_TRACE("round " + std::to_string(round));
    const bool first_rows = a < b;  // peakpair's rows: the shorter list, the second on a tie
    const auto& rows = first_rows ? first : second;
    const auto& columns = first_rows ? second : first;
    const float peakpair_total = binimg::compat::first_least_pairing(rows, columns).total;
    const double bound = static_cast<double>(rows.size()) * std::ldexp(1.0, -23) *
                         std::max(static_cast<double>(peakpair_total), match.total);
    ASSERT_LE(std::fabs(static_cast<double>(peakpair_total) - match.total), bound);
  }
}

}  // namespace
