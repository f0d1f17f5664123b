// The several ports' board and summary on an 80-column terminal.
#include "cli/board_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cli/cli_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"

namespace qm::cli {
namespace {

std::string Text(std::string_view text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '\r', ' ');
  return s;
}

std::string WithoutSpaces(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
  return s;
}

// Sixteen ports as a Linux machine names its pseudo-terminals.
std::vector<std::string> SixteenPorts() {
  std::vector<std::string> ports;
  for (int i = 0; i < 16; ++i) ports.push_back("/dev/pts/" + std::to_string(i));
  return ports;
}

// The longest outcomes a job can end with: a step's message and the closing message, and a
// MAC job's end not recorded.
std::vector<std::string> LongOutcomes() {
  return {
      Text(text::kWriteDone),
      Text(text::kWriteErrorPrefix) + "11" + Text(text::kHexSuffix) + " / " +
          Text(text::kWriteAborted),
      Text(text::kAbnormalReplyPrefix) + "D0" + Text(text::kHexSuffix) + " / " +
          Text(text::kMacAborted) + Text(text::kCliEndNotRecorded),
      Text(text::kNoAnswer) + " / " + Text(text::kLedgerEndKept) + Text(text::kCliEndNotRecorded),
      "/dev/pts/15" + Text(text::kPortNotUsableSuffix)};
}

TEST(BoardLayout, CountsWideCharactersAsTwoColumns) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"", 0},
      {"/dev/pts/12", 11},
      {Text(text::kWriting), 13},           // three spaces, five wide characters
      {"QM5786の応答待ち (残り12秒)", 27},  // the kana and kanji are wide, the rest is not
      {"ｱ", 1},                             // half-width katakana
      {"\xff\xfe", 2},                      // not UTF-8: a column a byte
  };
  for (const auto& [text, columns] : cases) EXPECT_EQ(DisplayColumns(text), columns) << text;
  EXPECT_EQ(ClipToColumns("ab書き", 3), "ab");  // never half a wide character
  EXPECT_EQ(ClipToColumns("ab書き", 4), "ab書");
}

TEST(BoardLayout, SixteenPortsBoardLinesFitEightyColumns) {
  const auto ports = SixteenPorts();
  const std::size_t width = 11;  // "/dev/pts/15"
  std::vector<std::string> texts = LongOutcomes();
  for (std::string_view status :
       {text::kPreparing, text::kMacPreparing, text::kWriting, text::kReadingFile})
    texts.push_back(Text(status));
  texts.push_back(Text(text::kWaitingPrefix) + "3600" + Text(text::kWaitingSuffix));
  for (const std::string& port : ports)
    for (const std::string& text : texts)
      for (bool shown : {false, true}) {
        const std::string line = BoardLine({port, text, 7, 64, shown}, width, 80);
        EXPECT_LT(DisplayColumns(line), 80u) << line;
        EXPECT_EQ(line.rfind(port, 0), 0u) << line;
      }
  // What fits is kept whole, laid out as before.
  EXPECT_EQ(BoardLine({"/dev/pts/3", Text(text::kWriting), 32, 64, true}, width, 80),
            "/dev/pts/3   [##########..........]  50%    書き込み中");
  EXPECT_EQ(BoardLine({"/dev/pts/3", Text(text::kNoAnswer), 0, 0, false}, width, 80),
            "/dev/pts/3   " + Text(text::kNoAnswer));
}

TEST(BoardLayout, SixteenPortsSummaryFitsEightyColumnsAndKeepsEveryOutcome) {
  const auto ports = SixteenPorts();
  const auto outcomes = LongOutcomes();
  std::vector<SummaryRow> rows;
  for (std::size_t i = 0; i < ports.size(); ++i)
    rows.push_back({ports[i], 123.4, i % 2 ? "500000" : "-", i % 2 ? "AA:5C:2E:12:00:0F" : "-",
                    i % 2 ? "ok" : "program_state_error", outcomes[i % outcomes.size()]});

  const auto lines = SummaryLines(rows, 80);
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LT(DisplayColumns(line), 80u) << line;
    joined += line + "\n";
  }
  // Every row's outcome is there in order, on its own line or on the lines under the row.
  std::string expected = "portsecondsbit/sMACcodeoutcome\n";
  for (const SummaryRow& row : rows)
    expected += WithoutSpaces(row.port + "123.4" + row.bit_rate + row.mac + row.code + row.outcome);
  std::string got = WithoutSpaces(joined);
  got.erase(
      std::remove(got.begin() + static_cast<std::ptrdiff_t>(got.find('\n')) + 1, got.end(), '\n'),
      got.end());
  EXPECT_EQ(got, expected);

  // No terminal: one line a row, as wide as it is.
  const auto plain = SummaryLines(rows, 0);
  ASSERT_EQ(plain.size(), rows.size() + 1);
  EXPECT_EQ(plain[0],
            "port         seconds  bit/s   MAC                code                 outcome");
  EXPECT_EQ(plain[1],
            "/dev/pts/0     123.4  -       -                  program_state_error  " + outcomes[0]);
  EXPECT_EQ(plain[2],
            "/dev/pts/1     123.4  500000  AA:5C:2E:12:00:0F  ok                   " + outcomes[1]);
}

TEST(BoardLayout, WrapsAtSpacesAndFullStopsWhereItCan) {
  EXPECT_EQ(WrapToColumns("abc def ghi", 8), (std::vector<std::string>{"abc def", "ghi"}));
  EXPECT_EQ(WrapToColumns("書き込み中です。次へ", 16),
            (std::vector<std::string>{"書き込み中です。", "次へ"}));
  EXPECT_EQ(WrapToColumns("abcdefghij", 4), (std::vector<std::string>{"abcd", "efgh", "ij"}));
  EXPECT_EQ(WrapToColumns("", 10), (std::vector<std::string>{""}));
}

}  // namespace
}  // namespace qm::cli
