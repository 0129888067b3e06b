// Two-pass labeling of the white regions of image1 into the label raster LABEL_P.
//
// A pixel is foreground when its byte is exactly 255. Labeling() gives every foreground pixel the
// final label of its region, 1..N in the raster order of the regions' first pixels, through the
// library's traced steps (binimg/label_trace.h), and prints their tables as each is complete:
//   provisional_labels()    first raster pass: provisional labels and their pixel counts;
//   equivalence_pairs()     second pass over the interior pixels: the pairs of labels that touch;
//   resolve_equivalences()  breadth-first walks over the pairs: each label's representative;
//   final_labels()          third pass: the final labels.
// Each step can also be run alone on the tables as they stand. Pixels of the outermost rows and
// columns are never centres of the second pass, so two labels that touch only there stay two
// regions. LABEL_P is allocated at the image's size; the driver keeps the image within
// kLabelSide x kLabelSide.
#pragma once

#include "pgm_io.h"
#include "state.h"

namespace labeler {

void provisional_labels();
void equivalence_pairs();
void resolve_equivalences();
void final_labels();

// The four steps with their console tables.
void Labeling();

}  // namespace labeler
