// Two-pass labeling of the white regions of image1 into the label raster LABEL_P.
//
// A pixel is foreground when its byte is exactly 255. Labeling() gives every foreground pixel the
// final label of its region, 1..N in the raster order of the regions' first pixels, and prints
// its tables as it goes. It runs four steps, each of which can also be run alone:
//   provisional_labels()    first raster pass: each pixel takes the first labelled one of its
//                           upper-left, upper, upper-right and left neighbours, or a new label;
//                           counts the pixels of each label.
//   equivalence_pairs()     second pass over the interior pixels: every pair of different labels
//                           that touch, recorded once, in the order met, smaller label first.
//   resolve_equivalences()  breadth-first walks over the pairs, from label 1 up: each label's
//                           representative is the smallest label joined to it through pairs.
//   final_labels()          third pass: each pixel's representative gets the next final label
//                           the first time it is met.
// Pixels of the outermost rows and columns are never centres of the second pass, so two labels
// that touch only there stay two regions.
//
// No table has a fixed capacity except LABEL_P itself: the image must be at most
// kLabelSide x kLabelSide (the driver checks). LABEL_P must be zero where the image lies when
// provisional_labels() starts; each step resets the tables it fills.
#pragma once

#include <vector>

#include "pgm_io.h"

inline constexpr int kLabelSide = 2048;
inline constexpr unsigned char kForeground = 255;

// kLabelSide rows of kLabelSide labels, through a table of row pointers; allocated by initial().
extern int** LABEL_P;
// The number of provisional labels handed out, which is also the highest one.
extern int CNT;
// Provisional labels the counters are first sized for.
extern int LABEL_MAX;
// Pixel count of each provisional label 0..CNT (entry 0 unused).
extern std::vector<int> LAB_NUM_P;

// First pass: the neighbour labels of the current pixel, and its column - 1, column + 1, row - 1.
extern int L_UL, L_UU, L_UR, L_LL;
extern int I_Sub1, I_Add1, J_Sub1;

// Two labels that touch, smaller first; (0, 0) once a walk has used it.
struct LabelPair {
  int first;
  int second;
};
extern std::vector<LabelPair> LOOKUP;
extern int LOOKUP_CNT;
// The labels of the latest walk in the order reached (a label reached twice is there twice).
extern std::vector<int> QUEUE;
// Representative of each provisional label, 0 for none yet.
extern std::vector<int> REP_LAB;
// Final label of each representative, 0 for none yet; NEXT_LAB is the next to hand out.
extern std::vector<int> NEW_LAB;
extern int NEXT_LAB;

void provisional_labels();
void equivalence_pairs();
// Uses LOOKUP[0 .. LOOKUP_CNT - 1] (labels from 1 up) and walks from every label 1..CNT.
void resolve_equivalences();
// Rewrites every non-zero cell of the image's corner of LABEL_P (labels up to CNT).
void final_labels();

// The four steps with their console tables.
void Labeling();
