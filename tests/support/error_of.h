// The message of the binimg::Error an action throws, for tests that compare refusals word for
// word; "(no error)" when it throws none.
#pragma once

#include <functional>
#include <string>

#include "binimg/error.h"

namespace test_errors {

inline std::string error_of(const std::function<void()>& action) {
  try {
    action();
  } catch (const binimg::Error& e) {
    return e.what();
  }
  return "(no error)";
}

}  // namespace test_errors
