/*
 * Builds one CSV line from a list of cells, guarding and quoting each cell before it is joined on.
 */
#include "cli/csv.h"

#include <string_view>

namespace qm::cli {

namespace {

std::string CsvCell(const std::string& cell) {
  std::string safe = cell;
  if (!safe.empty() && std::string_view("=+-@").find(safe.front()) != std::string_view::npos)
    safe.insert(0, "'");
  // The guard has already run, so =1,2 ends up with its ' inside the quotes: "'=1,2".
  if (safe.find_first_of(",\"\r\n") == std::string::npos) return safe;
  std::string quoted = "\"";
  for (char c : safe) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

std::string CsvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (const std::string& cell : cells) line += (line.empty() ? "" : ",") + CsvCell(cell);
  return line + "\n";
}

}  // namespace qm::cli
