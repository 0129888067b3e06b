// The library's pairings against the exhaustive reference, and the peak-list readers.
#include "binimg/match.h"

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
#include "peak_lists.h"

namespace {

using binimg::Peak;
using test_peaks::random_list;

// A peak (rho, theta) can also be written (720 - rho, theta + 360) or (720 - rho, theta - 360),
// and the nearest writing counts. So (300, 10) becomes (420, 370), which is 20 from (420, 350),
// and (0, 0) becomes (720, 360), one step from (719, 359) on each axis.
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
    // Equality is exact. In the last case the rho difference is 720 - INT_MAX - INT_MIN = 721 and
    // the theta difference 4294966935, which an int cannot hold.
    EXPECT_EQ(binimg::peak_distance(c.a, c.b), c.expected);
  }
}

// The exact least total of the Hungarian method against every pairing's exact sum.
TEST(MatchPeaks, GivesTheLeastExactTotalOfEveryPairing) {
  std::mt19937 random(16);
  for (int round = 0; round < 1500; ++round) {
    // Lengths run from 0 to 7, so empty lists occur, and the reference can still try every
    // pairing: 7 against 7 has 5040.
    const int a = static_cast<int>(random() % 8), b = static_cast<int>(random() % 8);
    const int kind = round % 5;
    const std::vector<Peak> first = random_list(random, a, kind, {});
    const std::vector<Peak> second = random_list(random, b, kind, first);
    const binimg::PeakMatch match = binimg::match_peaks(first, second);
    SCOPED_TRACE("round " + std::to_string(round));
    // The shorter list is used up completely: 3 peaks against 5 give 3 pairs.
    ASSERT_EQ(match.pairs.size(), static_cast<std::size_t>(std::min(a, b)));
    std::vector<bool> first_used(first.size()), second_used(second.size());
    for (std::size_t p = 0; p < match.pairs.size(); ++p) {
      const binimg::PeakPair& pair = match.pairs[p];
      // Checked before marking, so a peak of either list that appears in a second pair fails here.
      ASSERT_FALSE(first_used[pair.first] || second_used[pair.second]);
      first_used[pair.first] = second_used[pair.second] = true;
      ASSERT_EQ(pair.distance, binimg::peak_distance(first[pair.first], second[pair.second]));
      // Pairs come in strictly rising order of their index in the first list.
      ASSERT_TRUE(p == 0 || match.pairs[p - 1].first < pair.first);
    }
    // Only the total is compared, as different pairings may share the least sum, but it must be
    // equal to the last bit.
    ASSERT_EQ(match.total, binimg::reference::least_exact_total(first, second));
  }
}

TEST(MatchPeaks, PairsLongListsOneToOne) {
  std::mt19937 random(3);
  std::vector<Peak> first = random_list(random, 300, 0, {}), second = first;
  std::shuffle(second.begin(), second.end(), random);
  // Cutting after the shuffle drops 50 random peaks, so 50 of the first list stay without a
  // partner. The least total is known to be 0 without an exhaustive search.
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
  // The comma after the count may be missing, line breaks between peaks do not matter, and
  // whatever follows the announced number of peaks is not read.
  EXPECT_EQ(binimg::read_peak_list("2\n1 2\n3 4 5 6 -7 8 trailing"),
            (std::vector<Peak>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_EQ(binimg::read_peaks("  0, \n"), std::vector<Peak>{});
}

// A peak counts as read only when all three numbers are there. In the last case the space takes
// the place of the one character allowed after the count, so the comma stops the first number and
// 0 peaks are read.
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
      // Reached only when the reader accepts the text.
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
  // Here the columns are in another order among unused ones, lines end in CRLF, one is blank, and
  // spaces surround the fields; the result is the same. read_peaks also took the counted form
  // above.
  EXPECT_EQ(binimg::read_peaks("rho,theta_deg,votes,theta_index,rho_index,x0,y0,x1,y1\r\n"
                               "12.5,45.0,37,90,402,0,0,9,9\r\n\r\n"
                               " -3.25 , 134 , 12 , 268 , 415 ,1,2,3,4\r\n"),
            expected);
  // Without a votes column the votes are 0.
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
