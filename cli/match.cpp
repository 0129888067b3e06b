// binimg match: two peak lists (linedraw's form or binimg hough's CSV, any length) paired one to
// one at least total distance in the plane, the pairs as CSV or JSON.

#include "binimg/match.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>
#include <vector>

#include "binimg/peak_list.h"
#include "command.h"
#include "job_files.h"
#include "subcommands.h"

namespace binimg_cli {

namespace {

std::string number(double value) {
  char text[32];
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

std::string read_text(const std::string& path) {
  std::FILE* const in = path == kStandardStream ? stdin : std::fopen(path.c_str(), "rb");
  if (in == nullptr) {
    throw binimg::Error("cannot read " + path + ": " + std::generic_category().message(errno));
  }
  std::string text;
  char buffer[1 << 16];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) {
    text.append(buffer, got);
  }
  const bool failed = std::ferror(in) != 0;
  if (in != stdin) {
    std::fclose(in);
  }
  if (failed) {
    throw binimg::Error("cannot read " + display_name(path, false));
  }
  return text;
}

std::vector<binimg::Peak> read_list(const std::string& path) {
  const std::string text = read_text(path);
  try {
    return binimg::read_peaks(text);
  } catch (const binimg::Error& e) {
    throw binimg::Error(display_name(path, false) + ": " + e.what());
  }
}

std::string pairs_csv(const binimg::PeakMatch& match, const std::vector<binimg::Peak>& first,
                      const std::vector<binimg::Peak>& second) {
  std::string csv = "# total " + number(match.total) + "\n";
  csv +=
      "first,second,first_rho_index,first_theta_index,second_rho_index,second_theta_index,"
      "distance\n";
  for (const binimg::PeakPair& pair : match.pairs) {
    const binimg::Peak& a = first[pair.first];
    const binimg::Peak& b = second[pair.second];
    csv += std::to_string(pair.first) + "," + std::to_string(pair.second) + "," +
           std::to_string(a.rho_index) + "," + std::to_string(a.theta_index) + "," +
           std::to_string(b.rho_index) + "," + std::to_string(b.theta_index) + "," +
           number(pair.distance) + "\n";
  }
  return csv;
}

std::string pairs_json(const binimg::PeakMatch& match, const std::vector<binimg::Peak>& first,
                       const std::vector<binimg::Peak>& second) {
  const auto peak = [](const binimg::Peak& p) {
    return nlohmann::ordered_json{
        {"rho_index", p.rho_index}, {"theta_index", p.theta_index}, {"votes", p.votes}};
  };
  nlohmann::ordered_json json;
  json["total"] = match.total;
  nlohmann::ordered_json pairs = nlohmann::ordered_json::array();
  for (const binimg::PeakPair& pair : match.pairs) {
    pairs.push_back({{"first", pair.first},
                     {"second", pair.second},
                     {"first_peak", peak(first[pair.first])},
                     {"second_peak", peak(second[pair.second])},
                     {"distance", pair.distance}});
  }
  json["pairs"] = std::move(pairs);
  return json.dump(2) + "\n";
}

bool ends_with(const std::string& text, const char* tail) {
  const std::string_view t(tail);
  return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

}  // namespace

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
      if (options->first == kStandardStream && options->second == kStandardStream) {
        std::fprintf(stderr,
                     "%sstandard input can be read only once\n"
                     "Run with --help for more information.\n",
                     prefix.c_str());
        return 2;
      }
      try {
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
        const std::vector<binimg::Peak> first = read_list(options->first);
        const std::vector<binimg::Peak> second = read_list(options->second);
        const binimg::PeakMatch match = binimg::match_peaks(first, second);
        const bool json = options->json || ends_with(options->output, ".json");
        const std::string text =
            json ? pairs_json(match, first, second) : pairs_csv(match, first, second);
        OutputSet outputs;
        std::FILE* const out = outputs.open(options->output);
        if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
          throw binimg::Error("cannot write " + display_name(options->output, true));
        }
        outputs.commit();
        return 0;
      } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%snot enough memory\n", prefix.c_str());
      } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n", prefix.c_str(), e.what());
      }
      return 1;
    };
  });
}

}  // namespace binimg_cli
