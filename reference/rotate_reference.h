// The plain rotation and clean-up, step by step as rotator first did it: the output marked
// unwritten (200), a copy of the source's interior mapped pixel by pixel, the unwritten marks made
// 0, then the isolated-pixel removal in place and the hole filling through a second image. Slow
// and obvious; the library's rotate must give the same bytes.
#pragma once

#include "binimg/image.h"

namespace binimg::reference {

// The turned and cleaned image at the source's size (empty for an empty source).
Image rotate(ConstImageView source, double degrees);

// Rotation by inverse mapping the textbook way: quarter turns as the index maps they are, any
// other angle pixel by pixel, each result pixel's source found with std::cos and std::sin and
// rounded with std::floor(v + 0.5), every one checked against the source's bounds. The library's
// rotate_inverse must give the same bytes (ties apart, which random angles do not meet).
Image rotate_inverse(ConstImageView source, double degrees, bool expand);

}  // namespace binimg::reference
