/*
 * Renders a Table as CSV or JSON text and writes it to an output. write_table picks the renderer,
 * and both renderers first compare every row's length with the header, so a malformed table fails
 * before its output is opened. Cells are turned into text or JSON by visiting their variant, and
 * real numbers in CSV and floats in JSON share number() for their digits.
 */
#include "table.h"

#include <charconv>
#include <cstdio>
#include <stdexcept>

namespace binimg_cli {

namespace {

// The shortest text that reads back as the same value.
template <typename Real>
std::string number(Real value) {
  char text[64];
  // std::to_chars writes no terminating zero, so the string is built from the start and the
  // returned end pointer. The 64 characters are ample for the shortest form of a float or double.
  return std::string(text, std::to_chars(text, text + sizeof text, value).ptr);
}

// A text without special characters passes unchanged; a"b becomes "a""b".
std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

std::string csv_cell(const Cell& cell) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return "";
        } else if constexpr (std::is_same_v<T, bool>) {
          return v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, std::string>) {
          return csv_field(v);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return std::to_string(v);
        } else {
          return number(v);
        }
      },
      cell.value());
}

}  // namespace

// The lambda names its return type because std::visit needs one common type, while the branches
// yield null, a double or the stored value.
nlohmann::ordered_json json_value(const Cell& cell) {
  return std::visit(
      [](const auto& v) -> nlohmann::ordered_json {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          return nullptr;
        } else if constexpr (std::is_same_v<T, float>) {
          // As a double, 0.75f stays 0.75 but 0.1f would print 0.10000000149011612: its own
          // shortest digits, read back as a double, are what the reader expects.
          return std::stod(number(v));
        } else {
          return v;
        }
      },
      cell.value());
}

namespace {

// Later steps index columns by a cell's position, so a longer row would read past the names.
void check_rows(const Table& table) {
  for (const std::vector<Cell>& row : table.rows) {
    if (row.size() != table.columns.size()) {
      throw std::logic_error("table " + table.records + ": a row of " + std::to_string(row.size()) +
                             " cells under " + std::to_string(table.columns.size()) + " columns");
    }
  }
}

}  // namespace

TableFormat table_format_of(const std::string& path) {
  // As with image names, the extension's case does not matter.
  const std::string_view tail = ".json";
  // Keeps the subtraction below from wrapping round for short names. "OUT.JSON" is compared from
  // index 8 - 5 = 3.
  if (path.size() < tail.size()) {
    return TableFormat::csv;
  }
  for (std::size_t i = 0; i < tail.size(); ++i) {
    const char c = path[path.size() - tail.size() + i];
    // Folds the ASCII capitals only, so the result does not depend on the locale.
    if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != tail[i]) {
      return TableFormat::csv;
    }
  }
  return TableFormat::json;
}

std::string table_csv(const Table& table) {
  check_rows(table);
  std::string csv;
  // Serves header and rows alike: commas go between cells only, and the caller supplies the
  // function that turns a cell into text.
  const auto line = [&](const auto& cells, const auto& text_of) {
    for (std::size_t i = 0; i < cells.size(); ++i) {
      if (i != 0) {
        csv += ',';
      }
      csv += text_of(cells[i]);
    }
    csv += '\n';
  };
  line(table.columns, csv_field);
  for (const std::vector<Cell>& row : table.rows) {
    line(row, csv_cell);
  }
  return csv;
}

std::string table_json(const Table& table) {
  check_rows(table);
  // Starting from a copy of meta puts its members first. A member there with the name in
  // table.records would be overwritten at the end.
  nlohmann::ordered_json json = table.meta;
  nlohmann::ordered_json records = nlohmann::ordered_json::array();
  for (const std::vector<Cell>& row : table.rows) {
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    for (std::size_t i = 0; i < row.size(); ++i) {
      // Column names have to be distinct, or a later cell would replace an earlier one in the
      // record.
      record[table.columns[i]] = json_value(row[i]);
    }
    records.push_back(std::move(record));
  }
  json[table.records] = std::move(records);
  return json.dump(2) + "\n";
}

void write_table(OutputSet& outputs, const std::string& path, const Table& table,
                 TableFormat format) {
  const std::string text = format == TableFormat::json ? table_json(table) : table_csv(table);
  std::FILE* const out = outputs.open(path);
  if (std::fwrite(text.data(), 1, text.size(), out) != text.size()) {
    throw binimg::Error("cannot write " + display_name(path, true));
  }
}

}  // namespace binimg_cli
