#include "output_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "binimg/atomic_file.h"
#include "binimg/image.h"

namespace {

// The outputs open or held, in the order they were opened. Static, so that an exit() on any
// refusal destroys them and their temporary files go with them; made at the first output, after
// the program's start, so they are gone before the console's last check ends the process.
std::vector<std::unique_ptr<binimg::AtomicFile>>& open_outputs() {
  static std::vector<std::unique_ptr<binimg::AtomicFile>> outputs;
  return outputs;
}
bool holding = false;

[[noreturn]] void refuse_output(const char* name, bool at_line_start) {
  std::printf("%scannot write the file %s\n", at_line_start ? "" : "\n", name);
  std::exit(1);
}

binimg::AtomicFile& output_of(std::FILE* out) {
  auto& outputs = open_outputs();
  const auto found = std::find_if(outputs.begin(), outputs.end(),
                                  [out](const auto& file) { return file->stream() == out; });
  // Only streams open_output handed out come back here.
  return **found;
}

}  // namespace

std::FILE* open_output(const char* name, const char* /*mode*/, bool at_line_start) {
  // A folder under the name is refused before anything is written, as opening it would be.
  struct stat status {};
  if (::lstat(name, &status) == 0 && S_ISDIR(status.st_mode)) {
    refuse_output(name, at_line_start);
  }
  // What a run killed in this folder left behind goes before this run's first output.
  static bool cleaned = false;
  if (!cleaned) {
    cleaned = true;
    const char* const slash = std::strrchr(name, '/');
    binimg::remove_stale_temporaries(slash == nullptr ? std::string(".")
                                                      : std::string(name, slash - name + 1));
  }
  try {
    open_outputs().push_back(std::make_unique<binimg::AtomicFile>(name));
  } catch (const binimg::Error&) {
    refuse_output(name, at_line_start);
  }
  return open_outputs().back()->stream();
}

void close_output(std::FILE* out, const char* name, bool at_line_start) {
  binimg::AtomicFile& file = output_of(out);
  try {
    if (holding) {
      file.close();
      return;
    }
    file.commit();
  } catch (const binimg::Error&) {
    refuse_output(name, at_line_start);
  }
  std::erase_if(open_outputs(), [&file](const auto& held) { return held.get() == &file; });
}

void hold_outputs() {
  holding = true;
}

void commit_held_outputs(bool at_line_start) {
  std::vector<binimg::AtomicFile*> files;
  for (const auto& file : open_outputs()) {
    files.push_back(file.get());
  }
  try {
    binimg::commit_all(files);
  } catch (const binimg::Error&) {
    const auto failed = std::find_if(files.begin(), files.end(),
                                     [](const binimg::AtomicFile* f) { return f->at_fault(); });
    refuse_output((failed != files.end() ? *failed : files.front())->path().c_str(), at_line_start);
  }
  open_outputs().clear();
  holding = false;
}
