// labeler's globals: its name buffers, the labeling's tables (kept by the library's traced steps,
// reached here under their own names) and the size ranking's tables.
#pragma once

#include <cstdint>
#include <vector>

#include "binimg/compat/label_trace.h"
#include "binimg/label.h"

namespace labeler {

extern char load_file_name[25];
extern char save_file_name[25];

// The largest image side labeled, and one more than the largest final label ranked.
inline constexpr int kLabelSide = 2048;
inline constexpr int kCapMax = 2048;

extern binimg::compat::LabelTables tables;
// The label raster, at the image's size: provisional labels after the first pass, final ones at
// the end.
inline binimg::LabelImage& LABEL_P = tables.labels;
// The number of provisional labels handed out, which is also the highest one.
inline std::int32_t& CNT = tables.count;
// Pixel count of each provisional label 0..CNT (entry 0 unused).
inline std::vector<std::int64_t>& LAB_NUM_P = tables.pixels;
// Provisional labels the counters are first sized for.
extern int LABEL_MAX;
// The pairs of labels that touch, in the order met, smaller label first.
inline std::vector<binimg::compat::LabelPair>& LOOKUP = tables.pairs;
// The labels of the latest walk in the order reached (a label reached twice is there twice).
inline std::vector<std::int32_t>& QUEUE = tables.queue;
// Representative of each provisional label, 0 for none yet.
inline std::vector<std::int32_t>& REP_LAB = tables.representative;
// Final label of each representative, 0 for none yet; NEXT_LAB is the next to hand out.
inline std::vector<std::int32_t>& NEW_LAB = tables.final_label;
inline std::int32_t& NEXT_LAB = tables.next_label;

// The regions of the final labels: sizes, ranking and threshold, from the library.
extern binimg::RegionTable regions;

// Pixel count of each final label 0..kCapMax - 1 (entry 0 stays 0).
extern int numb[kCapMax];

struct RankEntry {
  int count;
  int label;
};
// Ranking positions 0..CNT, then zero entries for the positions threshold() reads past the end.
// Position 0 stays (0, 0); a dropped region keeps its count and gets label 0.
extern std::vector<RankEntry> NB;

extern int all_pixel_number;
extern int average_num;
extern int real;

// A failed allocation: " memory is not enough " and status 1.
[[noreturn]] void out_of_memory();

}  // namespace labeler
