// The one exception type of the library: binimg::Error, a fault in what the caller asked for or
// handed in (a bad size, a malformed file, a refused option), its message the one that the
// refusing function's contract lists. Memory that cannot be had is std::bad_alloc instead.
#pragma once

#include <stdexcept>

#include "binimg/export.h"

namespace binimg {

class BINIMG_API Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace binimg
