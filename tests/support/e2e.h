// End-to-end cases as data: each case names the argv, the standard input and the files a program
// starts with, and the exit status, standard output and files it must leave. One driver runs a
// case in a fresh scratch directory and compares everything byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {

using Files = std::vector<std::pair<std::string, std::string>>;

// Where a program's standard output goes: captured, closed, a pipe whose reader has gone before
// the program starts, or /dev/full.
enum class Console { captured, closed, broken, full };

// How a program is started beyond its arguments and input.
struct Start {
  Console console = Console::captured;
  std::optional<std::uint64_t> file_size_limit{};      // RLIMIT_FSIZE, bytes
  std::optional<std::uint64_t> address_space_limit{};  // RLIMIT_AS, bytes
  std::filesystem::path where{};  // the folder the scratch directory is made in, if not the usual
};

struct Case {
  std::string name{};
  std::vector<std::string> args{};
  Files inputs{};
  std::string input{};  // standard input
  int status = 0;
  std::string out{};                  // standard output
  Files outputs{};                    // files that must exist afterwards, with these bytes
  std::vector<std::string> absent{};  // files that must not exist afterwards
  // Prepares the scratch directory beyond `inputs` (a folder or a link in an output's place).
  std::function<void(const std::filesystem::path&)> setup{};
  Start start{};
  std::optional<std::string> err{};  // standard error, compared when given
};

// A status of 128 + N is a program ended by signal N.
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

// The built program's path.
std::filesystem::path program_path(std::string_view program);

// Runs program in dir with args and standard input, standard output and error captured (read
// through pipes, so a file size limit of the program does not cut them).
Result run(std::string_view program, const std::vector<std::string>& args, const std::string& input,
           const std::filesystem::path& dir, const Start& start = {});

// Runs one case and reports every difference as a test failure. `normalize` is applied to the
// captured standard output before comparing (for values that truly vary between runs).
void check(std::string_view program, const Case& c,
           const std::function<std::string(std::string)>& normalize = {});

// A fresh scratch directory, removed again when the test passed.
class Scratch {
 public:
  explicit Scratch(const std::filesystem::path& parent = std::filesystem::temp_directory_path());
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::string read(const std::string& name) const;

 private:
  std::filesystem::path path_;
};

// P5 files: pgm(w, h, pixels) is the suite's own output form; rows() spells pixels as text, one
// string a row, '1' for 255, '0' for 0, 'm' for 128 and 'g' for a grey 100.
std::string pgm(int width, int height, std::string_view pixels);
std::string pixels(std::initializer_list<std::string_view> rows);
std::string pgm_rows(std::initializer_list<std::string_view> rows);

}  // namespace e2e
