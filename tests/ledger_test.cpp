// The MAC ledger: one table of cases run against each back end through its factory, the SQLite
// file's own properties, and eight processes taking suffixes from one file at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "ledger/ledger.h"
#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "ledger/sqlite_ledger.h"
#include "tests/test_util.h"

namespace qm::ledger {
namespace {

using test::TempDir;

MacSuffix Mac(std::string_view text) {
  std::optional<MacSuffix> mac = ParseMacArgument(text);
  EXPECT_TRUE(mac) << text;
  return mac.value_or(MacSuffix{});
}

// A back end under test: opens a ledger in a fresh place (twice on the same place gives two
// connections to one ledger, as two processes have).
struct Backend {
  std::string name;
  std::function<std::unique_ptr<Ledger>(const TempDir& dir)> open;
};

std::unique_ptr<Ledger> OpenSqliteIn(const TempDir& dir) {
  Outcome<std::unique_ptr<Ledger>> opened = OpenLedger((dir.path() / "ledger.sqlite").string());
  EXPECT_TRUE(opened.ok()) << opened.detail;
  return std::move(opened.value);
}

// One step of a case. `arg` is a range, a suffix, or for the ends the reserved suffix.
enum class Op {
  SetRange,
  Next,        // expect: the suffix given
  Typed,       // a typed suffix, no duplicate allowed
  TypedAgain,  // a typed suffix with allow_duplicate
  Succeed,     // Finish the suffix's latest reservation; expect: the new state
  FailBefore,
  FailAfter,
  Release,  // expect: the entry's state afterwards
  State,    // expect: the suffix's state, or "" when the ledger does not hold it
  Stats,    // expect: "free reserved used possibly-written"
  Reopen,   // drops the connection without finishing anything (a killed job)
};
struct Step {
  Step(Op o, std::string a = "", Status s = Status::Ok, std::string e = "")
      : op(o), arg(std::move(a)), status(s), expect(std::move(e)) {}
  Op op;
  std::string arg;
  Status status;
  std::string expect;
};
struct Case {
  std::string name;
  std::vector<Step> steps;
};

const Case kCases[] = {
    {"lowest free first, exhausted after the last",
     {{Op::SetRange, "12:00:00-12:00:02"},
      {Op::Next, "", Status::Ok, "12:00:00"},
      {Op::Next, "", Status::Ok, "12:00:01"},
      {Op::Succeed, "12:00:00", Status::Ok, "used"},
      {Op::Next, "", Status::Ok, "12:00:02"},
      {Op::Next, "", Status::Exhausted},
      {Op::Stats, "", Status::Ok, "0 2 1 0"}}},
    {"a job that failed before its first record gives the suffix back",
     {{Op::SetRange, "00:00:00-00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::FailBefore, "00:00:00", Status::Ok, "free"},
      {Op::Next, "", Status::Ok, "00:00:00"}}},
    {"a job that failed after its first record: possibly written, never given out again",
     {{Op::SetRange, "00:00:00-00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::FailAfter, "00:00:00", Status::Ok, "possibly written"},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::Succeed, "00:00:01", Status::Ok, "used"},
      {Op::Next, "", Status::Exhausted},
      {Op::Stats, "", Status::Ok, "0 0 1 1"},
      {Op::Release, "00:00:00", Status::Ok, "free"},
      {Op::Next, "", Status::Ok, "00:00:00"}}},
    {"a killed job's reservation stays reserved until released",
     {{Op::SetRange, "00:00:00-00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Reopen},
      {Op::State, "00:00:00", Status::Ok, "reserved"},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::Reopen},
      {Op::Next, "", Status::Exhausted},
      {Op::Release, "00:00:00", Status::Ok, "free"},
      {Op::Next, "", Status::Ok, "00:00:00"}}},
    {"release: used refused, unknown refused, free stays free",
     {{Op::SetRange, "00:00:00-00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Succeed, "00:00:00", Status::Ok, "used"},
      {Op::Release, "00:00:00", Status::StillUsed},
      {Op::State, "00:00:00", Status::Ok, "used"},
      {Op::Release, "99:00:00", Status::NotInLedger},
      {Op::Release, "00:00:01", Status::Ok, "free"},
      {Op::Stats, "", Status::Ok, "1 0 1 0"}}},
    {"a typed MAC used once is refused, and allowed again on request",
     {{Op::Typed, "12:34:56"},
      {Op::Succeed, "12:34:56", Status::Ok, "used"},
      {Op::Typed, "12:34:56", Status::AlreadyUsed},
      {Op::TypedAgain, "12:34:56"},
      {Op::State, "12:34:56", Status::Ok, "reserved"},
      {Op::FailBefore, "12:34:56", Status::Ok, "used"},  // what it was before the attempt
      {Op::TypedAgain, "12:34:56"},
      {Op::Succeed, "12:34:56", Status::Ok, "used"},
      {Op::Stats, "", Status::Ok, "0 0 1 0"}}},
    {"a typed MAC another job holds is refused; one in the range is not given out by next",
     {{Op::SetRange, "00:00:00-00:00:02"},
      {Op::Typed, "00:00:00"},
      {Op::Typed, "00:00:00", Status::AlreadyReserved},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::FailBefore, "00:00:00", Status::Ok, "free"},
      {Op::Next, "", Status::Ok, "00:00:00"}}},
    {"a typed MAC outside the range: free again after a failure before its first record",
     {{Op::Typed, "AB:CD:EF"},
      {Op::FailBefore, "AB:CD:EF", Status::Ok, "free"},
      {Op::Typed, "AB:CD:EF"},
      {Op::FailAfter, "AB:CD:EF", Status::Ok, "possibly written"},
      {Op::Typed, "AB:CD:EF"},  // re-flashing the device that may hold it
      {Op::Stats, "", Status::Ok, "0 1 0 0"}}},
    {"no range: next refused",
     {{Op::Next, "", Status::NoRange}, {Op::Stats, "", Status::Ok, "0 0 0 0"}}},
    {"the range grows, and shrinks only past free suffixes",
     {{Op::SetRange, "00:00:10-00:00:11"},
      {Op::Next, "", Status::Ok, "00:00:10"},
      {Op::Succeed, "00:00:10", Status::Ok, "used"},
      {Op::SetRange, "00:00:0E-00:00:13"},
      {Op::Stats, "", Status::Ok, "5 0 1 0"},
      {Op::Next, "", Status::Ok, "00:00:0E"},
      {Op::SetRange, "00:00:11-00:00:13", Status::RangeDropsEntry},
      {Op::SetRange, "00:00:0F-00:00:13", Status::RangeDropsEntry},  // 0E is reserved
      {Op::Stats, "", Status::Ok, "4 1 1 0"},
      {Op::SetRange, "00:00:0E-00:00:10"},  // 11 to 13 were free
      {Op::Stats, "", Status::Ok, "1 1 1 0"},
      {Op::State, "00:00:13", Status::Ok, ""},
      {Op::SetRange, "00:00:10-00:00:0E", Status::BadRange}}},
    {"a job that succeeds after its suffix was released still marks it used",
     {{Op::SetRange, "00:00:00-00:00:00"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Release, "00:00:00", Status::Ok, "free"},
      {Op::Succeed, "00:00:00", Status::Ok, "used"},
      {Op::Next, "", Status::Exhausted}}},
};

class LedgerCases : public testing::TestWithParam<Backend> {};

std::string StatsText(const Stats& s) {
  std::ostringstream out;
  out << s.free << " " << s.reserved << " " << s.used << " " << s.possibly_written;
  return out.str();
}

TEST_P(LedgerCases, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::unique_ptr<Ledger> ledger = GetParam().open(dir);
    ASSERT_TRUE(ledger);
    std::map<std::uint32_t, Reservation> held;  // each suffix's latest reservation
    int index = 0;
    for (const Step& step : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++) + " " + step.arg);
      Status status = Status::Ok;
      std::string got;
      const JobInfo job{"/dev/ttyUSB" + std::to_string(index), "bench", "operator"};
      auto end = [&](JobEnd how) {
        const Outcome<EntryState> ended =
            ledger->Finish(held.at(SuffixValue(Mac(step.arg))), how, "closing words");
        status = ended.status;
        got = std::string(StateName(ended.value));
      };
      auto reserved = [&](const Outcome<Reservation>& r) {
        status = r.status;
        if (r.ok()) {
          held[SuffixValue(r.value.suffix)] = r.value;
          got = FormatMacSuffix(r.value.suffix);
        }
      };
      switch (step.op) {
        case Op::SetRange:
          status = ledger->SetRange(ParseRange(step.arg).value()).status;
          break;
        case Op::Next:
          reserved(ledger->ReserveNext(job));
          break;
        case Op::Typed:
        case Op::TypedAgain:
          reserved(ledger->RecordTyped(Mac(step.arg), job, step.op == Op::TypedAgain));
          got.clear();
          break;
        case Op::Succeed:
          end(JobEnd::Succeeded);
          break;
        case Op::FailBefore:
          end(JobEnd::FailedBeforeFirstRecord);
          break;
        case Op::FailAfter:
          end(JobEnd::FailedAfterFirstRecord);
          break;
        case Op::Release: {
          const Outcome<Entry> released = ledger->Release(Mac(step.arg));
          status = released.status;
          if (released.ok()) got = std::string(StateName(released.value.state));
          break;
        }
        case Op::State: {
          const Outcome<std::optional<Entry>> found = ledger->Find(Mac(step.arg));
          status = found.status;
          if (found.value) got = std::string(StateName(found.value->state));
          break;
        }
        case Op::Stats: {
          const Outcome<Stats> stats = ledger->GetStats();
          status = stats.status;
          got = StatsText(stats.value);
          break;
        }
        case Op::Reopen:
          ledger.reset();
          ledger = GetParam().open(dir);
          ASSERT_TRUE(ledger);
          break;
      }
      EXPECT_EQ(status, step.status);
      if (step.status == Status::Ok) {
        EXPECT_EQ(got, step.expect);
      }
    }
  }
}

// A refusal names the entry it is about: when and where a used MAC went out.
TEST_P(LedgerCases, RefusalsCarryTheEntry) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  const Outcome<Reservation> first =
      ledger->RecordTyped(Mac("12:34:56"), {"/dev/ttyUSB3", "bench-2", "ann"}, false);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(ledger->Finish(first.value, JobEnd::Succeeded, "MAC設定が終了しました。").ok());
  const Outcome<Reservation> again =
      ledger->RecordTyped(Mac("12:34:56"), {"/dev/ttyUSB0", "bench-1", "bob"}, false);
  ASSERT_EQ(again.status, Status::AlreadyUsed);
  ASSERT_TRUE(again.entry);
  EXPECT_EQ(again.entry->job.port, "/dev/ttyUSB3");
  EXPECT_EQ(again.entry->job.host, "bench-2");
  EXPECT_EQ(again.entry->job.user, "ann");
  EXPECT_EQ(again.entry->outcome, "MAC設定が終了しました。");
  EXPECT_EQ(again.entry->started.size(), std::string("2026-12-15T14:03:07Z").size());
  EXPECT_FALSE(again.entry->ended.empty());

  const Outcome<std::vector<Entry>> list = ledger->List();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list.value.size(), 1u);
  EXPECT_EQ(list.value[0].suffix, Mac("12:34:56"));
  EXPECT_EQ(list.value[0].state, EntryState::Used);
  EXPECT_FALSE(list.value[0].in_range);
}

INSTANTIATE_TEST_SUITE_P(Sqlite, LedgerCases, testing::Values(Backend{"sqlite", OpenSqliteIn}),
                         [](const auto& info) { return info.param.name; });

TEST(SqliteLedger, RefusesANewerSchemaAndAFileThatIsNoLedger) {
  TempDir dir;
  const std::string path = (dir.path() / "ledger.sqlite").string();
  ASSERT_TRUE(OpenLedger(path).ok());
  {
    Database db(path, 1000);
    ASSERT_TRUE(db.Execute("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion + 1)));
  }
  EXPECT_EQ(OpenLedger(path).status, Status::NewerSchema);
  const std::string text = dir.Write("notes.txt", std::string(4096, 'x'));
  const Outcome<std::unique_ptr<Ledger>> other = OpenLedger(text);
  EXPECT_EQ(other.status, Status::CannotOpen);
  EXPECT_FALSE(other.detail.empty());
  EXPECT_EQ(test::ReadFile(text), std::string(4096, 'x'));
  EXPECT_EQ(OpenLedger((dir.path() / "no" / "such" / "l.sqlite").string()).status,
            Status::CannotOpen);
}

TEST(SqliteLedger, DefaultPathUnderXdgDataHomeInAFolderOfItsOwner) {
  TempDir dir;
  const char* kept = std::getenv("XDG_DATA_HOME");
  const std::string before = kept ? kept : "";
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  EXPECT_EQ(DefaultLedgerPath(), (dir.path() / "qm5786" / "ledger.sqlite").string());
  const Outcome<std::unique_ptr<Ledger>> opened = OpenLedger("");
  EXPECT_TRUE(opened.ok()) << opened.detail;
  struct stat info {};
  ASSERT_EQ(stat((dir.path() / "qm5786").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "qm5786" / "ledger.sqlite"));
  setenv("XDG_DATA_HOME", "relative/path", 1);  // ignored: not absolute
  const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
  if (!home.empty()) {
    EXPECT_EQ(DefaultLedgerPath(), home + "/.local/share/qm5786/ledger.sqlite");
  }
  if (kept)
    setenv("XDG_DATA_HOME", before.c_str(), 1);
  else
    unsetenv("XDG_DATA_HOME");
}

// Eight processes take 200 suffixes each from one file at once: every suffix of the range
// goes out exactly once.
TEST(SqliteLedger, EightProcessesTakeSuffixesAtOnce) {
  TempDir dir;
  const std::string path = (dir.path() / "ledger.sqlite").string();
  {
    auto opened = OpenLedger(path);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.value->SetRange(ParseRange("20:00:00-20:06:3F").value()).ok());  // 1600
  }
  constexpr int kProcesses = 8;
  std::vector<std::unique_ptr<test::Child>> children;
  for (int i = 0; i < kProcesses; ++i) {
    const std::string n = std::to_string(i);
    children.push_back(std::make_unique<test::Child>(
        std::vector<std::string>{QM_LEDGER_TAKER, path, "200"}, (dir.path() / ("out" + n)).string(),
        (dir.path() / ("err" + n)).string()));
  }
  for (auto& child : children) EXPECT_EQ(child->Wait(), 0);
  std::set<std::string> taken;
  std::size_t lines = 0;
  for (int i = 0; i < kProcesses; ++i) {
    const std::string n = std::to_string(i);
    EXPECT_EQ(test::ReadFile((dir.path() / ("err" + n)).string()), "");
    std::istringstream out(test::ReadFile((dir.path() / ("out" + n)).string()));
    for (std::string line; std::getline(out, line); ++lines) taken.insert(line);
  }
  EXPECT_EQ(lines, 1600u);         // none lost
  EXPECT_EQ(taken.size(), lines);  // none twice
  EXPECT_EQ(*taken.begin(), "20:00:00");
  EXPECT_EQ(*taken.rbegin(), "20:06:3F");
  auto opened = OpenLedger(path);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(StatsText(opened.value->GetStats().value), "0 0 1600 0");
}

}  // namespace
}  // namespace qm::ledger
