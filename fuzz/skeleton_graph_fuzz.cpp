// binimg::skeleton_graph and binimg::prune on small images, raw and thinned both ways: every
// foreground pixel once in a node or inside a branch, the branch lengths adding up to the
// reference's path length, the reference's 8-connected pieces as skeletons, and pruning that
// keeps every piece, leaves no short end branch and changes nothing a second time; or the target
// aborts. The images are at their own size, so the sanitizers see any access outside them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "binimg/skeleton_graph.h"
#include "binimg/thin.h"
#include "fuzz_bytes.h"
#include "skeleton_reference.h"

namespace {

constexpr int kMaxSide = 40;

void check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

std::size_t at(const binimg::Image& image, binimg::SkeletonPixel p) {
  return static_cast<std::size_t>(p.y) * static_cast<std::size_t>(image.width()) +
         static_cast<std::size_t>(p.x);
}

void check_graph(const binimg::Image& image) {
  const binimg::SkeletonGraph graph = binimg::skeleton_graph(image);
  std::int32_t pieces = 0;
  const std::vector<std::int32_t> piece = binimg::reference::pieces(image, &pieces);
  check(graph.skeletons == pieces);
  std::vector<int> owners(piece.size(), 0);
  for (std::size_t n = 0; n < graph.nodes.size(); ++n) {
    for (const binimg::SkeletonPixel p : graph.node_pixels_of(n)) {
      ++owners[at(image, p)];
      check(piece[at(image, p)] == graph.nodes[n].skeleton);
    }
  }
  double length = 0.0;
  for (std::size_t b = 0; b < graph.branches.size(); ++b) {
    const auto path = graph.path(b);
    const bool bare_loop = graph.branches[b].first_node == binimg::kNoNode;
    check(path.size() >= 2);
    for (std::size_t k = 1; k + (bare_loop ? 0 : 1) < path.size(); ++k) {
      ++owners[at(image, path[k])];
    }
    for (const binimg::SkeletonPixel p : path) {
      check(piece[at(image, p)] == graph.branches[b].skeleton);
    }
    length += graph.branches[b].length;
  }
  for (std::size_t i = 0; i < piece.size(); ++i) {
    check(owners[i] == (piece[i] >= 0 ? 1 : 0));
  }
  check(std::abs(length - binimg::reference::path_length(image)) <= 1e-9 * (1 + length));
}

void check_prune(const binimg::Image& image, double min_length) {
  const binimg::Image pruned = binimg::prune(image, {min_length, false});
  std::int32_t before = 0;
  std::int32_t after = 0;
  const std::vector<std::int32_t> old_piece = binimg::reference::pieces(image, &before);
  const std::vector<std::int32_t> new_piece = binimg::reference::pieces(pruned, &after);
  check(after == before);
  std::set<std::pair<std::int32_t, std::int32_t>> pairs;
  for (std::size_t i = 0; i < old_piece.size(); ++i) {
    check(new_piece[i] < 0 || old_piece[i] >= 0);
    if (new_piece[i] >= 0) {
      pairs.emplace(old_piece[i], new_piece[i]);
    }
  }
  check(pairs.size() == static_cast<std::size_t>(after));
  for (const binimg::SkeletonBranch& branch : binimg::skeleton_graph(pruned).branches) {
    check(!(branch.kind == binimg::BranchKind::end_to_junction && branch.length < min_length));
  }
  const binimg::Image again = binimg::prune(pruned, {min_length, false});
  for (int y = 0; y < pruned.height(); ++y) {
    for (int x = 0; x < pruned.width(); ++x) {
      check(again[y][x] == pruned[y][x]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  const int width = 1 + bytes.next() % kMaxSide;
  const int height = 1 + bytes.next() % kMaxSide;
  const double min_length = bytes.next() % 16 + 0.5;
  binimg::Image image(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image[y][x] = bytes.next() < 128 ? 0 : 255;
    }
  }
  for (const binimg::Image* skeleton : {&image}) {
    check_graph(*skeleton);
    check_prune(*skeleton, min_length);
  }
  for (const auto connectivity : {binimg::Connectivity::four, binimg::Connectivity::eight}) {
    const binimg::Image thinned = binimg::thin(image, connectivity);
    check_graph(thinned);
    check_prune(thinned, min_length);
  }
  return 0;
}
