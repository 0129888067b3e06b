// The command's shared parts in process: the numeric option checks every subcommand uses and the
// tables its CSV and JSON outputs are made from.
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "command.h"
#include "table.h"

namespace {

using binimg_cli::Cell;
using binimg_cli::Table;

// The two tests fill error differently: the whole number rows give only the refused text, which
// the loop wraps into the message, while the real number rows give the whole message.
struct CheckCase {
  const char* text;
  const char* error;  // what the parse reports, empty when the value is taken
};

// Puts the check through a real CLI11 parse, so the result carries the option's name as a user
// would see it. The value is bound to a string, which leaves the check as the only thing that can
// refuse the text.
std::string parse_error(const CLI::Validator& check, const std::string& text) {
  CLI::App app;
  std::string value;
  app.add_option("-v,--value", value)->check(check);
  try {
    app.parse(std::vector<std::string>{text, "--value"});  // CLI11 takes them in reverse
  } catch (const CLI::ParseError& e) {
    // Shows that the text reached the check; another kind of parse error, such as a missing
    // argument, has a different exit code and fails here.
    EXPECT_EQ(e.get_exit_code(), static_cast<int>(CLI::ExitCodes::ValidationError)) << text;
    return e.what();
  }
  return "";
}

TEST(OptionChecks, WholeNumbersInRange) {
  const CLI::Validator jobs = binimg_cli::whole_in(1, binimg_cli::kMaxJobs);
  const std::string range = " is not a whole number from 1 to 1024";
  // Both ends of the range are taken and the numbers just outside refused. The twenty digit value
  // is past what 64 bits hold and must come back in the message as typed, not wrapped round to
  // some other number.
  for (const CheckCase& c : std::vector<CheckCase>{
           {"1", ""},
           {"1024", ""},
           {"+3", ""},
           {"0", "0"},
           {"1025", "1025"},
           {"-1", "-1"},
           {"1.5", "1.5"},
           {"2x", "2x"},
           {"99999999999999999999", "99999999999999999999"},
       }) {
    // For the row 0 this gives "--value: 0 is not a whole number from 1 to 1024"; an empty error
    // stays empty, which stands for a value that is taken.
    const std::string want = *c.error == '\0' ? "" : std::string("--value: ") + c.error + range;
    EXPECT_EQ(parse_error(jobs, c.text), want) << c.text;
  }
  // No upper bound: the message does not name the type's largest value.
  EXPECT_EQ(parse_error(binimg_cli::whole_in(0, std::numeric_limits<std::int64_t>::max()), "-2"),
            "--value: -2 is not a whole number of 0 or more");
}

TEST(OptionChecks, RealNumbersFiniteAndInRange) {
  // 1e300 fits a double, while 1e400 is past its largest value, about 1.8e308, and counts as not
  // finite. Hexadecimal and a trailing space are refused although C's strtod would read a number
  // from both; the space stays in the message, hence the two blanks after the 3.
  for (const CheckCase& c : std::vector<CheckCase>{
           {"30", ""},
           {"-30.5", ""},
           {"1e300", ""},
           {"nan", "--value: nan is not a finite number"},
           {"-inf", "--value: -inf is not a finite number"},
           {"1e400", "--value: 1e400 is not a finite number"},
           {"0x10", "--value: 0x10 is not a finite number"},
           {"3 ", "--value: 3  is not a finite number"},
       }) {
    EXPECT_EQ(parse_error(binimg_cli::finite_real(), c.text), c.error) << c.text;
  }
  EXPECT_EQ(parse_error(binimg_cli::real_in(0, 1), "1.5"),
            "--value: 1.5 is not a number from 0 to 1");
}

TEST(Tables, FormatByExtension) {
  using binimg_cli::TableFormat;
  // Only the last extension counts and its case does not, so a.json.txt is CSV. A bare "json" has
  // no extension, and standard output, "-", has none either; both fall back to CSV.
  for (const auto& [path, format] : std::vector<std::pair<std::string, TableFormat>>{
           {"regions.json", TableFormat::json},
           {"REGIONS.JSON", TableFormat::json},
           {"dir/a.Json", TableFormat::json},
           {"regions.csv", TableFormat::csv},
           {"regions", TableFormat::csv},
           {"json", TableFormat::csv},
           {"-", TableFormat::csv},
           {"a.json.txt", TableFormat::csv},
       }) {
    EXPECT_EQ(binimg_cli::table_format_of(path), format) << path;
  }
}

Table sample() {
  Table table;
  table.records = "rows";
  table.columns = {"n", "x", "share", "kept", "name", "end"};
  // One cell of each kind: integer, double, float, bool, text and empty. 0.1f widened to a double
  // would print as 0.10000000149011612, so the 0.1 expected below holds only if floats are written
  // at their own precision. Each row needs as many cells as there are columns, six here.
  table.rows = {{1, 0.5, 0.1f, true, "plain", Cell()}, {-7, 2.0, 0.75f, false, "a,b \"c\"", 3}};
  table.meta["total"] = 4.5;
  // array() rather than braces: a one-element brace list is a value under clang, an array under
  // g++.
  table.meta["drops"] = nlohmann::ordered_json::array({binimg_cli::json_value(0.1f)});
  return table;
}

TEST(Tables, CsvIsOneHeaderLineThenOneRowARecord) {
  // The meta values do not appear in CSV. An empty cell leaves nothing after its comma, 2.0 loses
  // its fraction, and text holding a comma or a quote is quoted with its inner quotes doubled.
  EXPECT_EQ(binimg_cli::table_csv(sample()),
            "n,x,share,kept,name,end\n"
            "1,0.5,0.1,true,plain,\n"
            "-7,2,0.75,false,\"a,b \"\"c\"\"\",3\n");
}

TEST(Tables, JsonHoldsTheMetaThenTheRecords) {
  // The key of the record list is the table's records name, "rows". Unlike CSV, 2.0 keeps its
  // fraction here and an empty cell becomes null.
  EXPECT_EQ(binimg_cli::table_json(sample()),
            "{\n"
            "  \"total\": 4.5,\n"
            "  \"drops\": [\n    0.1\n  ],\n"
            "  \"rows\": [\n"
            "    {\n      \"n\": 1,\n      \"x\": 0.5,\n      \"share\": 0.1,\n"
            "      \"kept\": true,\n      \"name\": \"plain\",\n      \"end\": null\n    },\n"
            "    {\n      \"n\": -7,\n      \"x\": 2.0,\n      \"share\": 0.75,\n"
            "      \"kept\": false,\n      \"name\": \"a,b \\\"c\\\"\",\n      \"end\": 3\n    }\n"
            "  ]\n"
            "}\n");
}

TEST(Tables, ARowOfTheWrongLengthIsRefused) {
  Table table = sample();
  // Two cells against six columns. Both writers must throw rather than give a record whose values
  // have slipped under the wrong names.
  table.rows.push_back({1, 2});
  EXPECT_THROW(binimg_cli::table_csv(table), std::logic_error);
  EXPECT_THROW(binimg_cli::table_json(table), std::logic_error);
}

}  // namespace
