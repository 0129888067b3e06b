#include "cli.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Set from the build's project version.
constexpr char kVersion[] = BINIMG_VERSION;

}  // namespace

void answer_help_or_version(int argc, char** argv, const char* program, const char* usage) {
  if (argc != 2) {
    return;
  }
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(usage, stdout);
    std::exit(0);
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, kVersion);
    std::exit(0);
  }
}
