// The thread count of a call.
#include "binimg/threads.h"

#include <string>
#include <thread>

#include "binimg/image.h"

namespace binimg {

Threads::Threads(int count) : count_(count) {
  if (count < 1) {
    throw Error("thread count " + std::to_string(count) + " is not valid");
  }
}

Threads Threads::all() {
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when the count cannot be told; one thread then stands in, since
  // the constructor throws for anything below 1.
  return Threads(cores == 0 ? 1 : static_cast<int>(cores));
}

}  // namespace binimg
