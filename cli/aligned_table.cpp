/*
 * Prints rows as aligned text while holding back no more than one block of them. Add collects rows
 * in held_, and Flush widens width_, formats the block and hands it to the sink as one piece. End
 * must follow the last Add, or the rows still held are never written.
 */
#include "cli/aligned_table.h"

#include <algorithm>
#include <utility>

namespace qm::cli {

namespace {

// UTF-8: one column per code point.
std::size_t Shown(const std::string& cell) {
  return static_cast<std::size_t>(
      std::count_if(cell.begin(), cell.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

}  // namespace

AlignedTable::AlignedTable(std::vector<std::string> header, std::vector<bool> right, TextSink out,
                           std::size_t look_ahead)
    : right_(std::move(right)),
      look_ahead_(look_ahead),
      out_(std::move(out)),
      width_(header.size()) {
  held_.push_back(std::move(header));
}

void AlignedTable::Add(std::vector<std::string> row) {
  held_.push_back(std::move(row));
  // The header shares held_ until the first Flush, so it is not counted: with look_ahead_ 2, the
  // first block goes out holding three entries.
  const std::size_t rows = held_.size() - (header_written_ ? 0 : 1);
  if (rows >= look_ahead_) Flush();
}

void AlignedTable::End() {
  Flush();
}

void AlignedTable::Flush() {
  for (const auto& row : held_)
    for (std::size_t i = 0; i < row.size(); ++i) width_[i] = std::max(width_[i], Shown(row[i]));
  std::string out;
  for (const auto& row : held_) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      const std::string pad(width_[i] - Shown(row[i]), ' ');
      line += right_[i] ? pad + row[i] : row[i] + pad;
      if (i + 1 < row.size()) line += "  ";
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line + "\n";
  }
  held_.clear();
  header_written_ = true;
  if (!out.empty()) out_(out);
}

}  // namespace qm::cli
