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

// A round's job whose board passed, or whose board an earlier job of the round has, is refused
// alone; the others claim as if it were not there, in their order, and a rework runs the passed
// board on its own MAC.
TEST(MacRound, ABoardThatPassedOrIsGivenTwiceIsRefusedAloneAndTheOthersClaim) {
  test::TempDir dir;
  auto opened = ledger::OpenLedger((dir.path() / "round.sqlite").string());
  ASSERT_TRUE(opened.ok()) << ledger::DetailText(opened.detail);
  ledger::Ledger& book = *opened.value;
  ASSERT_TRUE(book.SetRange({{0x20, 0x00, 0x00}, {0x20, 0x00, 0x0F}}).ok());
  const MacRound first(book, {"P1"}, {}, {"B-1"});
  ASSERT_TRUE(first.Request(0).reserved);
  ASSERT_TRUE(book.Finish(*first.Request(0).reserved, ledger::JobEnd::Succeeded,
                          ledger::JobClose{"ok", {}, "done"})
                  .ok());

  const MacRound round(book, {"P1", "P2", "P3", "P4"}, {}, {"B-2", "B-1", "B-2", "B-3"});
  EXPECT_EQ(round.claimed(), 2u);
  EXPECT_EQ(round.refusal(), "");  // every job the ledger was asked for got one
  const MacRequest passed = round.Request(1);
  EXPECT_EQ(passed.refused_as, ledger::Status::BoardPassed);
  ASSERT_TRUE(passed.refused && passed.refused_entry);
  EXPECT_EQ(passed.refused_entry->suffix, (MacSuffix{0x20, 0x00, 0x00}));
  EXPECT_EQ(passed.refused->rfind("board B-1 passed with AA:5C:2E:20:00:00 (on P1", 0), 0u)
      << *passed.refused;
  EXPECT_EQ(round.Request(2).refused, std::optional<std::string>(ledger::BoardTwiceText("B-2")));
  EXPECT_EQ(round.Request(2).refused_as, ledger::Status::AlreadyReserved);
  ASSERT_TRUE(round.Request(0).reserved && round.Request(3).reserved);
  EXPECT_EQ(round.Request(0).reserved->suffix, (MacSuffix{0x20, 0x00, 0x01}));
  EXPECT_EQ(round.Request(3).reserved->suffix, (MacSuffix{0x20, 0x00, 0x02}));

  const MacRound rework(book, {"P1"}, {}, {"B-1"}, {}, {true});
  ASSERT_TRUE(rework.Request(0).reserved);
  EXPECT_EQ(rework.Request(0).reserved->suffix, (MacSuffix{0x20, 0x00, 0x00}));
}

}  // namespace
}  // namespace qm
