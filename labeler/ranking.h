// Size ranking of the labelled regions and removal of the small ones.
//
// Reject_label() reads the final labels in LABEL_P (1..N, N at most kCapMax - 1) and CNT, has the
// library measure and rank the regions (largest first, equal sizes in label order) and choose the
// size threshold, lists the ranking in NB before and after the removal and paints the kept regions
// 255 on 0 into image2. threshold() lists the ranking and prints the figures of the threshold.
//
// The threshold sits at the largest relative drop between consecutive sizes of the ranking, the
// first on ties; when the second region covers more than 1.6 % of the image the drop from the
// first is not considered. No drop above 0 gives threshold 0: every region passes.
//
// Two guards end the process with status 1 and no output image, after their message:
//   a label of kCapMax or more:                        " tem_num is more than Cap_MAX "
//   an empty ranking position where a step is to look: " the label must be not  0!!!!!"
#pragma once

#include "state.h"

namespace labeler {

void Reject_label();
int threshold();

}  // namespace labeler
