// Size ranking of the labelled regions and removal of the small ones.
//
// Reject_label() reads the final labels in LABEL_P (1..N, N at most kCapMax - 1) and CNT, counts
// the pixels of each region, ranks the regions from largest to smallest (equal sizes in label
// order), asks threshold() for the size threshold, drops the regions below it and paints the
// others 255 into image2 (which must be zero at the image's corner). Both print their tables.
//
// threshold() puts the threshold at the largest relative drop between consecutive sizes of the
// ranking, the first on ties; when the second region covers more than 1.6 % of the image the
// drop from the first is not considered. No drop above 0 gives threshold 0: every region passes.
//
// Two guards end the process with status 1 and no output image, after their message:
//   a label of kCapMax or more:                        " tem_num is more than Cap_MAX "
//   an empty ranking position where a step is to look: " the label must be not  0!!!!!"
#pragma once

#include <vector>

inline constexpr int kCapMax = 2048;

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

void Reject_label();
int threshold();
