// The ledger's verdict on a job, as every front end gets it: each state the ledger can be found
// in, for a write job, a MAC job with a typed MAC and one with the ledger's next free MAC.
#include "job/ledger_verdict.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/test_util.h"

namespace qm {
namespace {

struct Expected {
  Verdict verdict;
  LedgerReason reason;
  bool told = false;  // the operator is warned that the job runs unrecorded
};

struct Case {
  std::string name;
  JobLedgerState state;
  ledger::Status status;  // Refused: why the ledger did not open
  Expected write;
  Expected typed_mac;
  Expected next_mac;
};

constexpr auto Ok = ledger::Status::Ok;
constexpr Expected kRun{Verdict::Run, LedgerReason::None};

Expected Unrecorded(LedgerReason reason, bool told) {
  return {Verdict::RunUnrecorded, reason, told};
}
Expected Refused(LedgerReason reason) {
  return {Verdict::Refuse, reason};
}

TEST(LedgerVerdictTest, EachStateForEachJobAndWhereItsMacComesFrom) {
  using enum LedgerReason;
  const std::vector<Case> cases = {
      {"opened", JobLedgerState::Opened, Ok, kRun, kRun, kRun},
      {"located, to be opened", JobLedgerState::Located, Ok, kRun, kRun, kRun},
      {"no ledger chosen", JobLedgerState::NoneChosen, Ok, Unrecorded(NoneChosen, false),
       Unrecorded(NoneChosen, false), Refused(NoneChosen)},
      {"none in the build, none named", JobLedgerState::NotInBuild, ledger::Status::NotAvailable,
       Unrecorded(NotInBuild, false), Unrecorded(NotInBuild, false), Refused(NotInBuild)},
      {"a named ledger of a kind the build lacks", JobLedgerState::Refused,
       ledger::Status::NotAvailable, Unrecorded(NamedNotInBuild, true), Refused(NamedNotInBuild),
       Refused(NamedNotInBuild)},
      {"a ledger that cannot be opened", JobLedgerState::Refused, ledger::Status::CannotOpen,
       Unrecorded(NotOpened, true), Refused(NotOpened), Refused(NotOpened)},
      {"a missing ledger file", JobLedgerState::Refused, ledger::Status::NoLedger,
       Unrecorded(NotOpened, true), Refused(NotOpened), Refused(NotOpened)},
      {"a server out of reach", JobLedgerState::Refused, ledger::Status::Unreachable,
       Unrecorded(NotOpened, true), Refused(NotOpened), Refused(NotOpened)},
      {"a newer ledger", JobLedgerState::Refused, ledger::Status::NewerSchema,
       Unrecorded(NotOpened, true), Refused(NotOpened), Refused(NotOpened)},
      {"the settings at fault", JobLedgerState::BadSettings, Ok, Unrecorded(BadSettings, true),
       Refused(BadSettings), Refused(BadSettings)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobLedger found;
    found.state = c.state;
    found.status = c.status;
    const struct {
      const char* job;
      ledger::JobKind kind;
      MacFrom from;
      Expected expected;
    } jobs[] = {
        {"write", ledger::JobKind::Write, MacFrom::Typed, c.write},
        {"write (the MAC's source no matter)", ledger::JobKind::Write, MacFrom::NextFree, c.write},
        {"typed MAC", ledger::JobKind::Mac, MacFrom::Typed, c.typed_mac},
        {"next free MAC", ledger::JobKind::Mac, MacFrom::NextFree, c.next_mac},
    };
    for (const auto& job : jobs) {
      SCOPED_TRACE(job.job);
      const LedgerVerdict verdict = DecideLedger(found, job.kind, job.from);
      EXPECT_EQ(verdict.verdict, job.expected.verdict);
      EXPECT_EQ(verdict.reason, job.expected.reason);
      EXPECT_EQ(verdict.runs(), job.expected.verdict != Verdict::Refuse);
      EXPECT_EQ(verdict.told(), job.expected.told);
    }
  }
}

// The verdict on ledgers as the operator's choices find them: no ledger runs a typed MAC and
// refuses the next free one; a named ledger that is missing (or of a kind this build lacks)
// refuses both and runs a write job with the warning.
TEST(LedgerVerdictTest, OnTheLedgersTheOperatorsChoicesFind) {
  const JobLedger none = OpenJobLedger(LedgerChoice{"", true});
  ASSERT_EQ(none.state, JobLedgerState::NoneChosen);
  EXPECT_EQ(DecideLedger(none, ledger::JobKind::Mac, MacFrom::Typed).verdict,
            Verdict::RunUnrecorded);
  EXPECT_EQ(DecideLedger(none, ledger::JobKind::Mac, MacFrom::NextFree).verdict, Verdict::Refuse);
  EXPECT_FALSE(DecideLedger(none, ledger::JobKind::Write).told());

  test::TempDir dir;
  const JobLedger missing = OpenJobLedger(LedgerChoice{(dir.path() / "absent.sqlite").string()});
  ASSERT_EQ(missing.state, JobLedgerState::Refused);
  for (const MacFrom from : {MacFrom::Typed, MacFrom::NextFree})
    EXPECT_EQ(DecideLedger(missing, ledger::JobKind::Mac, from).verdict, Verdict::Refuse);
  const LedgerVerdict write = DecideLedger(missing, ledger::JobKind::Write);
  EXPECT_EQ(write.verdict, Verdict::RunUnrecorded);
  EXPECT_TRUE(write.told());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "absent.sqlite"));  // nothing was made
}

}  // namespace
}  // namespace qm
