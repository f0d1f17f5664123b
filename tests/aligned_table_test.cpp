// A table written as its rows come: aligned as a whole within its look-ahead, and block by block
// beyond it, each block as wide as every row before it needed; right-aligned columns and UTF-8
// cells counted by code points.
#include "cli/aligned_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::cli {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The table's text, and what had been written when each row was added.
struct Written {
  std::string text;
  std::vector<std::string> after_each;
};

Written Write(const Rows& rows, std::size_t look_ahead) {
  Written written;
  AlignedTable table(
      {"n", "name"}, {true, false}, [&](std::string_view piece) { written.text += piece; },
      look_ahead);
  for (const auto& row : rows) {
    table.Add(row);
    written.after_each.push_back(written.text);
  }
  table.End();
  return written;
}

TEST(AlignedTable, AlignsWithinItsLookAheadAndWidensBlockByBlockBeyondIt) {
  struct Case {
    const char* what;
    Rows rows;
    std::size_t look_ahead;
    std::string text;
  } const cases[] = {
      {"no rows: the header alone", {}, 2, "n  name\n"},
      {"within the look-ahead: one alignment for all, the widest row last",
       {{"1", "a"}, {"22", "b"}, {"333", "日本語の名前"}},
       3,
       "  n  name\n  1  a\n 22  b\n333  日本語の名前\n"},
      {"beyond it: a block is as wide as the rows so far need, never narrower",
       {{"1", "a"}, {"2", "b"}, {"333", "c"}, {"4", "d"}, {"5", "e"}},
       2,
       "n  name\n1  a\n2  b\n"
       "333  c\n  4  d\n"
       "  5  e\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Write(c.rows, c.look_ahead).text, c.text) << c.what;
}

TEST(AlignedTable, WritesEachBlockOnceItIsFullAndNothingBefore) {
  const Written written = Write({{"1", "a"}, {"2", "b"}, {"3", "c"}}, 2);
  EXPECT_EQ(written.after_each[0], "");
  EXPECT_EQ(written.after_each[1], "n  name\n1  a\n2  b\n");
  EXPECT_EQ(written.after_each[2], written.after_each[1]);  // held until the block fills or ends
  EXPECT_EQ(written.text, written.after_each[1] + "3  c\n");
}

}  // namespace
}  // namespace qm::cli
