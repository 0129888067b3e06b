// The two-pass labeling without working tables: a union-find over provisional labels, kept with
// the smaller label as the root, so that numbering the roots in label order numbers the regions
// in the raster order of their first pixels.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "binimg/label.h"
#include "label_forest.h"
#include "label_internal.h"
#include "large_block.h"
#include "parallel.h"
#include "pixel_words.h"

namespace binimg {

namespace {

using Forest = detail::LabelForest;

// A pixel of the outermost rows or columns joins a neighbour before it in the scan only when the
// neighbour is interior or is the first labelled of its upper-left, upper, upper-right and left
// neighbours, the one whose label the traced first pass would give it. An interior pixel joins
// all of them.
std::int32_t label_edge_pixel(LabelImage& labels, Forest& forest, int x, int y) {
  const int width = labels.width();
  const int height = labels.height();
  const auto interior = [&](int nx, int ny) {
    return nx >= 1 && ny >= 1 && nx <= width - 2 && ny <= height - 2;
  };
  const bool joins_all = interior(x, y);
  struct Neighbour {
    int dx, dy;
  };
  constexpr Neighbour kBefore[4] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}};
  std::int32_t label = 0;
  for (const Neighbour n : kBefore) {
    const int nx = x + n.dx;
    const int ny = y + n.dy;
    if (nx < 0 || ny < 0 || nx >= width) {
      continue;
    }
    const std::int32_t other = labels[ny][nx];
    if (other == 0) {
      continue;
    }
    if (label == 0) {
      label = other;
    } else if (joins_all || interior(nx, ny)) {
      label = forest.unite(label, other);
    }
  }
  return label != 0 ? label : forest.add();
}

// The images under three rows or columns, pixel by pixel: every pixel is an edge pixel there,
// or nearly.
void label_pixels(ConstImageView image, LabelImage& labels, Forest& forest) {
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* const in = image.row(y);
    std::int32_t* const row = labels.row(y);
    for (int x = 0; x < width; ++x) {
      if (in[x] == kForeground) {
        row[x] = label_edge_pixel(labels, forest, x, y);
      }
    }
  }
}

// A run of foreground pixels [start, end) in one row, with its provisional label.
struct Run {
  int start;
  int end;
  std::int32_t label;
};

// The foreground runs of a row, left to right, into `runs`: 64 pixels at a time as a bit mask,
// each run's ends found by counting zeros, so that short runs cost no more than long ones.
void find_runs(const std::uint8_t* in, int width, std::vector<Run>& runs) {
  runs.clear();
  int start = -1;  // of the run still open, -1 for none
  for (int base = 0; base < width; base += 64) {
    const int n = std::min(64, width - base);
    const std::uint64_t foreground = foreground_bits(in + base, n);
    int at = 0;  // the bits below are done
    while (at < n) {
      // Beyond n the complement reads as background, which ends a run at the row's end.
      const std::uint64_t ahead = (start < 0 ? foreground : ~foreground) >> at;
      if (ahead == 0) {
        break;
      }
      at += std::countr_zero(ahead);
      if (start < 0) {
        start = base + at;
      } else {
        runs.push_back({start, base + at, 0});
        start = -1;
      }
    }
  }
  if (start >= 0) {
    runs.push_back({start, width, 0});
  }
}

// Three rows and columns or more. Above the last row every 8-adjacency of two foreground pixels
// joins their regions (directly, or through an interior pixel that touches both), so those rows
// join runs that touch; the last row takes the edge rule pixel by pixel. The first pass stores a
// run's label in its first cell only, except in the row above the last, which the last row
// reads whole. label_run_rows does rows first to end - 1 (end < height) as if nothing lay above
// them; label_last_row the last row.
void label_run_rows(ConstImageView image, LabelImage& labels, Forest& forest, int first_row,
                    int end) {
  const int width = image.width();
  const int height = image.height();
  std::vector<Run> above;
  std::vector<Run> runs;
  for (int y = first_row; y < end; ++y) {
    find_runs(image.row(y), width, runs);
    std::int32_t* const row = labels.row(y);
    std::size_t first = 0;  // the first run above that can touch the current one
    for (Run& run : runs) {
      while (first < above.size() && above[first].end < run.start) {
        ++first;
      }
      std::int32_t label = 0;
      std::size_t k = first;
      for (; k < above.size() && above[k].start <= run.end; ++k) {
        label = label == 0 ? above[k].label : forest.unite(label, above[k].label);
      }
      // The last run that touched may touch the next run too.
      first = k > first ? k - 1 : first;
      run.label = label != 0 ? label : forest.add();
      if (y == height - 2) {
        std::fill(row + run.start, row + run.end, run.label);
      } else {
        row[run.start] = run.label;
      }
    }
    std::swap(above, runs);
  }
}

void label_last_row(ConstImageView image, LabelImage& labels, Forest& forest) {
  const int height = image.height();
  const std::uint8_t* const in = image.row(height - 1);
  std::int32_t* const row = labels.row(height - 1);
  for (int x = 0; x < image.width(); ++x) {
    if (in[x] == kForeground) {
      row[x] = label_edge_pixel(labels, forest, x, height - 1);
    }
  }
}

void label_runs(ConstImageView image, LabelImage& labels, Forest& forest) {
  label_run_rows(image, labels, forest, 0, image.height() - 1);
  label_last_row(image, labels, forest);
}

// The final labels of rows first to end - 1: above the last row a run at a time, from the
// label in its first cell, which is final_label[cell + shift]; the sums keyed by cell + shift -
// key_offset.
void write_final_rows(ConstImageView image, LabelImage& labels,
                      const std::vector<std::int32_t>& final_label, bool by_runs,
                      detail::RegionSums* sums, int first_row, int end, std::int32_t shift = 0,
                      std::int32_t key_offset = 0, std::int32_t height_2_shift = 0) {
  const int width = image.width();
  const int height = image.height();
  std::vector<Run> runs;
  for (int y = first_row; y < end; ++y) {
    std::int32_t* const row = labels.row(y);
    if (by_runs && y < height - 1) {
      const std::int32_t row_shift = y == height - 2 ? height_2_shift : shift;
      find_runs(image.row(y), width, runs);
      for (const Run& run : runs) {
        const std::int32_t cell = row[run.start] + row_shift;
        const std::int32_t label = final_label[static_cast<std::size_t>(cell)];
        std::fill(row + run.start, row + run.end, label);
        if (sums != nullptr) {
          sums->add_run(key_offset < 0 ? label : cell - key_offset, run.start, run.end, y);
        }
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      row[x] = final_label[static_cast<std::size_t>(row[x])];
    }
    if (sums != nullptr) {
      sums->add_row(row, width, y);
    }
  }
}

void write_final_labels(ConstImageView image, LabelImage& labels,
                        const std::vector<std::int32_t>& final_label, bool by_runs,
                        detail::RegionSums* sums) {
  write_final_rows(image, labels, final_label, by_runs, sums, 0, image.height(), 0, -1, 0);
}

// The runs labeling on several threads, in bands of rows above the last. Each band labels its
// rows with a forest of its own, as if nothing lay above it; the forests are then laid end to
// end, each band's labels raised by the labels of the bands above, so that provisional labels
// still grow in raster order, and the runs that touch across a border are joined. Then the last
// row as on one thread. The roots are the same smallest labels of each region, in the same
// order, so the final labels are the same. The sums are gathered per band, keyed by provisional
// label (a band has no more of those than runs), and added into the region of each: all sums are
// of whole numbers, exact in any order.
constexpr int kMinBandRows = 32;

void label_runs_in_bands(ConstImageView image, LabelImage& labels, detail::RegionSums* sums,
                         Threads threads) {
  const int height = image.height();
  const int width = image.width();
  // A few bands a thread, taken as threads come free, so that a thread slowed by other work on
  // the machine leaves the rest of its share to the others.
  constexpr int kBandsPerThread = 4;
  const auto bands = static_cast<int>(std::clamp<std::int64_t>(
      (height - 1) / kMinBandRows, 1, std::int64_t{kBandsPerThread} * threads.count()));
  const detail::Split split{height - 1, bands};
  const auto top_of = [&](std::int64_t band) { return static_cast<int>(split.begin(band)); };
  std::vector<Forest> forests(static_cast<std::size_t>(bands));
  detail::run_pieces(threads, bands, [&](std::int64_t band, int) {
    label_run_rows(image, labels, forests[static_cast<std::size_t>(band)], top_of(band),
                   top_of(band + 1));
  });
  Forest forest;
  std::vector<std::int32_t> offsets(static_cast<std::size_t>(bands));
  for (std::size_t b = 0; b < forests.size(); ++b) {
    offsets[b] = forest.count();
    forest.append(forests[b]);
    forests[b] = Forest();
  }
  std::vector<Run> above;
  std::vector<Run> runs;
  for (std::size_t b = 1; b < forests.size(); ++b) {
    const int y = top_of(static_cast<std::int64_t>(b));
    find_runs(image.row(y - 1), width, above);
    find_runs(image.row(y), width, runs);
    std::size_t first = 0;
    for (const Run& run : runs) {
      while (first < above.size() && above[first].end < run.start) {
        ++first;
      }
      const std::int32_t label = labels[y][run.start] + offsets[b];
      for (std::size_t k = first; k < above.size() && above[k].start <= run.end; ++k) {
        forest.unite(label, labels[y - 1][above[k].start] + offsets[b - 1]);
      }
    }
  }
  // The row above the last, read whole by the last row, in the joined forest's labels.
  const std::int32_t last_offset = offsets.back();
  if (height >= 2 && last_offset != 0) {
    std::int32_t* const row = labels.row(height - 2);
    for (int x = 0; x < width; ++x) {
      row[x] += row[x] != 0 ? last_offset : 0;
    }
  }
  label_last_row(image, labels, forest);
  const std::vector<std::int32_t> final_label = forest.final_labels();
  std::vector<detail::RegionSums> band_sums(sums != nullptr ? forests.size() : 0);
  detail::run_pieces(threads, bands, [&](std::int64_t band, int) {
    const auto b = static_cast<std::size_t>(band);
    write_final_rows(image, labels, final_label, true, sums != nullptr ? &band_sums[b] : nullptr,
                     top_of(band), top_of(band + 1), offsets[b], offsets[b], 0);
  });
  if (sums != nullptr) {
    for (std::size_t b = 0; b < band_sums.size(); ++b) {
      band_sums[b].add_each_to(*sums, [&](std::size_t key) {
        return final_label[key + static_cast<std::size_t>(offsets[b])];
      });
    }
  }
  write_final_rows(image, labels, final_label, true, sums, height - 1, height);
}

}  // namespace

namespace {

LabelImage label_plain(ConstImageView image, detail::RegionSums* sums, Threads threads) {
  if (image.empty()) {
    return LabelImage();
  }
  LabelImage labels(image.width(), image.height());
  Forest forest;
  const bool by_runs = image.width() >= 3 && image.height() >= 3;
  if (by_runs && detail::threads_for(threads, (image.height() - 1) / kMinBandRows) > 1) {
    label_runs_in_bands(image, labels, sums, threads);
    return labels;
  }
  if (by_runs) {
    label_runs(image, labels, forest);
  } else {
    label_pixels(image, labels, forest);
  }
  write_final_labels(image, labels, forest.final_labels(), by_runs, sums);
  return labels;
}

}  // namespace

void detail::paint_kept_runs(ConstImageView image, const LabelImage& labels,
                             const std::vector<Region>& regions, ImageView target,
                             Threads threads) {
  std::vector<std::uint8_t> kept(regions.size() + 1, kBackground);
  for (const Region& r : regions) {
    if (r.kept && r.label > 0 && static_cast<std::size_t>(r.label) < kept.size()) {
      kept[static_cast<std::size_t>(r.label)] = kForeground;
    }
  }
  const auto value = [&](std::int32_t label) { return kept[static_cast<std::size_t>(label)]; };
  const int width = image.width();
  const int height = image.height();
  // As the labeling: runs where it labels by runs, pixels elsewhere.
  const int run_rows = width >= 3 && height >= 3 ? height - 1 : 0;
  // Pieces of the target's fresh pages, each faulted in by the thread that paints it.
  const int band_rows =
      detail::rows_per_piece(static_cast<std::size_t>(target.width()), height, threads.count(), 64);
  detail::run_pieces(threads, (height + band_rows - 1) / band_rows, [&](std::int64_t band, int) {
    const int end = std::min(height, static_cast<int>(band + 1) * band_rows);
    std::vector<Run> runs;
    for (int y = static_cast<int>(band) * band_rows; y < end; ++y) {
      const std::int32_t* const row = labels.row(y);
      std::uint8_t* const out = target.row(y);
      if (y < run_rows) {
        find_runs(image.row(y), width, runs);
        for (const Run& run : runs) {
          if (value(row[run.start]) == kForeground) {
            std::fill(out + run.start, out + run.end, kForeground);
          }
        }
        continue;
      }
      for (int x = 0; x < width; ++x) {
        out[x] = value(row[x]);
      }
    }
  });
}

LabelImage label_regions(ConstImageView image) {
  return label_plain(image, nullptr, Threads());
}

LabelImage label_regions(ConstImageView image, Threads threads) {
  return label_plain(image, nullptr, threads);
}

LabelImage detail::label_regions_measured(ConstImageView image, RegionSums& sums, Threads threads) {
  return label_plain(image, &sums, threads);
}

}  // namespace binimg
