// The MACs of several ports claimed in one round: the k-th port the k-th lowest free MAC, with
// its board in the job's record; the ports after the free MACs ran out refused with the round's
// reason; nothing free, none claimed.
#include "job/mac_round.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "feedback/ledger_texts.h"
#include "ledger/open_ledger.h"
#include "tests/test_util.h"

namespace qm {
namespace {

TEST(MacRound, TheFirstPortsInOrderTakeTheFreeMacsAndTheRestAreRefused) {
  test::TempDir dir;
  auto opened = ledger::OpenLedger((dir.path() / "round.sqlite").string());
  ASSERT_TRUE(opened.ok()) << ledger::DetailText(opened.detail);
  ledger::Ledger& book = *opened.value;
  ASSERT_TRUE(book.SetRange({{0x20, 0x00, 0x00}, {0x20, 0x00, 0x01}}).ok());
  const std::vector<std::string> ports = {"P1", "P2", "P3"};

  const MacRound round(book, ports, {9600, 19200, 38400}, {"B-1", "B-2", "B-3"});
  EXPECT_EQ(round.claimed(), 2u);
  EXPECT_FALSE(round.none_claimed());
  EXPECT_FALSE(round.ledger_failed());  // too few free MACs is no failure of the ledger
  EXPECT_EQ(round.refusal(), ledger::FewerFreeText(2, 3));
  for (std::size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const MacRequest request = round.Request(k);
    ASSERT_TRUE(request.reserved);
    EXPECT_EQ(request.reserved->suffix, (MacSuffix{0x20, 0x00, static_cast<std::uint8_t>(k)}));
    EXPECT_FALSE(request.refused);
    EXPECT_FALSE(request.typed);
  }
  const MacRequest last = round.Request(2);
  EXPECT_FALSE(last.reserved);
  EXPECT_EQ(last.refused, std::optional<std::string>(ledger::FewerFreeText(2, 3)));

  // The records the round started carry each port's board and rate.
  const auto jobs = book.Jobs({});
  ASSERT_TRUE(jobs.ok());
  ASSERT_EQ(jobs.value.size(), 2u);
  std::vector<std::string> boards;
  for (const ledger::JobRow& row : jobs.value) boards.push_back(row.record.board);
  std::sort(boards.begin(), boards.end());
  EXPECT_EQ(boards, (std::vector<std::string>{"B-1", "B-2"}));

  const MacRound none(book, ports, {}, {});
  EXPECT_TRUE(none.none_claimed());
  EXPECT_FALSE(none.ledger_failed());
  EXPECT_FALSE(none.refusal().empty());
  EXPECT_TRUE(none.Request(0).refused);
}

}  // namespace
}  // namespace qm
