/*
 * Refuses clashing outputs through collisions in one map: a name is turned into a key for the file
 * behind it, and the first claim on a key stays. An input that finds its key taken is passed over,
 * so reading one file twice is fine, while an output in the same place throws. Inputs therefore
 * have to be added before outputs, or an output could not be checked against them.
 */
#include "job_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "command.h"

namespace binimg_cli {

std::optional<JobFiles::Key> JobFiles::key_of(const std::string& name, bool output) {
  struct stat info {};
  const bool standard = name == kStandardStream;
  const int found = standard ? ::fstat(output ? STDOUT_FILENO : STDIN_FILENO, &info)
                             : ::stat(name.c_str(), &info);
  if (found == 0) {
    // A terminal, pipe or device is written as it is, never replaced: no clash to guard.
    if (!S_ISREG(info.st_mode)) {
      return std::nullopt;
    }
    return std::pair{info.st_dev, info.st_ino};
  }
  if (standard) {
    return std::nullopt;
  }
  // Not there yet: the folders' links resolved, so "d/x" and "link-to-d/x" are one name.
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(name, error);
  // Resolves links in the part of the path that exists and tidies the rest as text. If that fails,
  // the absolute path tidied as text alone is the key.
  const std::filesystem::path path = std::filesystem::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : path.string();
}

void JobFiles::add_input(const std::string& name) {
  struct stat info {};
  if (name != kStandardStream && ::stat(name.c_str(), &info) != 0) {
    return;
  }
  if (const auto key = key_of(name, false)) {
    claims_.try_emplace(*key, Claim{false, "", name});
  }
}

void JobFiles::add_output(const std::string& option, const std::string& name) {
  const auto key = key_of(name, true);
  if (!key) {
    return;
  }
  const auto [at, fresh] = claims_.try_emplace(*key, Claim{true, option, name});
  if (fresh) {
    return;
  }
  const Claim& earlier = at->second;
  // The earlier claim decides the message: an input has no option to name, an output has one.
  if (!earlier.output) {
    throw UsageError(option + " " + name + " would write over the input " +
                     display_name(earlier.name, false));
  }
  throw UsageError(earlier.option + " " + earlier.name + " and " + option + " " + name +
                   " name the same file");
}

}  // namespace binimg_cli
