// What every subcommand of `binimg` shares: the input and output options, reading an input
// (a file or "-" for standard input) as a binary image, writing an output (a file through
// AtomicFile or "-" for standard output) and running a batch of files on worker threads.
//
// A subcommand adds its own options, then add_batch_options(); its callback hands run_batch()
// the work of one file. Every option that names one more output (--stats, --labels, ...) is made
// with add_output_option(), so the output rule of job_files.h covers it: no clash with an input
// or another output, one input only, one output at most on standard output. run_batch() checks the
// whole command first (usage errors: status 2, before any file is read) and then runs every file,
// reporting each failure on standard error as "binimg NAME: MESSAGE" and going on with the rest; it
// returns 1 when any file failed.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "binimg/atomic_file.h"
#include "binimg/image.h"
#include "binimg/image_file.h"
#include "binimg/threads.h"

namespace binimg_cli {

// A fault in the command line itself: the message goes to standard error, the status is 2.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kStandardStream = "-";

struct InputOptions {
  std::string threshold;  // a method's name, "N" in the file's grey values or "N%" of its maxval;
                          // empty: half the maxval
  bool invert = false;
  int index = 0;
  std::uint64_t max_pixels = binimg::kDefaultMaxPixels;  // 0: no limit
  int window = 15;                                       // local methods
  double k = 0.2;                                        // sauvola, niblack
  std::optional<double> range;                           // sauvola's r
  double offset = 0;                                     // adaptive-mean, adaptive-gaussian
};

// An option naming one more output of a single-input job; `path` lives in the subcommand's
// options, filled in by the parse.
struct ExtraOutput {
  std::string option;
  const std::string* path;
};

struct BatchOptions {
  std::vector<std::string> inputs;
  std::string files_from;
  std::string output;
  std::string output_dir;
  std::string format;
  unsigned jobs = 0;       // 0: every core
  bool all_pages = false;  // every page of a TIFF or image of a PNM stream a job of its own,
                           // NAME-PAGE in -O DIR
  bool quiet = false;
  bool skip_existing = false;
  std::vector<ExtraOutput> extras;  // from add_output_option()
};

// One file's work: its input and the output it writes.
struct Job {
  std::string input;
  std::string output;
  binimg::ImageFormat format = binimg::ImageFormat::pgm;
  int page = -1;  // the page of the input (--all-pages); -1: the one --index names
  // The threads within this one file: -j shared out over the files worked at once.
  binimg::Threads threads = binimg::Threads();
};

// The checks of numeric option values, one rule for every subcommand: the text must be a whole
// number (whole_in) or a finite real number (real_in) from `low` to `high`, else the parse fails
// with a usage error naming the option: "--jobs: 0 is not a whole number from 1 to 1024",
// "--angle: nan is not a finite number". They see the text before CLI11 converts it, so a value
// beyond the option's type ("1e400", "99999999999999999999") is refused the same way.
CLI::Validator whole_in(std::int64_t low, std::int64_t high);
CLI::Validator real_in(double low, double high);
inline CLI::Validator finite_real() {
  return real_in(-std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
}
// The most worker threads -j takes.
inline constexpr std::int64_t kMaxJobs = 1024;

void add_input_options(CLI::App& command, InputOptions& options);
void add_batch_options(CLI::App& command, BatchOptions& options);
// `name` ("--stats") as an option naming one more output, written into `path`, and registered
// with `batch` for the output rule.
CLI::Option* add_output_option(CLI::App& command, BatchOptions& batch, const std::string& name,
                               std::string& path, const std::string& help);

// The threshold as the library takes it, for an image of this maxval: a method's name or a value;
// throws UsageError on anything else. read_input() refuses, for that file, a level that no pixel
// of the image can pass: above its maxval, or 0 under --invert.
binimg::Threshold threshold_for(const std::string& text, unsigned maxval);
// Checks the threshold's form once, before any file is read.
void check_threshold(const std::string& text);

// The files one job writes, committed together: either all of them replace their names or
// none does. "-" is standard output, written as it goes.
class OutputSet {
 public:
  std::FILE* open(const std::string& path);
  void commit();

 private:
  std::vector<std::unique_ptr<binimg::AtomicFile>> files_;
  bool to_stdout_ = false;
};

// The format of an extra output (--labels and the like), from its extension; PGM for "-".
binimg::ImageFormat image_format_of(const std::string& option, const std::string& path);

binimg::GreyImage read_grey_input(const std::string& name, const InputOptions& options);
binimg::Image read_input(const std::string& name, const InputOptions& options);
// The job's input: its page, or the one --index names.
binimg::Image read_input(const Job& job, const InputOptions& options);
// read_input()'s second half, for a command that keeps the grey values too.
binimg::Image binarize_input(const std::string& name, const binimg::GreyImage& grey,
                             const InputOptions& options);
void write_output(const Job& job, binimg::ConstImageView image);
void write_output(OutputSet& outputs, const Job& job, binimg::ConstImageView image);
// For options that name one more output of a single input: refused with UsageError when the
// command has several inputs or two outputs on standard output. run_batch() does this itself
// for the options of add_output_option().
void check_single_extras(const BatchOptions& options, const std::vector<std::string>& extras);

// A name for messages: "standard input" and "standard output" for "-".
std::string display_name(const std::string& name, bool output);

// Runs `work` for every input; returns the exit status: 0, 1 when a file failed, 2 on a usage
// error (found by the plan or by `check`, which runs before any file is read). With
// --skip-existing a job whose outputs all exist already is passed over and counted in the
// summary.
int run_batch(const std::string& command, const BatchOptions& options,
              const std::function<void(const Job&)>& work, const std::function<void()>& check = {});

// The CLI11 parse of argv, with --help, --version and usage errors turned into exit statuses.
int run_command(CLI::App& app, int argc, char** argv, const std::function<int()>& chosen);

}  // namespace binimg_cli
