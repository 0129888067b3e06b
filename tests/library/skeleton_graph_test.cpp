// binimg::skeleton_graph and binimg::prune: hand-made skeletons with their nodes and branches
// worked out by hand, and the properties of graphs and pruning on random shapes thinned in both
// connectivities, against the plain figures of the reference.
#include "binimg/skeleton_graph.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "binimg/thin.h"
#include "rows.h"
#include "skeleton_reference.h"

namespace {

using binimg::BranchKind;
using binimg::Connectivity;
using binimg::ConstImageView;
using binimg::Image;
using binimg::NodeKind;
using binimg::SkeletonGraph;
using test_rows::from_rows;
using test_rows::Rows;
using test_rows::to_rows;

constexpr auto kEnd = NodeKind::end_point;
constexpr auto kJunction = NodeKind::junction;
constexpr auto kIsolated = NodeKind::isolated;
constexpr auto kEndEnd = BranchKind::end_to_end;
constexpr auto kEndJunction = BranchKind::end_to_junction;
constexpr auto kJunctionJunction = BranchKind::junction_to_junction;
constexpr auto kLoop = BranchKind::loop;
// Stands for the missing node at both ends of a loop that meets no junction.
constexpr int kNone = binimg::kNoNode;
// Defined ahead of the table below, which uses it in its distances. The two are initialized in the
// order they are written here.
const double kRoot2 = std::sqrt(2.0);

// A node may consist of several touching pixels; x and y are then their mean, which is why they
// are doubles. The degree counts the branch ends that meet there, so a loop that starts and ends
// at the node adds two.
struct NodeCase {
  NodeKind kind;
  double x, y;
  int degree;
  int pixels;
};

// A branch's length by hand: so many side steps and so many corner steps.
struct BranchCase {
  BranchKind kind;
  // Positions in the `nodes` list of the same case. A branch between an end point and a junction
  // names the end point first, even if the junction comes earlier in the list.
  int first, last;
  int sides, corners;
  // The straight line between the two ends, not the way along the path. The L takes 2 + 3 = 5 side
  // steps, but its ends are the square root of 3 * 3 + 2 * 2 = 13 apart. A loop has distance 0.
  double distance;
};

// Nodes are listed in the order in which a scan row by row meets their first pixel, and the test
// compares them by position. A new case must keep that order, and its branches must use the same
// numbering.
struct GraphCase {
  const char* name;
  Rows picture;
  std::vector<NodeCase> nodes;
  std::vector<BranchCase> branches;
  int skeletons;
};

// In these pictures a corner contact is no step where a pixel beside both already joins the two.
// In the staircase of side steps (0, 0) and (1, 1) touch at a corner, but the path goes through
// (1, 0), giving 7 sides and no corners. In the T, (2, 1) touches (1, 0) and (3, 0) too, yet the
// junction is (2, 0) alone, with degree 3.
const GraphCase kCases[] = {
    {"a dot", {"000", "010", "000"}, {{kIsolated, 1, 1, 0, 1}}, {}, 1},
    {"a line", {"11111"}, {{kEnd, 0, 0, 1, 1}, {kEnd, 4, 0, 1, 1}}, {{kEndEnd, 0, 1, 4, 0, 4}}, 1},
    {"a line down a column",
     {"1", "1", "1"},
     {{kEnd, 0, 0, 1, 1}, {kEnd, 0, 2, 1, 1}},
     {{kEndEnd, 0, 1, 2, 0, 2}},
     1},
    {"a corner step in a 2 x 2 image",
     {"10", "01"},
     {{kEnd, 0, 0, 1, 1}, {kEnd, 1, 1, 1, 1}},
     {{kEndEnd, 0, 1, 0, 1, kRoot2}},
     1},
    {"an L",
     {"1000", "1000", "1111"},
     {{kEnd, 0, 0, 1, 1}, {kEnd, 3, 2, 1, 1}},
     {{kEndEnd, 0, 1, 5, 0, std::sqrt(13.0)}},
     1},
    {"a 4-connected staircase",
     {"11000", "01100", "00110", "00011"},
     {{kEnd, 0, 0, 1, 1}, {kEnd, 4, 3, 1, 1}},
     {{kEndEnd, 0, 1, 7, 0, 5}},
     1},
    {"an 8-connected staircase",
     {"110000", "001100", "000011"},
     {{kEnd, 0, 0, 1, 1}, {kEnd, 5, 2, 1, 1}},
     {{kEndEnd, 0, 1, 3, 2, std::sqrt(29.0)}},
     1},
    {"a T",
     {"11111", "00100", "00100"},
     {{kEnd, 0, 0, 1, 1}, {kJunction, 2, 0, 3, 1}, {kEnd, 4, 0, 1, 1}, {kEnd, 2, 2, 1, 1}},
     {{kEndJunction, 0, 1, 2, 0, 2}, {kEndJunction, 2, 1, 2, 0, 2}, {kEndJunction, 3, 1, 2, 0, 2}},
     1},
    {"a Y",
     {"10001", "01010", "00100", "00100"},
     {{kEnd, 0, 0, 1, 1}, {kEnd, 4, 0, 1, 1}, {kJunction, 2, 2, 3, 1}, {kEnd, 2, 3, 1, 1}},
     {{kEndJunction, 0, 2, 0, 2, 2 * kRoot2},
      {kEndJunction, 1, 2, 0, 2, 2 * kRoot2},
      {kEndJunction, 3, 2, 1, 0, 1}},
     1},
    {"an X",
     {"10001", "01010", "00100", "01010", "10001"},
     {{kEnd, 0, 0, 1, 1},
      {kEnd, 4, 0, 1, 1},
      {kJunction, 2, 2, 4, 1},
      {kEnd, 0, 4, 1, 1},
      {kEnd, 4, 4, 1, 1}},
     {{kEndJunction, 0, 2, 0, 2, 2 * kRoot2},
      {kEndJunction, 1, 2, 0, 2, 2 * kRoot2},
      {kEndJunction, 3, 2, 0, 2, 2 * kRoot2},
      {kEndJunction, 4, 2, 0, 2, 2 * kRoot2}},
     1},
    {"a plus",
     {"00100", "00100", "11111", "00100", "00100"},
     {{kEnd, 2, 0, 1, 1},
      {kEnd, 0, 2, 1, 1},
      {kJunction, 2, 2, 4, 1},
      {kEnd, 4, 2, 1, 1},
      {kEnd, 2, 4, 1, 1}},
     {{kEndJunction, 0, 2, 2, 0, 2},
      {kEndJunction, 1, 2, 2, 0, 2},
      {kEndJunction, 3, 2, 2, 0, 2},
      {kEndJunction, 4, 2, 2, 0, 2}},
     1},
    {"a ring",
     {"01110", "10001", "10001", "10001", "01110"},
     {},
     {{kLoop, kNone, kNone, 8, 4, 0}},
     1},
    {"two rings touching at a corner",
     {"111000", "101000", "111000", "000111", "000101", "000111"},
     {{kJunction, 2.5, 2.5, 4, 2}},
     {{kLoop, 0, 0, 8, 0, 0}, {kLoop, 0, 0, 8, 0, 0}},
     1},
    {"a figure eight",
     {"010", "101", "010", "101", "010"},
     {{kJunction, 1, 2, 4, 1}},
     {{kLoop, 0, 0, 0, 4, 0}, {kLoop, 0, 0, 0, 4, 0}},
     1},
    {"two rings sharing a bar",
     {"111", "101", "111", "101", "111"},
     {{kJunction, 0, 2, 3, 1}, {kJunction, 2, 2, 3, 1}},
     {{kJunctionJunction, 0, 1, 2, 0, 2},
      {kJunctionJunction, 0, 1, 6, 0, 2},
      {kJunctionJunction, 0, 1, 6, 0, 2}},
     1},
    {"a ring with a tail",
     {"01110", "10001", "10001", "10001", "01110", "00100", "00100"},
     {{kJunction, 2, 4, 3, 1}, {kEnd, 2, 6, 1, 1}},
     {{kLoop, 0, 0, 8, 4, 0}, {kEndJunction, 1, 0, 2, 0, 2}},
     1},
    {"a frame along every border and corner",
     {"11111", "10001", "11111"},
     {},
     {{kLoop, kNone, kNone, 12, 0, 0}},
     1},
    {"lines in the four corners",
     {"11000011", "10000001", "00000000", "10000001", "11000011"},
     {{kEnd, 1, 0, 1, 1},
      {kEnd, 6, 0, 1, 1},
      {kEnd, 0, 1, 1, 1},
      {kEnd, 7, 1, 1, 1},
      {kEnd, 0, 3, 1, 1},
      {kEnd, 7, 3, 1, 1},
      {kEnd, 1, 4, 1, 1},
      {kEnd, 6, 4, 1, 1}},
     {{kEndEnd, 0, 2, 2, 0, kRoot2},
      {kEndEnd, 1, 3, 2, 0, kRoot2},
      {kEndEnd, 4, 6, 2, 0, kRoot2},
      {kEndEnd, 5, 7, 2, 0, kRoot2}},
     4},
    {"a thick junction left as a 2 x 2 block",
     {"001000", "001000", "001111", "111100", "000100", "000100"},
     {{kEnd, 2, 0, 1, 1},
      {kJunction, 2.5, 2.5, 4, 4},
      {kEnd, 5, 2, 1, 1},
      {kEnd, 0, 3, 1, 1},
      {kEnd, 3, 5, 1, 1}},
     {{kEndJunction, 0, 1, 2, 0, 2},
      {kEndJunction, 2, 1, 2, 0, 2},
      {kEndJunction, 3, 1, 2, 0, 2},
      {kEndJunction, 4, 1, 2, 0, 2}},
     1},
    {"a 2 x 2 block alone", {"0000", "0110", "0110", "0000"}, {{kJunction, 1.5, 1.5, 0, 4}}, {}, 1},
    {"an empty image", {"000", "000"}, {}, {}, 0},
};

class HandMade : public testing::TestWithParam<GraphCase> {};

TEST_P(HandMade, HasTheNodesAndBranchesWorkedOutByHand) {
  const GraphCase& c = GetParam();
  const SkeletonGraph graph = binimg::skeleton_graph(from_rows(c.picture));
  EXPECT_EQ(graph.skeletons, c.skeletons);
  // The counts must agree before the loops index both lists with one number.
  ASSERT_EQ(graph.nodes.size(), c.nodes.size());
  for (std::size_t n = 0; n < c.nodes.size(); ++n) {
    SCOPED_TRACE("node " + std::to_string(n));
    const binimg::SkeletonNode& node = graph.nodes[n];
    EXPECT_EQ(node.kind, c.nodes[n].kind);
    // The expected means are whole or end in .5, which a double holds exactly, so no wider
    // tolerance is needed.
    EXPECT_DOUBLE_EQ(node.x, c.nodes[n].x);
    EXPECT_DOUBLE_EQ(node.y, c.nodes[n].y);
    EXPECT_EQ(node.degree, c.nodes[n].degree);
    EXPECT_EQ(node.pixels, c.nodes[n].pixels);
  }
  ASSERT_EQ(graph.branches.size(), c.branches.size());
  for (std::size_t b = 0; b < c.branches.size(); ++b) {
    SCOPED_TRACE("branch " + std::to_string(b));
    const binimg::SkeletonBranch& branch = graph.branches[b];
    const BranchCase& want = c.branches[b];
    EXPECT_EQ(branch.kind, want.kind);
    EXPECT_EQ(branch.first_node, want.first);
    EXPECT_EQ(branch.last_node, want.last);
    // A branch with corner steps adds up multiples of the root of 2, and the order of adding may
    // change the last digits, so a small tolerance is allowed.
    EXPECT_NEAR(branch.length, want.sides + want.corners * kRoot2, 1e-12);
    EXPECT_NEAR(branch.distance, want.distance, 1e-12);
    // The path goes from a pixel of its first node to one of its last, one step at a time.
    const auto path = graph.path(b);
    // Even the shortest branch has its two ends; without them front() and back() below would have
    // nothing to return.
    ASSERT_GE(path.size(), 2u);
    for (std::size_t k = 1; k < path.size(); ++k) {
      // A step moves by at most one in each direction, and the third check rules out standing
      // still, so what remains is a side or a corner step.
      EXPECT_LE(std::abs(path[k].x - path[k - 1].x), 1);
      EXPECT_LE(std::abs(path[k].y - path[k - 1].y), 1);
      EXPECT_FALSE(path[k] == path[k - 1]);
    }
    if (want.first == kNone) {
      // A loop without a node repeats its starting pixel at the end. Code that counts pixels along
      // such a path has to leave one of the two out.
      EXPECT_EQ(path.front(), path.back());
    } else {
      const auto from = graph.node_pixels_of(static_cast<std::size_t>(want.first));
      const auto to = graph.node_pixels_of(static_cast<std::size_t>(want.last));
      // For a node of several pixels any of them may be the end of the path, so the whole node is
      // searched instead of comparing with its mean position.
      EXPECT_NE(std::find(from.begin(), from.end(), path.front()), from.end());
      EXPECT_NE(std::find(to.begin(), to.end(), path.back()), to.end());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Skeletons, HandMade, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<GraphCase>& info) {
                           std::string name;
                           for (const char* p = info.param.name; *p != '\0'; ++p) {
                             // Test names may hold only letters, digits and underscores: "a 2 x 2
                             // block alone" becomes a_2_x_2_block_alone. The names must still
                             // differ after this. The cast is needed because std::isalnum is not
                             // defined for negative characters.
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           }
                           return name;
                         });

TEST(SkeletonGraph, SummarizesEachSkeletonAndTheImage) {
  // A T beside a ring with a tail, and a dot.
  const Image image = from_rows({"11111000000", "00100001110", "00100010001", "00000010001",
                                 "00000010001", "10000001110", "00000000100"});
  const SkeletonGraph graph = binimg::skeleton_graph(image);
  const binimg::SkeletonSummaries summary = binimg::summarize(graph);
  ASSERT_EQ(summary.skeletons.size(), 3u);
  const binimg::SkeletonSummary& t = summary.skeletons[0];
  EXPECT_EQ(t.x, 0);
  EXPECT_EQ(t.y, 0);
  // Five pixels in the bar and two below it. The three branches of length 2 share the junction, so
  // they add up to 6 for 7 pixels.
  EXPECT_EQ(t.pixels, 7);
  EXPECT_EQ(t.branches, 3);
  EXPECT_EQ(t.junctions, 1);
  EXPECT_EQ(t.triple_points, 1);
  EXPECT_EQ(t.end_points, 3);
  EXPECT_DOUBLE_EQ(t.total_length, 6.0);
  EXPECT_DOUBLE_EQ(t.average_length, 2.0);
  EXPECT_DOUBLE_EQ(t.longest_length, 2.0);
  const binimg::SkeletonSummary& ring = summary.skeletons[1];
  // The place of a skeleton is its first pixel row by row, not the corner of its bounding box: (7,
  // 1) comes before (6, 2), although the latter lies further left.
  EXPECT_EQ(ring.x, 7);
  EXPECT_EQ(ring.y, 1);
  // Twelve pixels in the ring and one in the tail.
  EXPECT_EQ(ring.pixels, 13);
  EXPECT_EQ(ring.branches, 2);
  EXPECT_EQ(ring.triple_points, 1);
  EXPECT_EQ(ring.end_points, 1);
  EXPECT_NEAR(ring.longest_length, 8 + 4 * kRoot2, 1e-12);
  // The index counts through the branches of the whole graph, not those of this skeleton.
  EXPECT_EQ(graph.branches[static_cast<std::size_t>(ring.longest_branch)].kind, kLoop);
  const binimg::SkeletonSummary& dot = summary.skeletons[2];
  EXPECT_EQ(dot.isolated_points, 1);
  EXPECT_EQ(dot.branches, 0);
  // Without a branch there is no index to give, so -1 must be ruled out before it is used on
  // graph.branches.
  EXPECT_EQ(dot.longest_branch, -1);
  EXPECT_EQ(summary.image.pixels, 21);
  EXPECT_EQ(summary.image.branches, 5);
  EXPECT_EQ(summary.image.junctions, 2);
  EXPECT_EQ(summary.image.end_points, 4);
  // The T gives 6, the tail 1 and the ring 8 side and 4 corner steps. The average below divides by
  // the five branches, not by the three skeletons.
  EXPECT_NEAR(summary.image.total_length, 6 + 1 + 8 + 4 * kRoot2, 1e-12);
  EXPECT_NEAR(summary.image.average_length, summary.image.total_length / 5, 1e-12);
}

TEST(SkeletonGraph, ReadsOnlyTheViewAndOnly255) {
  // A line in a wider buffer, greys beside it count as background.
  std::vector<std::uint8_t> buffer = {255, 255, 255, 100, 7, 0, 0, 0, 255, 255};
  // The view takes three of the five columns. The last two bytes, both 255, lie just outside its
  // second row; if they were read, (3, 1) would touch the line's end (2, 0) at a corner and make
  // the branch longer.
  const ConstImageView view(buffer.data(), 3, 2, 5);
  const SkeletonGraph graph = binimg::skeleton_graph(view);
  ASSERT_EQ(graph.branches.size(), 1u);
  EXPECT_DOUBLE_EQ(graph.branches[0].length, 2.0);
  EXPECT_EQ(graph.pixels, 3);
  EXPECT_TRUE(binimg::skeleton_graph(ConstImageView()).nodes.empty());
}

// Random discs, bars and scattered specks: thick shapes whose skeletons branch, holes that make
// loops, and specks that touch at corners.
Image random_shapes(unsigned seed) {
  std::mt19937 draw(seed);
  const int width = 60 + static_cast<int>(draw() % 120);
  const int height = 40 + static_cast<int>(draw() % 90);
  Image image(width, height);
  // Centres lie inside the image but the shapes may reach past its edges; what lies outside is
  // dropped here.
  const auto put = [&](int x, int y) {
    if (image.view().contains(x, y)) {
      image[y][x] = binimg::kForeground;
    }
  };
  for (int shape = 0; shape < 30; ++shape) {
    const int cx = static_cast<int>(draw() % static_cast<unsigned>(width));
    const int cy = static_cast<int>(draw() % static_cast<unsigned>(height));
    const int r = 1 + static_cast<int>(draw() % 10);
    const unsigned form = draw() % 3;
    for (int y = cy - r; y <= cy + r; ++y) {
      // Three radii to each side give the bars their length: for r = 10 a bar is 61 columns by 9
      // rows, as 10 / 3 + 1 = 4 rows lie on either side of its middle. A disc is limited by its
      // own radius.
      for (int x = cx - 3 * r; x <= cx + 3 * r; ++x) {
        const bool disc = (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r;
        const bool bar = std::abs(y - cy) <= r / 3 + 1;
        // A number is drawn here only for specks, where about one pixel in three is set. The order
        // of the draws still depends on nothing but the seed, so each seed gives one picture.
        if ((form == 0 && disc) || (form == 1 && bar) || (form == 2 && draw() % 3 == 0)) {
          put(x, y);
        }
      }
    }
  }
  return image;
}

// Twelve pictures, each thinned in both connectivities, make 24 skeletons. The seeds are fixed, so
// the tests that call this work on the same ones.
std::vector<Image> thinned_pictures() {
  std::vector<Image> out;
  for (unsigned seed = 1; seed <= 12; ++seed) {
    const Image shapes = random_shapes(seed);
    out.push_back(binimg::thin(shapes, Connectivity::four));
    out.push_back(binimg::thin(shapes, Connectivity::eight));
  }
  return out;
}

TEST(SkeletonGraph, AddsUpToTheSkeletonOnThinnedShapes) {
  for (const Image& skeleton : thinned_pictures()) {
    const SkeletonGraph graph = binimg::skeleton_graph(skeleton);
    std::int32_t pieces = 0;
    // Gives each pixel the number of its connected piece, stored row by row, with negative numbers
    // for the background, and the count through the pointer.
    const std::vector<std::int32_t> piece = binimg::reference::pieces(skeleton, &pieces);
    const auto piece_of = [&](binimg::SkeletonPixel p) {
      return piece[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(skeleton.width()) +
                   static_cast<std::size_t>(p.x)];
    };
    // Every foreground pixel once: in a node, or strictly inside a branch.
    std::vector<int> owners(piece.size(), 0);
    const auto own = [&](binimg::SkeletonPixel p) {
      ++owners[static_cast<std::size_t>(p.y) * static_cast<std::size_t>(skeleton.width()) +
               static_cast<std::size_t>(p.x)];
    };
    for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
      for (const binimg::SkeletonPixel p : graph.node_pixels_of(n)) {
        own(p);
        EXPECT_EQ(piece_of(p), graph.nodes[n].skeleton);
      }
    }
    double length = 0.0;
    for (std::size_t b = 0; b < graph.branches.size(); ++b) {
      const auto path = graph.path(b);
      const bool bare_loop = graph.branches[b].first_node == kNone;
      // The two ends of a path belong to nodes and were counted above, so only what lies between
      // is counted: for 5 entries, 1 to 3. A loop without a node repeats its first pixel at the
      // end, so entries 1 to 4 count each of its pixels once. Adding to k rather than subtracting
      // from the size keeps the unsigned sum from wrapping.
      for (std::size_t k = 1; k + (bare_loop ? 0 : 1) < path.size(); ++k) {
        own(path[k]);
      }
      for (const binimg::SkeletonPixel p : path) {
        EXPECT_EQ(piece_of(p), graph.branches[b].skeleton);
      }
      length += graph.branches[b].length;
    }
    for (std::size_t i = 0; i < piece.size(); ++i) {
      // A 0 would be a skeleton pixel the graph lost, a 2 one that is claimed twice, for instance
      // by two branches; background must stay at 0.
      ASSERT_EQ(owners[i], piece[i] >= 0 ? 1 : 0) << "pixel " << i;
    }
    EXPECT_EQ(graph.skeletons, pieces);
    // The tolerance grows with the length, as rounding does over thousands of steps; the added 1
    // keeps it above zero for an empty skeleton.
    EXPECT_NEAR(length, binimg::reference::path_length(skeleton), 1e-9 * (1 + length));
    EXPECT_EQ(binimg::summarize(graph).image.pixels, graph.pixels);
  }
}

TEST(DrawSkeletonGraph, PaintsBranchesByKindAndNodesOverThePicture) {
  // A T: end points at (1, 2), (13, 2) and (7, 7), the junction at (7, 2).
  const Image skeleton = from_rows({"000000000000000", "000000000000000", "011111111111110",
                                    "000000010000000", "000000010000000", "000000010000000",
                                    "000000010000000", "000000010000000", "000000000000000"});
  Image picture = skeleton.clone();
  // A pixel that is in the picture but not in the graph, to show how the picture itself is
  // painted.
  picture[8][14] = binimg::kForeground;
  const SkeletonGraph graph = binimg::skeleton_graph(skeleton);
  const std::vector<std::uint8_t> rgb = binimg::draw_skeleton_graph(graph, picture);
  ASSERT_EQ(rgb.size(), 15u * 9u * 3u);
  using Colour = std::vector<int>;
  const auto at = [&](int x, int y) {
    // Three bytes to a pixel, row by row: (14, 8) starts at (8 * 15 + 14) * 3 = 402, the last
    // three of the 405 bytes.
    const std::size_t i = (static_cast<std::size_t>(y) * 15 + static_cast<std::size_t>(x)) * 3;
    return Colour{rgb[i], rgb[i + 1], rgb[i + 2]};
  };
  // The table is indexed by the kind's number, so its order must follow that of BranchKind. All
  // three branches of a T are of this kind.
  const std::uint8_t* const spur = binimg::kBranchColours[static_cast<int>(kEndJunction)];
  const Colour orange{spur[0], spur[1], spur[2]};
  const Colour red{255, 40, 40};
  const Colour yellow{255, 230, 0};
  EXPECT_EQ(at(14, 8), (Colour{70, 70, 70}));  // the picture alone: dark grey
  EXPECT_EQ(at(14, 0), (Colour{0, 0, 0}));
  EXPECT_EQ(at(4, 2), orange);  // beyond the discs of both its nodes
  // Three pixels below the junction and two above the end point, so outside both discs.
  EXPECT_EQ(at(7, 5), orange);
  EXPECT_EQ(at(7, 2), yellow);
  // Two columns and one row away, so about 2.24 from the junction. Discs are painted over branches
  // and picture alike, even where the skeleton has no pixel.
  EXPECT_EQ(at(5, 3), yellow);  // within 2.5 of the junction
  EXPECT_EQ(at(7, 7), red);
  EXPECT_EQ(at(0, 1), red);  // within 1.5 of the end point (1, 2)
  EXPECT_THROW(binimg::draw_skeleton_graph(graph, Image(3, 3)), binimg::Error);
  // The picture may be left out; the size then comes from the graph. A picture of another size, as
  // above, is an error.
  EXPECT_EQ(binimg::draw_skeleton_graph(graph, ConstImageView()).size(), rgb.size());
}

TEST(Prune, RemovesShortEndBranchesAndJoinsWhatIsLeft) {
  // A line of 12 with spurs of 2 and 1, and arms of 4 right and down from the second junction.
  const Image image = from_rows({"0000100000000", "0000100010000", "1111111111111", "0000000010000",
                                 "0000000010000", "0000000010000", "0000000010000"});
  // The spurs of 2 and 1 are shorter than 3 and go. The other branches are 4 long and stay; the
  // false leaves segments without a junction alone.
  const Image pruned = binimg::prune(image, {3.0, false});
  EXPECT_EQ(to_rows(pruned),
            (Rows{"0000000000000", "0000000000000", "1111111111111", "0000000010000",
                  "0000000010000", "0000000010000", "0000000010000"}));
  // The first junction is left with two branches, which are one now.
  const SkeletonGraph graph = binimg::skeleton_graph(pruned);
  ASSERT_EQ(graph.branches.size(), 3u);
  std::multiset<double> lengths;
  // The left arm of 4 and the piece of 4 between the junctions are now one branch of 8. A multiset
  // is used because the order of the branches does not matter here, and lengths made of side steps
  // are whole numbers, so comparing them exactly is fine.
  for (const binimg::SkeletonBranch& branch : graph.branches) {
    EXPECT_EQ(branch.kind, kEndJunction);
    lengths.insert(branch.length);
  }
  EXPECT_EQ(lengths, (std::multiset<double>{4.0, 4.0, 8.0}));
}

TEST(Prune, KeepsLoneSegmentsUnlessAsked) {
  // A segment of length 1, one of length 4 and a dot. When asked, pruning takes the first and the
  // dot, and the segment of 4 stays because it is not shorter than 3.
  const Image image = from_rows({"1100000", "0000000", "0011111", "0000000", "1000000"});
  EXPECT_EQ(to_rows(binimg::prune(image, {3.0, false})), to_rows(image));
  EXPECT_EQ(to_rows(binimg::prune(image, {3.0, true})),
            (Rows{"0000000", "0000000", "0011111", "0000000", "0000000"}));
}

TEST(Prune, LeavesAJunctionWhoseBranchesAreAllShort) {
  const Image plus = from_rows({"00100", "00100", "11111", "00100", "00100"});
  // All four arms are 2 long and go, but the centre stays as a dot: pruning shortens a piece and
  // does not make it vanish.
  EXPECT_EQ(to_rows(binimg::prune(plus, {3.0, false})),
            (Rows{"00000", "00000", "00100", "00000", "00000"}));
}

TEST(Prune, RefusesALengthThatIsNotOne) {
  Image image = from_rows({"111"});
  try {
    binimg::prune(image, {-1.5, false});
    // Reached only when nothing was thrown; without it the test would pass silently in that case.
    ADD_FAILURE() << "a negative length was taken";
  } catch (const binimg::Error& e) {
    EXPECT_STREQ(e.what(), "prune length -1.5 is not a length");
  }
  // NaN needs its own case, because a check such as length < 0 is false for it.
  EXPECT_THROW(binimg::prune_in_place(image, {std::nan(""), false}), binimg::Error);
  // The refusal comes before any pixel is changed, which matters most for the form that works on
  // the caller's image.
  EXPECT_EQ(to_rows(image), Rows{"111"});
}

TEST(Prune, KeepsEveryPieceAndLeavesNoShortSpurOnThinnedShapes) {
  for (const double min_length : {2.5, 8.0}) {
    for (const Image& skeleton : thinned_pictures()) {
      const Image pruned = binimg::prune(skeleton, {min_length, false});
      std::int32_t before = 0;
      std::int32_t after = 0;
      const std::vector<std::int32_t> old_piece = binimg::reference::pieces(skeleton, &before);
      const std::vector<std::int32_t> new_piece = binimg::reference::pieces(pruned, &after);
      // No pixel added; each old piece holds exactly one new one.
      std::vector<std::set<std::int32_t>> inside(static_cast<std::size_t>(before));
      for (std::size_t i = 0; i < old_piece.size(); ++i) {
        if (new_piece[i] >= 0) {
          // A pixel of the pruned picture must have been in the old one. This also has to hold
          // before the old number is used as an index, since background is negative.
          ASSERT_GE(old_piece[i], 0);
          inside[static_cast<std::size_t>(old_piece[i])].insert(new_piece[i]);
        }
      }
      // Equal counts alone are not enough: one piece lost and another split in two would balance.
      // The sets below show that each old piece kept exactly one.
      EXPECT_EQ(after, before);
      for (const auto& held : inside) {
        EXPECT_EQ(held.size(), 1u);
      }
      for (const binimg::SkeletonBranch& branch : binimg::skeleton_graph(pruned).branches) {
        // Only branches that end freely at a junction have to reach the length. Short ones between
        // two junctions, loops and lone segments may remain.
        EXPECT_FALSE(branch.kind == kEndJunction && branch.length < min_length);
      }
      // Pruning a second time changes nothing. Joining branches after a removal must therefore
      // leave no new spur that is too short.
      EXPECT_EQ(to_rows(binimg::prune(pruned, {min_length, false})), to_rows(pruned));
    }
  }
}

}  // namespace
