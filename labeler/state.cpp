/*
 * Defines the globals that labeler's steps share, and the common exit for a failed allocation.
 */
#include "state.h"

#include <cstdio>
#include <cstdlib>

namespace labeler {

char load_file_name[25];
char save_file_name[25];

binimg::compat::LabelTables tables;
int LABEL_MAX = 256;
binimg::RegionTable regions;

int numb[kCapMax];
std::vector<RankEntry> NB;
int all_pixel_number;
int average_num;
int real;

void out_of_memory() {
  std::puts(" memory is not enough ");
  std::exit(1);
}

}  // namespace labeler
