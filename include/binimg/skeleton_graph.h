// A skeleton as a graph: its end points, junctions and the branches between them, their lengths,
// the figures of each skeleton, and the pruning of short end branches.
//
// skeleton_graph(skeleton) reads a skeleton image (foreground exactly 255, every other byte
// background; the output of thin() in either connectivity) and returns:
//   - nodes: every end point (one link), every isolated pixel (none) and every junction, where a
//     junction is a group of junction pixels joined by links (one node, placed at the group's
//     centroid); nodes are numbered in the raster order of their first pixels;
//   - branches: the pixel path from one node to the next through pixels of exactly two links,
//     both end pixels included, with its length along the path (1 a side step, sqrt(2) a corner
//     step), the straight distance between its end pixels and its kind; a closed loop that meets
//     no node is one branch with no nodes (first_node = last_node = kNoNode), its path starting at
//     its first pixel in raster order and ending there again;
//   - skeleton ids: each 8-connected piece of the image is one skeleton, numbered from 0 in the
//     raster order of its first pixel, and every node and branch names its own.
// Every foreground pixel is either a pixel of exactly one node or a pixel strictly inside exactly
// one branch's path (for a loop without nodes: one of its path's pixels, the last one repeating
// the first).
//
// Links: two pixels are linked when they are side neighbours, or corner neighbours neither of
// whose two shared side neighbours is foreground. So a corner or staircase step of a 4-connected
// line (thin's Connectivity::four) goes round the corner and is not short-cut, a corner step of an
// 8-connected line (Connectivity::eight) is one link, and a one-pixel-wide line with corners and
// staircases is one branch in either form; pieces that touch only at a corner are joined, so the
// graph's pieces are the image's 8-connected pieces in both forms.
//
// Lines more than one pixel wide: a pixel of three or more links is a junction pixel, and so is
// every pixel of a 2 x 2 block of foreground (the blocks Hilditch thinning leaves where lines
// meet). A block is therefore always (part of) one junction node, whatever the number of branches
// that leave it, and a block with two branches is a junction of degree 2. Wider areas become one
// junction node each, with the branches that leave them.
//
// Refusals: a skeleton of more than 2^31 - 1 foreground pixels ("skeleton of N pixels is too
// large"), with binimg::Error. Memory follows the skeleton's pixels (about 30 bytes each, and the
// paths), plus two words per image row; std::bad_alloc when it cannot be had. An empty view, or
// one without foreground, gives an empty graph.
//
// skeleton_graph(skeleton, threads) gives the same graph, for every count: the scan of the image
// for its pixels, the linking of each pixel to its neighbours and the walk along each band's path
// pixels go in bands of rows on the threads (binimg/threads.h); the nodes are then grouped and the
// branches numbered on the calling thread, in the one-thread order, and their paths written and
// measured on the threads.
//
// summarize(graph): the figures of each skeleton and of the whole image (see SkeletonSummary).
//
// prune(skeleton, options) / prune_in_place(skeleton, options): removes every end branch (end
// point to junction) shorter than options.min_length along its path: the end point and the pixels
// strictly inside the branch become 0, the junction stays. Then the graph is judged again (a
// junction left with two branches is a path pixel now, and its two branches are one) until a round
// removes nothing, so no end branch shorter than min_length is left. A junction whose every branch
// is short keeps only its own pixels. A lone segment (end point to end point) and an isolated pixel
// are kept unless options.lone_segments, which removes those shorter than min_length too (an
// isolated pixel has length 0). Pruning never adds a pixel, never splits a skeleton in two (it
// removes only whole end branches), and pruning its own result again changes nothing. Bytes other
// than 255 are left as they are. Refusals: a min_length that is negative or not a number ("prune
// length L is not a length"), with binimg::Error, before any pixel is changed.
//
// draw_skeleton_graph(graph, picture): the graph drawn in colour over a picture of its size (the
// image it was thinned from, or an empty view for black): 3 bytes a pixel (red, green, blue), row
// by row. The picture's foreground (255) is dark grey; each branch's path takes the colour of its
// kind (kBranchColours), then every end point is a red disc of radius 1.5 about its pixel, every
// junction its pixels and a yellow disc of radius 2.5 about its centroid, every isolated pixel
// white. Refuses a picture of another size ("picture W x H is not the graph's W x H"), with
// binimg::Error.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/threads.h"

namespace binimg {

inline constexpr std::int32_t kNoNode = -1;

// A pixel position: column x, row y.
struct SkeletonPixel {
  std::int32_t x = 0;
  std::int32_t y = 0;
  friend bool operator==(const SkeletonPixel&, const SkeletonPixel&) = default;
};

enum class NodeKind : std::uint8_t { end_point, junction, isolated };

// The values of skan's branch-type: 0 end to end, 1 end to junction, 2 junction to junction, 3 a
// closed loop (here both a loop without nodes, which skan calls a cycle, and a branch that leaves
// a junction and comes back to it, which skan counts as junction to junction).
enum class BranchKind : std::uint8_t {
  end_to_end = 0,
  end_to_junction = 1,
  junction_to_junction = 2,
  loop = 3
};

struct SkeletonNode {
  NodeKind kind = NodeKind::isolated;
  double x = 0.0;  // centroid column
  double y = 0.0;  // centroid row
  std::int32_t pixels = 1;
  // Branch ends at the node: 1 for an end point, 0 for an isolated pixel; a branch from the
  // junction back to itself counts twice.
  std::int32_t degree = 0;
  std::int32_t skeleton = 0;
};

struct SkeletonBranch {
  // An end point comes first where there is one; kNoNode for a loop without nodes.
  std::int32_t first_node = kNoNode;
  std::int32_t last_node = kNoNode;
  BranchKind kind = BranchKind::end_to_end;
  double length = 0.0;    // along the path
  double distance = 0.0;  // straight, between the path's first and last pixels
  std::int32_t skeleton = 0;
};

struct SkeletonGraph {
  int width = 0;
  int height = 0;
  std::vector<SkeletonNode> nodes;
  std::vector<SkeletonBranch> branches;
  std::int32_t skeletons = 0;  // 8-connected pieces
  std::int64_t pixels = 0;     // foreground pixels

  // node_pixels[node_begin[n] .. node_begin[n + 1]) are node n's pixels in raster order;
  // path_pixels[path_begin[b] .. path_begin[b + 1]) branch b's path in order.
  std::vector<SkeletonPixel> node_pixels;
  std::vector<std::int64_t> node_begin{0};
  std::vector<SkeletonPixel> path_pixels;
  std::vector<std::int64_t> path_begin{0};

  std::span<const SkeletonPixel> node_pixels_of(std::size_t node) const {
    return {node_pixels.data() + node_begin[node],
            static_cast<std::size_t>(node_begin[node + 1] - node_begin[node])};
  }
  std::span<const SkeletonPixel> path(std::size_t branch) const {
    return {path_pixels.data() + path_begin[branch],
            static_cast<std::size_t>(path_begin[branch + 1] - path_begin[branch])};
  }
};

// The figures of one skeleton (or of the image, with skeleton = -1), as Fiji's AnalyzeSkeleton
// gives them: junctions of three branch ends are triple points, of four quadruple points.
struct SkeletonSummary {
  std::int32_t skeleton = -1;
  std::int32_t x = 0;  // the skeleton's first pixel in raster order (0, 0 for the image)
  std::int32_t y = 0;
  std::int64_t pixels = 0;
  std::int64_t branches = 0;
  std::int64_t junctions = 0;
  std::int64_t end_points = 0;
  std::int64_t isolated_points = 0;
  std::int64_t triple_points = 0;
  std::int64_t quadruple_points = 0;
  double total_length = 0.0;
  double average_length = 0.0;  // 0 without branches
  double longest_length = 0.0;
  std::int32_t longest_branch = -1;  // its index, the first of equal lengths; -1 without branches
};

struct SkeletonSummaries {
  std::vector<SkeletonSummary> skeletons;  // skeletons[s] is skeleton s
  SkeletonSummary image;
};

struct PruneOptions {
  double min_length = 0.0;
  bool lone_segments = false;  // also remove lone segments and isolated pixels shorter than it
};

struct PruneResult {
  std::int64_t removed = 0;  // pixels made 0
  std::int32_t rounds = 0;   // graphs judged, the last one removing nothing
};

// The colour of each BranchKind, by its value: end to end green, end to junction orange,
// junction to junction blue, loop violet.
inline constexpr std::uint8_t kBranchColours[4][3] = {
    {90, 220, 90}, {255, 150, 30}, {70, 160, 255}, {200, 110, 255}};

BINIMG_API SkeletonGraph skeleton_graph(ConstImageView skeleton);
BINIMG_API SkeletonGraph skeleton_graph(ConstImageView skeleton, Threads threads);
BINIMG_API SkeletonSummaries summarize(const SkeletonGraph& graph);
BINIMG_API PruneResult prune_in_place(ImageView skeleton, const PruneOptions& options);
BINIMG_API Image prune(ConstImageView skeleton, const PruneOptions& options);
BINIMG_API std::vector<std::uint8_t> draw_skeleton_graph(const SkeletonGraph& graph,
                                                         ConstImageView picture);

}  // namespace binimg
