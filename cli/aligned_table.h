// A table for the terminal, written as its rows come: cells padded to their column's width,
// two spaces apart, no trailing blanks, each line ended by "\n". A column is as wide as its
// widest cell (one column per UTF-8 code point) among the header and the rows read so far,
// looked at `look_ahead` rows at a time: a table of up to that many rows is aligned as a whole,
// and a longer one block by block, each block as wide as every row before it needed, so that
// the table holds no more than one block whatever its length.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cli {

// Where a listing's text goes, piece by piece: standard output, or a string.
using TextSink = std::function<void(std::string_view)>;

class AlignedTable {
 public:
  static constexpr std::size_t kLookAhead = 1000;

  // `right`: for each column, whether it is aligned to the right.
  AlignedTable(std::vector<std::string> header, std::vector<bool> right, TextSink out,
               std::size_t look_ahead = kLookAhead);
  // One row, as many cells as the header.
  void Add(std::vector<std::string> row);
  // Writes the rows held (the header too, when nothing was written yet).
  void End();

 private:
  void Flush();

  std::vector<bool> right_;
  std::size_t look_ahead_;
  TextSink out_;
  std::vector<std::size_t> width_;
  std::vector<std::vector<std::string>> held_;  // the header first, until it is written
  bool header_written_ = false;
};

}  // namespace qm::cli
