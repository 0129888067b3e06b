// Hilditch thinning: every foreground region reduced to lines one pixel wide.
//
// thin_in_place(image, connectivity) thins `image` where it lies, in passes:
//   - 255 is foreground, 128 a pixel marked for deletion in the current pass, every other value
//     background; positions outside the image count as background;
//   - each pass visits the pixels in raster order (rows from the top, each row from the left) and
//     marks (128) every foreground pixel that meets Hilditch's six conditions on its 3 x 3
//     neighbourhood as it is at that moment, so marks made earlier in the pass count; when the
//     pass has marked anything, every 128 of the image becomes 0;
//   - the passes stop after the first one that marks nothing, so the last pass counted is always
//     one that deletes nothing; an image without foreground takes one pass;
//   - a 128 already in the input counts as marked during the first pass and is never deleted
//     itself; it becomes 0 with the first pass's marks, or stays when that pass marks nothing;
//     any other grey is left as it is;
//   - Connectivity::four (the default) counts connection numbers on the foreground ring, which is
//     Hilditch's original form. Connectivity::eight counts them on the complement (the
//     8-connected form of the algorithm): 8-connected regions stay whole and one pixel wide, and
//     4-connected holes are kept.
// thin(source, ...) leaves `source` as it is and returns the thinned copy (stride = width).
//
// Work and memory: a pass visits only the foreground neighbours of the pixels that the pass
// before it cleared (the first pass, every foreground pixel beside background), so the work
// follows the foreground, not passes times area; passes after the first go down the image in
// groups, a few rows apart, so that the rows stay in the cache. Two bitmaps of one bit a pixel
// (fresh zero pages, touched only where candidates fall) and a few rows of working masks are
// allocated; an empty view allocates nothing. Refusals: none (every view is thinned);
// std::bad_alloc when the bitmaps cannot be had, before any pixel is changed.
//
// With Threads (binimg/threads.h), the first pass runs in bands of rows on that many threads at
// once, each band from its first row, and each band's first rows are visited again once the band
// above is done, until they come out as before; the passes after it run at once, each a few rows
// behind the one before it. So every visit still sees every deletion of the passes before and the
// earlier deletions of its own: the result and its counts are the same for every count. thin()
// makes its copy on the threads too. Memory on several threads: one more bitmap of a bit a pixel
// (the first pass's marks), two rows a band and a candidate ring of a few rows a thread.
//
#pragma once

#include <cstdint>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/threads.h"

namespace binimg {

enum class Connectivity { four = 4, eight = 8 };

inline constexpr std::uint8_t kThinMark = 128;

struct ThinResult {
  std::int64_t passes = 0;   // passes run, the last one deleting nothing
  std::int64_t deleted = 0;  // foreground pixels made background
  std::int64_t visits = 0;   // neighbourhoods examined, over all passes
};

BINIMG_API ThinResult thin_in_place(ImageView image,
                                    Connectivity connectivity = Connectivity::four);
BINIMG_API Image thin(ConstImageView source, Connectivity connectivity = Connectivity::four);
BINIMG_API ThinResult thin_in_place(ImageView image, Connectivity connectivity, Threads threads);
BINIMG_API Image thin(ConstImageView source, Connectivity connectivity, Threads threads);

// The connection number of the neighbourhood b[1..8], numbered counter-clockwise from the right
// neighbour, the odd ones the edge neighbours (b[0], the pixel itself, is ignored; 1 foreground,
// -1 marked, 0 background): with d[i] = 1 where b[i] is not 0 and d[9] = d[1], the sum over
// k = 1, 3, 5, 7 of d[k] - d[k] d[k+1] d[k+2]. Connectivity::eight takes 1 - d[i] in place of d[i].
BINIMG_API int connection_number(const int (&b)[9], Connectivity connectivity = Connectivity::four);

}  // namespace binimg
