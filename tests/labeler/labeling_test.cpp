// The labeling steps through the library: the tables of small images, walks over preset pairs,
// and agreement with the plain quadratic steps on random images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "binimg/compat/label_trace.h"
#include "driver.h"
#include "e2e.h"
#include "labeler_reference.h"

namespace {

using namespace labeler;
using Pairs = std::vector<std::pair<int, int>>;

// The labeling steps work on tables shared by the whole program, so a table keeps what the last
// test left in it. Each test here therefore first loads an image or presets the pairs, then runs
// the steps in their order: provisional labels, pairs, representatives, final labels.
class Labels : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initial(); }
  // Loads pixel bytes into image1.
  static void load(int width, int height, const std::string& pixels) {
    // The size is set first, because the loops below index image1 up to this height and width.
    size_image1(width, height);
    for (int r = 0; r < height; ++r) {
      for (int c = 0; c < width; ++c) {
        // Pixels lie row after row: with width 3, row 1 and column 2 come from byte 5. The cast
        // keeps '\xff' at 255 where char is signed.
        image1[r][c] = static_cast<unsigned char>(pixels[r * width + c]);
      }
    }
  }
  // Needs at least one row, since the width is read from the first, and rows of equal length.
  static void load(std::initializer_list<std::string_view> rows) {
    load(static_cast<int>(rows.begin()->size()), static_cast<int>(rows.size()), e2e::pixels(rows));
  }
  // The label raster, row by row.
  static std::vector<int> labels() {
    std::vector<int> cells;
    for (int r = 0; r < LABEL_P.height(); ++r) {
      cells.insert(cells.end(), LABEL_P[r], LABEL_P[r] + LABEL_P.width());
    }
    return cells;
  }
  // Copies the pairs in recorded order as plain std::pair values, which compare directly with the
  // expected lists. Pairs already used up show as (0, 0).
  static Pairs pairs() {
    Pairs recorded;
    for (const binimg::compat::LabelPair& pair : LOOKUP) {
      recorded.emplace_back(pair.first, pair.second);
    }
    return recorded;
  }
  // Labels start at 1, so entry 0 is left out: with CNT 2 this gives entries 1 and 2.
  static std::vector<int> reps() { return {REP_LAB.begin() + 1, REP_LAB.begin() + 1 + CNT}; }
  // Stands in for the first two steps, so that resolve_equivalences can run without an image. cnt
  // may be smaller than the largest label in the pairs, which limits the walks to the first cnt
  // labels.
  static void preset_pairs(int cnt, const Pairs& recorded) {
    CNT = cnt;
    LOOKUP.clear();
    for (const auto& [a, b] : recorded) {
      LOOKUP.push_back({a, b});
    }
  }
};

// Each table is checked right after its step, because later steps overwrite it: resolving zeroes
// the pairs and the final labels replace the provisional ones in LABEL_P.
TEST_F(Labels, SmallImagesGiveTheirTables) {
  struct {
    const char* name;
    std::initializer_list<std::string_view> rows;
    std::vector<int> provisional;
    std::vector<int> counts;  // labels 1..CNT
    Pairs pairs;
    std::vector<int> reps;
    std::vector<int> final;
  } const cases[] = {
      {"no foreground", {"000", "000"}, {0, 0, 0, 0, 0, 0}, {}, {}, {}, {0, 0, 0, 0, 0, 0}},
      {"a pair met twice is recorded once",
       {"101", "111", "000"},
       {1, 0, 2, 1, 1, 2, 0, 0, 0},
       {3, 2},
       {{1, 2}},
       {1, 1},
       {1, 0, 1, 1, 1, 1, 0, 0, 0}},
      {"no centres without a third row",
       {"101", "111"},
       {1, 0, 2, 1, 1, 2},
       {3, 2},
       {},
       {1, 2},
       {1, 0, 2, 1, 1, 2}},
      {"touching in the bottom row stays two regions",
       {"00000", "00010", "01100"},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 1, 0, 0},
       {2, 1},
       {},
       {1, 2},
       {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 2, 1, 0, 0}},
      {"upper-right is preferred to left",
       {"001", "110", "000"},
       {0, 0, 1, 2, 1, 0, 0, 0, 0},
       {2, 1},
       {{1, 2}},
       {1, 1},
       {0, 0, 1, 1, 1, 0, 0, 0, 0}},
      {"a pair met from both sides is recorded once",
       {"000100", "011100", "000000"},
       {0, 0, 0, 1, 0, 0, 0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0},
       {3, 1},
       {{1, 2}},
       {1, 1},
       {0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"upper-left is preferred to upper-right, upper-right to left",
       {"0101", "0010", "1110", "0000"},
       {0, 1, 0, 2, 0, 0, 1, 0, 3, 1, 1, 0, 0, 0, 0, 0},
       {4, 1, 1},
       {{1, 2}, {1, 3}},
       {1, 1, 1},
       {0, 1, 0, 1, 0, 0, 1, 0, 1, 1, 1, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load(c.rows);
    provisional_labels();
    EXPECT_EQ(labels(), c.provisional);
    EXPECT_EQ(CNT, static_cast<int>(c.counts.size()));
    // Reading to the table's end instead of to CNT makes an entry too many fail as well.
    EXPECT_EQ(std::vector<int>(LAB_NUM_P.begin() + 1, LAB_NUM_P.end()), c.counts);
    equivalence_pairs();
    EXPECT_EQ(pairs(), c.pairs);
    resolve_equivalences();
    EXPECT_EQ(reps(), c.reps);
    final_labels();
    EXPECT_EQ(labels(), c.final);
  }
}

TEST_F(Labels, AWalkUsesUpItsGroupsPairsInScanOrder) {
  const Pairs chain = {{1, 2}, {1, 3}, {2, 3}, {2, 4}, {3, 4}, {4, 5}};
  // The walk from 1 alone: each label's pairs are taken in the order recorded.
  preset_pairs(1, chain);
  resolve_equivalences();
  // From 1 come 2 and 3; from 2 come 3 and 4; the first 3 brings 4 again; the first 4 brings 5.
  // The second 3 and 4 find their pairs already used, so they add nothing.
  EXPECT_EQ(QUEUE, (std::vector<int>{1, 2, 3, 3, 4, 4, 5}));
  // Used pairs are zeroed in place, so the table still has six entries.
  EXPECT_EQ(pairs(), Pairs(6, {0, 0}));
  // Read to the table's end, since reps() would stop at label 1 with CNT at 1.
  EXPECT_EQ(std::vector<int>(REP_LAB.begin() + 1, REP_LAB.end()),
            (std::vector<int>{1, 1, 1, 1, 1}));

  // All walks: those from 2 to 5 find nothing left.
  preset_pairs(5, chain);
  resolve_equivalences();
  // The queue starts afresh for each walk, so only the last one, from 5, is left to see.
  EXPECT_EQ(QUEUE, std::vector<int>{5});
  EXPECT_EQ(reps(), (std::vector<int>{1, 1, 1, 1, 1}));

  // A cycle brings a label in twice and changes nothing.
  preset_pairs(4, {{2, 3}, {3, 4}, {2, 4}});
  resolve_equivalences();
  EXPECT_EQ(reps(), (std::vector<int>{1, 2, 2, 2}));
  EXPECT_EQ(pairs(), Pairs(3, {0, 0}));

  // A group whose pairs were met from its larger labels first still gets its smallest label.
  preset_pairs(6, {{5, 6}, {4, 5}, {3, 6}, {1, 2}});
  resolve_equivalences();
  // The walk from 3 reaches 6 by {3, 6}, then 5 by {5, 6}, then 4 by {4, 5}: a pair is followed
  // from either of its labels.
  EXPECT_EQ(reps(), (std::vector<int>{1, 1, 3, 3, 3, 3}));
}

TEST_F(Labels, FinalLabelsFollowTheRasterOrderOfGroups) {
  LABEL_P = binimg::LabelImage(5, 1);
  for (int l = 1; l <= 5; ++l) {
    LABEL_P[0][l - 1] = l;
  }
  preset_pairs(5, {{1, 3}, {4, 5}});
  resolve_equivalences();
  EXPECT_EQ(reps(), (std::vector<int>{1, 2, 1, 4, 4}));
  final_labels();
  // Representatives 1, 2 and 4 become 1, 2 and 3, so the final labels have no gap.
  EXPECT_EQ(labels(), (std::vector<int>{1, 2, 1, 3, 3}));
  // NEXT_LAB is one past the last label given: three groups leave it at 4.
  EXPECT_EQ(NEXT_LAB, 4);
}

// Random images from sparse specks to dense noise with holes, edges and long chains of pairs.
std::string random_image(std::mt19937& random, int width, int height) {
  const double density = std::uniform_real_distribution<double>(0.05, 0.75)(random);
  std::bernoulli_distribution white(density);
  std::string pixels(static_cast<std::size_t>(width) * height, '\0');
  for (char& p : pixels) {
    // The second draw is made only for pixels that are not white; about one in eight of those
    // becomes 100, a value that is neither 0 nor 255.
    p = white(random) ? '\xff' : random() % 8 == 0 ? '\x64' : '\0';
  }
  return pixels;
}

TEST_F(Labels, StepsAgreeWithThePlainQuadraticSteps) {
  std::mt19937 random(2024);
  for (int round = 0; round < 60; ++round) {
    // Sides run from 1 to 30 in the first 40 rounds and from 1 to 150 in the last 20, so no image
    // is empty.
    const int width = 1 + static_cast<int>(random() % (round < 40 ? 30 : 150));
    const int height = 1 + static_cast<int>(random() % (round < 40 ? 30 : 150));
    const std::string pixels = random_image(random, width, height);
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height) + " round " +
                 std::to_string(round));
    const reference::Run expected = reference::label(width, height, pixels);
    load(width, height, pixels);
    provisional_labels();
    // A fatal check, as are those after the next steps: each step builds on the tables before it,
    // so a first difference would only repeat itself further on.
    ASSERT_EQ(labels(), expected.provisional);
    ASSERT_EQ(CNT, expected.cnt);
    ASSERT_EQ(LAB_NUM_P, expected.lab_num);
    equivalence_pairs();
    ASSERT_EQ(pairs(), expected.pairs);
    resolve_equivalences();
    ASSERT_EQ(REP_LAB, expected.rep);
    final_labels();
    ASSERT_EQ(labels(), expected.labels);
    EXPECT_EQ(count_labels(), NEXT_LAB - 1);
  }
}

// The listener that the labeler's console is printed from.
struct Recorder : binimg::compat::LabelObserver {
  std::vector<std::string> calls;
  // No real count is negative, so -1 shows that the call never came.
  std::int32_t count = -1;
  std::size_t pairs = 0;
  void provisional_labels(const binimg::compat::LabelTables& t) override {
    calls.push_back("provisional");
    count = t.count;
  }
  void equivalence_pairs(const binimg::compat::LabelTables& t) override {
    calls.push_back("pairs");
    pairs = t.pairs.size();
  }
  void representatives(const binimg::compat::LabelTables&) override {
    calls.push_back("representatives");
  }
  void final_labels(const binimg::compat::LabelTables&) override { calls.push_back("final"); }
};

TEST(LabelObserver, HearsTheTablesAfterEachStep) {
  const std::string pixels = e2e::pixels({"101", "111", "000"});
  const binimg::ConstImageView image(reinterpret_cast<const std::uint8_t*>(pixels.data()), 3, 3, 3);
  Recorder heard;
  binimg::compat::LabelTables tables;
  binimg::compat::label_traced(image, tables, &heard);
  EXPECT_EQ(heard.calls,
            (std::vector<std::string>{"provisional", "pairs", "representatives", "final"}));
  EXPECT_EQ(heard.count, 2);
  EXPECT_EQ(heard.pairs, 1u);
  const binimg::LabelImage plain = binimg::label_regions(image);
  // The 9 cells of the 3 x 3 raster must be the same with a listener as without one.
  EXPECT_TRUE(std::equal(plain.data(), plain.data() + 9, tables.labels.data()));
}

}  // namespace
