// The two-pass labeling without working tables: a union-find over provisional labels, kept with
// the smaller label as the root, so that numbering the roots in label order numbers the regions
// in the raster order of their first pixels.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "binimg/label.h"
#include "label_forest.h"
#include "label_internal.h"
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
                    int end, detail::RegionSums* sums) {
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
      if (sums != nullptr) {
        sums->add_run(run.label, run.start, run.end, y);
      }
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

// What label() paints beside the final labels: the kept regions' pixels, into a target of zeros.
struct KeptPaint {
  ImageView target;
  std::vector<std::uint8_t> value;  // by final label: kForeground for a kept region
};

KeptPaint kept_paint(const std::vector<Region>& regions, ImageView target) {
  KeptPaint paint{target, std::vector<std::uint8_t>(regions.size() + 1, kBackground)};
  for (const Region& r : regions) {
    if (r.kept && r.label > 0 && static_cast<std::size_t>(r.label) < paint.value.size()) {
      paint.value[static_cast<std::size_t>(r.label)] = kForeground;
    }
  }
  return paint;
}

// The final labels of rows first to end - 1: above the last row a run at a time, from the
// label in its first cell, which is final_label[cell + shift], the rest of the rows a pixel at a
// time. With `paint`, the kept regions' pixels of the same rows too.
void write_final_rows(ConstImageView image, LabelImage& labels,
                      const std::vector<std::int32_t>& final_label, bool by_runs,
                      const KeptPaint* paint, int first_row, int end, std::int32_t shift = 0) {
  const int width = image.width();
  const int height = image.height();
  std::vector<Run> runs;
  for (int y = first_row; y < end; ++y) {
    std::int32_t* const row = labels.row(y);
    std::uint8_t* const kept = paint != nullptr ? paint->target.row(y) : nullptr;
    if (by_runs && y < height - 1) {
      // The row above the last holds its labels in the joined forest's numbering already.
      const std::int32_t row_shift = y == height - 2 ? 0 : shift;
      find_runs(image.row(y), width, runs);
      for (const Run& run : runs) {
        const std::int32_t label =
            final_label[static_cast<std::size_t>(std::int64_t{row[run.start]} + row_shift)];
        std::fill(row + run.start, row + run.end, label);
        if (kept != nullptr && paint->value[static_cast<std::size_t>(label)] == kForeground) {
          std::fill(kept + run.start, kept + run.end, kForeground);
        }
      }
      continue;
    }
    for (int x = 0; x < width; ++x) {
      row[x] = final_label[static_cast<std::size_t>(row[x])];
    }
    for (int x = 0; kept != nullptr && x < width; ++x) {
      kept[x] = paint->value[static_cast<std::size_t>(row[x])];
    }
  }
}

// The records of the final labels and, for label(), their ranking and the kept regions: the
// sums of the regions gathered by the first pass, their threshold, and the image for the
// second pass to paint.
struct Records {
  detail::RegionSums sums;
  const LabelOptions* options = nullptr;  // label()'s: rank the records and paint what is kept
  LabelResult* result = nullptr;
  std::optional<KeptPaint> paint;

  // Takes the records once the final labels are known, `sums` keyed by the final labels.
  void rank(int width, int height) {
    if (result == nullptr) {
      return;
    }
    static_cast<RegionTable&>(*result) =
        detail::rank_regions(sums.records(), width, height, *options);
    result->kept = Image(width, height);
    paint.emplace(kept_paint(result->regions, result->kept));
  }
};

// The pixel labeling: images under three rows or columns.
void label_by_pixels(ConstImageView image, LabelImage& labels, Records* records) {
  Forest forest;
  label_pixels(image, labels, forest);
  const std::vector<std::int32_t> final_label = forest.final_labels();
  write_final_rows(image, labels, final_label, false, nullptr, 0, image.height());
  if (records != nullptr) {
    for (int y = 0; y < image.height(); ++y) {
      records->sums.add_row(labels.row(y), image.width(), y);
    }
    records->rank(image.width(), image.height());
    if (records->paint) {
      for (int y = 0; y < image.height(); ++y) {
        const std::int32_t* const row = labels.row(y);
        std::uint8_t* const kept = records->paint->target.row(y);
        for (int x = 0; x < image.width(); ++x) {
          kept[x] = records->paint->value[static_cast<std::size_t>(row[x])];
        }
      }
    }
  }
}

// The runs labeling, in bands of rows above the last (one band on one thread). Each band labels
// its rows with a forest of its own, as if nothing lay above it; the forests are then laid end
// to end, each band's labels raised by the labels of the bands above, so that provisional labels
// still grow in raster order, and the runs that touch across a border are joined. Then the last
// row as on one thread. The roots are the same smallest labels of each region, in the same
// order, so the final labels are the same. The sums are gathered per band in the first pass,
// keyed by provisional label (a band has no more of those than runs), and added into the region
// of each once the forests are joined: all sums are of whole numbers, exact in any order. So
// label() ranks its records before the second pass, which paints the kept regions beside the
// final labels, each band's pages of both images first touched by the thread that labels it.
constexpr int kMinBandRows = 32;

void label_runs_in_bands(ConstImageView image, LabelImage& labels, Records* records,
                         Threads threads) {
  const int height = image.height();
  const int width = image.width();
  // A few bands a thread, taken as threads come free, so that a thread slowed by other work on
  // the machine leaves the rest of its share to the others.
  constexpr int kBandsPerThread = 4;
  const bool alone = detail::threads_for(threads, (height - 1) / kMinBandRows) == 1;
  const auto bands =
      alone ? 1
            : static_cast<int>(std::clamp<std::int64_t>(
                  (height - 1) / kMinBandRows, 1, std::int64_t{kBandsPerThread} * threads.count()));
  const detail::Split split{height - 1, bands};
  const auto top_of = [&](std::int64_t band) { return static_cast<int>(split.begin(band)); };
  std::vector<Forest> forests(static_cast<std::size_t>(bands));
  std::vector<detail::RegionSums> band_sums(records != nullptr ? forests.size() : 0);
  detail::run_pieces(threads, bands, [&](std::int64_t band, int) {
    const auto b = static_cast<std::size_t>(band);
    label_run_rows(image, labels, forests[b], top_of(band), top_of(band + 1),
                   records != nullptr ? &band_sums[b] : nullptr);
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
  // The last row's final labels first: the second pass leaves it alone.
  write_final_rows(image, labels, final_label, true, nullptr, height - 1, height);
  if (records != nullptr) {
    for (std::size_t b = 0; b < band_sums.size(); ++b) {
      band_sums[b].add_each_to(records->sums, [&](std::size_t key) {
        return final_label[key + static_cast<std::size_t>(offsets[b])];
      });
      band_sums[b] = detail::RegionSums();
    }
    records->sums.add_row(labels.row(height - 1), width, height - 1);
    records->rank(width, height);
  }
  const KeptPaint* const paint = records != nullptr && records->paint ? &*records->paint : nullptr;
  detail::run_pieces(threads, bands, [&](std::int64_t band, int) {
    write_final_rows(image, labels, final_label, true, paint, top_of(band), top_of(band + 1),
                     offsets[static_cast<std::size_t>(band)]);
  });
  if (paint != nullptr) {
    const std::int32_t* const row = labels.row(height - 1);
    std::uint8_t* const kept = paint->target.row(height - 1);
    for (int x = 0; x < width; ++x) {
      kept[x] = paint->value[static_cast<std::size_t>(row[x])];
    }
  }
}

LabelImage label_plain(ConstImageView image, Records* records, Threads threads) {
  if (image.empty()) {
    return LabelImage();
  }
  LabelImage labels(image.width(), image.height());
  if (image.width() >= 3 && image.height() >= 3) {
    label_runs_in_bands(image, labels, records, threads);
  } else {
    label_by_pixels(image, labels, records);
  }
  return labels;
}

}  // namespace

LabelImage label_regions(ConstImageView image) {
  return label_plain(image, nullptr, Threads());
}

LabelImage label_regions(ConstImageView image, Threads threads) {
  return label_plain(image, nullptr, threads);
}

LabelResult detail::label_with_records(ConstImageView image, const LabelOptions& options) {
  LabelResult result;
  Records records;
  records.options = &options;
  records.result = &result;
  result.labels = label_plain(image, &records, options.threads);
  if (result.labels.empty()) {
    static_cast<RegionTable&>(result) = detail::rank_regions({}, 0, 0, options);
  }
  return result;
}

}  // namespace binimg
