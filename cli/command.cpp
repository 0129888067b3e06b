/*
 * Turns a command line into a checked list of jobs and runs them on a pool of threads. The option
 * functions bind CLI11 options to InputOptions and BatchOptions, and the validators judge the raw
 * text during the parse. run_batch() then plans the jobs and checks their outputs before the first
 * job starts; its workers claim jobs from one atomic counter and pass each to the caller's work
 * function, for which read_input() and write_output() are the building blocks. A threshold stays
 * text until an image's maxval is known, because a percentage has no grey value before that. The
 * workers share the options without a lock, so nothing may change them once the pool runs.
 */
#include "command.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <new>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "binimg/atomic_file.h"
#include "job_files.h"
#include "progress.h"

namespace binimg_cli {

namespace fs = std::filesystem;

namespace {

// std::to_chars writes no terminating NUL, so the string is built from the start and the returned
// end. The 64 bytes hold the shortest form of any double or 64-bit integer.
template <typename Number>
std::string text_of(Number value) {
  char text[64];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// " from 1 to 1024", " of 0 or more": the range as a reader wants it, without a type's extreme.
template <typename Number>
std::string range_text(Number low, Number high) {
  // A `high` at the type's maximum means no upper bound. With `low` at the other extreme too there
  // is no range to tell, and the message ends after "number".
  if (high == std::numeric_limits<Number>::max()) {
    return low == std::numeric_limits<Number>::lowest() ? "" : " of " + text_of(low) + " or more";
  }
  return " from " + text_of(low) + " to " + text_of(high);
}

// The range in --help, after the value's type: "[1, 1024]", ">= 0", "FINITE".
template <typename Number>
std::string range_brief(Number low, Number high) {
  if (high == std::numeric_limits<Number>::max()) {
    return low == std::numeric_limits<Number>::lowest() ? "FINITE" : ">= " + text_of(low);
  }
  return "[" + text_of(low) + ", " + text_of(high) + "]";
}

// The whole text as a number of this type (a leading + allowed), or nothing.
template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
  // std::from_chars refuses a leading +, so one is taken off first. The test for '-' keeps "+-5"
  // from being read as -5, and a lone "+" stays in place and fails below.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-') {
    text.remove_prefix(1);
  }
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end must be the end of the text, so "12x" and "12 " are refused rather than read as 12. A
  // value beyond the type's range comes back as an error, and so does a minus sign when Number is
  // unsigned.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

// CLI11 takes an empty string from a validator as acceptance and any other as the error message.
// The lambda captures by value because the validator is used after this function has returned.
CLI::Validator whole_in(std::int64_t low, std::int64_t high) {
  const std::string range = range_text(low, high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::optional<std::int64_t> value = parse_number<std::int64_t>(text);
        if (!value || *value < low || *value > high) {
          return text + " is not a whole number" + range;
        }
        return {};
      },
      range_brief(low, high));
}

CLI::Validator real_in(double low, double high) {
  const std::string range = range_text(low, high);
  return CLI::Validator(
      [=](std::string& text) -> std::string {
        const std::optional<double> value = parse_number<double>(text);
        // std::from_chars reads "inf" and "nan" as doubles. A nan is neither below `low` nor above
        // `high`, so the range test alone would let it through.
        if (!value || !std::isfinite(*value)) {
          return text + " is not a finite number";
        }
        if (*value < low || *value > high) {
          return text + " is not a number" + range;
        }
        return {};
      },
      range_brief(low, high));
}

// Binds each option to a field of `options`, which CLI11 fills in during the parse, so the struct
// must outlive the command. The threshold is bound as plain text with no validator here;
// check_threshold() judges its form later.
void add_input_options(CLI::App& command, InputOptions& options) {
  command.add_option("-t,--threshold", options.threshold,
                     "Foreground from this grey value on (N, or N% of the maxval), or above a "
                     "method's threshold: otsu, li, yen, triangle, isodata, mean (one value for "
                     "the image, as scikit-image's), sauvola, niblack (each pixel's window, as "
                     "scikit-image's), adaptive-mean, adaptive-gaussian (the window's mean minus "
                     "--offset, as OpenCV's adaptiveThreshold); default: half the maxval");
  command.add_flag("-i,--invert", options.invert,
                   "Foreground below the threshold: dark ink on light paper");
  command
      .add_option("--index", options.index,
                  "Which page of a TIFF or image of a multi-image PNM stream to read (0, the "
                  "first)")
      ->check(whole_in(0, std::numeric_limits<int>::max()));
  command
      .add_option("-w,--window", options.window,
                  "The local methods' window, an odd number of pixels a side (default 15)")
      ->check(CLI::Validator(
          [](std::string& text) {
            int n = 0;
            const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
            // Unlike the options that go through whole_in(), this one takes no leading +. Asking
            // for n >= 3 first also means that the remainder is never that of a negative number.
            const bool odd =
                error == std::errc() && end == text.data() + text.size() && n >= 3 && n % 2 == 1;
            return odd ? std::string() : "give an odd size of 3 or more";
          },
          "ODD>=3"));
  command.add_option("-k", options.k, "Sauvola's and Niblack's k (default 0.2)")
      ->check(real_in(-1e9, 1e9));
  command
      .add_option("--dynamic-range", options.range,
                  "Sauvola's r, the standard deviation's range (default: half the maxval)")
      ->check(CLI::PositiveNumber);
  command
      .add_option("--offset", options.offset,
                  "What adaptive-mean and adaptive-gaussian take from the mean (OpenCV's C)")
      ->check(real_in(-1e9, 1e9));
  // 0 is let through here and becomes "no limit" in read_options().
  command
      .add_option("--max-pixels", options.max_pixels,
                  "Refuse images of more than N pixels before reading them (default: " +
                      std::to_string(binimg::kDefaultMaxPixels) + ", 16384 x 16384; 0: no limit)")
      ->check(whole_in(0, std::numeric_limits<std::int64_t>::max()));
}

void add_batch_options(CLI::App& command, BatchOptions& options) {
  command.add_option("inputs", options.inputs, "Input files (PNM or PNG; - for standard input)");
  command.add_option("--files-from", options.files_from,
                     "Read input names from FILE, one a line (- for standard input)");
  command.add_option(
      "-o,--output", options.output,
      "Output file, format from its extension .pgm, .pbm, .png or .tif (- for standard "
      "output); one input only");
  command.add_option("-O,--output-dir", options.output_dir,
                     "Output folder for many inputs: each input's name with the new extension");
  command.add_option("-f,--format", options.format, "Output format where no extension says it")
      ->check(CLI::IsMember({"pgm", "pbm", "png", "tif"}));
  // 0 is refused here, so a `jobs` of 0 can only mean that -j was not given, and run_batch() then
  // asks for the number of cores.
  command
      .add_option("-j,--jobs", options.jobs,
                  "Threads in all, 1 to " + std::to_string(kMaxJobs) +
                      ": across the files, or within them when there are fewer files (default: "
                      "every core)")
      ->check(whole_in(1, kMaxJobs));
  command.add_flag("-q,--quiet", options.quiet, "No progress bar");
  command.add_flag("--all-pages", options.all_pages,
                   "Every page of a multi-page TIFF and every image of a multi-image PNM stream, "
                   "each written to -O DIR as NAME-PAGE (pages from 0)");
  command.add_flag("--skip-existing", options.skip_existing,
                   "Pass over an input whose outputs exist already (to resume a batch)");
}

CLI::Option* add_output_option(CLI::App& command, BatchOptions& batch, const std::string& name,
                               std::string& path, const std::string& help) {
  // Only the address is kept: the path is still unparsed at this point and is read through the
  // pointer when run_batch() checks the outputs. `path` must therefore stay where it is until the
  // batch is done.
  batch.extras.push_back({name, &path});
  return command.add_option(name, path, help);
}

// Only the exception matters; the result is dropped. 65535 is the largest grey value
// threshold_for() accepts, so the form is judged without refusing a level that suits a 16-bit
// image.
void check_threshold(const std::string& text) {
  threshold_for(text, 65535);
}

// Tries the text as nothing, then as a method's name, then as a number. Empty text leaves the
// threshold as it was constructed, with neither method nor level set here.
binimg::Threshold threshold_for(const std::string& text, unsigned maxval) {
  binimg::Threshold threshold;
  if (text.empty()) {
    return threshold;
  }
  if (const auto method = binimg::threshold_method_named(text)) {
    threshold.method = *method;
    return threshold;
  }
  // The text is not empty here, so back() is valid. A lone "%" leaves an empty number, which
  // parse_number() refuses.
  const bool percent = text.back() == '%';
  const std::optional<unsigned> value =
      parse_number<unsigned>(std::string_view(text.data(), text.size() - (percent ? 1 : 0)));
  // The bounds also keep the percentage's product within an unsigned: at most 100 * 65535 + 99 =
  // 6553599.
  if (!value || (percent && *value > 100) || (!percent && *value > 65535)) {
    throw UsageError("--threshold " + text +
                     ": give a grey value (0 to 65535), a percentage (0% to 100%) or a method "
                     "(otsu, li, yen, triangle, isodata, mean, sauvola, niblack, adaptive-mean, "
                     "adaptive-gaussian)");
  }
  // A percentage rounds up: 50% of 255 is 127.5, so 128 is the first foreground value.
  threshold.level = percent ? (*value * maxval + 99) / 100 : *value;
  return threshold;
}

std::string display_name(const std::string& name, bool output) {
  if (name == kStandardStream) {
    return output ? "standard output" : "standard input";
  }
  return name;
}

namespace {

binimg::ReadOptions read_options(const InputOptions& options) {
  binimg::ReadOptions read;
  read.index = options.index;
  // The option's 0 has to become an empty optional; passed on as a number it would be a limit of
  // zero pixels.
  if (options.max_pixels == 0) {
    read.max_pixels = std::nullopt;
  } else {
    read.max_pixels = options.max_pixels;
  }
  return read;
}

// The threshold of the options for an image of this maxval; refuses, for that file, a level that
// no grey value of the image can pass, which would give an empty result.
binimg::Threshold threshold_of(const std::string& name, const InputOptions& options,
                               unsigned maxval) {
  binimg::Threshold threshold = threshold_for(options.threshold, maxval);
  threshold.invert = options.invert;
  threshold.window = options.window;
  threshold.k = options.k;
  threshold.r = options.range;
  threshold.offset = options.offset;
  // Only a plain number can fail here, such as 300 for a maxval of 255. A percentage cannot: 100%
  // gives (100 * 255 + 99) / 100 = 255, the maxval itself.
  if (threshold.level && *threshold.level > maxval) {
    throw binimg::Error(display_name(name, false) + ": --threshold " + options.threshold +
                        " is above the image's maxval " + std::to_string(maxval));
  }
  // An optional without a value does not equal 0, so methods and the default pass this test. "0%"
  // is caught like "0", since (0 + 99) / 100 is 0.
  if (threshold.level == 0U && threshold.invert) {
    throw binimg::Error(display_name(name, false) + ": --threshold " + options.threshold +
                        " with --invert leaves no pixel below it");
  }
  return threshold;
}

}  // namespace

// Leaves the threshold aside; a caller that wants the binary image as well passes the result to
// binarize_input(), which takes the maxval from it.
binimg::GreyImage read_grey_input(const std::string& name, const InputOptions& options) {
  if (name == kStandardStream) {
    return binimg::read_grey(stdin, display_name(name, false), read_options(options));
  }
  return binimg::read_grey(name, read_options(options));
}

binimg::Image read_input(const std::string& name, const InputOptions& options) {
  // Straight into the binary image: a raw PNM or a bilevel TIFF under a fixed level never passes
  // through a grey image.
  const binimg::ThresholdFor threshold = [&](unsigned maxval) {
    // The maxval is known only once the image's header has been read, so the level is worked out
    // in this callback. It refers to `name` and `options` by reference and is valid only while
    // this function runs.
    return threshold_of(name, options, maxval);
  };
  if (name == kStandardStream) {
    return binimg::read_binary(stdin, display_name(name, false), read_options(options), threshold);
  }
  return binimg::read_binary(name, read_options(options), threshold);
}

binimg::Image binarize_input(const std::string& name, const binimg::GreyImage& grey,
                             const InputOptions& options) {
  return binimg::binarize(grey, threshold_of(name, options, grey.maxval));
}

// The page goes into a copy of the options, because the same InputOptions may serve several
// workers at once, each on another page.
binimg::Image read_input(const Job& job, const InputOptions& options) {
  if (job.page < 0) {
    return read_input(job.input, options);
  }
  InputOptions page = options;
  page.index = job.page;
  return read_input(job.input, page);
}

// For a file, the stream belongs to the AtomicFile held in files_, so the caller must not close it
// and must not use it after the set is gone. Each AtomicFile sits behind a unique_ptr, so opening
// further files does not move the earlier ones.
std::FILE* OutputSet::open(const std::string& path) {
  if (path == kStandardStream) {
    to_stdout_ = true;
    return stdout;
  }
  files_.push_back(std::make_unique<binimg::AtomicFile>(path));
  return files_.back()->stream();
}

// Standard output is flushed and tested before any file is committed, so a full disk or closed
// pipe there leaves the files uncommitted. errno is cleared first: when ferror() reports an
// earlier failed write but fflush() succeeds, errno may hold nothing, and EIO stands in.
void OutputSet::commit() {
  errno = 0;
  if (to_stdout_ && (std::fflush(stdout) != 0 || std::ferror(stdout) != 0)) {
    throw binimg::Error("cannot write standard output: " +
                        std::generic_category().message(errno != 0 ? errno : EIO));
  }
  std::vector<binimg::AtomicFile*> all;
  for (const auto& file : files_) {
    all.push_back(file.get());
  }
  binimg::commit_all(all);
}

// --format plays no part for an extra output: the extension alone decides, and the option's name
// is passed in just for the message.
binimg::ImageFormat image_format_of(const std::string& option, const std::string& path) {
  if (path == kStandardStream) {
    return binimg::ImageFormat::pgm;
  }
  const std::optional<binimg::ImageFormat> format = binimg::format_for_path(path);
  if (!format) {
    throw UsageError(option + " " + path + ": the name does not end in .pgm, .pbm, .png or .tif");
  }
  return *format;
}

// Writes without committing, so that a command can add more files to the same set; the caller must
// call commit() once all of them are written.
void write_output(OutputSet& outputs, const Job& job, binimg::ConstImageView image) {
  binimg::write_image(outputs.open(job.output), image, job.format, display_name(job.output, true));
}

// If the write throws, commit() is not reached and the set is destroyed with its file uncommitted.
void write_output(const Job& job, binimg::ConstImageView image) {
  OutputSet outputs;
  write_output(outputs, job, image);
  outputs.commit();
}

// Unset extras are empty strings and do not count. With any extra set, --files-from is refused
// even for a list of one name, as the list is not read here. Two outputs on standard output would
// mix their bytes in one stream.
void check_single_extras(const BatchOptions& options, const std::vector<std::string>& extras) {
  int on_stdout = options.output == kStandardStream ? 1 : 0;
  bool any = false;
  for (const std::string& extra : extras) {
    any = any || !extra.empty();
    on_stdout += extra == kStandardStream ? 1 : 0;
  }
  if (any && (options.inputs.size() != 1 || !options.files_from.empty())) {
    throw UsageError("files named by an option take one input, not a batch");
  }
  if (on_stdout > 1) {
    throw UsageError("only one output can go to standard output");
  }
}

namespace {

std::vector<std::string> read_names(const std::string& list) {
  std::vector<std::string> names;
  std::ifstream file;
  std::istream* in = &std::cin;
  if (list != kStandardStream) {
    file.open(list);
    if (!file) {
      throw binimg::Error("cannot read " + list);
    }
    in = &file;
  }
  // Blank lines are dropped, but spaces within or around a name are kept. A last line without a
  // newline still counts.
  for (std::string line; std::getline(*in, line);) {
    // A list written on Windows ends its lines in CR LF; the CR is no part of the name.
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (!line.empty()) {
      names.push_back(line);
    }
  }
  // Reaching the end sets the fail and eof bits on every list, so only bad() tells a real read
  // error from a normal end.
  if (in->bad()) {
    throw binimg::Error("cannot read " + display_name(list, false));
  }
  return names;
}

const char* extension_of(binimg::ImageFormat format) {
  switch (format) {
    case binimg::ImageFormat::pbm:
      return ".pbm";
    case binimg::ImageFormat::png:
      return ".png";
    case binimg::ImageFormat::tiff:
      return ".tif";
    case binimg::ImageFormat::pgm:
      break;
  }
  return ".pgm";
}

// The output format: the extension of an output file, else --format, else the suite's PGM. A
// name whose extension says another format than --format is refused: its bytes would belie it.
binimg::ImageFormat format_of(const std::string& output, const std::string& format) {
  // Neither "" nor "-" has an extension.
  const std::optional<binimg::ImageFormat> known = binimg::format_for_path(output);
  // The last branch relies on the option's IsMember check: what is not pbm, png or tif can only be
  // "pgm". With -f png, "a.pbm" is refused, while "a.dat" is accepted because its extension names
  // no format.
  if (!format.empty()) {
    const binimg::ImageFormat chosen = format == "pbm"   ? binimg::ImageFormat::pbm
                                       : format == "png" ? binimg::ImageFormat::png
                                       : format == "tif" ? binimg::ImageFormat::tiff
                                                         : binimg::ImageFormat::pgm;
    if (known && *known != chosen) {
      throw UsageError("-o " + output + " and -f " + format + " disagree: give a name ending in " +
                       extension_of(chosen) + ", or leave -f out");
    }
    return chosen;
  }
  if (output.empty() || output == kStandardStream) {
    return binimg::ImageFormat::pgm;
  }
  if (!known) {
    throw UsageError(output +
                     ": the name does not end in .pgm, .pbm, .png or .tif (or give --format)");
  }
  return *known;
}

// Every job of the command line, checked as a whole.
std::vector<Job> plan(const BatchOptions& options) {
  // A copy, since the options are const and the listed names are added behind those of the command
  // line. The tests below thus count both sources together.
  std::vector<std::string> inputs = options.inputs;
  if (!options.files_from.empty()) {
    std::vector<std::string> listed = read_names(options.files_from);
    inputs.insert(inputs.end(), std::make_move_iterator(listed.begin()),
                  std::make_move_iterator(listed.end()));
  }
  if (inputs.empty()) {
    throw UsageError("no input files (name them, or give --files-from)");
  }
  // The list itself counts as a use, so "--files-from -" together with an input "-" makes two and
  // is refused.
  const auto stdin_uses = std::count(inputs.begin(), inputs.end(), kStandardStream) +
                          (options.files_from == kStandardStream ? 1 : 0);
  if (stdin_uses > 1) {
    throw UsageError("standard input can be read only once");
  }
  if (!options.output.empty() && !options.output_dir.empty()) {
    throw UsageError("give -o or -O, not both");
  }
  // Each file is opened once to count its images and again by each job, which a stream that can be
  // read only once does not allow. The test also covers a list of names from standard input.
  if (options.all_pages && (options.output_dir.empty() || stdin_uses != 0)) {
    throw UsageError("--all-pages takes named files and writes to -O DIR");
  }
  if (options.output.empty() && options.output_dir.empty()) {
    throw UsageError("no output: give -o FILE (- for standard output) or -O DIR");
  }
  if (!options.output.empty() && inputs.size() != 1) {
    throw UsageError("-o takes one input; for " + std::to_string(inputs.size()) +
                     " inputs give -O DIR");
  }
  std::vector<Job> jobs;
  // The page stays -1 here, so --index decides what is read.
  if (!options.output.empty()) {
    jobs.push_back({inputs.front(), options.output, format_of(options.output, options.format)});
    return jobs;
  }
  std::error_code error;
  // The overloads with an error_code do not throw; a path that cannot be examined counts as no
  // folder and ends in the message below.
  if (!fs::is_directory(options.output_dir, error)) {
    throw binimg::Error(
        "output folder " + options.output_dir +
        (fs::exists(options.output_dir, error) ? " is not a folder" : " does not exist"));
  }
  const binimg::ImageFormat format = format_of("", options.format);
  std::map<std::string, std::string> taken;  // output name -> the input that writes it
  for (std::string& input : inputs) {
    // Only the folder and the last extension go: "in/scan.v2.png" gives "scan.v2". The new
    // extension is appended as text further down, which keeps the ".v2" that another
    // replace_extension() would remove.
    const std::string stem = input == kStandardStream
                                 ? "stdin"
                                 : fs::path(input).filename().replace_extension().string();
    int pages = 1;
    if (options.all_pages) {
      try {
        pages = binimg::count_images(input);
      } catch (const binimg::Error&) {
        pages = 1;  // the job reads the file again and names its fault
      }
    }
    for (int page = 0; page < pages; ++page) {
      const std::string name = options.all_pages ? stem + "-" + std::to_string(page) : stem;
      std::string output = (fs::path(options.output_dir) / (name + extension_of(format))).string();
      // emplace() leaves an existing entry alone, so `at` points to the input that claimed the
      // name first. "a/x.png" and "b/x.png" both lead to DIR/x.pgm and are refused here, before
      // one could overwrite the other.
      const auto [at, fresh] = taken.emplace(output, input);
      if (!fresh) {
        throw UsageError(at->second + " and " + input + " would both write " + output);
      }
      // `input` is copied, not moved, because the next page and the clash message still need it.
      jobs.push_back({input, std::move(output), format, options.all_pages ? page : -1});
    }
  }
  return jobs;
}

// Every output of the job through the output rule, before anything is read or written.
void check_outputs(const BatchOptions& options, const std::vector<Job>& jobs) {
  // The parse is over by now, so the pointers lead to the final paths.
  std::vector<std::string> extras;
  for (const ExtraOutput& extra : options.extras) {
    extras.push_back(*extra.path);
  }
  check_single_extras(options, extras);
  // All inputs, the list of names among them, are registered before the first output, so that an
  // output can be held against every input and not just those of earlier jobs.
  JobFiles files;
  if (!options.files_from.empty()) {
    files.add_input(options.files_from);
  }
  for (const Job& job : jobs) {
    files.add_input(job.input);
  }
  const std::string option = options.output.empty() ? "-O" : "-o";
  for (const Job& job : jobs) {
    files.add_output(option, job.output);
  }
  for (const ExtraOutput& extra : options.extras) {
    if (!extra.path->empty()) {
      files.add_output(extra.option, *extra.path);
    }
  }
}

// True when every output of the job is there already (never for standard output).
bool outputs_exist(const BatchOptions& options, const Job& job) {
  struct stat info {};
  // lstat() looks at the name itself, so a symbolic link counts as existing even when its target
  // is gone. Standard output never counts as done, and the job runs.
  if (job.output == kStandardStream || ::lstat(job.output.c_str(), &info) != 0) {
    return false;
  }
  for (const ExtraOutput& extra : options.extras) {
    if (!extra.path->empty() &&
        (*extra.path == kStandardStream || ::lstat(extra.path->c_str(), &info) != 0)) {
      return false;
    }
  }
  return true;
}

}  // namespace

int run_batch(const std::string& command, const BatchOptions& options,
              const std::function<void(const Job&)>& work, const std::function<void()>& check) {
  const std::string prefix = "binimg " + command + ": ";
  std::vector<Job> jobs;
  // The order matters: the caller's check needs no file, plan() may read the list and count pages,
  // and check_outputs() needs the finished jobs. Nothing has been written when one of them throws,
  // and the type of the exception picks the exit status.
  try {
    if (check) {
      check();
    }
    jobs = plan(options);
    check_outputs(options, jobs);
  } catch (const UsageError& e) {
    std::fprintf(stderr, "%s%s\nRun with --help for more information.\n", prefix.c_str(), e.what());
    return 2;
  } catch (const binimg::Error& e) {
    std::fprintf(stderr, "%s%s\n", prefix.c_str(), e.what());
    return 1;
  }
  // What writers killed in these folders left behind goes first.
  std::set<std::string> folders;
  const auto folder_of = [&](const std::string& output) {
    if (output != kStandardStream) {
      // A bare "out.pgm" has an empty parent path, which stands for the current folder. The set
      // makes sure that each folder is swept once, however many jobs write to it.
      const fs::path parent = fs::path(output).parent_path();
      folders.insert(parent.empty() ? "." : parent.string());
    }
  };
  for (const Job& job : jobs) {
    folder_of(job.output);
  }
  for (const ExtraOutput& extra : options.extras) {
    if (!extra.path->empty()) {
      folder_of(*extra.path);
    }
  }
  // This has to come before the workers start, while this run has no unfinished output of its own
  // in these folders.
  for (const std::string& folder : folders) {
    binimg::remove_stale_temporaries(folder);
  }

  const bool shown = !options.quiet && jobs.size() > 1 && ::isatty(STDERR_FILENO) == 1;
  Progress progress(jobs.size(), shown);
  // char and not bool: std::vector<bool> packs its elements into shared words, and two workers
  // marking neighbouring jobs would race. Separate chars can be written without a lock.
  std::vector<char> failed(jobs.size(), 0);
  std::atomic<std::size_t> skipped{0};
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    // fetch_add() gives each index to exactly one worker, so no job runs twice. A thread that
    // finishes early simply takes the next one, and the loop ends at the first index past the last
    // job.
    for (std::size_t i; (i = next.fetch_add(1)) < jobs.size();) {
      const Job& job = jobs[i];
      std::string fault;
      // An exception that left a pool thread would end the whole process. Caught here, it costs
      // one file, and the worker goes on with the next.
      try {
        if (options.skip_existing && outputs_exist(options, job)) {
          skipped.fetch_add(1);
        } else {
          work(job);
        }
      } catch (const std::bad_alloc&) {
        // The text of a bad_alloc names no file, so the input's name is added here; other
        // exceptions are passed on as they are.
        fault = display_name(job.input, false) + ": not enough memory";
      } catch (const std::exception& e) {
        fault = e.what();
      }
      if (!fault.empty()) {
        failed[i] = 1;
        progress.message(prefix + fault);
      }
      // Counted for failed and skipped files too, so the progress reaches the number of jobs.
      progress.file_done();
    }
  };
  // -j is the total: one file a thread while there are as many files as threads, and the
  // threads shared out within the files when there are fewer (one file takes them all).
  const unsigned total =
      std::max(1U, options.jobs != 0 ? options.jobs : std::thread::hardware_concurrency());
  // With 8 threads and 3 jobs, 3 files run at once with 8 / 3 = 2 threads each, and the remaining
  // 2 stay unused. With 8 threads and 100 jobs, 8 files run at once with one thread each.
  unsigned threads = std::clamp<unsigned>(
      total, 1, static_cast<unsigned>(std::min<std::size_t>(jobs.size(), 1024)));
  const binimg::Threads within(static_cast<int>(std::min(total / threads, 1024U)));
  // Set before the pool starts, since the workers read the jobs without a lock.
  for (Job& job : jobs) {
    job.threads = within;
  }
  std::vector<std::thread> pool;
  // Counts from 1 because the calling thread is a worker as well; a single job starts no extra
  // thread.
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back(worker);
  }
  worker();
  // After the joins every write of the workers is visible here, so `failed` can be read without
  // further synchronisation.
  for (std::thread& thread : pool) {
    thread.join();
  }
  progress.finish();

  const auto failures = static_cast<std::size_t>(std::count(failed.begin(), failed.end(), 1));
  if (skipped > 0 && !options.quiet) {
    std::fprintf(stderr, "%s%zu of %zu files skipped: their outputs exist\n", prefix.c_str(),
                 skipped.load(), jobs.size());
  }
  if (failures == 0) {
    return 0;
  }
  if (jobs.size() == 1) {
    return 1;  // its message said it all
  }
  // Repeats the failures in job order, as the messages above came in the order in which the
  // threads hit them. Under --all-pages an input appears once for each page that failed.
  std::fprintf(stderr, "%s%zu of %zu files failed:\n", prefix.c_str(), failures, jobs.size());
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (failed[i] != 0) {
      std::fprintf(stderr, "  %s\n", display_name(jobs[i].input, false).c_str());
    }
  }
  return 1;
}

// CLI11 reports --help and --version as ParseErrors too; exit() prints the text and returns 0 for
// them. Its various other codes are all folded into 2. `chosen` runs outside the try block, so
// only the parse is covered.
int run_command(CLI::App& app, int argc, char** argv, const std::function<int()>& chosen) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    return app.exit(e) == 0 ? 0 : 2;
  }
  return chosen();
}

}  // namespace binimg_cli
