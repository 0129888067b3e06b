// skeletonize's state for one run: the names of its input and output images.
#pragma once

namespace skeletonize {

extern char load_file_name[25];
extern char save_file_name[25];

}  // namespace skeletonize
