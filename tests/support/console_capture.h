// What a step prints on standard output, for unit tests of steps that write the console.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace e2e {

// Runs step() and returns everything it printed on standard output (flushed first, so the
// bytes still in the stream's buffer are not lost or left for the next capture).
template <typename Step>
std::string captured_console(Step&& step) {
  std::fflush(stdout);
  testing::internal::CaptureStdout();
  step();
  std::fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

}  // namespace e2e
