// The graph of a skeleton: its pixels found by one scan and held sparsely (rows of sorted
// columns), the nodes grouped from them, then the branches walked from node to node.
#include "binimg/skeleton_graph.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <string>
#include <utility>

#include "parallel.h"

namespace binimg {

namespace {

// Neighbour directions, counter-clockwise from the right one (1, 0), (1, -1), (0, -1), ... as
// (dx, dy); odd ones are corners.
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

// The role of a pixel with these neighbours: three links or more, or a corner of a 2 x 2 block,
// make a junction pixel.
constexpr std::array<Role, 256> kRoles = [] {
  std::array<Role, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    const int count = std::popcount(static_cast<unsigned>(kLinks[mask]));
    table[mask] = (count >= 3 || kInBlock[mask]) ? Role::junction
                  : count == 2                   ? Role::path
                  : count == 1                   ? Role::end_point
                                                 : Role::isolated;
  }
  return table;
}();

// The direction of the step (dx, dy), each of -1, 0, 1, at [(dy + 1) * 3 + dx + 1].
constexpr std::array<int, 9> kDirectionOf = {3, 2, 1, 4, -1, 0, 5, 6, 7};

constexpr std::int32_t kUnowned = -1;
const double kDiagonal = std::sqrt(2.0);

constexpr auto kMostPixels = static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max());

[[noreturn]] void refuse_size() {
  throw Error("skeleton of more than " + std::to_string(kMostPixels) + " pixels is too large");
}

// The columns of the foreground pixels of some rows, in raster order.
struct BandColumns {
  std::vector<std::int32_t> columns;
  std::vector<std::int32_t> row_end;  // per row: the end of its columns
};

// Rows begin to end - 1 of a view; only the rows themselves are read, so that the scan streams
// through the image. `seen` counts the pixels of every band, to refuse a skeleton too large
// before its columns fill the memory.
void scan_columns(ConstImageView image, int begin, int end, std::atomic<std::int64_t>& seen,
                  BandColumns& out) {
  const int width = image.width();
  out.row_end.reserve(static_cast<std::size_t>(end - begin));
  for (int y = begin; y < end; ++y) {
    const std::uint8_t* const row = image.row(y);
    const std::size_t before = out.columns.size();
    for (int x = 0; x < width; ++x) {
      const void* const hit =
          std::memchr(row + x, kForeground, static_cast<std::size_t>(width - x));
      if (hit == nullptr) {
        break;
      }
      x = static_cast<int>(static_cast<const std::uint8_t*>(hit) - row);
      out.columns.push_back(x);
    }
    const auto found = static_cast<std::int64_t>(out.columns.size() - before);
    if (found != 0 && seen.fetch_add(found, std::memory_order_relaxed) + found >
                          static_cast<std::int64_t>(kMostPixels)) {
      refuse_size();
    }
    out.row_end.push_back(static_cast<std::int32_t>(out.columns.size()));
  }
}

// The foreground pixels of a view in raster order, each with its links, its role and (once known)
// the node or branch that owns it. Found in two passes over bands of rows on the threads: the
// columns of each band's rows, then, from the columns of each row and the rows beside it, every
// pixel's neighbours, written at its place in raster order; so the same pixels for every count.
// Each pixel keeps the index of its first neighbour in the row above and in the row below, so
// that a step along a link costs no search.
class SparseSkeleton {
 public:
  SparseSkeleton(ConstImageView image, Threads threads) {
    const int height = image.empty() ? 0 : image.height();
    // A few bands a thread, taken as threads come free.
    constexpr int kMinBandRows = 16;
    constexpr int kBandsPerThread = 4;
    const auto bands = static_cast<int>(std::clamp<std::int64_t>(
        height / kMinBandRows, 1, std::int64_t{kBandsPerThread} * threads.count()));
    const detail::Split split{height, bands};
    const auto top_of = [&](std::int64_t band) { return static_cast<int>(split.begin(band)); };
    std::vector<BandColumns> columns(static_cast<std::size_t>(bands));
    std::atomic<std::int64_t> seen{0};
    detail::run_pieces(threads, height == 0 ? 0 : bands, [&](std::int64_t band, int) {
      scan_columns(image, top_of(band), top_of(band + 1), seen,
                   columns[static_cast<std::size_t>(band)]);
    });
    // Each row's first pixel in raster order, and where its columns are.
    row_begin_.resize(static_cast<std::size_t>(height) + 1);
    std::vector<const std::int32_t*> row_columns(static_cast<std::size_t>(height));
    std::int32_t total = 0;
    for (int band = 0; band < bands && height > 0; ++band) {
      const BandColumns& c = columns[static_cast<std::size_t>(band)];
      std::int32_t local = 0;
      for (int y = top_of(band); y < top_of(band + 1); ++y) {
        row_begin_[static_cast<std::size_t>(y)] = total + local;
        row_columns[static_cast<std::size_t>(y)] = c.columns.data() + local;
        local = c.row_end[static_cast<std::size_t>(y - top_of(band))];
      }
      total += local;
    }
    row_begin_[static_cast<std::size_t>(height)] = total;
    size_ = total;
    const auto n = static_cast<std::size_t>(total);
    x_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    y_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    masks_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    above_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    below_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    owner_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    std::vector<std::vector<std::int32_t>> band_nodes(static_cast<std::size_t>(bands));
    std::vector<std::int64_t> band_paths(static_cast<std::size_t>(bands));
    detail::run_pieces(threads, height == 0 ? 0 : bands, [&](std::int64_t band, int) {
      const auto b = static_cast<std::size_t>(band);
      for (int y = top_of(band); y < top_of(band + 1); ++y) {
        band_paths[b] += link_row(y, row_columns, band_nodes[b]);
      }
    });
    for (std::size_t b = 0; b < band_nodes.size(); ++b) {
      node_starts_.insert(node_starts_.end(), band_nodes[b].begin(), band_nodes[b].end());
      path_pixels_ += band_paths[b];
    }
  }

  std::int32_t size() const { return size_; }
  SkeletonPixel pixel(std::int32_t i) const { return {x_[at(i)], y_[at(i)]}; }
  unsigned links(std::int32_t i) const { return kLinks[masks_[at(i)]]; }
  Role role(std::int32_t i) const { return kRoles[masks_[at(i)]]; }
  std::int32_t& owner(std::int32_t i) { return owner_[at(i)]; }
  // The pixels that are not path pixels (end points, isolated and junction pixels), in raster
  // order, and the number of path pixels.
  const std::vector<std::int32_t>& node_starts() const { return node_starts_; }
  std::int64_t path_pixels() const { return path_pixels_; }

  // The index of the neighbour of pixel i in direction d, which must be foreground: the row's
  // next or previous pixel, or the first neighbour above or below and the foreground before it.
  std::int32_t neighbour(std::int32_t i, int d) const {
    const unsigned m = masks_[at(i)];
    switch (d) {
      case 0:
        return i + 1;
      case 1:
        return above_[at(i)] + static_cast<std::int32_t>(((m >> 3) & 1u) + ((m >> 2) & 1u));
      case 2:
        return above_[at(i)] + static_cast<std::int32_t>((m >> 3) & 1u);
      case 3:
        return above_[at(i)];
      case 4:
        return i - 1;
      case 5:
        return below_[at(i)];
      case 6:
        return below_[at(i)] + static_cast<std::int32_t>((m >> 5) & 1u);
      default:
        return below_[at(i)] + static_cast<std::int32_t>(((m >> 5) & 1u) + ((m >> 6) & 1u));
    }
  }

  // The direction from pixel i to its one link other than the one to pixel `from` (a pixel of two
  // links).
  int other_link(std::int32_t i, std::int32_t from) const {
    const int back = kDirectionOf[static_cast<std::size_t>((y_[at(from)] - y_[at(i)] + 1) * 3 +
                                                           x_[at(from)] - x_[at(i)] + 1)];
    return std::countr_zero(links(i) & ~(1u << back));
  }

 private:
  static std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

  // Row y's pixels with their neighbours, read from the columns of rows y - 1, y and y + 1; the
  // non-path pixels go to `nodes`. Returns the row's path pixels.
  std::int64_t link_row(int y, const std::vector<const std::int32_t*>& row_columns,
                        std::vector<std::int32_t>& nodes) {
    const int height = static_cast<int>(row_columns.size());
    struct Row {
      const std::int32_t* columns = nullptr;
      std::int32_t begin = 0;
      std::int32_t count = 0;
    };
    const auto row_at = [&](int r) {
      if (r < 0 || r >= height) {
        return Row{};
      }
      const std::int32_t begin = row_begin_[static_cast<std::size_t>(r)];
      return Row{row_columns[static_cast<std::size_t>(r)], begin,
                 row_begin_[static_cast<std::size_t>(r) + 1] - begin};
    };
    const Row row = row_at(y);
    const Row up = row_at(y - 1);
    const Row down = row_at(y + 1);
    std::int32_t u = 0;  // the first column above from x - 1 on
    std::int32_t d = 0;  // and below
    std::int64_t paths = 0;
    for (std::int32_t k = 0; k < row.count; ++k) {
      const std::int32_t x = row.columns[k];
      while (u < up.count && up.columns[u] < x - 1) {
        ++u;
      }
      while (d < down.count && down.columns[d] < x - 1) {
        ++d;
      }
      unsigned mask = 0;
      mask |= k + 1 < row.count && row.columns[k + 1] == x + 1 ? 1u : 0u;
      mask |= k > 0 && row.columns[k - 1] == x - 1 ? 1u << 4 : 0u;
      // Bits 3, 2, 1 for the columns x - 1, x, x + 1 above; 5, 6, 7 below.
      for (std::int32_t j = u; j < up.count && up.columns[j] <= x + 1; ++j) {
        mask |= 1u << (2 - (up.columns[j] - x));
      }
      for (std::int32_t j = d; j < down.count && down.columns[j] <= x + 1; ++j) {
        mask |= 1u << (6 + (down.columns[j] - x));
      }
      const auto i = static_cast<std::size_t>(row.begin + k);
      x_[i] = x;
      y_[i] = y;
      masks_[i] = static_cast<std::uint8_t>(mask);
      above_[i] = up.begin + u;
      below_[i] = down.begin + d;
      owner_[i] = kUnowned;
      if (kRoles[mask] == Role::path) {
        ++paths;
      } else {
        nodes.push_back(static_cast<std::int32_t>(i));
      }
    }
    return paths;
  }

  std::int32_t size_ = 0;
  std::unique_ptr<std::int32_t[]> x_;
  std::unique_ptr<std::int32_t[]> y_;
  std::unique_ptr<std::uint8_t[]> masks_;  // the foreground of the eight neighbours, bit d for d
  std::unique_ptr<std::int32_t[]> above_;  // the first pixel of row y - 1 from column x - 1 on
  std::unique_ptr<std::int32_t[]> below_;  // the same in row y + 1
  std::unique_ptr<std::int32_t[]> owner_;
  std::vector<std::int32_t> row_begin_;  // pixels of row y: [row_begin_[y], row_begin_[y + 1])
  std::vector<std::int32_t> node_starts_;
  std::int64_t path_pixels_ = 0;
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
    for (const std::int32_t i : sparse_.node_starts()) {
      const Role role = sparse_.role(i);
      if (sparse_.owner(i) != kUnowned) {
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
            const int d = sparse_.other_link(at, previous);
            previous = at;
            at = sparse_.neighbour(at, d);
          }
          traced_ += static_cast<std::int64_t>(path_.size()) - 1;
          path_.push_back(sparse_.pixel(at));
          add_branch(node, sparse_.owner(at), first);
        }
      }
    }
  }

  // What is left of the path pixels are closed loops that meet no node.
  void trace_loops() {
    for (std::int32_t i = 0; i < sparse_.size() && traced_ < sparse_.path_pixels(); ++i) {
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
        const int d = sparse_.other_link(at, previous);
        previous = at;
        at = sparse_.neighbour(at, d);
      }
      traced_ += static_cast<std::int64_t>(path_.size());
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
  std::int64_t traced_ = 0;  // path pixels owned by a branch so far
};

}  // namespace

SkeletonGraph skeleton_graph(ConstImageView skeleton) {
  return GraphBuilder(skeleton, Threads()).build();
}

SkeletonGraph skeleton_graph(ConstImageView skeleton, Threads threads) {
  return GraphBuilder(skeleton, threads).build();
}

}  // namespace binimg
