// The theta-rho plane of the straight-line Hough transform, as the whole suite lays it out.
//
// The plane is kPlaneWidth x kPlaneHeight cells: column t is theta = t / 2 degrees (0 to 179.5),
// row r is rho = 2 ((r - 360) S / 720) pixels, S being the image's diagonal. Theta wraps at
// 180 degrees, where rho changes sign: column 359 meets column 0 at row 720 - r.
#pragma once

namespace binimg {

inline constexpr int kPlaneWidth = 360;   // theta indices, half degrees
inline constexpr int kPlaneHeight = 720;  // rho indices

}  // namespace binimg
