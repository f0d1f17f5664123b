/*
 * Keeps a statement's rows as one flat list of cells and reads them back by row and column.
 * StartRow comes first, then exactly that many Add or AddNull calls, or later cells shift. The
 * readers go through Cell and convert what they find.
 */
#include "ledger/ledger_store.h"

#include <cstdlib>

namespace qm::ledger {

namespace {
const Value kNull;
}  // namespace

// Row 2, column 3 of five columns is cell 13. Anything outside reads as NULL.
const Value& HeldRows::Cell(int row, int column) const {
  const auto at = static_cast<std::size_t>(row) * static_cast<std::size_t>(columns_) +
                  static_cast<std::size_t>(column);
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_ || at >= cells_.size())
    return kNull;
  return cells_[at];
}

bool HeldRows::IsNull(int row, int column) const {
  return std::holds_alternative<std::monostate>(Cell(row, column));
}

std::int64_t HeldRows::Int(int row, int column) const {
  const Value& cell = Cell(row, column);
  if (const auto* number = std::get_if<std::int64_t>(&cell)) return *number;
  // Takes the leading decimal digits; text without any gives 0.
  if (const auto* text = std::get_if<std::string>(&cell))
    return std::strtoll(text->c_str(), nullptr, 10);
  return 0;
}

std::string HeldRows::Text(int row, int column) const {
  const Value& cell = Cell(row, column);
  if (const auto* text = std::get_if<std::string>(&cell)) return *text;
  if (const auto* number = std::get_if<std::int64_t>(&cell)) return std::to_string(*number);
  return {};
}

// Text is false, even "1".
bool HeldRows::Bool(int row, int column) const {
  const Value& cell = Cell(row, column);
  const auto* number = std::get_if<std::int64_t>(&cell);
  return number && *number != 0;
}

void HeldRows::Clear() {
  cells_.clear();
  columns_ = 0;
  rows_ = 0;
}

void HeldRows::StartRow(int columns) {
  columns_ = columns;
  ++rows_;
}

}  // namespace qm::ledger
