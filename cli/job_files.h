// The rule for every file a command writes: no output may land on a file the command reads, nor
// on another of its outputs. JobFiles holds the command's inputs and outputs; add_output() checks
// each new output against all of them and throws UsageError on a clash, so the whole command is
// refused before anything is read or written.
//
// Two names are the same file when they reach the same device and inode (any alias: "./a.pgm",
// a hard link, a link to it, standard input redirected from it); a name that does not exist yet
// is compared by its path with the links of its folders resolved. "-" is standard input as an
// input and standard output as an output, compared by what the descriptor is open on. Only
// regular files and names not there yet can clash: a terminal, pipe or device is written as it
// is, so reading and writing one is no loss.
//
// Messages (UsageError):
//   "OPTION NAME would write over the input INPUT" (INPUT "standard input" for "-"),
//   "OPTION NAME and OPTION2 NAME2 name the same file".
// run_batch() registers every input, -o or the -O names, and each option made with
// add_output_option(); a subcommand with outputs of its own kind (binimg match) uses JobFiles
// itself.
#pragma once

#include <sys/types.h>

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace binimg_cli {

class JobFiles {
 public:
  // A file the command reads; one that does not exist is left to its read to report.
  void add_input(const std::string& name);
  // A file the command writes, named in messages by `option` (-o, --stats, ...).
  void add_output(const std::string& option, const std::string& name);

 private:
  using Key = std::variant<std::pair<dev_t, ino_t>, std::string>;
  struct Claim {
    bool output;
    std::string option;
    std::string name;
  };
  // None for a file that is not a regular one (a terminal, pipe or device).
  static std::optional<Key> key_of(const std::string& name, bool output);
  std::map<Key, Claim> claims_;
};

}  // namespace binimg_cli
