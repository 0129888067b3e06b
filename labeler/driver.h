// labeler's start-up and the driver steps around labeling and ranking.
#pragma once

#include "labeling.h"
#include "ranking.h"

extern char load_file_name[25];
extern char save_file_name[25];

// Allocates LABEL_P, all zero, and the label counters. A failed allocation, here or later while
// a table grows, prints " memory is not enough " and ends the process with status 1.
void initial();

// User CPU seconds used by the process so far (system time not included).
double getrusage_sec();

// An image wider or higher than LABEL_P is reported with its size and the process ends with
// status 1, before anything is labeled or written.
void check_label_size();

// The number of distinct final labels anywhere in the image.
int count_labels();
