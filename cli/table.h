// A table of records written where an option names it: CSV (one header line, then one row a
// record, as pandas.read_csv and spreadsheets take it) or JSON, chosen by the name's extension.
//
// table_format_of(path): JSON for a name ending in ".json" (any case), CSV for every other name
// and for "-" (standard output).
//
// write_table(outputs, path, table) renders the table and writes it through the OutputSet, so it
// is committed with the job's other outputs. CSV: the column names, then each row, cells in column
// order; an empty cell is an empty field, a bool is true or false, a real number has the
// shortest digits that read back as the same value (a float's own digits for a float), and a text
// holding a comma, a quote or a line break is quoted with its quotes doubled. JSON: one object
// holding `meta`'s members first, then `records` (the table's name for its rows) as an array of
// objects keyed by the column names, an empty cell as null; what only the JSON form carries (a
// threshold and the figures that chose it, a total) goes into `meta`. A row whose length is not
// the header's is a programming error, refused with std::logic_error before anything is written.
// "cannot write NAME" (binimg::Error) when the bytes do not all go out.
#pragma once

#include <nlohmann/json.hpp>

#include <concepts>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "command.h"

namespace binimg_cli {

enum class TableFormat { csv, json };

TableFormat table_format_of(const std::string& path);

// One cell: empty, a whole number, a real number (double or float), a text or a bool.
class Cell {
 public:
  Cell() = default;
  template <std::integral Integer>
  requires(!std::same_as<Integer, bool>) Cell(Integer value)
      : value_(static_cast<std::int64_t>(value)) {}
  Cell(double value) : value_(value) {}
  Cell(float value) : value_(value) {}
  Cell(bool value) : value_(value) {}
  Cell(std::string value) : value_(std::move(value)) {}
  Cell(const char* value) : value_(std::string(value)) {}

  using Value = std::variant<std::monostate, std::int64_t, double, float, bool, std::string>;
  const Value& value() const noexcept { return value_; }

 private:
  Value value_;
};

struct Table {
  std::string records;  // the JSON member holding the rows: "regions", "pairs", "peaks"
  std::vector<std::string> columns;
  std::vector<std::vector<Cell>> rows;
  nlohmann::ordered_json meta = nlohmann::ordered_json::object();  // the JSON form only
};

// A cell as JSON, for `meta` members that hold cells too (a float keeps its own digits).
nlohmann::ordered_json json_value(const Cell& cell);

std::string table_csv(const Table& table);
std::string table_json(const Table& table);

void write_table(OutputSet& outputs, const std::string& path, const Table& table,
                 TableFormat format);
inline void write_table(OutputSet& outputs, const std::string& path, const Table& table) {
  write_table(outputs, path, table, table_format_of(path));
}

}  // namespace binimg_cli
