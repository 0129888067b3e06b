// The figures of each skeleton of a graph and of the whole image.
#include <algorithm>
#include <limits>

#include "binimg/skeleton_graph.h"

namespace binimg {

namespace {

// Goes over the graph's nodes and then its branches, adding each one to two sets of totals: its
// own skeleton's and the image's. Averages are worked out last, once lengths and branch counts are
// complete. Alongside, each skeleton's x and y settle on its first pixel in raster order.
void count_node(SkeletonSummary& s, const SkeletonNode& node) {
  s.pixels += node.pixels;
  switch (node.kind) {
    case NodeKind::end_point:
      ++s.end_points;
      break;
    case NodeKind::isolated:
      ++s.isolated_points;
      break;
    case NodeKind::junction:
      ++s.junctions;
      // A junction of degree 5 adds to junctions alone.
      s.triple_points += node.degree == 3 ? 1 : 0;
      s.quadruple_points += node.degree == 4 ? 1 : 0;
      break;
  }
}

// Node pixels come in through count_node, so a path of 5 pixels between two nodes adds 3 here, and
// a loop without nodes adds 4.
void count_branch(SkeletonSummary& s, const SkeletonBranch& branch, std::int32_t index,
                  std::int64_t path_size) {
  // The pixels strictly inside the path; a loop without nodes repeats its first pixel at the end.
  s.pixels += branch.first_node == kNoNode ? path_size - 1 : path_size - 2;
  ++s.branches;
  s.total_length += branch.length;
  // A negative longest_branch means none yet, so even a branch of length 0 is taken; among equals
  // the lowest index stays.
  if (s.longest_branch < 0 || branch.length > s.longest_length) {
    s.longest_length = branch.length;
    s.longest_branch = index;
  }
}

// The raster order of pixels, for each skeleton's first one.
bool before(SkeletonPixel a, SkeletonPixel b) {
  return a.y < b.y || (a.y == b.y && a.x < b.x);
}

}  // namespace

SkeletonSummaries summarize(const SkeletonGraph& graph) {
  SkeletonSummaries out;
  // Nodes and branches index this unchecked, so their skeleton numbers must lie in 0 to
  // graph.skeletons - 1.
  out.skeletons.resize(static_cast<std::size_t>(graph.skeletons));
  std::vector<bool> seen(out.skeletons.size(), false);
  const auto first_pixel = [&](std::int32_t skeleton, SkeletonPixel p) {
    SkeletonSummary& s = out.skeletons[static_cast<std::size_t>(skeleton)];
    // Until seen is set, x and y hold no pixel to compare with.
    if (!seen[static_cast<std::size_t>(skeleton)] || before(p, {s.x, s.y})) {
      s.x = p.x;
      s.y = p.y;
      seen[static_cast<std::size_t>(skeleton)] = true;
    }
  };
  for (std::size_t s = 0; s < out.skeletons.size(); ++s) {
    out.skeletons[s].skeleton = static_cast<std::int32_t>(s);
  }
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    const SkeletonNode& node = graph.nodes[n];
    count_node(out.skeletons[static_cast<std::size_t>(node.skeleton)], node);
    count_node(out.image, node);
    first_pixel(node.skeleton, graph.node_pixels_of(n).front());
  }
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    const SkeletonBranch& branch = graph.branches[b];
    const auto path = graph.path(b);
    const auto index = static_cast<std::int32_t>(b);
    const auto size = static_cast<std::int64_t>(path.size());
    count_branch(out.skeletons[static_cast<std::size_t>(branch.skeleton)], branch, index, size);
    count_branch(out.image, branch, index, size);
    // The whole path is compared, since a curve can rise above its ends and a loop may have no
    // node.
    for (const SkeletonPixel p : path) {
      first_pixel(branch.skeleton, p);
    }
  }
  for (SkeletonSummary* s : {&out.image}) {
    s->average_length = s->branches > 0 ? s->total_length / static_cast<double>(s->branches) : 0.0;
  }
  // A skeleton without branches gets 0.0, not 0/0.
  for (SkeletonSummary& s : out.skeletons) {
    s.average_length = s.branches > 0 ? s.total_length / static_cast<double>(s.branches) : 0.0;
  }
  return out;
}

}  // namespace binimg
