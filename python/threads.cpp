// The `threads` argument that the functions working within one image share.
#include <string>

#include "bindings.h"

namespace binimg_python {

binimg::Threads threads_of(int threads) {
  if (threads == -1) {
    return binimg::Threads::all();
  }
  if (threads < 1) {
    throw pybind11::value_error("threads must be -1 or at least 1, not " + std::to_string(threads));
  }
  return binimg::Threads(threads);
}

}  // namespace binimg_python
