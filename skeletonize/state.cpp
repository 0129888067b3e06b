/*
 * Holds both file names, zero-filled at start, 24 characters at most.
 */
#include "state.h"

namespace skeletonize {

char load_file_name[25];
char save_file_name[25];

}  // namespace skeletonize
