// Pieces that the rotation and its filters share inside the library.
#pragma once

#include <cstdint>

#include "binimg/image.h"

namespace binimg {

// One row of a filter: above, row and below are readable from index -1 to width (0 beyond the
// image); out may be the source row itself only through a copy, so it is written, never read.
void remove_isolated_row(const std::uint8_t* above, const std::uint8_t* row,
                         const std::uint8_t* below, std::uint8_t* out, int width);
void fill_holes_row(const std::uint8_t* above, const std::uint8_t* row, const std::uint8_t* below,
                    std::uint8_t* out, int width);

// Refusals shared by the functions that write into a caller's target.
void require_same_size(const char* what, ConstImageView source, ConstImageView target);
void require_apart(const char* what, ConstImageView source, ConstImageView target);

}  // namespace binimg
