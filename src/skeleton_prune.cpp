// Pruning: rounds of removing short end branches from a skeleton, each round judged on the
// graph of what the round before left.
#include <charconv>
#include <string>

#include "binimg/skeleton_graph.h"

namespace binimg {

namespace {

void check_length(double min_length) {
  if (!(min_length >= 0.0)) {
    // The shortest text that reads back as the same value.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, min_length).ptr;
    throw Error("prune length " + std::string(text, end) + " is not a length");
  }
}

void clear(ImageView image, SkeletonPixel p, std::int64_t& removed) {
  std::uint8_t& pixel = image.at(p.x, p.y);
  if (pixel == kForeground) {
    pixel = kBackground;
    ++removed;
  }
}

}  // namespace

PruneResult prune_in_place(ImageView skeleton, const PruneOptions& options) {
  check_length(options.min_length);
  PruneResult result;
  for (;;) {
    const SkeletonGraph graph = skeleton_graph(skeleton);
    ++result.rounds;
    const std::int64_t before = result.removed;
    for (std::size_t b = 0; b < graph.branches.size(); ++b) {
      const SkeletonBranch& branch = graph.branches[b];
      const bool end = branch.kind == BranchKind::end_to_junction;
      const bool lone = branch.kind == BranchKind::end_to_end && options.lone_segments;
      if ((!end && !lone) || !(branch.length < options.min_length)) {
        continue;
      }
      // An end branch's end point comes first; its last pixel is the junction's, which stays.
      const auto path = graph.path(b);
      const std::size_t keep = end ? 1 : 0;
      for (std::size_t k = 0; k + keep < path.size(); ++k) {
        clear(skeleton, path[k], result.removed);
      }
    }
    if (options.lone_segments && options.min_length > 0.0) {
      for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
        if (graph.nodes[n].kind == NodeKind::isolated) {
          clear(skeleton, graph.node_pixels_of(n).front(), result.removed);
        }
      }
    }
    if (result.removed == before) {
      return result;
    }
  }
}

Image prune(ConstImageView skeleton, const PruneOptions& options) {
  check_length(options.min_length);
  Image out = Image::copy_of(skeleton);
  prune_in_place(out, options);
  return out;
}

}  // namespace binimg
