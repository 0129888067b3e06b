// labeler's start-up and the driver steps around labeling and ranking.
#pragma once

#include "labeling.h"
#include "ranking.h"

namespace labeler {

// Empties the tables and makes every failed allocation print " memory is not enough " and end the
// process with status 1. The label raster itself is allocated at the image's size by the
// labeling.
void initial();

// User CPU seconds used by the process so far (system time not included).
double getrusage_sec();

// An image wider or higher than kLabelSide is reported with its size and the process ends with
// status 1, before anything is labeled or written.
void check_label_size();

// The number of distinct final labels anywhere in the image.
int count_labels();

}  // namespace labeler
