// The byte values of an image, for callers whose pictures are not 0/255: a numpy mask of 0/1 or
// bool, a label image taken as a mask. They find which non-zero values a picture holds, turn it
// into 0/255 and turn a 0/255 result back, in passes that share the call's threads.
//
// nonzero_values(image, threads): whether the image holds two different non-zero bytes or more
// (`several`), and otherwise its one non-zero byte (0 when it has none, and when several). The
// scan stops once a second value is seen.
//
// select_into(source, target, value, if_equal, otherwise, threads): every target pixel becomes
// if_equal where the source pixel is `value` and otherwise elsewhere (the mask of the non-zero
// pixels is value 0, if_equal 0, otherwise 255). The target may be the source itself (the same
// pixels and stride: the pass then works in place). Refusals, with binimg::Error, before anything
// is written: a target of another size ("select_into: target is W x H, source W x H"); a target
// that overlaps the source without being it ("select_into: target overlaps the source").
//
// With Threads (binimg/threads.h) both work in bands of rows on that many threads; one thread is
// the default. Memory: a few bytes a band of rows.
#pragma once

#include <cstdint>

#include "binimg/export.h"
#include "binimg/image.h"
#include "binimg/threads.h"

namespace binimg {

struct NonzeroValues {
  std::uint8_t value = 0;  // the one non-zero byte; 0 when there is none, or several
  bool several = false;
};

BINIMG_API NonzeroValues nonzero_values(ConstImageView image, Threads threads = {});

BINIMG_API void select_into(ConstImageView source, ImageView target, std::uint8_t value,
                            std::uint8_t if_equal, std::uint8_t otherwise, Threads threads = {});

}  // namespace binimg
