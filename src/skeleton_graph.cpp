// The graph of a skeleton: its pixels found by one scan and held sparsely (rows of sorted
// columns), the nodes grouped from them, then the branches walked from node to node.
#include "binimg/skeleton_graph.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "parallel.h"

namespace binimg {

namespace {

// Neighbour directions, counter-clockwise from the right one; odd ones are corners.
constexpr int kDx[8] = {1, 1, 0, -1, -1, -1, 0, 1};
constexpr int kDy[8] = {0, -1, -1, -1, 0, 1, 1, 1};

// The links of a pixel from the foreground of its eight neighbours (bit d for direction d): every
// side neighbour, and a corner neighbour when neither side neighbour next to it is foreground.
constexpr std::array<std::uint8_t, 256> kLinks = [] {
  std::array<std::uint8_t, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    unsigned links = mask & 0x55u;
    for (unsigned d = 1; d < 8; d += 2) {
      const bool corner = (mask >> d) & 1u;
      const bool sides = ((mask >> (d - 1)) & 1u) || ((mask >> ((d + 1) % 8)) & 1u);
      links |= (corner && !sides) ? 1u << d : 0u;
    }
    table[mask] = static_cast<std::uint8_t>(links);
  }
  return table;
}();

// Whether a pixel with these neighbours is a corner of a 2 x 2 block of foreground.
constexpr std::array<bool, 256> kInBlock = [] {
  std::array<bool, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    for (unsigned d = 1; d < 8; d += 2) {
      const unsigned quadrant = (1u << (d - 1)) | (1u << d) | (1u << ((d + 1) % 8));
      table[mask] = table[mask] || (mask & quadrant) == quadrant;
    }
  }
  return table;
}();

enum class Role : std::uint8_t { path, end_point, isolated, junction };

constexpr std::int32_t kUnowned = -1;
const double kDiagonal = std::sqrt(2.0);

constexpr auto kMostPixels = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

[[noreturn]] void refuse_size() {
  throw Error("skeleton of more than " + std::to_string(kMostPixels) + " pixels is too large");
}

// The foreground pixels of some rows in raster order, with their links and roles.
struct ScannedRows {
  std::vector<SkeletonPixel> pixels;
  std::vector<std::uint8_t> links;
  std::vector<Role> roles;
  std::vector<std::int32_t> row_begin;  // per row: its first pixel, counted from the rows' first
};

// Rows begin to end - 1 of a view; rows are independent, so bands of them can be scanned at once.
void scan_rows(ConstImageView image, int begin, int end, ScannedRows& out) {
  const int width = image.width();
  for (int y = begin; y < end; ++y) {
    out.row_begin.push_back(static_cast<std::int32_t>(out.pixels.size()));
    const std::uint8_t* const row = image.row(y);
    const std::uint8_t* const up = y > 0 ? image.row(y - 1) : nullptr;
    const std::uint8_t* const down = y + 1 < image.height() ? image.row(y + 1) : nullptr;
    const auto at = [&](const std::uint8_t* r, int x) {
      return r != nullptr && x >= 0 && x < width && r[x] == kForeground;
    };
    for (int x = 0; x < width;) {
      const void* const hit =
          std::memchr(row + x, kForeground, static_cast<std::size_t>(width - x));
      if (hit == nullptr) {
        break;
      }
      x = static_cast<int>(static_cast<const std::uint8_t*>(hit) - row);
      if (out.pixels.size() >= kMostPixels) {
        refuse_size();
      }
      const unsigned mask =
          static_cast<unsigned>(at(row, x + 1)) | static_cast<unsigned>(at(up, x + 1)) << 1 |
          static_cast<unsigned>(at(up, x)) << 2 | static_cast<unsigned>(at(up, x - 1)) << 3 |
          static_cast<unsigned>(at(row, x - 1)) << 4 | static_cast<unsigned>(at(down, x - 1)) << 5 |
          static_cast<unsigned>(at(down, x)) << 6 | static_cast<unsigned>(at(down, x + 1)) << 7;
      const std::uint8_t links = kLinks[mask];
      const int count = std::popcount(links);
      const Role role = (count >= 3 || kInBlock[mask]) ? Role::junction
                        : count == 2                   ? Role::path
                        : count == 1                   ? Role::end_point
                                                       : Role::isolated;
      out.pixels.push_back({x, y});
      out.links.push_back(links);
      out.roles.push_back(role);
      ++x;
    }
  }
}

// The foreground pixels of a view in raster order, each with its links, its role and (once known)
// the node or branch that owns it. The scan goes in bands of rows on the threads, joined in order:
// the same pixels for every count.
class SparseSkeleton {
 public:
  SparseSkeleton(ConstImageView image, Threads threads) {
    const int height = image.empty() ? 0 : image.height();
    constexpr int kBandRows = 256;
    std::vector<ScannedRows> bands(static_cast<std::size_t>((height + kBandRows - 1) / kBandRows));
    detail::run_pieces(threads, static_cast<std::int64_t>(bands.size()),
                       [&](std::int64_t band, int) {
                         const int begin = static_cast<int>(band) * kBandRows;
                         scan_rows(image, begin, std::min(height, begin + kBandRows),
                                   bands[static_cast<std::size_t>(band)]);
                       });
    std::size_t total = 0;
    for (const ScannedRows& band : bands) {
      total += band.pixels.size();
    }
    if (total > kMostPixels) {
      refuse_size();
    }
    if (bands.size() == 1) {
      pixels_ = std::move(bands[0].pixels);
      links_ = std::move(bands[0].links);
      roles_ = std::move(bands[0].roles);
      row_begin_ = std::move(bands[0].row_begin);
    } else {
      pixels_.reserve(total);
      links_.reserve(total);
      roles_.reserve(total);
      row_begin_.reserve(static_cast<std::size_t>(height) + 1);
      for (ScannedRows& band : bands) {
        const auto offset = static_cast<std::int32_t>(pixels_.size());
        for (const std::int32_t first : band.row_begin) {
          row_begin_.push_back(offset + first);
        }
        pixels_.insert(pixels_.end(), band.pixels.begin(), band.pixels.end());
        links_.insert(links_.end(), band.links.begin(), band.links.end());
        roles_.insert(roles_.end(), band.roles.begin(), band.roles.end());
        band = ScannedRows();
      }
    }
    row_begin_.push_back(static_cast<std::int32_t>(pixels_.size()));
    owner_.assign(pixels_.size(), kUnowned);
  }

  std::int32_t size() const { return static_cast<std::int32_t>(pixels_.size()); }
  SkeletonPixel pixel(std::int32_t i) const { return pixels_[static_cast<std::size_t>(i)]; }
  unsigned links(std::int32_t i) const { return links_[static_cast<std::size_t>(i)]; }
  Role role(std::int32_t i) const { return roles_[static_cast<std::size_t>(i)]; }
  std::int32_t& owner(std::int32_t i) { return owner_[static_cast<std::size_t>(i)]; }

  // The index of the neighbour of pixel i in direction d, which must be foreground.
  std::int32_t neighbour(std::int32_t i, int d) const {
    if (d == 0) {
      return i + 1;
    }
    if (d == 4) {
      return i - 1;
    }
    const SkeletonPixel p = pixel(i);
    const int x = p.x + kDx[d];
    const int y = p.y + kDy[d];
    const auto row = static_cast<std::size_t>(y);
    const auto first = pixels_.begin() + row_begin_[row];
    const auto last = pixels_.begin() + row_begin_[row + 1];
    const auto found = std::lower_bound(
        first, last, x, [](const SkeletonPixel& q, int column) { return q.x < column; });
    return static_cast<std::int32_t>(found - pixels_.begin());
  }

  // The direction from pixel i to its one link other than `from` (a pixel of two links).
  int other_link(std::int32_t i, SkeletonPixel from) const {
    const SkeletonPixel p = pixel(i);
    unsigned rest = links(i);
    while (rest != 0) {
      const int d = std::countr_zero(rest);
      rest &= rest - 1;
      if (p.x + kDx[d] != from.x || p.y + kDy[d] != from.y) {
        return d;
      }
    }
    return std::countr_zero(links(i));  // not reached for a pixel of two links
  }

 private:
  std::vector<SkeletonPixel> pixels_;
  std::vector<std::uint8_t> links_;
  std::vector<Role> roles_;
  std::vector<std::int32_t> owner_;
  std::vector<std::int32_t> row_begin_;  // pixels of row y: [row_begin_[y], row_begin_[y + 1])
};

double step_length(SkeletonPixel a, SkeletonPixel b) {
  return (a.x != b.x && a.y != b.y) ? kDiagonal : 1.0;
}

// Union-find over the nodes, for the skeleton ids.
std::int32_t find_root(std::vector<std::int32_t>& parent, std::int32_t n) {
  while (parent[static_cast<std::size_t>(n)] != n) {
    auto& up = parent[static_cast<std::size_t>(n)];
    up = parent[static_cast<std::size_t>(up)];
    n = up;
  }
  return n;
}

class GraphBuilder {
 public:
  GraphBuilder(ConstImageView image, Threads threads) : sparse_(image, threads) {
    graph_.width = image.width();
    graph_.height = image.height();
    graph_.pixels = sparse_.size();
  }

  SkeletonGraph build() {
    make_nodes();
    trace_branches();
    trace_loops();
    number_skeletons();
    return std::move(graph_);
  }

 private:
  // Nodes in the raster order of their first pixels: a junction takes every junction pixel that
  // its first one reaches through links.
  void make_nodes() {
    std::vector<std::int32_t> group;
    for (std::int32_t i = 0; i < sparse_.size(); ++i) {
      const Role role = sparse_.role(i);
      if (role == Role::path || sparse_.owner(i) != kUnowned) {
        continue;
      }
      const auto id = static_cast<std::int32_t>(graph_.nodes.size());
      group.assign(1, i);
      sparse_.owner(i) = id;
      if (role == Role::junction) {
        for (std::size_t k = 0; k < group.size(); ++k) {
          const std::int32_t p = group[k];
          for (unsigned rest = sparse_.links(p); rest != 0; rest &= rest - 1) {
            const std::int32_t q = sparse_.neighbour(p, std::countr_zero(rest));
            if (sparse_.role(q) == Role::junction && sparse_.owner(q) == kUnowned) {
              sparse_.owner(q) = id;
              group.push_back(q);
            }
          }
        }
        std::sort(group.begin(), group.end());
      }
      SkeletonNode node;
      node.kind = role == Role::junction    ? NodeKind::junction
                  : role == Role::end_point ? NodeKind::end_point
                                            : NodeKind::isolated;
      node.pixels = static_cast<std::int32_t>(group.size());
      double sx = 0.0;
      double sy = 0.0;
      for (const std::int32_t p : group) {
        const SkeletonPixel pixel = sparse_.pixel(p);
        sx += pixel.x;
        sy += pixel.y;
        graph_.node_pixels.push_back(pixel);
        node_index_.push_back(p);
      }
      node.x = sx / static_cast<double>(group.size());
      node.y = sy / static_cast<double>(group.size());
      graph_.nodes.push_back(node);
      graph_.node_begin.push_back(static_cast<std::int64_t>(graph_.node_pixels.size()));
      first_pixel_.push_back(i);
    }
  }

  // Every link that leaves a node pixel starts a branch, unless the branch was found from its
  // other end: a path pixel already owned, or (for two node pixels side by side) the later pixel.
  void trace_branches() {
    for (std::size_t n = 0; n < graph_.nodes.size(); ++n) {
      const auto node = static_cast<std::int32_t>(n);
      for (std::int64_t k = graph_.node_begin[n]; k < graph_.node_begin[n + 1]; ++k) {
        const SkeletonPixel start = graph_.node_pixels[static_cast<std::size_t>(k)];
        const std::int32_t p = node_index_[static_cast<std::size_t>(k)];
        for (unsigned rest = sparse_.links(p); rest != 0; rest &= rest - 1) {
          const std::int32_t q = sparse_.neighbour(p, std::countr_zero(rest));
          if (sparse_.role(q) != Role::path) {
            if (sparse_.owner(q) != node && p < q) {
              path_.assign({start, sparse_.pixel(q)});
              add_branch(node, sparse_.owner(q), p);
            }
            continue;
          }
          if (sparse_.owner(q) != kUnowned) {
            continue;
          }
          const auto id = static_cast<std::int32_t>(graph_.branches.size());
          path_.assign({start});
          std::int32_t first = p;
          std::int32_t previous = p;
          std::int32_t at = q;
          while (sparse_.role(at) == Role::path) {
            sparse_.owner(at) = id;
            first = std::min(first, at);
            path_.push_back(sparse_.pixel(at));
            const int d = sparse_.other_link(at, sparse_.pixel(previous));
            previous = at;
            at = sparse_.neighbour(at, d);
          }
          path_.push_back(sparse_.pixel(at));
          add_branch(node, sparse_.owner(at), first);
        }
      }
    }
  }

  // What is left of the path pixels are closed loops that meet no node.
  void trace_loops() {
    for (std::int32_t i = 0; i < sparse_.size(); ++i) {
      if (sparse_.role(i) != Role::path || sparse_.owner(i) != kUnowned) {
        continue;
      }
      const auto id = static_cast<std::int32_t>(graph_.branches.size());
      path_.assign({sparse_.pixel(i)});
      sparse_.owner(i) = id;
      std::int32_t previous = i;
      std::int32_t at = sparse_.neighbour(i, std::countr_zero(sparse_.links(i)));
      while (at != i) {
        sparse_.owner(at) = id;
        path_.push_back(sparse_.pixel(at));
        const int d = sparse_.other_link(at, sparse_.pixel(previous));
        previous = at;
        at = sparse_.neighbour(at, d);
      }
      path_.push_back(sparse_.pixel(i));
      add_branch(kNoNode, kNoNode, i);
    }
  }

  // Adds path_ as a branch from node `from` to node `to` (kNoNode for a loop without nodes);
  // `first` is the raster index of its first pixel strictly inside, for numbering the skeletons.
  void add_branch(std::int32_t from, std::int32_t to, std::int32_t first) {
    SkeletonBranch branch;
    const auto kind_of = [&](std::int32_t n) {
      return graph_.nodes[static_cast<std::size_t>(n)].kind;
    };
    if (from == kNoNode || from == to) {
      branch.kind = BranchKind::loop;
    } else {
      const bool from_end = kind_of(from) == NodeKind::end_point;
      const bool to_end = kind_of(to) == NodeKind::end_point;
      branch.kind = from_end && to_end   ? BranchKind::end_to_end
                    : from_end || to_end ? BranchKind::end_to_junction
                                         : BranchKind::junction_to_junction;
      if (to_end && !from_end) {
        std::reverse(path_.begin(), path_.end());
        std::swap(from, to);
      }
    }
    branch.first_node = from;
    branch.last_node = to;
    for (std::size_t k = 1; k < path_.size(); ++k) {
      branch.length += step_length(path_[k - 1], path_[k]);
    }
    branch.distance = std::hypot(static_cast<double>(path_.back().x - path_.front().x),
                                 static_cast<double>(path_.back().y - path_.front().y));
    for (const std::int32_t n : {from, to}) {
      if (n != kNoNode) {
        ++graph_.nodes[static_cast<std::size_t>(n)].degree;
      }
    }
    graph_.branches.push_back(branch);
    graph_.path_pixels.insert(graph_.path_pixels.end(), path_.begin(), path_.end());
    graph_.path_begin.push_back(static_cast<std::int64_t>(graph_.path_pixels.size()));
    branch_first_.push_back(first);
  }

  // Skeletons: the nodes joined by branches, and each loop without nodes on its own, numbered in
  // the raster order of their first pixels.
  void number_skeletons() {
    const std::size_t node_count = graph_.nodes.size();
    std::vector<std::int32_t> parent(node_count + graph_.branches.size());
    std::iota(parent.begin(), parent.end(), 0);
    std::vector<std::int32_t> first(parent.size(), std::numeric_limits<std::int32_t>::max());
    for (std::size_t n = 0; n < node_count; ++n) {
      first[n] = first_pixel_[n];
    }
    for (std::size_t b = 0; b < graph_.branches.size(); ++b) {
      const SkeletonBranch& branch = graph_.branches[b];
      // A loop without nodes stands for itself, at slot node_count + b.
      const std::int32_t at = branch.first_node == kNoNode
                                  ? static_cast<std::int32_t>(node_count + b)
                                  : find_root(parent, branch.first_node);
      if (branch.last_node != kNoNode) {
        const std::int32_t other = find_root(parent, branch.last_node);
        parent[static_cast<std::size_t>(other)] = at;
        first[static_cast<std::size_t>(at)] =
            std::min(first[static_cast<std::size_t>(at)], first[static_cast<std::size_t>(other)]);
      }
      first[static_cast<std::size_t>(at)] =
          std::min(first[static_cast<std::size_t>(at)], branch_first_[b]);
    }
    std::vector<std::pair<std::int32_t, std::int32_t>> roots;  // (first pixel, root)
    for (std::size_t s = 0; s < parent.size(); ++s) {
      const auto slot = static_cast<std::int32_t>(s);
      const bool loop_slot = s >= node_count;
      if (find_root(parent, slot) == slot &&
          (!loop_slot || graph_.branches[s - node_count].first_node == kNoNode)) {
        roots.emplace_back(first[s], slot);
      }
    }
    std::sort(roots.begin(), roots.end());
    std::vector<std::int32_t> id(parent.size(), -1);
    for (std::size_t k = 0; k < roots.size(); ++k) {
      id[static_cast<std::size_t>(roots[k].second)] = static_cast<std::int32_t>(k);
    }
    for (std::size_t n = 0; n < node_count; ++n) {
      graph_.nodes[n].skeleton =
          id[static_cast<std::size_t>(find_root(parent, static_cast<std::int32_t>(n)))];
    }
    for (std::size_t b = 0; b < graph_.branches.size(); ++b) {
      SkeletonBranch& branch = graph_.branches[b];
      branch.skeleton = branch.first_node == kNoNode
                            ? id[node_count + b]
                            : graph_.nodes[static_cast<std::size_t>(branch.first_node)].skeleton;
    }
    graph_.skeletons = static_cast<std::int32_t>(roots.size());
  }

  SparseSkeleton sparse_;
  SkeletonGraph graph_;
  std::vector<std::int32_t> first_pixel_;   // per node: the raster index of its first pixel
  std::vector<std::int32_t> node_index_;    // beside graph_.node_pixels: each one's raster index
  std::vector<std::int32_t> branch_first_;  // per branch: the least raster index inside it
  std::vector<SkeletonPixel> path_;
};

}  // namespace

SkeletonGraph skeleton_graph(ConstImageView skeleton) {
  return GraphBuilder(skeleton, Threads()).build();
}

SkeletonGraph skeleton_graph(ConstImageView skeleton, Threads threads) {
  return GraphBuilder(skeleton, threads).build();
}

}  // namespace binimg
