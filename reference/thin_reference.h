// The plain Hilditch thinning that scans the whole image on every pass, each pixel's six
// conditions evaluated from scratch with a connection number of its own: the reference that
// binimg::thin must match exactly, passes and pixels. Slow (passes times area) and obvious.
#pragma once

#include <cstdint>

#include "binimg/image.h"
#include "binimg/thin.h"

namespace binimg::reference {

// The thinned copy of `source` (empty for an empty source); `passes`, when given, receives the
// number of passes, the last one deleting nothing.
Image thin(ConstImageView source, Connectivity connectivity = Connectivity::four,
           std::int64_t* passes = nullptr);

}  // namespace binimg::reference
