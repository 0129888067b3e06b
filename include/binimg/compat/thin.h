// Thinning that reports each pass as it begins, for a console that prints the passes while they
// run. The same passes and pixels as binimg::thin_in_place (binimg/thin.h); the observer only
// listens. Not part of the exported library: the programs that keep a written console link the
// static archive.
#pragma once

#include <cstdint>

#include "binimg/thin.h"

namespace binimg::compat {

struct ThinObserver {
  virtual ~ThinObserver() = default;
  // Pass `pass` (numbered from 1) begins; an empty view still takes its one pass.
  virtual void on_pass(std::int64_t /*pass*/) {}
};

// binimg::thin_in_place, with `observer` (may be null) hearing each pass.
ThinResult thin_in_place(ImageView image, Connectivity connectivity, ThinObserver* observer);

}  // namespace binimg::compat
