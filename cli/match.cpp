// binimg match: two peak lists (linedraw's form or binimg hough's CSV, any length) paired one to
// one at least total distance in the plane, the pairs as CSV or JSON.

#include "binimg/match.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <vector>

#include "binimg/peak_list.h"
#include "command.h"
#include "job_files.h"
#include "subcommands.h"
#include "table.h"

namespace binimg_cli {

namespace {

// Reads the whole file, or standard input for "-", into memory. The file is opened in binary mode,
// so the bytes arrive unchanged.
std::string read_text(const std::string& path) {
  std::FILE* const in = path == kStandardStream ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    throw binimg::Error("cannot read " + path + ": " + std::generic_category().message(errno));
  }
  std::string text;
  char buffer[1 << 16];
  // fread returns 0 both at the end of the file and on an error. The loop stops for either, and
  // ferror() then tells them apart; it has to be asked before fclose() ends the stream.
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    text.append(buffer, got);
  }
  const bool failed = std::ferror(in) != 0;
  // Only a stream opened here is closed; stdin belongs to the process.
  if (in != stdin) {
    std::fclose(in);
  }
  if (failed) {
    throw binimg::Error("cannot read " + display_name(path, false));
  }
  return text;
}

// Puts the list's name in front of a parse error, since read_peaks() sees only the text and two
// lists are in play. read_text() stays outside the try because its messages already carry the
// name.
std::vector<binimg::Peak> read_list(const std::string& path) {
  const std::string text = read_text(path);
  try {
    return binimg::read_peaks(text);
  } catch (const binimg::Error& e) {
    throw binimg::Error(display_name(path, false) + ": " + e.what());
  }
}

// One row a pair, each peak by its cell and votes; the least total goes to the JSON form (the
// CSV's distances sum to it).
Table pairs_table(const binimg::PeakMatch& match, const std::vector<binimg::Peak>& first,
                  const std::vector<binimg::Peak>& second) {
  Table table;
  table.records = "pairs";
  table.columns = {"first",       "second",           "first_rho_index",    "first_theta_index",
                   "first_votes", "second_rho_index", "second_theta_index", "second_votes",
                   "distance"};
  // A pair holds positions in the two lists, counted from 0, so first and second must be the same
  // vectors, in the same order, that match_peaks() was given.
  for (const binimg::PeakPair& pair : match.pairs) {
    const binimg::Peak& a = first[pair.first];
    const binimg::Peak& b = second[pair.second];
    table.rows.push_back({pair.first, pair.second, a.rho_index, a.theta_index, a.votes, b.rho_index,
                          b.theta_index, b.votes, pair.distance});
  }
  table.meta["total"] = match.total;
  return table;
}

}  // namespace

// Runs without run_batch(), so it does its own clash check, messages and exit codes: 2 for a
// command that cannot be carried out as given, 1 for a failure while reading, matching or writing,
// 0 for success.
void add_match(CLI::App& app, Run& run) {
  CLI::App* const command = app.add_subcommand(
      "match", "Pair two peak lists one to one at least total distance in the theta-rho plane");
  struct Options {
    std::string first;
    std::string second;
    std::string output = kStandardStream;
    bool json = false;
  };
  const auto options = std::make_shared<Options>();
  command
      ->add_option("first", options->first,
                   "The first (target) peak list: linedraw's Hough_R.txt form or binimg hough's "
                   "CSV (- for standard input)")
      ->required();
  command->add_option("second", options->second, "The second (template) peak list")->required();
  command->add_option("-o,--output", options->output,
                      "Where the pairs go: CSV, or JSON for .json (default: standard output)");
  command->add_flag("--json", options->json, "JSON whatever the output's name");
  command->callback([options, &run] {
    run = [options] {
      const std::string prefix = "binimg match: ";
      // The first read would drain standard input and leave the second list nothing, so this is
      // refused before either is read.
      if (options->first == kStandardStream && options->second == kStandardStream) {
        std::fprintf(stderr,
                     "%sstandard input can be read only once\n"
                     "Run with --help for more information.\n",
                     prefix.c_str());
        return 2;
      }
      try {
        // Both inputs go in before the output, which is checked against what is already there.
        // With "a.csv b.csv -o a.csv" the last call throws and a.csv is left as it was.
        JobFiles files;
        files.add_input(options->first);
        files.add_input(options->second);
        files.add_output("-o", options->output);
      } catch (const UsageError& e) {
        std::fprintf(stderr, "%s%s\nRun with --help for more information.\n", prefix.c_str(),
                     e.what());
        return 2;
      }
      try {
        // Both lists are fully in memory before the output set is made, so a list that cannot be
        // read or parsed ends the run with no output opened.
        const std::vector<binimg::Peak> first = read_list(options->first);
        const std::vector<binimg::Peak> second = read_list(options->second);
        const binimg::PeakMatch match = binimg::match_peaks(first, second);
        OutputSet outputs;
        // --json wins over the name. Without it the name decides, and the default "-" gives CSV.
        write_table(outputs, options->output, pairs_table(match, first, second),
                    options->json ? TableFormat::json : table_format_of(options->output));
        outputs.commit();
        // Reached only after commit() has returned, so 0 is never reported for pairs that were not
        // committed.
        return 0;
      } catch (const std::bad_alloc&) {
        // This handler must come before the general one: std::bad_alloc is a std::exception too,
        // and would otherwise be reported with the library's own text.
        std::fprintf(stderr, "%snot enough memory\n", prefix.c_str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n", prefix.c_str(), e.what());
      }
      return 1;
    };
  });
}

}  // namespace binimg_cli
