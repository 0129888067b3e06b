// Rotation that reports the cosine and sine it maps with, for a console that prints them before
// the mapping. The same pixels and refusals as binimg::rotate_into (binimg/rotate.h). Not part of
// the exported library.
#pragma once

#include "binimg/rotate.h"

namespace binimg::compat {

struct RotateObserver {
  virtual ~RotateObserver() = default;
  virtual void on_angle(double /*cosine*/, double /*sine*/) {}
};

// binimg::rotate_into, with `observer` (may be null) hearing the angle before anything is mapped
// (after the target's checks, so a refused target hears nothing).
void rotate_into(ConstImageView source, ImageView target, double degrees, RotateObserver* observer);

}  // namespace binimg::compat
