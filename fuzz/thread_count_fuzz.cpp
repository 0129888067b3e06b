// The threaded functions on one thread and on several: the same bytes (the Hough peaks and the
// skeleton graphs too). The input chooses the size (up to 200 x 200, large enough that every
// function splits its work), the thread count (2 to 16) and the angle; its remaining bits,
// repeated, are the pixels, in runs so that regions and strokes form, not only noise.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "binimg/hough.h"
#include "binimg/image.h"
#include "binimg/label.h"
#include "binimg/pixel_values.h"
#include "binimg/rotate.h"
#include "binimg/skeleton_graph.h"
#include "binimg/thin.h"
#include "binimg/threads.h"
#include "fuzz_bytes.h"

namespace {

constexpr int kMaxSide = 200;

bool same(binimg::ConstImageView a, binimg::ConstImageView b) {
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      if (a.at(x, y) != b.at(x, y)) {
        return false;
      }
    }
  }
  return true;
}

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

bool same_graph(const binimg::SkeletonGraph& a, const binimg::SkeletonGraph& b) {
  const auto same_node = [](const binimg::SkeletonNode& m, const binimg::SkeletonNode& n) {
    return m.kind == n.kind && m.x == n.x && m.y == n.y && m.pixels == n.pixels &&
           m.degree == n.degree && m.skeleton == n.skeleton;
  };
  const auto same_branch = [](const binimg::SkeletonBranch& c, const binimg::SkeletonBranch& d) {
    return c.first_node == d.first_node && c.last_node == d.last_node && c.kind == d.kind &&
           c.length == d.length && c.distance == d.distance && c.skeleton == d.skeleton;
  };
  return a.skeletons == b.skeletons && a.pixels == b.pixels && a.node_pixels == b.node_pixels &&
         a.node_begin == b.node_begin && a.path_pixels == b.path_pixels &&
         a.path_begin == b.path_begin &&
         std::equal(a.nodes.begin(), a.nodes.end(), b.nodes.begin(), b.nodes.end(), same_node) &&
         std::equal(a.branches.begin(), a.branches.end(), b.branches.begin(), b.branches.end(),
                    same_branch);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzBytes bytes(data, size);
  const int width = 1 + bytes.value<std::uint16_t>() % kMaxSide;
  const int height = 1 + bytes.value<std::uint16_t>() % kMaxSide;
  const binimg::Threads threads(2 + bytes.next() % 15);
  const double degrees = bytes.value<double>();
  const std::size_t offset = 13;
  if (size <= offset) {
    return 0;
  }
  // Each byte is a run: its low seven bits the length, its high bit the value.
  // The thinning also takes a copy with marks (128) already on the foreground of some runs.
  binimg::Image image(width, height);
  binimg::Image marked(width, height);
  std::size_t at = offset;
  int left = 0;
  std::uint8_t value = 0;
  std::uint8_t mark = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (left == 0) {
        const std::uint8_t b = data[at];
        at = at + 1 < size ? at + 1 : offset;
        left = 1 + (b & 0x7f);
        value = (b & 0x80) != 0 ? binimg::kForeground : binimg::kBackground;
        mark = value == binimg::kForeground && (b & 0x07) == 0 ? binimg::kThinMark : value;
      }
      image[y][x] = value;
      marked[y][x] = mark;
      --left;
    }
  }

  for (const auto connectivity : {binimg::Connectivity::four, binimg::Connectivity::eight}) {
    for (const binimg::Image* input : {&image, &marked}) {
      binimg::Image one = input->clone();
      binimg::Image many = input->clone();
      const binimg::ThinResult a = binimg::thin_in_place(one, connectivity);
      const binimg::ThinResult b = binimg::thin_in_place(many, connectivity, threads);
      require(same(one, many) && a.passes == b.passes && a.deleted == b.deleted &&
              a.visits == b.visits);
      // The graph of the skeleton, and of the raw image (wide areas, noise).
      if (input == &image) {
        require(same_graph(binimg::skeleton_graph(one), binimg::skeleton_graph(one, threads)));
      }
    }
  }
  require(same_graph(binimg::skeleton_graph(image), binimg::skeleton_graph(image, threads)));

  require(same(binimg::rotate(image, degrees), binimg::rotate(image, degrees, threads)));
  if (std::isfinite(degrees)) {
    const binimg::Image inverse_one = binimg::rotate_inverse(image, degrees, true);
    const binimg::Image inverse_many = binimg::rotate_inverse(image, degrees, true, threads);
    require(inverse_one.width() == inverse_many.width() &&
            inverse_one.height() == inverse_many.height() && same(inverse_one, inverse_many));
  }

  binimg::LabelOptions options;
  options.threads = threads;
  const binimg::LabelResult one = binimg::label(image);
  const binimg::LabelResult many = binimg::label(image, options);
  const auto cells = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  require(std::equal(one.labels.data(), one.labels.data() + cells, many.labels.data()));
  require(one.regions.size() == many.regions.size() && one.ranking == many.ranking);
  for (std::size_t i = 0; i < one.regions.size(); ++i) {
    const binimg::Region& r = one.regions[i];
    const binimg::Region& s = many.regions[i];
    require(r.area == s.area && r.x == s.x && r.y == s.y && r.width == s.width &&
            r.height == s.height && r.centroid_x == s.centroid_x && r.centroid_y == s.centroid_y &&
            r.kept == s.kept);
  }
  require(same(one.kept, many.kept));
  // label() paints from the image's runs; the painter of any label image reads every cell.
  require(same(many.kept, binimg::kept_regions(many.labels, many.regions, threads)));

  // The marked copy holds 0, 128 and 255: its values as a plain scan sees them.
  std::uint8_t only = 0;
  bool several = false;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::uint8_t v = marked[y][x];
      several = several || (v != 0 && only != 0 && v != only);
      only = only != 0 ? only : v;
    }
  }
  const binimg::NonzeroValues values = binimg::nonzero_values(marked, threads);
  require(values.several == several && values.value == (several ? 0 : only));

  const binimg::HoughVotes votes_one = binimg::hough_votes(image);
  const binimg::HoughVotes votes_many = binimg::hough_votes(image, threads);
  require(votes_one.votes == votes_many.votes && votes_one.strongest == votes_many.strongest);
  // The peak search is slow under the sanitizers on a large image: its threads are the same
  // on a small one.
  if (cells > 20000) {
    return 0;
  }
  const binimg::HoughPeakPlane peaks_one = binimg::hough_peak_plane(image, votes_one);
  const binimg::HoughPeakPlane peaks_many = binimg::hough_peak_plane(image, votes_one, threads);
  require(same(peaks_one.plane, peaks_many.plane) &&
          peaks_one.kept.size() == peaks_many.kept.size());
  for (std::size_t i = 0; i < peaks_one.kept.size(); ++i) {
    require(peaks_one.kept[i].rho_index == peaks_many.kept[i].rho_index &&
            peaks_one.kept[i].theta_index == peaks_many.kept[i].theta_index &&
            peaks_one.kept[i].votes == peaks_many.kept[i].votes);
  }
  // The lines as fitted, to the last bit: their bands are sorted on the threads.
  require(peaks_one.lines.size() == peaks_many.lines.size());
  for (std::size_t i = 0; i < peaks_one.lines.size(); ++i) {
    const binimg::HoughLine& a = peaks_one.lines[i];
    const binimg::HoughLine& b = peaks_many.lines[i];
    require(a.rho_index == b.rho_index && a.theta_index == b.theta_index && a.rho == b.rho &&
            a.theta == b.theta && a.reach == b.reach && a.pixels == b.pixels);
  }
  return 0;
}
