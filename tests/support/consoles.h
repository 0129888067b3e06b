// The programs' expected consoles that the tests and the fuzz targets build for a run, beside the
// programs' own format strings: what skeletonize's thinning step prints.
#pragma once

#include <cstdint>
#include <string>

namespace consoles {

// skeletonize's thinning step for a run of `passes` passes: its opening line (Shift-JIS) and one
// "path : N" line a pass.
inline std::string thinning(std::int64_t passes) {
  std::string lines =
      "\x82\x51\x92\x6c\x89\xe6\x91\x9c\x82\xcc\x8d\xd7\x90\xfc\x89\xbb"
      "\x8f\x88\x97\x9d\x82\xf0\x8d\x73\x82\xa2\x82\xdc\x82\xb7\x81\x44\n";
  for (std::int64_t pass = 1; pass <= passes; ++pass) {
    lines += "path : " + std::to_string(pass) + "\n";
  }
  return lines;
}

}  // namespace consoles
