/*
 * Returns the value BINIMG_VERSION had when this code was compiled.
 */
#include "binimg/version.h"

namespace binimg {

const char* version() noexcept {
  return BINIMG_VERSION;
}

}  // namespace binimg
