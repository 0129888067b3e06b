// The graph of a skeleton: its pixels found by one scan and held sparsely (rows of sorted
// columns), the nodes grouped from them, then the branches walked from node to node.
#include "binimg/skeleton_graph.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <span>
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

// The bands of rows of an image `height` rows high: a few a thread, taken as threads come free,
// so that a thread slowed by the machine's other work leaves the rest of its share to the others.
int band_count(int height, Threads threads) {
  constexpr int kMinBandRows = 16;
  constexpr int kBandsPerThread = 4;
  return static_cast<int>(std::clamp<std::int64_t>(
      height / kMinBandRows, 1, std::int64_t{kBandsPerThread} * threads.count()));
}

// work(piece) for every piece on the call's workers, as detail::run_pieces does it: the first
// exception that a piece throws is thrown here once every piece is done or skipped.
template <typename Work>
void run_on(detail::Workers& workers, std::int64_t pieces, Work&& work) {
  std::atomic<bool> failed{false};
  std::exception_ptr error;
  std::mutex error_lock;
  workers.run(pieces, [&](std::int64_t piece, int) {
    if (failed.load(std::memory_order_relaxed)) {
      return;
    }
    try {
      work(piece);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(error_lock);
      if (!error) {
        error = std::current_exception();
      }
      failed = true;
    }
  });
  if (error) {
    std::rethrow_exception(error);
  }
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

// The path pixels of a band of rows in chains: the longest runs of linked path pixels inside the
// band, each in path order from its end a to its end b, with the pixels beyond those ends (a node
// pixel, or a path pixel of a band beside it). A closed chain is a loop inside the band that meets
// no node; it has no ends.
struct Chain {
  std::int32_t begin = 0;  // its pixels: BandChains::pixels[begin, end)
  std::int32_t end = 0;
  std::int32_t beyond_a = kUnowned;
  std::int32_t beyond_b = kUnowned;
  std::int32_t least = 0;  // the smallest raster index
};

struct BandChains {
  std::vector<std::int32_t> pixels;
  std::vector<Chain> chains;
  std::vector<bool> used;  // by a branch already
};

// The foreground pixels of a view in raster order, each with its links, its role and (once known)
// the node or branch that owns it. Found in two passes over bands of rows on the threads: the
// columns of each band's rows, then, from the columns of each row and the rows beside it, every
// pixel's neighbours, written at its place in raster order; so the same pixels for every count.
// Each pixel keeps the index of its first neighbour in the row above and in the row below, so
// that a step along a link costs no search.
class SparseSkeleton {
 public:
  SparseSkeleton(ConstImageView image, detail::Workers& workers, int bands) {
    const int height = image.empty() ? 0 : image.height();
    const detail::Split split{height, bands};
    const auto top_of = [&](std::int64_t band) { return static_cast<int>(split.begin(band)); };
    std::vector<BandColumns> columns(static_cast<std::size_t>(bands));
    std::atomic<std::int64_t> seen{0};
    run_on(workers, height == 0 ? 0 : bands, [&](std::int64_t band) {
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
    band_begin_.resize(static_cast<std::size_t>(bands) + 1);
    for (int band = 0; band <= bands; ++band) {
      band_begin_[static_cast<std::size_t>(band)] =
          height == 0 ? 0 : row_begin_[static_cast<std::size_t>(top_of(band))];
    }
    const auto n = static_cast<std::size_t>(total);
    x_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    y_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    masks_ = std::make_unique_for_overwrite<std::uint8_t[]>(n);
    above_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    below_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    owner_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    std::vector<std::vector<std::int32_t>> band_nodes(static_cast<std::size_t>(bands));
    std::vector<std::int64_t> band_paths(static_cast<std::size_t>(bands));
    chains_.resize(static_cast<std::size_t>(bands));
    chain_of_ = std::make_unique_for_overwrite<std::int32_t[]>(n);
    run_on(workers, height == 0 ? 0 : bands, [&](std::int64_t band) {
      const auto b = static_cast<std::size_t>(band);
      for (int y = top_of(band); y < top_of(band + 1); ++y) {
        band_paths[b] += link_row(y, row_columns, band_nodes[b]);
      }
      find_chains(band_begin_[b], band_begin_[b + 1], chains_[b]);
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
  // The chains of band b, and the chain of path pixel i in its band.
  BandChains& chains(std::size_t b) { return chains_[b]; }
  std::int32_t chain_of(std::int32_t i) const { return chain_of_[at(i)]; }
  // The bands of rows that the pixels were found in: band b holds the pixels from band_begin()[b]
  // to band_begin()[b + 1].
  const std::vector<std::int32_t>& band_begin() const { return band_begin_; }
  std::size_t band_of(std::int32_t i) const {
    return static_cast<std::size_t>(std::upper_bound(band_begin_.begin(), band_begin_.end(), i) -
                                    band_begin_.begin() - 1);
  }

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
    const int back = kDirectionOf[static_cast<std::size_t>(
        (std::int64_t{y_[at(from)]} - y_[at(i)] + 1) * 3 + x_[at(from)] - x_[at(i)] + 1)];
    return std::countr_zero(links(i) & ~(1u << back));
  }

 private:
  static std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

  // The chains of the band of pixels [low, high), once its pixels are linked: only its own
  // pixels are walked, so that each path pixel is walked once whatever the count.
  void find_chains(std::int32_t low, std::int32_t high, BandChains& out) {
    std::fill(chain_of_.get() + low, chain_of_.get() + high, kUnowned);
    const auto inside = [&](std::int32_t i) {
      return i >= low && i < high && role(i) == Role::path;
    };
    std::vector<std::int32_t> toward_a;
    for (std::int32_t i = low; i < high; ++i) {
      if (role(i) != Role::path || chain_of_[at(i)] != kUnowned) {
        continue;
      }
      // Every pixel of its chain before i would have found the chain first: i is its least.
      const auto id = static_cast<std::int32_t>(out.chains.size());
      Chain chain;
      chain.least = i;
      chain_of_[at(i)] = id;
      const unsigned first_links = links(i);
      const int to_a = std::countr_zero(first_links);
      toward_a.clear();
      std::int32_t previous = i;
      std::int32_t step = neighbour(i, to_a);
      while (inside(step) && step != i) {
        chain_of_[at(step)] = id;
        toward_a.push_back(step);
        const int d = other_link(step, previous);
        previous = step;
        step = neighbour(step, d);
      }
      chain.begin = static_cast<std::int32_t>(out.pixels.size());
      if (step == i) {
        out.pixels.push_back(i);
        out.pixels.insert(out.pixels.end(), toward_a.begin(), toward_a.end());
      } else {
        chain.beyond_a = step;
        out.pixels.insert(out.pixels.end(), toward_a.rbegin(), toward_a.rend());
        out.pixels.push_back(i);
        previous = i;
        step = neighbour(i, std::countr_zero(first_links & ~(1u << to_a)));
        while (inside(step)) {
          chain_of_[at(step)] = id;
          out.pixels.push_back(step);
          const int d = other_link(step, previous);
          previous = step;
          step = neighbour(step, d);
        }
        chain.beyond_b = step;
      }
      chain.end = static_cast<std::int32_t>(out.pixels.size());
      out.chains.push_back(chain);
    }
    out.used.assign(out.chains.size(), false);
  }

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
      const auto i = static_cast<std::size_t>(std::int64_t{row.begin} + k);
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
  std::vector<std::int32_t> band_begin_;
  std::vector<BandChains> chains_;
  std::unique_ptr<std::int32_t[]> chain_of_;  // per path pixel: its chain in its band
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

// A branch whose path is known but not yet written: node pixel `start`, the chains in path order
// (pieces_[piece_begin, piece_end)), node pixel `end`; `reversed` when it is written end first.
struct Piece {
  std::size_t band;
  std::int32_t chain;
  bool forward;  // from its end a
};

struct PlannedPath {
  std::int32_t start;
  std::int32_t end;
  std::size_t piece_begin;
  std::size_t piece_end;
  bool reversed;
};

class GraphBuilder {
 public:
  // The threads are started once for the call: the scan, the linking and the paths run on them.
  GraphBuilder(ConstImageView image, Threads threads)
      : bands_(band_count(image.empty() ? 0 : image.height(), threads)),
        workers_(Threads(detail::threads_for(threads, bands_))),
        sparse_(image, workers_, bands_) {
    graph_.width = image.width();
    graph_.height = image.height();
    graph_.pixels = sparse_.size();
  }

  SkeletonGraph build() {
    make_nodes();
    plan_branches();
    write_paths();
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
  // other end: a path pixel already used, or (for two node pixels side by side) the later pixel.
  // The branches are numbered in this order, nodes first, then their pixels, then the links;
  // each is followed from chain to chain to the node pixel it ends at.
  void plan_branches() {
    for (std::size_t n = 0; n < graph_.nodes.size(); ++n) {
      const auto node = static_cast<std::int32_t>(n);
      for (std::int64_t k = graph_.node_begin[n]; k < graph_.node_begin[n + 1]; ++k) {
        const std::int32_t p = node_index_[static_cast<std::size_t>(k)];
        for (unsigned rest = sparse_.links(p); rest != 0; rest &= rest - 1) {
          const std::int32_t q = sparse_.neighbour(p, std::countr_zero(rest));
          if (sparse_.role(q) != Role::path) {
            if (sparse_.owner(q) != node && p < q) {
              plan_branch(node, sparse_.owner(q), p, {p, q, pieces_.size(), pieces_.size(), false},
                          0);
            }
            continue;
          }
          if (sparse_.chains(sparse_.band_of(q)).used[at(sparse_.chain_of(q))]) {
            continue;
          }
          const std::size_t piece_begin = pieces_.size();
          std::int32_t first = p;
          std::int64_t inside = 0;
          std::int32_t from = p;
          std::int32_t step = q;
          while (sparse_.role(step) == Role::path) {
            const std::size_t b = sparse_.band_of(step);
            BandChains& band = sparse_.chains(b);
            const std::int32_t c = sparse_.chain_of(step);
            const Chain& chain = band.chains[at(c)];
            band.used[at(c)] = true;
            const bool forward = band.pixels[at(chain.begin)] == step && chain.beyond_a == from;
            pieces_.push_back({b, c, forward});
            first = std::min(first, chain.least);
            inside += chain.end - chain.begin;
            from = band.pixels[at(forward ? chain.end - 1 : chain.begin)];
            step = forward ? chain.beyond_b : chain.beyond_a;
          }
          traced_ += inside;
          plan_branch(node, sparse_.owner(step), first,
                      {p, step, piece_begin, pieces_.size(), false}, inside);
        }
      }
    }
  }

  // Records a branch from node `from` to node `to` of `inside` path pixels between its two node
  // pixels; its path is written later, by write_paths().
  void plan_branch(std::int32_t from, std::int32_t to, std::int32_t first, PlannedPath path,
                   std::int64_t inside) {
    path.reversed = describe_branch(from, to, first);
    planned_.push_back(path);
    graph_.path_begin.push_back(graph_.path_begin.back() + inside + 2);
  }

  // The planned paths, written and measured on the threads, in pieces of about equal pixels.
  void write_paths() {
    graph_.path_pixels.resize(static_cast<std::size_t>(graph_.path_begin.back()));
    const std::size_t count = planned_.size();
    const std::int64_t total = graph_.path_begin.back();
    const std::int64_t parts = std::min<std::int64_t>(static_cast<std::int64_t>(count),
                                                      std::int64_t{8} * workers_.count());
    std::vector<std::size_t> part_begin{0};
    for (std::int64_t part = 1; part < parts; ++part) {
      const std::int64_t goal = total * part / parts;
      std::size_t b = part_begin.back();
      while (b < count && graph_.path_begin[b] < goal) {
        ++b;
      }
      part_begin.push_back(b);
    }
    part_begin.push_back(count);
    run_on(workers_, static_cast<std::int64_t>(part_begin.size()) - 1, [&](std::int64_t part) {
      const auto p = static_cast<std::size_t>(part);
      for (std::size_t b = part_begin[p]; b < part_begin[p + 1]; ++b) {
        write_path(b);
      }
    });
  }

  void write_path(std::size_t b) {
    const PlannedPath& plan = planned_[b];
    SkeletonPixel* const path = graph_.path_pixels.data() + graph_.path_begin[b];
    const auto count = static_cast<std::size_t>(graph_.path_begin[b + 1] - graph_.path_begin[b]);
    const auto id = static_cast<std::int32_t>(b);
    std::size_t k = 0;
    const auto put = [&](std::int32_t i) {
      path[plan.reversed ? count - 1 - k : k] = sparse_.pixel(i);
      ++k;
    };
    put(plan.start);
    for (std::size_t piece = plan.piece_begin; piece < plan.piece_end; ++piece) {
      const Piece& part = pieces_[piece];
      const BandChains& band = sparse_.chains(part.band);
      const Chain& chain = band.chains[at(part.chain)];
      for (std::int32_t j = 0; j < chain.end - chain.begin; ++j) {
        const std::int32_t i = band.pixels[at(part.forward ? chain.begin + j : chain.end - 1 - j)];
        sparse_.owner(i) = id;
        put(i);
      }
    }
    put(plan.end);
    measure_path(graph_.branches[b], {path, count});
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

  // Adds path_ as a branch from node `from` to node `to` (kNoNode for a loop without nodes).
  void add_branch(std::int32_t from, std::int32_t to, std::int32_t first) {
    if (describe_branch(from, to, first)) {
      std::reverse(path_.begin(), path_.end());
    }
    graph_.path_pixels.insert(graph_.path_pixels.end(), path_.begin(), path_.end());
    graph_.path_begin.push_back(static_cast<std::int64_t>(graph_.path_pixels.size()));
    measure_path(graph_.branches.back(), path_);
  }

  // Adds a branch from node `from` to node `to`, its kind, and the degrees of its nodes; `first` is
  // the raster index of its first pixel strictly inside, for numbering the skeletons. Returns
  // whether its path runs from `to` to `from` (an end point comes first).
  bool describe_branch(std::int32_t from, std::int32_t to, std::int32_t first) {
    SkeletonBranch branch;
    bool reversed = false;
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
        reversed = true;
        std::swap(from, to);
      }
    }
    branch.first_node = from;
    branch.last_node = to;
    for (const std::int32_t n : {from, to}) {
      if (n != kNoNode) {
        ++graph_.nodes[static_cast<std::size_t>(n)].degree;
      }
    }
    graph_.branches.push_back(branch);
    branch_first_.push_back(first);
    return reversed;
  }

  // The length along the path, step by step in its order, and the straight distance.
  static void measure_path(SkeletonBranch& branch, std::span<const SkeletonPixel> path) {
    for (std::size_t k = 1; k < path.size(); ++k) {
      branch.length += step_length(path[k - 1], path[k]);
    }
    branch.distance = std::hypot(static_cast<double>(path.back().x - path.front().x),
                                 static_cast<double>(path.back().y - path.front().y));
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

  static std::size_t at(std::int32_t i) { return static_cast<std::size_t>(i); }

  int bands_;
  detail::Workers workers_;
  SparseSkeleton sparse_;
  SkeletonGraph graph_;
  std::vector<Piece> pieces_;
  std::vector<PlannedPath> planned_;        // beside graph_.branches, until write_paths()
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
