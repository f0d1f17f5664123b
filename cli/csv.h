// Comma-separated values as every --csv listing of qm5786cli writes them: one writer, so that
// each listing quotes and guards its cells alike.
#pragma once

#include <string>
#include <vector>

namespace qm::cli {

// One line of cells, "," between them, ended by "\n" (RFC 4180: a cell holding a comma, a
// quote or a line break is quoted, its quotes doubled). A cell that begins with = + - or @
// gets a leading ' so that a spreadsheet never takes it as a formula.
std::string CsvLine(const std::vector<std::string>& cells);

}  // namespace qm::cli
