#include "cli.h"

#include "process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "binimg/version.h"

namespace {

constexpr char kVersion[] = BINIMG_VERSION;

// The program named in the console fault's line; set once, before any output.
const char* program_name = "";

// Runs at exit, after the job: the console's last bytes go out now, so a fault is known. Ending
// with _exit keeps the status 1 whatever the job returned; the program's outputs are all
// committed or already given up by then.
void report_console_fault() {
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  if (flushed && std::ferror(stdout) == 0) {
    return;
  }
  const int error = errno;
  std::fprintf(stderr, "%s: cannot write the console: %s\n", program_name,
               error != 0 ? std::strerror(error) : "a write failed");
  ::_exit(1);
}

[[noreturn]] void out_of_memory() {
  std::puts("not enough memory");
  std::exit(1);
}

}  // namespace

void start_program(int argc, char** argv, const char* program, const char* usage) {
  if (!sound_process()) {
    std::_Exit(1);
  }
  // A step's allocation that fails ends the run as a refusal does, not with an abort.
  std::set_new_handler(out_of_memory);
  program_name = program;
  std::atexit(report_console_fault);
  if (argc != 2) {
    return;
  }
  if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    std::fputs(usage, stdout);
    std::exit(0);
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::printf("%s %s\n", program, kVersion);
    std::exit(0);
  }
}
