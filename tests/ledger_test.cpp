// The MAC ledger: one table of cases run against each back end through its factory (the SQLite
// file, and a PostgreSQL server started for the tests), the job records and claims for several
// ports on each, each back end's own properties, upgrades from every earlier schema (whole,
// broken halfway, two at once), eight processes taking suffixes at once, and the spool that
// keeps job ends a server could not take.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "feedback/ledger_texts.h"
#include "feedback/outcome_texts.h"
#include "job/mac_session.h"
#include "ledger/ledger.h"
#include "ledger/ledger_sql.h"
#include "ledger/migration_probe.h"
#include "ledger/open_ledger.h"
#include "ledger/spool.h"
#include "ledger/sqlite_db.h"
#include "ledger/sqlite_ledger.h"
#include "tests/test_util.h"
#ifdef QM_TEST_POSTGRESQL
#include "ledger/pg_db.h"
#include "ledger/pg_ledger.h"
#include "ledger/server_url.h"
#include "tests/pg_server.h"
#endif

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

void PrintTo(const Backend& backend, std::ostream* out) {
  *out << backend.name;
}

std::unique_ptr<Ledger> OpenSqliteIn(const TempDir& dir) {
  LedgerResult<std::unique_ptr<Ledger>> opened =
      OpenLedger((dir.path() / "ledger.sqlite").string());
  EXPECT_TRUE(opened.ok()) << DetailText(opened.detail);
  return std::move(opened.value);
}

#ifdef QM_TEST_POSTGRESQL
// A ledger of its own on the shared server: a database named after the case's folder, made on
// the first open and opened again by the next (a second connection, as another station has).
std::unique_ptr<Ledger> OpenPgIn(const TempDir& dir) {
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  if (!server) return nullptr;
  setenv("PGPASSWORD", server->password().c_str(), 1);
  const std::filesystem::path named = dir.path() / "url";
  std::string url;
  if (std::filesystem::exists(named)) {
    url = test::ReadFile(named.string());
  } else {
    std::string name = "ledger_";
    for (char c : dir.path().filename().string())
      if (std::isalnum(static_cast<unsigned char>(c)))
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    url = server->FreshDatabase(name);
    dir.Write("url", url);
  }
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url);
  EXPECT_TRUE(opened.ok()) << RefusalText(opened);
  return std::move(opened.value);
}
#endif

// One step of a case. `arg` is a range, a suffix, or for the ends the reserved suffix.
enum class Op {
  SetRange,
  Next,        // expect: the suffix given
  Typed,       // a typed suffix, no duplicate allowed
  TypedAgain,  // a typed suffix with allow_duplicate
  Succeed,     // Finish the suffix's latest reservation; expect: the new state
  FailBefore,
  FailAfter,
  Release,       // expect: the entry's state afterwards
  ForceRelease,  // Release with force
  State,         // expect: the suffix's state, or "" when the ledger does not hold it
  Stats,         // expect: "free reserved used possibly-written"
  Reopen,        // drops the connection without finishing anything (a killed job)
  MarkUsed,      // the operator's word; expect: "state, outcome" of the entry afterwards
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
      {Op::ForceRelease, "00:00:00", Status::Ok, "free"},
      {Op::Next, "", Status::Ok, "00:00:00"}}},
    {"release of a live reservation is refused without force",
     {{Op::SetRange, "00:00:00-00:00:02"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Release, "00:00:00", Status::StillReserved},
      {Op::State, "00:00:00", Status::Ok, "reserved"},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::FailAfter, "00:00:01", Status::Ok, "possibly written"},
      {Op::Release, "00:00:01", Status::Ok, "free"},  // no job holds it: no force needed
      {Op::Typed, "AB:CD:EF"},
      {Op::Release, "AB:CD:EF", Status::StillReserved},
      {Op::ForceRelease, "00:00:00", Status::Ok, "free"},
      {Op::Stats, "", Status::Ok, "3 1 0 0"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:02"}}},
    {"free suffixes in the middle of the range go out lowest first",
     {{Op::SetRange, "00:00:00-00:00:07"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:02"},
      {Op::Next, "", Status::Ok, "00:00:03"},
      {Op::Typed, "00:00:05"},
      {Op::FailAfter, "00:00:01", Status::Ok, "possibly written"},
      {Op::FailAfter, "00:00:02", Status::Ok, "possibly written"},
      {Op::Release, "00:00:02", Status::Ok, "free"},
      {Op::Release, "00:00:01", Status::Ok, "free"},
      {Op::FailBefore, "00:00:03", Status::Ok, "free"},
      {Op::Stats, "", Status::Ok, "6 2 0 0"},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:02"},
      {Op::Next, "", Status::Ok, "00:00:03"},
      {Op::Next, "", Status::Ok, "00:00:04"},
      {Op::Next, "", Status::Ok, "00:00:06"},
      {Op::Next, "", Status::Ok, "00:00:07"},
      {Op::Next, "", Status::Exhausted}}},
    {"a range grown over typed suffixes gives out only the free ones",
     {{Op::Typed, "00:00:21"},
      {Op::Succeed, "00:00:21", Status::Ok, "used"},
      {Op::Typed, "00:00:23"},
      {Op::FailBefore, "00:00:23", Status::Ok, "free"},
      {Op::SetRange, "00:00:20-00:00:23"},
      {Op::Stats, "", Status::Ok, "3 0 1 0"},
      {Op::State, "00:00:22", Status::Ok, "free"},
      {Op::Next, "", Status::Ok, "00:00:20"},
      {Op::Next, "", Status::Ok, "00:00:22"},
      {Op::Next, "", Status::Ok, "00:00:23"},
      {Op::Next, "", Status::Exhausted},
      {Op::SetRange, "00:00:22-00:00:23", Status::RangeDropsEntry}}},
    {"the whole range of suffixes",
     {{Op::SetRange, "00:00:00-FF:FF:FF"},
      {Op::Stats, "", Status::Ok, "16777216 0 0 0"},
      {Op::Typed, "00:00:01"},
      {Op::Typed, "FF:FF:FF"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Next, "", Status::Ok, "00:00:02"},
      {Op::State, "80:00:00", Status::Ok, "free"},
      {Op::Stats, "", Status::Ok, "16777212 4 0 0"},
      {Op::SetRange, "00:00:00-00:00:02", Status::RangeDropsEntry},  // FF:FF:FF is reserved
      {Op::Stats, "", Status::Ok, "16777212 4 0 0"}}},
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
    {"a typed MAC outside the range: free again after a failure before its first record; "
     "possibly written counts as used",
     {{Op::Typed, "AB:CD:EF"},
      {Op::FailBefore, "AB:CD:EF", Status::Ok, "free"},
      {Op::Typed, "AB:CD:EF"},
      {Op::FailAfter, "AB:CD:EF", Status::Ok, "possibly written"},
      {Op::Typed, "AB:CD:EF", Status::AlreadyUsed},
      {Op::State, "AB:CD:EF", Status::Ok, "possibly written"},
      {Op::TypedAgain, "AB:CD:EF"},  // re-flashing the device that may hold it
      {Op::FailBefore, "AB:CD:EF", Status::Ok, "possibly written"},
      {Op::Stats, "", Status::Ok, "0 0 0 1"}}},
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
    {"a job's end counts once: a second end of the same job changes nothing",
     {{Op::SetRange, "00:00:00-00:00:01"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Succeed, "00:00:00", Status::Ok, "used"},
      {Op::FailBefore, "00:00:00", Status::Ok, "used"},
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::FailAfter, "00:00:01", Status::Ok, "possibly written"},
      {Op::Succeed, "00:00:01", Status::Ok, "possibly written"},
      {Op::Stats, "", Status::Ok, "0 0 1 1"}}},
    {"mark-used: a reserved or possibly written suffix is in a device on the operator's word",
     {{Op::SetRange, "00:00:00-00:00:03"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::Reopen},  // its job died, its end lost
      {Op::MarkUsed, "00:00:00", Status::Ok, "used, checked by hand"},
      {Op::Release, "00:00:00", Status::StillUsed},
      {Op::FailBefore, "00:00:00", Status::Ok, "used"},  // a late end gives nothing back
      {Op::Next, "", Status::Ok, "00:00:01"},
      {Op::FailAfter, "00:00:01", Status::Ok, "possibly written"},
      {Op::MarkUsed, "00:00:01", Status::Ok, "used, checked by hand"},
      {Op::Next, "", Status::Ok, "00:00:02"},
      {Op::FailBefore, "00:00:02", Status::Ok, "free"},
      {Op::MarkUsed, "00:00:02", Status::StillFree},
      {Op::MarkUsed, "99:00:00", Status::NotInLedger},
      {Op::Typed, "AB:CD:EF"},
      {Op::Succeed, "AB:CD:EF", Status::Ok, "used"},
      {Op::MarkUsed, "AB:CD:EF", Status::Ok, "used, closing words"},  // as it was
      {Op::Stats, "", Status::Ok, "2 0 3 0"},
      {Op::Next, "", Status::Ok, "00:00:02"}}},
    {"a job that succeeds after its suffix was released still marks it used",
     {{Op::SetRange, "00:00:00-00:00:00"},
      {Op::Next, "", Status::Ok, "00:00:00"},
      {Op::ForceRelease, "00:00:00", Status::Ok, "free"},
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
        const LedgerResult<EntryState> ended =
            ledger->Finish(held.at(SuffixValue(Mac(step.arg))), how, "closing words");
        status = ended.status;
        got = std::string(StateName(ended.value));
      };
      auto reserved = [&](const LedgerResult<Reservation>& r) {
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
        case Op::Release:
        case Op::ForceRelease: {
          const LedgerResult<Entry> released =
              ledger->Release(Mac(step.arg), step.op == Op::ForceRelease);
          status = released.status;
          if (released.ok()) got = std::string(StateName(released.value.state));
          break;
        }
        case Op::State: {
          const LedgerResult<std::optional<Entry>> found = ledger->Find(Mac(step.arg));
          status = found.status;
          if (found.value) got = std::string(StateName(found.value->state));
          break;
        }
        case Op::Stats: {
          const LedgerResult<Stats> stats = ledger->GetStats();
          status = stats.status;
          got = StatsText(stats.value);
          break;
        }
        case Op::MarkUsed: {
          const LedgerResult<Entry> marked =
              ledger->MarkUsed(Mac(step.arg), {"", "bench", "ann"}, "checked by hand");
          status = marked.status;
          if (marked.ok())
            got = std::string(StateName(marked.value.state)) + ", " + marked.value.outcome;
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
    // Whatever the steps did, the whole check finds the ledger sound: every free span free.
    const LedgerResult<std::optional<Why>> checked = ledger->Check();
    ASSERT_TRUE(checked.ok()) << RefusalText(checked);
    EXPECT_FALSE(checked.value) << WhyText(*checked.value);
  }
}

// The whole check finds a free span that holds a suffix a job took.
TEST(SqliteLedger, TheCheckFindsASpanThatHoldsATakenSuffix) {
  TempDir dir;
  const std::string path = (dir.path() / "ledger.sqlite").string();
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(path);
  ASSERT_TRUE(opened.ok());
  ASSERT_TRUE(opened.value->SetRange(ParseRange("00:00:00-00:00:0F").value()).ok());
  const LedgerResult<Reservation> claim = opened.value->ReserveNext({"/dev/ttyUSB0", "h", "u"});
  ASSERT_TRUE(claim.ok());
  ASSERT_TRUE(opened.value->Finish(claim.value, JobEnd::Succeeded, "done").ok());
  {
    Database db(path, 1000);
    ASSERT_TRUE(db.Execute("UPDATE free_spans SET low = 0 WHERE low = 1"));
  }
  const LedgerResult<std::optional<Why>> checked = opened.value->Check();
  ASSERT_TRUE(checked.ok()) << RefusalText(checked);
  ASSERT_TRUE(checked.value);
  EXPECT_EQ(checked.value->fault, Fault::SpanNotFree);
  EXPECT_EQ(checked.value->number, 0);
}

// A refusal names the entry it is about: when and where a used MAC went out.
TEST_P(LedgerCases, RefusalsCarryTheEntry) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  const LedgerResult<Reservation> first =
      ledger->RecordTyped(Mac("12:34:56"), {"/dev/ttyUSB3", "bench-2", "ann"}, false);
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(ledger->Finish(first.value, JobEnd::Succeeded, "MAC設定が終了しました。").ok());
  const LedgerResult<Reservation> again =
      ledger->RecordTyped(Mac("12:34:56"), {"/dev/ttyUSB0", "bench-1", "bob"}, false);
  ASSERT_EQ(again.status, Status::AlreadyUsed);
  ASSERT_TRUE(again.entry);
  EXPECT_EQ(again.entry->job.port, "/dev/ttyUSB3");
  EXPECT_EQ(again.entry->job.host, "bench-2");
  EXPECT_EQ(again.entry->job.user, "ann");
  EXPECT_EQ(again.entry->outcome, "MAC設定が終了しました。");
  EXPECT_EQ(again.entry->started.size(), std::string("2026-12-15T14:03:07Z").size());
  EXPECT_FALSE(again.entry->ended.empty());

  const LedgerResult<std::vector<Entry>> list = ledger->List();
  ASSERT_TRUE(list.ok());
  ASSERT_EQ(list.value.size(), 1u);
  EXPECT_EQ(list.value[0].suffix, Mac("12:34:56"));
  EXPECT_EQ(list.value[0].state, EntryState::Used);
  EXPECT_FALSE(list.value[0].in_range);
}

// A job record as one line: every field but the times, which only say whether the job ended.
std::string JobLine(const JobRow& j) {
  std::ostringstream line;
  line << KindName(j.record.kind) << "|" << j.record.board << "|"
       << (j.mac ? FormatMacSuffix(*j.mac) : "-") << "|" << j.record.file << "|"
       << (j.record.image_size ? std::to_string(*j.record.image_size) : "-") << "|"
       << j.record.image_sha256.substr(0, 8) << "|" << j.record.station.port << "|"
       << j.record.port_stable << "|" << j.record.bit_rate << "|" << j.record.station.host << "|"
       << j.record.station.user << "|" << j.record.tool_version << "|"
       << (j.ended.empty() ? "running" : "ended") << "|" << j.close.code << "|"
       << (j.close.device_byte ? std::to_string(*j.close.device_byte) : "-") << "|" << j.close.text;
  return line.str();
}

std::string JobLines(const LedgerResult<std::vector<JobRow>>& rows) {
  EXPECT_TRUE(rows.ok()) << DetailText(rows.detail);
  std::string text;
  for (const JobRow& j : rows.value) text += JobLine(j) + "\n";
  return text;
}

// Write jobs with and without a board, MAC jobs from the range and typed, outcome codes with
// and without the device's byte (0 among them), a job still running: each lands in its record,
// the filters pick them, a board's history has its MACs and digests, and each day and station
// gets its jobs and first-pass yield. The same lines on every back end.
TEST_P(LedgerCases, EveryJobLeavesItsRecord) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:10-00:00:1F").value()).ok());
  const std::string sha(64, 'a');
  auto job = [&](JobKind kind, std::string board, std::string port, std::string host) {
    JobRecord r;
    r.kind = kind;
    r.board = std::move(board);
    r.station = {port, host, "ann"};
    r.port_stable = port == "/dev/ttyUSB0" ? "/dev/serial/by-id/usb-FTDI_A1-if00" : "";
    r.bit_rate = 115200;
    r.tool_version = "1.4.0";
    if (kind == JobKind::Write) {
      r.file = "fw.mot";
      r.image_size = 1234;
      r.image_sha256 = sha;
    }
    return r;
  };
  auto write = [&](const JobRecord& r, std::optional<JobClose> close) {
    const LedgerResult<std::int64_t> started = ledger->StartJob(r);
    ASSERT_TRUE(started.ok()) << DetailText(started.detail);
    if (!close) return;
    const LedgerResult<bool> ended = ledger->FinishJob(started.value, *close);
    ASSERT_TRUE(ended.ok()) << DetailText(ended.detail);
    EXPECT_TRUE(ended.value);
    // A second end changes nothing.
    const LedgerResult<bool> again =
        ledger->FinishJob(started.value, JobClose{"cancelled", {}, ""});
    EXPECT_TRUE(again.ok());
    EXPECT_FALSE(again.value);
  };
  write(job(JobKind::Write, "B-1", "/dev/ttyUSB0", "bench-1"), JobClose{"ok", {}, "done"});
  write(job(JobKind::Write, "", "/dev/ttyUSB1", "bench-1"),
        JobClose{"no_answer", {}, "応答がありません。"});
  const LedgerResult<Reservation> mac =
      ledger->ReserveNext(job(JobKind::Mac, "B-1", "/dev/ttyUSB0", "bench-1"));
  ASSERT_TRUE(mac.ok());
  ASSERT_TRUE(ledger->Finish(mac.value, JobEnd::Succeeded, JobClose{"ok", {}, "MAC set"}).ok());
  write(job(JobKind::Write, "B-2", "/dev/ttyUSB2", "bench-2"),
        JobClose{"record_error", 0x00, "record refused"});
  const LedgerResult<Reservation> typed = ledger->RecordTyped(
      Mac("AB:CD:EF"), job(JobKind::Write, "B-2", "/dev/ttyUSB2", "bench-2"), false);
  ASSERT_TRUE(typed.ok());
  EXPECT_EQ(ledger
                ->Finish(typed.value, JobEnd::FailedAfterFirstRecord,
                         JobClose{"record_error", 0xC2, "cut"})
                .value,
            EntryState::PossiblyWritten);
  write(job(JobKind::Write, "B-2", "/dev/ttyUSB2", "bench-2"), JobClose{"ok", {}, "done"});
  write(job(JobKind::Write, "B-3", "/dev/ttyUSB3", "bench-2"), std::nullopt);
  write(job(JobKind::Write, "", "/dev/ttyUSB3", "bench-2"), JobClose{"ok", {}, "done"});

  const std::string s8 = sha.substr(0, 8);
  const std::string w = "write|", tail = "|115200|";
  const std::string b1 = w + "B-1|-|fw.mot|1234|" + s8 +
                         "|/dev/ttyUSB0|/dev/serial/by-id/usb-FTDI_A1-if00" + tail +
                         "bench-1|ann|1.4.0|ended|ok|-|done\n";
  const std::string none1 = w + "|-|fw.mot|1234|" + s8 + "|/dev/ttyUSB1|" + tail +
                            "bench-1|ann|1.4.0|ended|no_answer|-|応答がありません。\n";
  const std::string mac1 = "mac|B-1|00:00:10||-||/dev/ttyUSB0|/dev/serial/by-id/usb-FTDI_A1-if00" +
                           tail + "bench-1|ann|1.4.0|ended|ok|-|MAC set\n";
  const std::string b2 = w + "B-2|-|fw.mot|1234|" + s8 + "|/dev/ttyUSB2|" + tail +
                         "bench-2|ann|1.4.0|ended|record_error|0|record refused\n";
  const std::string mac2 = "mac|B-2|AB:CD:EF|fw.mot|1234|" + s8 + "|/dev/ttyUSB2|" + tail +
                           "bench-2|ann|1.4.0|ended|record_error|194|cut\n";
  const std::string b2again = w + "B-2|-|fw.mot|1234|" + s8 + "|/dev/ttyUSB2|" + tail +
                              "bench-2|ann|1.4.0|ended|ok|-|done\n";
  const std::string b3 =
      w + "B-3|-|fw.mot|1234|" + s8 + "|/dev/ttyUSB3|" + tail + "bench-2|ann|1.4.0|running||-|\n";
  const std::string none2 =
      w + "|-|fw.mot|1234|" + s8 + "|/dev/ttyUSB3|" + tail + "bench-2|ann|1.4.0|ended|ok|-|done\n";

  struct Pick {
    JobFilter filter;
    std::string rows;
  };
  const Pick picks[] = {
      {{}, b1 + none1 + mac1 + b2 + mac2 + b2again + b3 + none2},
      {{"B-2", "", "", ""}, b2 + mac2 + b2again},
      {{"", "/dev/serial/by-id/usb-FTDI_A1-if00", "", ""}, b1 + mac1},
      {{"", "/dev/ttyUSB3", "", ""}, b3 + none2},
      {{"", "", "", "record_error"}, b2 + mac2},
      {{"B-2", "", "", "ok"}, b2again},
      {{"", "", "2000-01-01T00:00:00Z", "no_answer"}, none1},
      {{"", "", "2999-01-01T00:00:00Z", ""}, ""},
  };
  for (const Pick& pick : picks) {
    SCOPED_TRACE(pick.filter.board + " " + pick.filter.port + " " + pick.filter.since + " " +
                 pick.filter.code);
    EXPECT_EQ(JobLines(ledger->Jobs(pick.filter)), pick.rows);
  }
  EXPECT_EQ(JobLines(ledger->BoardHistory("B-1")), b1 + mac1);
  EXPECT_EQ(JobLines(ledger->BoardHistory("")), "");
  // The rows read back in full equal each other through every way in.
  const LedgerResult<std::vector<JobRow>> history = ledger->BoardHistory("B-2");
  ASSERT_EQ(history.value.size(), 3u);
  EXPECT_EQ(history.value[1].record.image_sha256, sha);
  EXPECT_EQ(history.value[1].started.size(), std::string("2026-12-15T14:03:07Z").size());
  EXPECT_EQ(history.value, ledger->Jobs({"B-2", "", "", ""}).value);

  // bench-1: B-1 passed at once, the job without a board did not. bench-2: B-2 failed first,
  // the job without a board passed, and B-3, still running, counts nowhere yet.
  const LedgerResult<std::vector<DayStats>> days = ledger->DailyStats();
  ASSERT_TRUE(days.ok()) << DetailText(days.detail);
  const std::string today = NowUtc().substr(0, 10);
  EXPECT_EQ(days.value,
            (std::vector<DayStats>{{today, "bench-1", 3, 2, 1}, {today, "bench-2", 4, 2, 1}}));
  EXPECT_DOUBLE_EQ(days.value[1].Yield(), 0.5);
  // B-3 passes: now it counts, as a first attempt that passed.
  const LedgerResult<std::vector<JobRow>> b3_jobs = ledger->BoardHistory("B-3");
  ASSERT_EQ(b3_jobs.value.size(), 1u);
  ASSERT_TRUE(ledger->FinishJob(b3_jobs.value[0].id, JobClose{"ok", {}, "done"}).ok());
  EXPECT_EQ(ledger->DailyStats().value.back(), (DayStats{today, "bench-2", 5, 3, 2}));

  // A MAC job's number is no write job's, and an unknown number is refused.
  EXPECT_EQ(ledger->FinishJob(mac.value.job, JobClose{"ok", {}, ""}).detail.why.fault,
            Fault::UnknownJob);
  EXPECT_EQ(ledger->FinishJob(9999, JobClose{"ok", {}, ""}).detail.why.fault, Fault::UnknownJob);
}

// The operator's mark-used leaves a record of its own: the word's job row with the board of
// the job that held the MAC, its reason and its code, ended at once; it is no job of the day.
// A job's end keeps what its verification found: verified or not with the device's total (the
// whole 32-bit range), nothing when it was not asked; for write jobs and MAC jobs alike.
TEST_P(LedgerCases, AJobsEndKeepsWhatItsVerificationFound) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:10-00:00:1F").value()).ok());
  struct Verified {
    JobKind kind;
    std::optional<bool> verified;
    std::optional<std::uint32_t> total;
  } const cases[] = {
      {JobKind::Write, true, 0xFFFFFFFFu},
      {JobKind::Write, false, 0x0007FE01u},
      {JobKind::Write, {}, {}},
      {JobKind::Mac, true, 0u},
      {JobKind::Mac, false, {}},
      {JobKind::Mac, {}, {}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Verified& c = cases[i];
    const std::string port = "/dev/ttyV" + std::to_string(i);
    JobClose close{
        c.verified.value_or(true) ? "ok" : "verify_failed", {}, "end", 0, c.verified, c.total};
    if (c.kind == JobKind::Write) {
      JobRecord record;
      record.board = "B-" + std::to_string(i);
      record.station = {port, "bench", "ann"};
      const LedgerResult<std::int64_t> started = ledger->StartJob(record);
      ASSERT_TRUE(started.ok()) << DetailText(started.detail);
      ASSERT_TRUE(ledger->FinishJob(started.value, close).value);
    } else {
      const LedgerResult<Reservation> mac = ledger->ReserveNext({port, "bench", "ann"});
      ASSERT_TRUE(mac.ok());
      ASSERT_TRUE(ledger->Finish(mac.value, JobEnd::Succeeded, close).ok());
    }
    const LedgerResult<std::vector<JobRow>> rows = ledger->Jobs({"", port, "", ""});
    ASSERT_TRUE(rows.ok()) << DetailText(rows.detail);
    ASSERT_EQ(rows.value.size(), 1u) << port;
    EXPECT_EQ(rows.value[0].close.verified, c.verified) << port;
    EXPECT_EQ(rows.value[0].close.device_total, c.total) << port;
  }
}

TEST_P(LedgerCases, MarkUsedLeavesARecordOfTheWord) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-00:00:03").value()).ok());
  JobRecord held = MacJob({"/dev/ttyUSB0", "bench-1", "ann"});
  held.board = "B-7";
  const LedgerResult<Reservation> taken = ledger->ReserveNext(held);
  ASSERT_TRUE(taken.ok());
  const LedgerResult<Entry> marked =
      ledger->MarkUsed(taken.value.suffix, {"", "desk", "cy"}, "B-7 answers with this MAC");
  ASSERT_TRUE(marked.ok()) << DetailText(marked.detail);
  EXPECT_EQ(marked.value.job.host, "desk");
  const LedgerResult<std::vector<JobRow>> words =
      ledger->Jobs({"", "", "", std::string(kMarkedUsedCode)});
  ASSERT_TRUE(words.ok()) << DetailText(words.detail);
  ASSERT_EQ(words.value.size(), 1u);
  EXPECT_EQ(JobLine(words.value[0]),
            "mac|B-7|00:00:00||-||||0|desk|cy||ended|marked_used|-|B-7 answers with this MAC");
  EXPECT_EQ(words.value[0].ended, words.value[0].started);
  EXPECT_EQ(JobLines(ledger->BoardHistory("B-7")),
            JobLine(ledger->Jobs({"", "/dev/ttyUSB0", "", ""}).value.at(0)) + "\n" +
                JobLine(words.value[0]) + "\n");
  const LedgerResult<std::vector<DayStats>> days = ledger->DailyStats();
  ASSERT_TRUE(days.ok());
  EXPECT_EQ(days.value, (std::vector<DayStats>{{NowUtc().substr(0, 10), "bench-1", 0, 0, 0}}));
}

// Several ports' jobs take the lowest free suffixes in port order in one claim; a claim that
// cannot give every job one takes none.
TEST_P(LedgerCases, ManyJobsClaimInPortOrderAllOrNothing) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  std::vector<JobInfo> ports;
  for (int i = 0; i < 4; ++i) ports.push_back({"/dev/ttyUSB" + std::to_string(i), "h", "u"});
  EXPECT_EQ(ledger->ReserveNextMany(ports).status, Status::NoRange);
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-00:00:06").value()).ok());
  ASSERT_TRUE(ledger->RecordTyped(Mac("00:00:01"), {"typed", "h", "u"}, false).ok());
  const LedgerResult<std::vector<Reservation>> claimed = ledger->ReserveNextMany(ports);
  ASSERT_TRUE(claimed.ok()) << DetailText(claimed.detail);
  std::string got;
  for (std::size_t k = 0; k < claimed.value.size(); ++k) {
    const LedgerResult<std::optional<Entry>> entry = ledger->Find(claimed.value[k].suffix);
    ASSERT_TRUE(entry.ok() && entry.value);
    got += FormatMacSuffix(claimed.value[k].suffix) + " " + entry.value->job.port + ";";
  }
  EXPECT_EQ(got,
            "00:00:00 /dev/ttyUSB0;00:00:02 /dev/ttyUSB1;00:00:03 /dev/ttyUSB2;"
            "00:00:04 /dev/ttyUSB3;");
  ASSERT_TRUE(
      ledger
          ->Finish(claimed.value[1], JobEnd::FailedBeforeFirstRecord, JobClose{"no_answer", {}, ""})
          .ok());
  // Free now: 00:00:02, 05, 06. Four jobs want four: none is claimed, no record is made.
  const std::size_t records = ledger->Jobs({}).value.size();
  EXPECT_EQ(ledger->ReserveNextMany(ports).status, Status::Exhausted);
  EXPECT_EQ(StatsText(ledger->GetStats().value), "3 4 0 0");
  EXPECT_EQ(ledger->Jobs({}).value.size(), records);
  const std::vector<JobInfo> three(ports.begin(), ports.begin() + 3);
  const LedgerResult<std::vector<Reservation>> rest = ledger->ReserveNextMany(three);
  ASSERT_TRUE(rest.ok());
  got.clear();
  for (const Reservation& r : rest.value) got += FormatMacSuffix(r.suffix) + ";";
  EXPECT_EQ(got, "00:00:02;00:00:05;00:00:06;");
  EXPECT_TRUE(ledger->ReserveNextMany(std::vector<JobInfo>{}).ok());
}

// A listing gives its rows one at a time in its order, past any batch the back end reads them
// in, and stops where its visitor says so; the ledger goes on working after a listing it
// stopped.
TEST_P(LedgerCases, AListingGivesItsRowsInOrderAndStopsWhereItsVisitorSays) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-00:07:FF").value()).ok());
  constexpr int kJobs = 1100;  // over two of the server's cursor fetches
  std::vector<JobInfo> ports;
  for (int i = 0; i < kJobs; ++i) ports.push_back({"/dev/ttyUSB" + std::to_string(i), "h", "u"});
  ASSERT_TRUE(ledger->ReserveNextMany(ports).ok());
  const LedgerResult<std::vector<JobRow>> all = ledger->Jobs({});
  ASSERT_EQ(all.value.size(), std::size_t{kJobs});

  struct Stop {
    int after;  // the rows the visitor takes before it says stop; kJobs + 1: never
    std::int64_t given;
  } const stops[] = {{1, 1}, {500, 500}, {700, 700}, {kJobs, kJobs}, {kJobs + 1, kJobs}};
  for (const Stop& stop : stops) {
    SCOPED_TRACE(stop.after);
    std::vector<JobRow> jobs;
    const LedgerResult<std::int64_t> listed = ledger->JobsEach({}, [&](const JobRow& row) {
      jobs.push_back(row);
      return static_cast<int>(jobs.size()) < stop.after;
    });
    ASSERT_TRUE(listed.ok()) << DetailText(listed.detail);
    EXPECT_EQ(listed.value, stop.given);
    ASSERT_EQ(jobs.size(), static_cast<std::size_t>(stop.given));
    EXPECT_TRUE(std::equal(jobs.begin(), jobs.end(), all.value.begin()));

    std::vector<MacSuffix> suffixes;
    const LedgerResult<std::int64_t> entries = ledger->ListEach([&](const Entry& entry) {
      suffixes.push_back(entry.suffix);
      return static_cast<int>(suffixes.size()) < stop.after;
    });
    ASSERT_TRUE(entries.ok()) << DetailText(entries.detail);
    EXPECT_EQ(entries.value, stop.given);
    ASSERT_EQ(suffixes.size(), static_cast<std::size_t>(stop.given));
    for (std::size_t k = 0; k < suffixes.size(); ++k)
      EXPECT_EQ(SuffixValue(suffixes[k]), k) << FormatMacSuffix(suffixes[k]);
  }
  const LedgerResult<Reservation> next = ledger->ReserveNext(JobInfo{"/dev/ttyS0", "h", "u"});
  ASSERT_TRUE(next.ok()) << DetailText(next.detail);
  EXPECT_EQ(SuffixValue(next.value.suffix), std::uint32_t{kJobs});
}

std::string DaysText(const std::vector<DayStats>& days) {
  std::ostringstream out;
  for (const DayStats& d : days)
    out << d.day << " " << d.host << " " << d.jobs << " " << d.first_attempts << " "
        << d.first_passed << "\n";
  return out.str();
}

// A ledger of version 3 (this version without the counts and days it keeps as rows change, as
// a line's ledger is before this version) gets them at its first open, the same as they were
// counted from its rows; afterwards they follow every change.
TEST_P(LedgerCases, AVersion3LedgerGetsItsCountsAndDaysAtItsFirstOpen) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-00:00:0F").value()).ok());
  JobRecord job = MacJob({"/dev/ttyUSB0", "bench-1", "ann"});
  const JobEnd ends[] = {JobEnd::Succeeded, JobEnd::FailedBeforeFirstRecord, JobEnd::Succeeded,
                         JobEnd::FailedAfterFirstRecord};
  for (int i = 0; i < 4; ++i) {
    job.board = i < 2 ? "B-1" : "B-" + std::to_string(i);
    job.rework = i == 1;  // B-1 passed: it runs again only as a rework, on its own MAC
    const LedgerResult<Reservation> claim = ledger->ReserveNext(job);
    ASSERT_TRUE(claim.ok());
    ASSERT_TRUE(
        ledger->Finish(claim.value, ends[i], JobClose{i % 2 ? "end_failed" : "ok", {}, "x"}).ok());
  }
  job.board.clear();
  ASSERT_TRUE(ledger->ReserveNext(job).ok());  // still running
  ASSERT_TRUE(ledger->MarkUsed(Mac("00:00:03"), {"", "bench-1", "ann"}, "by hand").ok());
  JobRecord write_job;
  write_job.station = {"/dev/ttyUSB1", "bench-1", "ann"};
  const LedgerResult<std::int64_t> write = ledger->StartJob(write_job);
  ASSERT_TRUE(write.ok());
  ASSERT_TRUE(ledger->FinishJob(write.value, JobClose{"ok", {}, "done"}).ok());
  const std::string stats = StatsText(ledger->GetStats().value);
  const std::string days = DaysText(ledger->DailyStats().value);
  EXPECT_EQ(stats, "12 0 3 1");
  ledger.reset();

#ifdef QM_TEST_POSTGRESQL
  if (GetParam().name == std::string("postgresql")) {
    test::PgServer::Shared()->Sql(
        "DROP FUNCTION qm5786.count_states, qm5786.count_spans, qm5786.count_days,"
        " qm5786.count_day CASCADE; DROP TABLE qm5786.state_counts, qm5786.day_stats;"
        " DROP INDEX qm5786.jobs_host_started; ALTER TABLE qm5786.jobs DROP COLUMN verified,"
        " DROP COLUMN device_total, DROP COLUMN operator_id, DROP COLUMN station_name,"
        " DROP COLUMN slot, DROP COLUMN erased, DROP COLUMN written, DROP COLUMN erased_by,"
        " DROP COLUMN with_firmware;"
        " ALTER TABLE qm5786.suffixes DROP COLUMN released_at, DROP COLUMN released_by,"
        " DROP COLUMN release_reason; DROP TABLE qm5786.board_macs;"
        " UPDATE qm5786.schema_version SET version = 3",
        test::ReadFile((dir.path() / "url").string()));
  }
#endif
  if (GetParam().name == std::string("sqlite")) {
    Database db((dir.path() / "ledger.sqlite").string(), 1000);
    std::vector<std::string> triggers;
    auto named = db.Prepare("SELECT name FROM sqlite_schema WHERE type = 'trigger'");
    ASSERT_TRUE(named);
    while (named->Step()) triggers.push_back(named->Text(0));
    named.reset();
    ASSERT_FALSE(triggers.empty());
    for (const std::string& trigger : triggers) ASSERT_TRUE(db.Execute("DROP TRIGGER " + trigger));
    ASSERT_TRUE(
        db.Execute("DROP TABLE state_counts; DROP TABLE day_stats;"
                   " DROP INDEX jobs_host_started; ALTER TABLE jobs DROP COLUMN verified;"
                   " ALTER TABLE jobs DROP COLUMN device_total; DROP TABLE board_macs;"
                   " DROP INDEX jobs_board_held;"
                   " ALTER TABLE suffixes DROP COLUMN released_at;"
                   " ALTER TABLE suffixes DROP COLUMN released_by;"
                   " ALTER TABLE suffixes DROP COLUMN release_reason; PRAGMA user_version = 3"));
    for (const char* column :
         {"operator_id", "station_name", "slot", "erased", "written", "erased_by", "with_firmware"})
      ASSERT_TRUE(db.Execute(std::string("ALTER TABLE jobs DROP COLUMN ") + column));
  }
  ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  EXPECT_EQ(StatsText(ledger->GetStats().value), stats);
  EXPECT_EQ(DaysText(ledger->DailyStats().value), days);
  job.board = "B-9";
  const LedgerResult<Reservation> next = ledger->ReserveNext(job);
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(StatsText(ledger->GetStats().value), "11 1 3 1");
  ASSERT_TRUE(ledger->Finish(next.value, JobEnd::Succeeded, JobClose{"ok", {}, "x"}).ok());
  EXPECT_EQ(StatsText(ledger->GetStats().value), "11 0 4 1");
  const std::vector<DayStats> after = ledger->DailyStats().value;
  ASSERT_EQ(after.size(), 1u);
  // The jobs that ended, but the operator's word; the first attempts: B-1's first, B-2, B-3's
  // first, the write job and B-9 (B-3's second still runs), of which all but B-3's ended ok.
  EXPECT_EQ(after[0].jobs, 6);
  EXPECT_EQ(after[0].first_attempts, 5);
  EXPECT_EQ(after[0].first_passed, 4);
  const LedgerResult<std::vector<DayStats>> today = ledger->DailyStatsFrom(after[0].day);
  ASSERT_TRUE(today.ok());
  EXPECT_EQ(DaysText(today.value), DaysText(after));
  const LedgerResult<std::optional<Why>> checked = ledger->Check();
  ASSERT_TRUE(checked.ok());
  EXPECT_FALSE(checked.value);
}

// SQL run on a case's ledger as its back end's own client runs it: the rows, "a|b|c" a line.
std::string RawSql(const TempDir& dir, const std::string& sql) {
#ifdef QM_TEST_POSTGRESQL
  const std::filesystem::path named = dir.path() / "url";
  if (std::filesystem::exists(named))
    return test::PgServer::Shared()->Sql(sql, test::ReadFile(named.string()));
#endif
  Database db((dir.path() / "ledger.sqlite").string(), 1000);
  std::optional<Statement> statement = db.Prepare(sql);
  if (!statement) return "(" + db.error().words + ")";
  std::string out;
  while (statement->Step()) {
    if (!out.empty()) out += "\n";
    for (int column = 0; column < statement->Columns(); ++column)
      out += (column ? "|" : "") + statement->Text(column);
  }
  if (statement->Failed()) out += "(" + db.error().words + ")";
  return out;
}

// One change to the jobs table, as a line's history may hold it (a station's job, a row an
// operator or a tool changed): "+ID HOST BOARD TIME [CODE]" adds a write job started at TIME
// on 2026-12-01 (board "-" for none), ended when CODE is given; "end ID CODE" ends it; "mark
// ID" ends it with the operator's word; "del ID" removes it; "host ID HOST", "board ID BOARD",
// "code ID CODE" and "at ID STARTED" change that field.
std::string JobChangeSql(const std::string& step, bool server) {
  std::istringstream in(step);
  std::string op, id, a, b;
  in >> op >> id;
  const std::string jobs = server ? "qm5786.jobs" : "jobs";
  const std::string where = " WHERE id = " + id;
  if (op[0] == '+') {  // id is the host here
    std::string code;
    in >> a >> b >> code;
    const std::string started = "'2026-12-01T" + b + "Z'";
    return "INSERT INTO " + jobs + " (id, kind, port, host, " + (server ? "username" : "user") +
           ", started, ended, board, code" + (server ? ", holds) OVERRIDING SYSTEM VALUE" : ")") +
           " VALUES (" + op.substr(1) + ", 'write', 'p', '" + id + "', 'u', " + started + ", " +
           (code.empty() ? "NULL" : started) + ", '" + (a == "-" ? "" : a) + "', '" + code + "'" +
           (server ? ", false)" : ")");
  }
  in >> a;
  if (op == "end") return "UPDATE " + jobs + " SET ended = started, code = '" + a + "'" + where;
  if (op == "mark")
    return "UPDATE " + jobs + " SET ended = started, code = '" + std::string(kMarkedUsedCode) +
           "'" + where;
  if (op == "del") return "DELETE FROM " + jobs + where;
  if (op == "at") return "UPDATE " + jobs + " SET started = '" + a + "'" + where;
  return "UPDATE " + jobs + " SET " + op + " = '" + a + "'" + where;
}

// The days as day_stats keeps them, and as counted again from every job (the fill of an
// upgrade): "day|host|jobs|first attempts|first passed" a line.
std::string KeptDays(const TempDir& dir, bool server) {
  return RawSql(dir, std::string("SELECT day, host, jobs, first_attempts, first_passed FROM ") +
                         (server ? "qm5786." : "") + "day_stats ORDER BY day, host");
}
std::string CountedDays(const TempDir& dir, bool server) {
  if (server)
    return RawSql(
        dir,
        "WITH j AS (SELECT to_char(started AT TIME ZONE 'UTC', 'YYYY-MM-DD') AS day, host, code,"
        " ended IS NOT NULL AS done, board = '' OR row_number() OVER (PARTITION BY"
        " to_char(started AT TIME ZONE 'UTC', 'YYYY-MM-DD'), host, board ORDER BY started, id)"
        " = 1 AS first FROM qm5786.jobs WHERE code <> 'marked_used')"
        " SELECT day, host, count(*) FILTER (WHERE done), count(*) FILTER (WHERE first AND done),"
        " count(*) FILTER (WHERE first AND done AND code = 'ok') FROM j GROUP BY day, host"
        " ORDER BY day, host");
  return RawSql(dir,
                "WITH j AS (SELECT substr(started, 1, 10) AS day, host, code, ended IS NOT NULL"
                " AS done, board = '' OR ROW_NUMBER() OVER (PARTITION BY substr(started, 1, 10),"
                " host, board ORDER BY started, id) = 1 AS first FROM jobs"
                " WHERE code != 'marked_used') SELECT day, host, SUM(done), SUM(first AND done),"
                " SUM(first AND done AND code = 'ok') FROM j GROUP BY day, host"
                " ORDER BY day, host");
}

// The day's figures follow every change to the jobs, on the common path (a job's end adds to
// them) and the rare ones (the day counted again): after each step they are what counting
// every job again gives, and after the last what the case names.
TEST_P(LedgerCases, TheDaysFiguresFollowEveryChangeToTheJobs) {
  struct DayCase {
    std::string name;
    std::vector<std::string> steps;
    std::string days;  // after the last step
  } const cases[] = {
      {"ends in order",
       {"+1 h A 10:00:00", "end 1 ok", "+2 h B 10:01:00", "end 2 end_failed", "+3 h C 10:02:00",
        "end 3 ok"},
       "2026-12-01|h|3|3|2"},
      {"a board's retry",
       {"+1 h A 10:00:00", "end 1 end_failed", "+2 h A 10:01:00", "end 2 ok", "+3 h A 10:02:00 ok"},
       "2026-12-01|h|3|1|0"},
      {"two boards and two stations, ends out of order",
       {"+1 h A 10:00:00", "+2 h B 10:00:00", "+3 h A 10:00:00", "+4 h2 A 10:00:00", "end 3 ok",
        "end 2 ok", "end 4 ok", "end 1 end_failed"},
       "2026-12-01|h|3|2|1\n2026-12-01|h2|1|1|1"},
      {"no board: every job a first attempt",
       {"+1 h - 10:00:00", "end 1 ok", "+2 h - 10:00:00 ok", "+3 h - 10:01:00", "end 3 end_failed"},
       "2026-12-01|h|3|3|2"},
      {"a job running and one removed",
       {"+1 h A 10:00:00", "end 1 end_failed", "+2 h A 10:01:00", "end 2 ok", "+3 h B 10:02:00",
        "del 1", "+4 h B 10:03:00 ok"},
       "2026-12-01|h|2|1|1"},
      {"the last job of a day removed", {"+1 h A 10:00:00 ok", "del 1"}, ""},
      {"jobs moved to another station, board and day",
       {"+1 h A 10:00:00", "end 1 end_failed", "+2 h A 10:01:00", "end 2 ok", "host 1 h2",
        "+3 h B 10:02:00 ok", "board 3 A", "at 2 2026-12-02T09:00:00Z"},
       "2026-12-01|h|1|1|1\n2026-12-01|h2|1|1|0\n2026-12-02|h|1|1|1"},
      {"a code changed after the end",
       {"+1 h A 10:00:00", "end 1 ok", "+2 h A 10:01:00", "end 2 ok", "code 1 end_failed"},
       "2026-12-01|h|2|1|0"},
      {"jobs started before a later one of their board that ended",
       {"+1 h A 10:05:00", "end 1 ok", "+2 h A 10:00:00 end_failed", "+3 h B 10:05:00", "end 3 ok",
        "+4 h B 10:00:00"},
       "2026-12-01|h|3|1|0"},
      {"the operator's word on a board's first job",
       {"+1 h A 10:00:00", "+2 h A 10:01:00", "end 2 ok", "mark 1", "+3 h - 10:02:00", "mark 3"},
       "2026-12-01|h|1|1|1"},
  };
  const bool server = GetParam().name == std::string("postgresql");
  for (const DayCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(GetParam().open(dir));
    for (const std::string& step : c.steps) {
      SCOPED_TRACE(step);
      const std::string sql = JobChangeSql(step, server);
      EXPECT_EQ(RawSql(dir, sql), "") << sql;
      EXPECT_EQ(KeptDays(dir, server), CountedDays(dir, server));
    }
    EXPECT_EQ(KeptDays(dir, server), c.days);
  }
}

// Boards as a line sees them: each script's steps on one ledger of 00:00:00-00:00:0F, each
// with the status it must get and what it must show.
namespace boards {
enum class Op {
  Next,           // a MAC job for `board` takes the ledger's MAC; expect: the suffix
  Rework,         // the same, as a rework
  Typed,          // a typed `mac` for `board`; expect: the suffix
  TypedDup,       // the same with allow_duplicate
  Ok,             // the board's last MAC job ends: wrote the user boot MAT; expect: the state
  FailAfter,      // ... failed after its first record (erased, wrote part of it)
  FailBefore,     // ... failed before it (erased, wrote nothing)
  Write,          // a write job for `board` that ended ok (erased both, wrote the user MAT)
  Combined,       // a write + MAC job for `board` (firmware, then the MAC) takes the ledger's MAC
  OkBoth,         // the board's last job ends ok: wrote both areas; expect: the state
  SecondRefused,  // ... the device refused the second area: wrote the user MAT alone
  Kinds,          // expect: the kinds of the board's jobs, in their order
  Release,        // the operator's word frees `mac` for a reason; expect: "state by user: reason"
  Board,          // expect: the board's MAC and whether it passed ("-" when none is bound)
  Holds,          // expect: what the board holds now, and which job erased which
  Round,          // one round for the boards in `board` (comma-separated); expect: their suffixes
  Stats,          // expect: "free reserved used possibly-written"
};
struct Step {
  Op op;
  std::string board;
  std::string mac;
  Status status = Status::Ok;
  std::string expect;
};
struct Script {
  std::string name;
  std::vector<Step> steps;
};
const Script kScripts[] = {
    {"fail then retry: the retry writes the same MAC and it becomes used",
     {{Op::Next, "B-3", "", Status::Ok, "00:00:00"},
      {Op::Next, "B-3", "", Status::AlreadyReserved, "00:00:00 B-3"},  // while its job runs
      {Op::FailAfter, "B-3", "", Status::Ok, "possibly written"},
      {Op::Board, "B-3", "", Status::Ok, "00:00:00"},
      {Op::Next, "B-3", "", Status::Ok, "00:00:00"},
      {Op::Ok, "B-3", "", Status::Ok, "used"},
      {Op::Stats, "", "", Status::Ok, "15 0 1 0"},
      {Op::Next, "B-4", "", Status::Ok, "00:00:01"}}},
    {"pass then again: refused with its MAC, nothing claimed",
     {{Op::Next, "B-1", "", Status::Ok, "00:00:00"},
      {Op::Ok, "B-1", "", Status::Ok, "used"},
      {Op::Board, "B-1", "", Status::Ok, "00:00:00 passed"},
      {Op::Next, "B-1", "", Status::BoardPassed, "00:00:00"},
      {Op::Typed, "B-1", "00:00:00", Status::BoardPassed, "00:00:00"},
      {Op::Stats, "", "", Status::Ok, "15 0 1 0"}}},
    {"rework: the board's own MAC again; a failed rework lets it run again without one",
     {{Op::Next, "B-1", "", Status::Ok, "00:00:00"},
      {Op::Ok, "B-1", "", Status::Ok, "used"},
      {Op::Rework, "B-1", "", Status::Ok, "00:00:00"},
      {Op::FailBefore, "B-1", "", Status::Ok, "used"},
      {Op::Board, "B-1", "", Status::Ok, "00:00:00"},
      {Op::Next, "B-1", "", Status::Ok, "00:00:00"},
      {Op::Ok, "B-1", "", Status::Ok, "used"},
      {Op::Holds, "B-1", "", Status::Ok, "firmware - mac 3; 1 erased by 2"},
      {Op::Stats, "", "", Status::Ok, "15 0 1 0"}}},
    {"a typed MAC of another board is refused; a board keeps its own",
     {{Op::Next, "B-1", "", Status::Ok, "00:00:00"},
      {Op::FailAfter, "B-1", "", Status::Ok, "possibly written"},
      {Op::Typed, "B-2", "00:00:00", Status::BoundElsewhere, "00:00:00 B-1"},
      {Op::Typed, "B-1", "00:00:05", Status::BoardHasMac, "00:00:00 B-1"},
      {Op::Typed, "B-2", "00:00:05", Status::Ok, "00:00:05"},
      {Op::Board, "B-2", "", Status::Ok, "00:00:05"},
      {Op::Typed, "", "00:00:05", Status::AlreadyReserved, "00:00:05 B-2"},
      {Op::TypedDup, "B-2", "00:00:00", Status::Ok, "00:00:00"},  // binds nothing
      {Op::Board, "B-2", "", Status::Ok, "00:00:05"},
      {Op::Board, "B-1", "", Status::Ok, "00:00:00"}}},
    {"write after MAC: the erase takes the MAC, and the board gets it again",
     {{Op::Next, "E-001", "", Status::Ok, "00:00:00"},
      {Op::Ok, "E-001", "", Status::Ok, "used"},
      {Op::Write, "E-001", "", Status::Ok, ""},
      {Op::Holds, "E-001", "", Status::Ok, "firmware 2 mac -; 1 erased by 2"},
      {Op::Board, "E-001", "", Status::Ok, "00:00:00"},
      {Op::Next, "E-001", "", Status::Ok, "00:00:00"},
      {Op::Ok, "E-001", "", Status::Ok, "used"},
      {Op::Holds, "E-001", "", Status::Ok, "firmware - mac 3; 1 erased by 2, 2 erased by 3"},
      {Op::Stats, "", "", Status::Ok, "15 0 1 0"}}},
    {"combined session: a refused second area gives the MAC back, the retry holds both",
     {{Op::Combined, "C-1", "", Status::Ok, "00:00:00"},
      {Op::SecondRefused, "C-1", "", Status::Ok, "free"},
      {Op::Holds, "C-1", "", Status::Ok, "firmware 1 mac -; "},
      {Op::Board, "C-1", "", Status::Ok, "-"},
      {Op::Combined, "C-1", "", Status::Ok, "00:00:00"},
      {Op::OkBoth, "C-1", "", Status::Ok, "used"},
      {Op::Holds, "C-1", "", Status::Ok, "firmware 2 mac 2; 1 erased by 2"},
      {Op::Board, "C-1", "", Status::Ok, "00:00:00 passed"},
      {Op::Combined, "C-1", "", Status::BoardPassed, "00:00:00"},
      {Op::Kinds, "C-1", "", Status::Ok, "write_mac write_mac"},
      {Op::Stats, "", "", Status::Ok, "15 0 1 0"}}},
    {"release with a reason: the MAC is no board's, the board gets the lowest free one",
     {{Op::Next, "B-1", "", Status::Ok, "00:00:00"},
      {Op::FailAfter, "B-1", "", Status::Ok, "possibly written"},
      {Op::Next, "B-2", "", Status::Ok, "00:00:01"},
      {Op::Release, "", "00:00:00", Status::Ok, "free by ann: board scrapped"},
      {Op::Board, "B-1", "", Status::Ok, "-"},
      {Op::Next, "B-3", "", Status::Ok, "00:00:00"},
      {Op::Next, "B-1", "", Status::Ok, "00:00:02"}}},
    {"a job that sent nothing binds nothing; jobs without a board keep today's rules",
     {{Op::Next, "B-1", "", Status::Ok, "00:00:00"},
      {Op::FailBefore, "B-1", "", Status::Ok, "free"},
      {Op::Board, "B-1", "", Status::Ok, "-"},
      {Op::Next, "", "", Status::Ok, "00:00:00"},
      {Op::Next, "", "", Status::Ok, "00:00:01"}}},
    {"a round: bound boards take their own MAC, new ones the lowest free, a passed one refuses it",
     {{Op::Next, "B-1", "", Status::Ok, "00:00:00"},
      {Op::FailAfter, "B-1", "", Status::Ok, "possibly written"},
      {Op::Next, "B-2", "", Status::Ok, "00:00:01"},
      {Op::Ok, "B-2", "", Status::Ok, "used"},
      {Op::Round, "B-3,B-1,B-4", "", Status::Ok, "00:00:02 00:00:00 00:00:03"},
      {Op::Round, "B-5,B-2", "", Status::BoardPassed, "00:00:01"},
      {Op::Round, "B-6,B-6", "", Status::AlreadyReserved, "00:00:04"},  // one board, one job
      {Op::Stats, "", "", Status::Ok, "12 3 1 0"}}},
};
}  // namespace boards

TEST_P(LedgerCases, BoardScripts) {
  using boards::Op;
  for (const boards::Script& script : boards::kScripts) {
    SCOPED_TRACE(script.name);
    TempDir dir;
    std::unique_ptr<Ledger> ledger = GetParam().open(dir);
    ASSERT_TRUE(ledger);
    ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-00:00:0F").value()).ok());
    std::map<std::string, Reservation> last;  // each board's latest reservation
    int index = 0;
    for (const boards::Step& step : script.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      JobRecord job = MacJob({"/dev/ttyUSB0", "line-1", "ann"});
      job.board = step.board;
      Status status = Status::Ok;
      std::string got;
      auto claimed = [&](const LedgerResult<Reservation>& r, bool keep) {
        status = r.status;
        if (r.ok()) {
          if (keep) last[step.board] = r.value;
          got = FormatMacSuffix(r.value.suffix);
        } else if (r.entry) {
          got = FormatMacSuffix(r.entry->suffix) +
                (r.entry->board.empty() || r.status == Status::BoardPassed ? ""
                                                                           : " " + r.entry->board);
        }
      };
      auto end = [&](JobEnd how, FlashAreas written) {
        JobClose close{how == JobEnd::Succeeded ? "ok" : "end_failed", {}, "x"};
        close.erased = {true, true};
        close.written = written;
        const LedgerResult<EntryState> ended = ledger->Finish(last.at(step.board), how, close);
        status = ended.status;
        got = std::string(StateName(ended.value));
      };
      switch (step.op) {
        case Op::Next:
        case Op::Rework:
          job.rework = step.op == Op::Rework;
          claimed(ledger->ReserveNext(job), true);
          break;
        case Op::Combined:
          job.kind = JobKind::WriteMac;
          job.file = "fw.mot";
          job.image_sha256 = std::string(64, 'a');
          claimed(ledger->ReserveNext(job), true);
          break;
        case Op::OkBoth:
          end(JobEnd::Succeeded, {true, true});
          break;
        case Op::SecondRefused:  // nothing of the MAC's image went out
          end(JobEnd::FailedBeforeFirstRecord, {false, true});
          break;
        case Op::Kinds: {
          const LedgerResult<std::int64_t> read =
              ledger->BoardHistoryEach(step.board, [&](const JobRow& row) {
                got += (got.empty() ? "" : " ") + std::string(KindName(row.record.kind));
                if (row.record.kind == JobKind::WriteMac) {
                  EXPECT_EQ(row.record.file, "fw.mot");
                }
                return true;
              });
          status = read.status;
          break;
        }
        case Op::Typed:
        case Op::TypedDup:
          claimed(ledger->RecordTyped(Mac(step.mac), job, step.op == Op::TypedDup), true);
          break;
        case Op::Ok:
          end(JobEnd::Succeeded, {true, false});
          break;
        case Op::FailAfter:
          end(JobEnd::FailedAfterFirstRecord, {true, false});
          break;
        case Op::FailBefore:
          end(JobEnd::FailedBeforeFirstRecord, {});
          break;
        case Op::Write: {
          JobRecord write = job;
          write.kind = JobKind::Write;
          const LedgerResult<std::int64_t> started = ledger->StartJob(write);
          ASSERT_TRUE(started.ok());
          JobClose close{"ok", {}, "done"};
          close.erased = {true, true};
          close.written = {false, true};
          status = ledger->FinishJob(started.value, close).status;
          break;
        }
        case Op::Release: {
          const LedgerResult<Entry> freed =
              ledger->Release(Mac(step.mac), false, {{}, "ann", "board scrapped"});
          status = freed.status;
          got = std::string(StateName(freed.value.state)) + " by " + freed.value.released.by +
                ": " + freed.value.released.reason;
          EXPECT_FALSE(freed.value.released.at.empty());
          // ledger list shows it as well
          const LedgerResult<std::optional<Entry>> found = ledger->Find(Mac(step.mac));
          ASSERT_TRUE(found.ok() && found.value);
          EXPECT_EQ(found.value->released, freed.value.released);
          break;
        }
        case Op::Board: {
          const LedgerResult<BoardState> board = ledger->Board(step.board);
          status = board.status;
          got = board.value.mac ? FormatMacSuffix(board.value.mac->suffix) +
                                      (board.value.passed ? " passed" : "")
                                : "-";
          break;
        }
        case Op::Holds: {
          BoardHoldings holds;
          std::string erased;
          const LedgerResult<std::int64_t> read =
              ledger->BoardHistoryEach(step.board, [&](const JobRow& row) {
                holds.Add(row);
                if (row.erased_by)
                  erased += (erased.empty() ? "" : ", ") + std::to_string(row.id) + " erased by " +
                            std::to_string(*row.erased_by);
                return true;
              });
          status = read.status;
          auto id = [](const std::optional<JobRow>& row) {
            return row ? std::to_string(row->id) : std::string("-");
          };
          got = "firmware " + id(holds.firmware()) + " mac " + id(holds.mac()) + "; " + erased;
          break;
        }
        case Op::Round: {
          std::vector<JobRecord> jobs;
          std::stringstream names(step.board);
          for (std::string name; std::getline(names, name, ',');) {
            jobs.push_back(job);
            jobs.back().board = name;
          }
          const LedgerResult<std::vector<Reservation>> round = ledger->ReserveNextMany(jobs);
          status = round.status;
          for (const Reservation& r : round.value)
            got += (got.empty() ? "" : " ") + FormatMacSuffix(r.suffix);
          if (round.entry) got = FormatMacSuffix(round.entry->suffix);
          break;
        }
        case Op::Stats:
          got = StatsText(ledger->GetStats().value);
          break;
      }
      EXPECT_EQ(status, step.status);
      EXPECT_EQ(got, step.expect);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sqlite, LedgerCases, testing::Values(Backend{"sqlite", OpenSqliteIn}),
                         [](const auto& tested) { return tested.param.name; });
#ifdef QM_TEST_POSTGRESQL
INSTANTIATE_TEST_SUITE_P(Postgresql, LedgerCases, testing::Values(Backend{"postgresql", OpenPgIn}),
                         [](const auto& tested) { return tested.param.name; });
#endif

// A range of every suffix takes moments to set, and a claim stays quick in it. The bounds are
// generous for a loaded machine: a row per free suffix took most of a minute to set on SQLite
// and timed out on PostgreSQL.
TEST_P(LedgerCases, TheWholeRangeIsSetAndClaimedInMoments) {
  TempDir dir;
  std::unique_ptr<Ledger> ledger = GetParam().open(dir);
  ASSERT_TRUE(ledger);
  using Clock = std::chrono::steady_clock;
  const Clock::time_point start = Clock::now();
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-FF:FF:FF").value()).ok());
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
  constexpr int kClaims = 100;
  const Clock::time_point claiming = Clock::now();
  for (int i = 0; i < kClaims; ++i) {
    const LedgerResult<Reservation> claim = ledger->ReserveNext({"p", "h", "u"});
    ASSERT_TRUE(claim.ok()) << RefusalText(claim);
    EXPECT_EQ(SuffixValue(claim.value.suffix), static_cast<std::uint32_t>(i));
  }
  EXPECT_LT(Clock::now() - claiming, std::chrono::seconds(20));
  EXPECT_EQ(StatsText(ledger->GetStats().value), "16777116 100 0 0");
}

// A ledger written by the previous version, with an entry in every state, reads the same after
// its first open upgraded it, and goes on from where it was.
struct OldLedger {
  std::string name;
  // Makes the old ledger in dir from its schema and rows; returns its location.
  std::function<std::string(const TempDir& dir)> make;
};

// The schema text an earlier version created and the same entries in it (tests/fixtures/ledger).
std::string OldLedgerText(const std::string& kind, int version) {
  const std::string base =
      std::string(QM_LEDGER_FIXTURES) + "/" + kind + "_v" + std::to_string(version);
  return test::ReadFile(base + "_schema.sql") + test::ReadFile(base + "_rows.sql");
}

std::string MakeSqliteLedgerOf(const TempDir& dir, int version) {
  const std::string path = (dir.path() / ("v" + std::to_string(version) + ".sqlite")).string();
  Database db(path, 1000);
  EXPECT_TRUE(db.Execute(OldLedgerText("sqlite", version))) << db.error().words;
  return path;
}

#ifdef QM_TEST_POSTGRESQL
std::string MakePgLedgerOf(const TempDir& dir, int version) {
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  if (!server) return {};
  setenv("PGPASSWORD", server->password().c_str(), 1);
  std::string name = "ledger_v" + std::to_string(version) + "_";
  for (char c : dir.path().filename().string())
    if (std::isalnum(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::string url = server->FreshDatabase(name);
  server->Sql(OldLedgerText("pg", version), url);
  return url;
}

std::string MakeOldPgLedger(const TempDir& dir) {
  return MakePgLedgerOf(dir, 1);
}
#endif

bool IsServer(const std::string& location) {
  return location.rfind("postgresql://", 0) == 0;
}

// Every earlier version of either back end (a ledger of version 3 is made by taking version
// 4's counts away: AVersion3LedgerGetsItsCountsAndDaysAtItsFirstOpen).
std::vector<OldLedger> EarlierLedgers() {
  std::vector<OldLedger> kinds;
  for (int version : {1, 2, 4, 5, 6}) {
    const std::string v = " v" + std::to_string(version);
    kinds.push_back(
        {"sqlite" + v, [version](const TempDir& dir) { return MakeSqliteLedgerOf(dir, version); }});
#ifdef QM_TEST_POSTGRESQL
    kinds.push_back(
        {"postgresql" + v, [version](const TempDir& dir) { return MakePgLedgerOf(dir, version); }});
#endif
  }
  return kinds;
}

TEST(LedgerUpgrade, AnOldLedgerReadsTheSameAndGoesOn) {
  const std::vector<OldLedger> kinds = EarlierLedgers();
  for (const OldLedger& kind : kinds) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string location = kind.make(dir);
    LedgerResult<std::unique_ptr<Ledger>> opened =
        OpenLedger(location, IfMissing::Refuse, {}, OutcomeFromText);
    ASSERT_TRUE(opened.ok()) << RefusalText(opened);
    Ledger& ledger = *opened.value;

    const LedgerResult<Stats> stats = ledger.GetStats();
    ASSERT_TRUE(stats.ok()) << DetailText(stats.detail);
    ASSERT_TRUE(stats.value.range);
    EXPECT_EQ(*stats.value.range, ParseRange("00:00:00-00:00:09").value());
    EXPECT_EQ(StatsText(stats.value), "7 1 2 1");
    const LedgerResult<std::vector<Entry>> list = ledger.List();
    ASSERT_TRUE(list.ok()) << DetailText(list.detail);
    std::ostringstream listed;
    for (const Entry& e : list.value)
      listed << FormatMacSuffix(e.suffix) << "," << StateName(e.state) << "," << e.in_range << ","
             << e.job.port << "," << e.job.host << "," << e.job.user << "," << e.started << ","
             << e.ended << "," << e.outcome << "\n";
    EXPECT_EQ(listed.str(),
              "00:00:00,used,1,/dev/ttyUSB0,bench-1,ann,2026-12-01T10:00:00Z,"
              "2026-12-01T10:01:00Z,done\n"
              "00:00:01,reserved,1,/dev/ttyUSB1,bench-1,ann,2026-12-01T10:02:00Z,,\n"
              "00:00:02,possibly written,1,/dev/ttyUSB2,bench-2,bob,2026-12-01T10:03:00Z,"
              "2026-12-01T10:04:00Z,cut\n"
              "00:00:03,free,1,/dev/ttyUSB3,bench-2,bob,2026-12-01T10:05:00Z,"
              "2026-12-01T10:06:00Z,refused\n"
              "AB:CD:EF,used,0,/dev/ttyUSB0,bench-1,ann,2026-12-01T10:07:00Z,"
              "2026-12-01T10:08:00Z,typed\n");

    // Every old job is a MAC job's record, its new fields empty.
    const LedgerResult<std::vector<JobRow>> jobs = ledger.Jobs({});
    ASSERT_TRUE(jobs.ok()) << DetailText(jobs.detail);
    std::ostringstream recorded;
    for (const JobRow& j : jobs.value)
      recorded << j.id << "," << KindName(j.record.kind) << "," << FormatMacSuffix(*j.mac) << ","
               << j.record.station.port << "," << j.started << "," << j.ended << "," << j.close.text
               << "," << j.record.board << j.record.file << j.record.image_size.value_or(-1)
               << j.record.image_sha256 << j.record.port_stable << j.record.bit_rate
               << j.record.tool_version << j.close.code << j.close.device_byte.has_value()
               << j.close.verified.has_value() << j.close.device_total.has_value() << "\n";
    EXPECT_EQ(
        recorded.str(),
        // A job that left its suffix used had written it: "ok"; the others keep no code, as
        // their texts are none of the program's messages. None was verified.
        "1,mac,00:00:00,/dev/ttyUSB0,2026-12-01T10:00:00Z,2026-12-01T10:01:00Z,done,-10ok000\n"
        "2,mac,00:00:01,/dev/ttyUSB1,2026-12-01T10:02:00Z,,,-10000\n"
        "3,mac,00:00:02,/dev/ttyUSB2,2026-12-01T10:03:00Z,2026-12-01T10:04:00Z,cut,-10000\n"
        "4,mac,00:00:03,/dev/ttyUSB3,2026-12-01T10:05:00Z,2026-12-01T10:06:00Z,refused,"
        "-10000\n"
        "5,mac,AB:CD:EF,/dev/ttyUSB0,2026-12-01T10:07:00Z,2026-12-01T10:08:00Z,typed,"
        "-10ok000\n");

    // The job that was running ends, the free suffixes go out lowest first, and the old
    // refusals hold.
    EXPECT_EQ(ledger
                  .Finish({Mac("00:00:01"), 2}, JobEnd::Succeeded,
                          JobClose{"ok", {}, "done", 0, true, 0x89ABCDEFu})
                  .value,
              EntryState::Used);
    const LedgerResult<std::vector<JobRow>> ended = ledger.Jobs({"", "/dev/ttyUSB1", "", ""});
    ASSERT_TRUE(ended.ok()) << DetailText(ended.detail);
    ASSERT_EQ(ended.value.size(), 1u);
    // The upgraded ledger keeps what a verified job's end says.
    EXPECT_EQ(ended.value[0].close.verified, std::optional<bool>(true));
    EXPECT_EQ(ended.value[0].close.device_total, std::optional<std::uint32_t>(0x89ABCDEFu));
    EXPECT_EQ(FormatMacSuffix(ledger.ReserveNext({"p", "h", "u"}).value.suffix), "00:00:03");
    EXPECT_EQ(FormatMacSuffix(ledger.ReserveNext({"p", "h", "u"}).value.suffix), "00:00:04");
    EXPECT_EQ(ledger.RecordTyped(Mac("AB:CD:EF"), {"p", "h", "u"}, false).status,
              Status::AlreadyUsed);
    EXPECT_EQ(ledger.Release(Mac("00:00:02"), false).value.state, EntryState::Free);
    EXPECT_EQ(FormatMacSuffix(ledger.ReserveNext({"p", "h", "u"}).value.suffix), "00:00:02");
    opened.value.reset();
    LedgerResult<std::unique_ptr<Ledger>> again = OpenLedger(location);
    ASSERT_TRUE(again.ok()) << RefusalText(again);
    EXPECT_EQ(StatsText(again.value->GetStats().value), "5 3 3 0");
  }
}

// A ledger of version 6 kept no boards' MACs: its first open binds each board to the MAC of its
// latest MAC job that is not free (a board that got two, as the retries and re-scans of that
// version gave, keeps the later), gives the jobs that ended ok the areas their kind wrote, and
// names the job whose erase took an earlier one's; a board whose MAC job passed is refused.
TEST(LedgerUpgrade, AVersion6LedgerGetsItsBoardsMacsAtItsFirstOpen) {
  for (const OldLedger& kind : EarlierLedgers()) {
    if (kind.name.find("v6") == std::string::npos) continue;
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string location = kind.make(dir);
    // Jobs 1 (00:00:00, ok) and 5 (AB:CD:EF, ok) were B-1's, job 3 (00:00:02, cut) B-2's.
    const std::string boards =
        "UPDATE @jobs SET board = 'B-1' WHERE id IN (1, 5);"
        " UPDATE @jobs SET board = 'B-2' WHERE id = 3";
#ifdef QM_TEST_POSTGRESQL
    if (IsServer(location))
      test::PgServer::Shared()->Sql(InDialect(boards, "qm5786.", true), location);
#endif
    if (!IsServer(location)) {
      Database db(location, 1000);
      ASSERT_TRUE(db.Execute(InDialect(boards, "", false))) << db.error().words;
    }
    LedgerResult<std::unique_ptr<Ledger>> opened =
        OpenLedger(location, IfMissing::Refuse, {}, OutcomeFromText);
    ASSERT_TRUE(opened.ok()) << RefusalText(opened);
    Ledger& ledger = *opened.value;
    const LedgerResult<BoardState> b1 = ledger.Board("B-1");
    ASSERT_TRUE(b1.ok() && b1.value.mac);
    EXPECT_EQ(FormatMacSuffix(b1.value.mac->suffix), "AB:CD:EF");
    EXPECT_TRUE(b1.value.passed);
    const LedgerResult<BoardState> b2 = ledger.Board("B-2");
    ASSERT_TRUE(b2.ok() && b2.value.mac);
    EXPECT_EQ(FormatMacSuffix(b2.value.mac->suffix), "00:00:02");
    EXPECT_FALSE(b2.value.passed);
    const LedgerResult<std::vector<JobRow>> history = ledger.BoardHistory("B-1");
    ASSERT_TRUE(history.ok());
    ASSERT_EQ(history.value.size(), 2u);
    EXPECT_EQ(history.value[0].erased_by, std::optional<std::int64_t>(5));
    EXPECT_EQ(history.value[1].close.written, (FlashAreas{true, false}));
    EXPECT_EQ(history.value[1].erased_by, std::nullopt);
    JobRecord job = MacJob({"p", "h", "u"});
    job.board = "B-1";
    EXPECT_EQ(ledger.ReserveNext(job).status, Status::BoardPassed);
    job.board = "B-2";
    const LedgerResult<Reservation> retry = ledger.ReserveNext(job);
    ASSERT_TRUE(retry.ok()) << RefusalText(retry);
    EXPECT_EQ(FormatMacSuffix(retry.value.suffix), "00:00:02");
  }
}

// An earlier version kept how its jobs ended in their closing text alone: where the text is
// one of the program's own messages, the upgrade gives the job that message's code (and the
// device's byte), so that the outcome filter finds it. Other texts, and jobs without an end,
// keep none.
TEST(LedgerUpgrade, OldJobsGetTheCodeTheirClosingTextNames) {
  struct Old {
    std::string text;
    bool ended;
    std::string code;  // after the upgrade
    std::optional<std::uint8_t> byte;
  } const olds[] = {
      {"書き込みに失敗しました。(52)", true, "end_failed", 0x52},
      {"nopeは使用できません。", true, "port_unusable", std::nullopt},
      {"書き込みエラーです。(0A) / MAC設定が中断されました。 電源を入れ直してください。", true,
       "record_error", 0x0A},
      {"COM3との接続が切れました。\rケーブルとUSBアダプタを確認してください。", true, "port_gone",
       std::nullopt},
      {"MAC設定が終了しました。", true, "ok", std::nullopt},
      {"書き込みに失敗しました。(5G)", true, "", std::nullopt},
      {"QM5786から応答がありません。", false, "", std::nullopt},
  };
  for (const OldLedger& kind : EarlierLedgers()) {
    if (kind.name.find("v4") != std::string::npos || kind.name.find("v5") != std::string::npos ||
        kind.name.find("v6") != std::string::npos)
      continue;  // its jobs have their codes
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string location = kind.make(dir);
    std::string rows;
    for (std::size_t i = 0; i < std::size(olds); ++i)
      rows += std::string(rows.empty() ? "" : ", ") + "(" + std::to_string(100 + i) +
              ", '/dev/ttyUSB9', 'bench-3', 'cy', '2026-12-02T10:00:00Z', " +
              (olds[i].ended ? "'2026-12-02T10:01:00Z'" : "NULL") + ", '" + olds[i].text +
              "', 'free'" + (IsServer(location) ? ", false)" : ")");
#ifdef QM_TEST_POSTGRESQL
    if (IsServer(location))
      test::PgServer::Shared()->Sql(
          "INSERT INTO qm5786.jobs (suffix, port, host, username, started, ended, outcome,"
          " prior_state, holds) VALUES " +
              rows,
          location);
#endif
    if (!IsServer(location)) {
      Database db(location, 1000);
      ASSERT_TRUE(
          db.Execute("INSERT INTO jobs (suffix, port, host, user, started, ended, outcome,"
                     " prior_state) VALUES " +
                     rows))
          << db.error().words;
    }
    LedgerResult<std::unique_ptr<Ledger>> opened =
        OpenLedger(location, IfMissing::Refuse, {}, OutcomeFromText);
    ASSERT_TRUE(opened.ok()) << RefusalText(opened);
    const LedgerResult<std::vector<JobRow>> jobs = opened.value->Jobs({"", "/dev/ttyUSB9", "", ""});
    ASSERT_TRUE(jobs.ok()) << DetailText(jobs.detail);
    ASSERT_EQ(jobs.value.size(), std::size(olds));
    for (std::size_t i = 0; i < std::size(olds); ++i) {
      SCOPED_TRACE(olds[i].text);
      EXPECT_EQ(jobs.value[i].close.code, olds[i].code);
      EXPECT_EQ(jobs.value[i].close.device_byte, olds[i].byte);
      EXPECT_EQ(jobs.value[i].close.text, olds[i].text);
    }
    const LedgerResult<std::vector<JobRow>> failed = opened.value->Jobs({"", "", "", "end_failed"});
    ASSERT_EQ(failed.value.size(), 1u);
    EXPECT_EQ(failed.value[0].close.text, olds[0].text);
  }
}

// What an old ledger holds as its own program reads it: "version jobs suffix-rows
// has-records" (has-records 1 once the jobs carry their records).
std::string Shape(const std::string& location) {
#ifdef QM_TEST_POSTGRESQL
  if (IsServer(location))
    return test::PgServer::Shared()->Sql(
        "SELECT (SELECT max(version) FROM qm5786.schema_version) || ' ' ||"
        " (SELECT count(*) FROM qm5786.jobs) || ' ' || (SELECT count(*) FROM qm5786.suffixes)"
        " || ' ' || (SELECT count(*) FROM information_schema.columns WHERE table_schema ="
        " 'qm5786' AND table_name = 'jobs' AND column_name = 'kind')",
        location);
#endif
  Database db(location, 1000);
  auto shape = db.Prepare(
      "SELECT (SELECT user_version FROM pragma_user_version) || ' ' || (SELECT COUNT(*) FROM"
      " jobs) || ' ' || (SELECT COUNT(*) FROM suffixes) || ' ' || (SELECT COUNT(*) FROM"
      " pragma_table_info('jobs') WHERE name = 'kind')");
  return shape && shape->Step() ? shape->Text(0) : db.error().words;
}

// The shape of an upgraded ledger: this program's version, the fixture's rows, the new fields.
std::string CurrentShape(const std::string& location) {
#ifdef QM_TEST_POSTGRESQL
  if (IsServer(location)) return std::to_string(kPgSchemaVersion) + " 5 5 1";
#endif
  return std::to_string(kSqliteSchemaVersion) + " 5 5 1";
}

// The shape of each earlier version as its fixture makes it (version 1 keeps a row for every
// suffix of the range).
std::string OldShape(const std::string& name) {
  if (name.find("v6") != std::string::npos) return "6 5 5 1";
  if (name.find("v5") != std::string::npos) return "5 5 5 1";
  if (name.find("v4") != std::string::npos) return "4 5 5 1";
  return name.find("v1") != std::string::npos ? "1 5 11 0" : "2 5 5 0";
}

// An upgrade that fails after its first statement leaves the old ledger as it was, for its own
// program to read; the next open upgrades it with nothing lost.
TEST(LedgerUpgrade, AnUpgradeStoppedHalfwayLeavesTheOldVersion) {
  for (const OldLedger& kind : EarlierLedgers()) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string location = kind.make(dir);
    const MigrationProbe stop_after_first = [](int statement) { return statement < 1; };
    LedgerResult<std::unique_ptr<Ledger>> stopped;
#ifdef QM_TEST_POSTGRESQL
    if (IsServer(location)) stopped = OpenPgLedger(location, {}, stop_after_first);
#endif
    if (!IsServer(location)) stopped = OpenSqliteLedger(location, kBusyTimeoutMs, stop_after_first);
    EXPECT_EQ(stopped.status, Status::StorageError);
    EXPECT_EQ(Shape(location), OldShape(kind.name));
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(location);
    ASSERT_TRUE(opened.ok()) << RefusalText(opened);
    EXPECT_EQ(StatsText(opened.value->GetStats().value), "7 1 2 1");
    EXPECT_EQ(Shape(location), CurrentShape(location));
  }
}

// A process killed right after the upgrade's first statement (a power cut) leaves the old
// version; so does nothing else: the next program upgrades it.
TEST(LedgerUpgrade, AProgramKilledHalfwayLeavesTheOldVersion) {
  for (const OldLedger& kind : EarlierLedgers()) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string location = kind.make(dir);
    test::Child killed({QM_LEDGER_MIGRATOR, location, "die"}, (dir.path() / "out").string(),
                       (dir.path() / "err").string());
    EXPECT_EQ(killed.Wait(), -1);  // ended by its signal
    EXPECT_EQ(test::ReadFile((dir.path() / "out").string()), "");
    EXPECT_EQ(Shape(location), OldShape(kind.name));
    test::Child next({QM_LEDGER_MIGRATOR, location}, (dir.path() / "out2").string(),
                     (dir.path() / "err2").string());
    EXPECT_EQ(next.Wait(), 0) << test::ReadFile((dir.path() / "err2").string());
    EXPECT_EQ(Shape(location), CurrentShape(location));
  }
}

// Two programs that open an old ledger at once upgrade it once, and both go on.
TEST(LedgerUpgrade, TwoProgramsOpeningAnOldLedgerAtOnceUpgradeItOnce) {
  for (const OldLedger& kind : EarlierLedgers()) {
    SCOPED_TRACE(kind.name);
    TempDir dir;
    const std::string location = kind.make(dir);
    std::vector<std::unique_ptr<test::Child>> children;
    for (const std::string n : {"0", "1"})
      children.push_back(std::make_unique<test::Child>(
          std::vector<std::string>{QM_LEDGER_MIGRATOR, location},
          (dir.path() / ("out" + n)).string(), (dir.path() / ("err" + n)).string()));
    for (std::size_t i = 0; i < children.size(); ++i) {
      const std::string n = std::to_string(i);
      EXPECT_EQ(children[i]->Wait(), 0) << test::ReadFile((dir.path() / ("err" + n)).string());
      EXPECT_EQ(test::ReadFile((dir.path() / ("out" + n)).string()), "opened\n");
    }
    EXPECT_EQ(Shape(location), CurrentShape(location));
#ifdef QM_TEST_POSTGRESQL
    if (IsServer(location)) {
      EXPECT_EQ(test::PgServer::Shared()->Sql(
                    "SELECT count(*) FROM qm5786.schema_version WHERE version = " +
                        std::to_string(kPgSchemaVersion),
                    location),
                "1");
    }
#endif
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(location);
    ASSERT_TRUE(opened.ok()) << RefusalText(opened);
    EXPECT_EQ(StatsText(opened.value->GetStats().value), "7 1 2 1");
  }
}

// A file with one page overwritten: an open reads only the pages it needs, so the damage is
// met where a job or a listing reads it. Each case overwrites one page. A read that meets it
// is refused as damaged with SQLite's words and gives out nothing; the whole check (`ledger
// check`) finds any damaged page; the file is left as it is.
TEST(SqliteLedger, ADamagedPageIsRefusedWhereItIsReadAndByTheCheck) {
  struct PageCase {
    const char* name;
    // The page to overwrite (numbered from 1), from the file's own schema and its size.
    std::function<std::int64_t(Database&, std::size_t pages)> page;
    bool claim_meets_it;  // ReserveNext reads that page
  };
  const std::vector<PageCase> cases = {
      {"the free spans' page",
       [](Database& db, std::size_t) {
         auto root = db.Prepare("SELECT rootpage FROM sqlite_schema WHERE name = 'free_spans'");
         return root && root->Step() ? root->Int(0) : 0;
       },
       true},
      {"a page in the middle of the file",
       [](Database&, std::size_t pages) { return static_cast<std::int64_t>(pages / 2 + 1); },
       false},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = (dir.path() / "ledger.sqlite").string();
    {
      LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(path);
      ASSERT_TRUE(opened.ok());
      ASSERT_TRUE(opened.value->SetRange(ParseRange("00:00:00-00:0F:FF").value()).ok());
      for (int i = 0; i < 300; ++i) {
        const LedgerResult<Reservation> claim =
            opened.value->ReserveNext({"/dev/ttyUSB0", "h", "u"});
        ASSERT_TRUE(claim.ok());
        ASSERT_TRUE(opened.value->Finish(claim.value, JobEnd::Succeeded, "done").ok());
      }
      const LedgerResult<std::optional<Why>> whole = opened.value->Check();
      ASSERT_TRUE(whole.ok());
      EXPECT_FALSE(whole.value) << WhyText(*whole.value);
    }
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));  // all of it in the file
    std::string bytes = test::ReadFile(path);
    constexpr std::size_t kPage = 4096;
    ASSERT_GE(bytes.size(), 8 * kPage);
    std::int64_t page = 0;
    {
      Database db(path, 1000);
      page = c.page(db, bytes.size() / kPage);
    }
    ASSERT_GT(page, 1);
    ASSERT_FALSE(std::filesystem::exists(path + "-wal"));
    bytes = test::ReadFile(path);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((page - 1) * kPage), kPage, '\x5a');
    dir.Write("ledger.sqlite", bytes);

    LedgerResult<std::unique_ptr<Ledger>> damaged = OpenLedger(path);
    ASSERT_TRUE(damaged.ok()) << RefusalText(damaged);  // the open reads no more than it needs
    const LedgerResult<std::optional<Why>> checked = damaged.value->Check();
    ASSERT_TRUE(checked.ok()) << RefusalText(checked);
    ASSERT_TRUE(checked.value);
    EXPECT_EQ(checked.value->fault, Fault::Damaged);
    EXPECT_NE(WhyText(*checked.value).find("damaged"), std::string::npos);
    if (c.claim_meets_it) {
      const LedgerResult<Reservation> claim =
          damaged.value->ReserveNext({"/dev/ttyUSB1", "h", "u"});
      EXPECT_EQ(claim.status, Status::StorageError);
      EXPECT_EQ(claim.detail.why.fault, Fault::Damaged);
      EXPECT_NE(RefusalText(claim).find("damaged"), std::string::npos) << RefusalText(claim);
      EXPECT_FALSE(damaged.value->ReserveNextMany({JobInfo{"/dev/ttyUSB1", "h", "u"}}).ok());
    }
    damaged.value.reset();
    EXPECT_EQ(test::ReadFile(path), bytes);
  }
}

TEST(SqliteLedger, RefusesANewerSchemaAndAFileThatIsNoLedger) {
  TempDir dir;
  const std::string path = (dir.path() / "ledger.sqlite").string();
  ASSERT_TRUE(OpenLedger(path).ok());
  {
    Database db(path, 1000);
    ASSERT_TRUE(db.Execute("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion + 1)));
  }
  const std::string newer = test::ReadFile(path);
  EXPECT_EQ(OpenLedger(path).status, Status::NewerSchema);
  EXPECT_EQ(test::ReadFile(path), newer);  // left as it was
  const std::string text = dir.Write("notes.txt", std::string(4096, 'x'));
  const LedgerResult<std::unique_ptr<Ledger>> other = OpenLedger(text);
  EXPECT_EQ(other.status, Status::CannotOpen);
  EXPECT_FALSE(DetailText(other.detail).empty());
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
  const LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger("");
  EXPECT_TRUE(opened.ok()) << DetailText(opened.detail);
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

// A port's name from outside (with a line break, an escape sequence, a byte that is not UTF-8)
// is stored escaped, and one stored raw (by an older version) is shown escaped: neither the
// "already used" question nor a refusal gets a forged line.
TEST(LedgerTexts, PortNamesFromOutsideAreStoredAndShownEscaped) {
  const std::string raw = "/dev/ttyX\r使用済み: 12:00:00\x1b[2J\xff";
  const std::string escaped = "/dev/ttyX\\x0d使用済み: 12:00:00\\x1b[2J\\xff";
  EXPECT_EQ(EscapedStation(raw).port, escaped);
  TempDir dir;
  std::unique_ptr<Ledger> ledger = OpenSqliteIn(dir);
  const LedgerResult<Reservation> held =
      ledger->RecordTyped(Mac("12:34:56"), {raw, "bench\nx", "operator"}, false);
  ASSERT_TRUE(held.ok());
  const LedgerResult<std::optional<Entry>> found = ledger->Find(Mac("12:34:56"));
  ASSERT_TRUE(found.ok() && found.value);
  const std::string question = HeldMacQuestion(*found.value);
  EXPECT_NE(question.find(escaped + " (bench\\x0ax)"), std::string::npos) << question;
  const LedgerResult<Reservation> again =
      ledger->RecordTyped(Mac("12:34:56"), EscapedStation("/dev/ttyUSB0"), false);
  const std::string refusal = RefusalText(again);
  EXPECT_NE(refusal.find("on " + escaped + " at bench\\x0ax by operator"), std::string::npos)
      << refusal;
}

// A server's ledger that can be out of reach: a file ledger behind it, or Unreachable. With
// lose_answers, a Finish reaches the ledger but its answer is lost on the way back. With
// taken_after_stats, another station takes the lowest free suffix right after the next counts
// are read (so many times).
struct Reach {
  bool down = false;
  bool lose_answers = false;
  int taken_after_stats = 0;
};
class FlakyServer final : public Ledger {
 public:
  FlakyServer(std::unique_ptr<Ledger> behind, std::shared_ptr<Reach> reach)
      : behind_(std::move(behind)), reach_(std::move(reach)) {}
  LedgerResult<Stats> SetRange(const Range& range) override { return behind_->SetRange(range); }
  LedgerResult<std::int64_t> ListEach(const RowVisitor<Entry>& visit) override {
    return behind_->ListEach(visit);
  }
  LedgerResult<Stats> GetStats() override {
    LedgerResult<Stats> stats = behind_->GetStats();
    if (reach_->taken_after_stats > 0) {
      --reach_->taken_after_stats;
      EXPECT_TRUE(behind_->ReserveNext(JobInfo{"other", "line-2", "u"}).ok());
    }
    return stats;
  }
  LedgerResult<std::optional<Entry>> Find(const MacSuffix& s) override { return behind_->Find(s); }
  using Ledger::Release;
  LedgerResult<Entry> Release(const MacSuffix& s, bool force, const ReleaseWord& word) override {
    return behind_->Release(s, force, word);
  }
  LedgerResult<BoardState> Board(std::string_view board) override { return behind_->Board(board); }
  LedgerResult<Entry> MarkUsed(const MacSuffix& s, const JobInfo& by,
                               std::string_view reason) override {
    return behind_->MarkUsed(s, by, reason);
  }
  LedgerResult<Reservation> ReserveNext(const JobRecord& job) override {
    if (reach_->down) return Failure{Status::Unreachable, Words("down"), {}};
    return behind_->ReserveNext(job);
  }
  LedgerResult<std::vector<Reservation>> ReserveNextMany(
      const std::vector<JobRecord>& jobs) override {
    return behind_->ReserveNextMany(jobs);
  }
  LedgerResult<Reservation> RecordTyped(const MacSuffix& s, const JobRecord& job,
                                        bool again) override {
    return behind_->RecordTyped(s, job, again);
  }
  LedgerResult<EntryState> FinishAt(const Reservation& r, JobEnd end, const JobClose& close,
                                    std::string_view ended) override {
    if (reach_->down) return Failure{Status::Unreachable, Words("down"), {}};
    LedgerResult<EntryState> done = behind_->FinishAt(r, end, close, ended);
    if (reach_->lose_answers) return Failure{Status::Unreachable, Words("answer lost"), {}};
    return done;
  }
  LedgerResult<std::int64_t> StartJob(const JobRecord& job) override {
    return behind_->StartJob(job);
  }
  LedgerResult<bool> FinishJob(std::int64_t job, const JobClose& close,
                               std::string_view ended) override {
    if (reach_->down) return Failure{Status::Unreachable, Words("down"), {}};
    return behind_->FinishJob(job, close, ended);
  }
  LedgerResult<std::int64_t> JobsEach(const JobFilter& filter,
                                      const RowVisitor<JobRow>& visit) override {
    return behind_->JobsEach(filter, visit);
  }
  LedgerResult<std::vector<DayStats>> DailyStats() override { return behind_->DailyStats(); }

 private:
  std::unique_ptr<Ledger> behind_;
  std::shared_ptr<Reach> reach_;
};

// A round of MAC jobs claims in the jobs' order: all when enough are free; with fewer, the
// first jobs get those there are (also when another station takes one between the count and
// the claim) and the others are told how many were free for how many; none free, none.
TEST(ClaimRound, TheFirstJobsInOrderGetWhatIsFree) {
  struct RoundCase {
    std::string name;
    std::string range;
    int taken_before;     // by another station, before the round
    int taken_meanwhile;  // by another station, between the count and the claim
    std::string claimed;  // "suffix port;" per claimed job
    std::string refusal;
  } cases[] = {
      {"enough", "00:00:00-00:00:03", 0, 0, "00:00:00 p0;00:00:01 p1;00:00:02 p2;", ""},
      {"fewer", "00:00:00-00:00:02", 1, 0, "00:00:01 p0;00:00:02 p1;", FewerFreeText(2, 3)},
      {"fewer, one taken meanwhile", "00:00:00-00:00:01", 0, 1, "00:00:01 p0;",
       FewerFreeText(1, 3)},
      {"none", "00:00:00-00:00:00", 1, 0, "", RefusalText(Status::Exhausted, {}, std::nullopt)},
  };
  for (const RoundCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto reach = std::make_shared<Reach>();
    FlakyServer ledger(OpenSqliteIn(dir), reach);
    ASSERT_TRUE(ledger.SetRange(ParseRange(c.range).value()).ok());
    for (int i = 0; i < c.taken_before; ++i)
      ASSERT_TRUE(ledger.ReserveNext(MacJob({"other", "line-2", "u"})).ok());
    reach->taken_after_stats = c.taken_meanwhile;
    std::vector<JobRecord> jobs;
    for (const char* port : {"p0", "p1", "p2"}) jobs.push_back(MacJob({port, "line-1", "u"}));
    const RoundClaim round = ClaimRound(ledger, jobs);
    std::string claimed;
    for (const Reservation& r : round.claimed) {
      const LedgerResult<std::optional<Entry>> entry = ledger.Find(r.suffix);
      ASSERT_TRUE(entry.ok() && entry.value);
      claimed += FormatMacSuffix(r.suffix) + " " + entry.value->job.port + ";";
    }
    EXPECT_EQ(claimed, c.claimed);
    EXPECT_EQ(round.jobs, jobs.size());
    EXPECT_EQ(round.Refusal(), c.refusal);
    // Only the claimed jobs have a record, beside the other station's.
    EXPECT_EQ(ledger.Jobs(JobFilter{}).value.size(),
              round.claimed.size() + static_cast<std::size_t>(c.taken_before + c.taken_meanwhile));
  }
}

// Ends the server could not take wait in the spool, with the time the job ended, and go to
// the ledger once: again after a send whose answer was lost, and never to another ledger.
TEST(Spool, KeepsEndsTheServerCouldNotTakeAndSendsEachOnce) {
  TempDir dir;
  auto reach = std::make_shared<Reach>();
  const std::string spool = (dir.path() / "station" / "spool.sqlite").string();
  std::unique_ptr<Ledger> ledger = WithSpool(
      std::make_unique<FlakyServer>(OpenSqliteIn(dir), reach), spool, "postgresql://a@line/l");
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-00:00:02").value()).ok());
  const JobInfo job{"/dev/ttyUSB0", "bench", "operator"};
  const Reservation a = ledger->ReserveNext(job).value;
  const Reservation b = ledger->ReserveNext(job).value;

  reach->down = true;
  const LedgerResult<EntryState> kept =
      ledger->FinishAt(a, JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z");
  EXPECT_EQ(kept.status, Status::Spooled);
  EXPECT_EQ(DetailText(kept.detail), spool);
  EXPECT_NE(RefusalText(kept).find("ledger sync"), std::string::npos);
  EXPECT_EQ(ledger->Finish(b, JobEnd::FailedBeforeFirstRecord, "refused").status, Status::Spooled);
  LedgerResult<SyncReport> synced = ledger->Sync();
  EXPECT_EQ(synced.status, Status::Unreachable);
  EXPECT_EQ(synced.value.sent, 0);
  EXPECT_EQ(synced.value.left, 2);
  EXPECT_EQ(StatsText(ledger->GetStats().value), "1 2 0 0");

  reach->down = false;
  // The same spool seen through another ledger's URL holds nothing for it.
  std::unique_ptr<Ledger> other = WithSpool(std::make_unique<FlakyServer>(OpenSqliteIn(dir), reach),
                                            spool, "postgresql://a@line/other");
  EXPECT_EQ(other->Sync().value.sent, 0);
  synced = ledger->Sync();
  EXPECT_TRUE(synced.ok()) << DetailText(synced.detail);
  EXPECT_EQ(synced.value.sent, 2);
  EXPECT_EQ(synced.value.left, 0);
  EXPECT_EQ(StatsText(ledger->GetStats().value), "2 0 1 0");
  const LedgerResult<std::optional<Entry>> used = ledger->Find(a.suffix);
  ASSERT_TRUE(used.value);
  EXPECT_EQ(used.value->ended, "2026-01-02T03:04:05Z");
  EXPECT_EQ(used.value->outcome, "done");
  EXPECT_EQ(ledger->Sync().value.sent, 0);

  // The ledger took the end but its answer was lost: kept, sent again, counted once.
  const Reservation c = ledger->ReserveNext(job).value;
  reach->lose_answers = true;
  EXPECT_EQ(
      ledger->FinishAt(c, JobEnd::FailedAfterFirstRecord, "cut", "2026-01-02T03:04:06Z").status,
      Status::Spooled);
  reach->lose_answers = false;
  EXPECT_EQ(ledger->FinishAt(c, JobEnd::Succeeded, "later", "2026-01-02T03:09:00Z").value,
            EntryState::PossiblyWritten);
  synced = ledger->Sync();
  EXPECT_EQ(synced.value.sent, 1);
  const LedgerResult<std::optional<Entry>> cut = ledger->Find(c.suffix);
  ASSERT_TRUE(cut.value);
  EXPECT_EQ(cut.value->state, EntryState::PossiblyWritten);
  EXPECT_EQ(cut.value->ended, "2026-01-02T03:04:06Z");
  EXPECT_EQ(StatsText(ledger->GetStats().value), "1 0 1 1");
}

// The spool keeps a MAC job's end and a write job's with their outcome codes and device bytes,
// and sends them; a spool written before it kept those (job ends without a code) is read and
// sent as well, and then keeps the new fields too.
TEST(Spool, KeepsTheRecordsFieldsAndSendsAnOlderSpool) {
  TempDir dir;
  auto reach = std::make_shared<Reach>();
  const std::string key = "postgresql://a@line/l";
  const std::filesystem::path station = dir.path() / "station";
  ASSERT_TRUE(std::filesystem::create_directory(station));
  std::filesystem::permissions(station, std::filesystem::perms::owner_all);
  const std::string spool = (station / "spool.sqlite").string();
  std::unique_ptr<Ledger> ledger = WithSpool(
      std::make_unique<FlakyServer>(OpenSqliteIn(dir), reach), spool, key, OutcomeFromText);
  ASSERT_TRUE(ledger->SetRange(ParseRange("00:00:00-00:00:04").value()).ok());
  const Reservation old_end = ledger->ReserveNext({"/dev/ttyUSB0", "bench", "ann"}).value;
  const Reservation old_failure = ledger->ReserveNext({"/dev/ttyUSB3", "bench", "ann"}).value;
  {
    Database old(spool, 1000);
    ASSERT_TRUE(
        old.Execute(test::ReadFile(std::string(QM_LEDGER_FIXTURES) + "/spool_v1_schema.sql")))
        << old.error().words;
    auto kept = old.Prepare(
        "INSERT INTO job_ends (ledger, job, suffix, end_kind, outcome, ended)"
        " VALUES (?1, ?2, 0, 'succeeded', 'MAC set', '2026-01-02T03:04:05Z'),"
        " (?1, ?3, 1, 'failed after', '書き込みに失敗しました。(52)', '2026-01-02T03:04:05Z')");
    ASSERT_TRUE(kept && kept->Bind(1, key).Bind(2, old_end.job).Bind(3, old_failure.job).Run());
  }
  EXPECT_EQ(KeptEnds(spool, key), 2);

  const Reservation mac = ledger->ReserveNext({"/dev/ttyUSB1", "bench", "ann"}).value;
  JobRecord write;
  write.board = "B-7";
  write.station = {"/dev/ttyUSB2", "bench", "ann"};
  const LedgerResult<std::int64_t> started = ledger->StartJob(write);
  ASSERT_TRUE(started.ok());
  reach->down = true;
  EXPECT_EQ(ledger
                ->FinishAt(mac, JobEnd::FailedAfterFirstRecord,
                           JobClose{"verify_failed",
                                    {},
                                    "cut",
                                    125000,
                                    false,
                                    0x0001FFFEu,
                                    {true, true},
                                    {true, false}},
                           "2026-01-02T03:04:06Z")
                .status,
            Status::Spooled);
  EXPECT_EQ(
      ledger
          ->FinishJob(
              started.value,
              JobClose{"ok", {}, "silent", 250000, true, 0xFFFFFFFFu, {true, true}, {false, true}},
              "2026-01-02T03:04:07Z")
          .status,
      Status::Spooled);
  EXPECT_EQ(KeptEnds(spool, key), 4);
  reach->down = false;
  const LedgerResult<SyncReport> synced = ledger->Sync();
  ASSERT_TRUE(synced.ok()) << DetailText(synced.detail);
  EXPECT_EQ(synced.value.sent, 4);
  EXPECT_EQ(KeptEnds(spool, key), 0);
  std::string got;
  for (const JobRow& j : ledger->Jobs({}).value)
    got += std::string(KindName(j.record.kind)) + "," + j.record.board + "," + j.ended + "," +
           j.close.code + "," + (j.close.device_byte ? std::to_string(*j.close.device_byte) : "-") +
           "," + j.close.text + "," + std::to_string(j.record.bit_rate) + "," +
           (j.close.verified ? (*j.close.verified ? "true" : "false") : "-") + "," +
           (j.close.device_total ? std::to_string(*j.close.device_total) : "-") + "," +
           std::to_string(AreaBits(j.close.erased)) + std::to_string(AreaBits(j.close.written)) +
           ";";
  // An old end without a code gets the one its text names, where it names one; the rate a job
  // ran at, what its verification found and the areas it erased and wrote, kept with its end,
  // are its record's.
  EXPECT_EQ(got,
            "mac,,2026-01-02T03:04:05Z,,-,MAC set,0,-,-,00;"
            "mac,,2026-01-02T03:04:05Z,end_failed,82,書き込みに失敗しました。(52),0,-,-,00;"
            "mac,,2026-01-02T03:04:06Z,verify_failed,-,cut,125000,false,131070,31;"
            "write,B-7,2026-01-02T03:04:07Z,ok,-,silent,250000,true,4294967295,32;");
  EXPECT_EQ(StatsText(ledger->GetStats().value), "2 0 1 2");
}

// A write job's end that neither the ledger nor the spool took names the job, and no MAC.
TEST(Spool, AWriteJobsEndThatCannotBeKeptNamesNoMac) {
  TempDir dir;
  auto reach = std::make_shared<Reach>();
  const std::string blocker = dir.Write("file", "x");
  std::unique_ptr<Ledger> ledger =
      WithSpool(std::make_unique<FlakyServer>(OpenSqliteIn(dir), reach), blocker + "/spool.sqlite",
                "postgresql://a@line/l");
  const LedgerResult<std::int64_t> started = ledger->StartJob(JobRecord{});
  ASSERT_TRUE(started.ok());
  reach->down = true;
  const LedgerResult<bool> lost = ledger->FinishJob(started.value, JobClose{"ok", {}, "done"});
  EXPECT_EQ(lost.status, Status::StorageError);
  const std::string text = DetailText(lost.detail);
  EXPECT_NE(text.find("job " + std::to_string(started.value) + ", done"), std::string::npos)
      << text;
  EXPECT_EQ(text.find("AA:5C:2E"), std::string::npos) << text;
}

// A spool that cannot be written loses nothing silently: the refusal names the job to record.
TEST(Spool, AnEndThatCannotBeKeptSaysWhatToRecordByHand) {
  TempDir dir;
  auto reach = std::make_shared<Reach>();
  const std::string blocker = dir.Write("file", "x");
  std::unique_ptr<Ledger> ledger =
      WithSpool(std::make_unique<FlakyServer>(OpenSqliteIn(dir), reach), blocker + "/spool.sqlite",
                "postgresql://a@line/l");
  const LedgerResult<Reservation> held =
      ledger->RecordTyped(Mac("12:34:56"), {"p", "h", "u"}, false);
  ASSERT_TRUE(held.ok());
  reach->down = true;
  const LedgerResult<EntryState> lost = ledger->Finish(held.value, JobEnd::Succeeded, "MAC set");
  EXPECT_EQ(lost.status, Status::StorageError);
  // ... and the command that records it once the ledger can be written: a MAC the device may
  // hold is marked used, one the job sent nothing of is given back.
  EXPECT_TRUE(DetailText(lost.detail)
                  .ends_with("by hand: AA:5C:2E:12:34:56, job " + std::to_string(held.value.job) +
                             ", MAC set; once the ledger can be written again: qm5786cli ledger "
                             "mark-used 12:34:56 --reason TEXT"))
      << DetailText(lost.detail);
  reach->down = false;
  const LedgerResult<Reservation> next =
      ledger->RecordTyped(Mac("12:34:57"), {"p", "h", "u"}, false);
  ASSERT_TRUE(next.ok());
  reach->down = true;
  const LedgerResult<EntryState> unsent =
      ledger->Finish(next.value, JobEnd::FailedBeforeFirstRecord, "refused");
  EXPECT_TRUE(DetailText(unsent.detail)
                  .ends_with(", refused; once the ledger can be written again: qm5786cli ledger "
                             "release --force 12:34:57"))
      << DetailText(unsent.detail);
}

#ifdef QM_TEST_POSTGRESQL
// Eight processes on two stations (two spools, one server) take 400 suffixes: none twice,
// none lost.
TEST(PgLedger, EightProcessesOnTwoStationsTakeFourHundredSuffixes) {
  TempDir dir;
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("ledger_eight");
  setenv("PGPASSWORD", server->password().c_str(), 1);
  {
    auto opened = OpenLedger(url);
    ASSERT_TRUE(opened.ok()) << RefusalText(opened);
    ASSERT_TRUE(opened.value->SetRange(ParseRange("20:00:00-20:01:8F").value()).ok());  // 400
  }
  constexpr int kProcesses = 8;
  std::vector<std::unique_ptr<test::Child>> children;
  for (int i = 0; i < kProcesses; ++i) {
    const std::string n = std::to_string(i);
    const std::string station = "station-" + std::to_string(i % 2);
    children.push_back(std::make_unique<test::Child>(
        std::vector<std::string>{QM_LEDGER_TAKER, url, "50", (dir.path() / station).string(),
                                 station},
        (dir.path() / ("out" + n)).string(), (dir.path() / ("err" + n)).string()));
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
  EXPECT_EQ(lines, 400u);
  EXPECT_EQ(taken.size(), lines);
  auto opened = OpenLedger(url);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(StatsText(opened.value->GetStats().value), "0 0 400 0");
  const LedgerResult<std::vector<Entry>> list = opened.value->List();
  std::set<std::string> hosts;
  for (const Entry& e : list.value) hosts.insert(e.job.host);
  EXPECT_EQ(hosts, (std::set<std::string>{"station-0", "station-1"}));
  // The last line of defence: the server itself refuses a second live holder of a suffix.
  const test::PsqlRun twice =
      test::RunPsql(url, server->password(),
                    "INSERT INTO qm5786.jobs (suffix, port, host, username, started, prior_state)"
                    " VALUES (1, 'p', 'h', 'u', now(), 'free'), (1, 'p', 'h', 'u', now(), 'free')");
  EXPECT_NE(twice.exit_code, 0);
  EXPECT_NE(twice.err.find("jobs_one_holder"), std::string::npos) << twice.err;
}

// Another station's role, granted what the README asks on the old schema, keeps working on the
// upgraded one: the new tables get the grants the old ones had.
TEST(PgLedger, AnUpgradeKeepsOtherStationsGrants) {
  TempDir dir;
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = MakeOldPgLedger(dir);
  ASSERT_FALSE(url.empty());
  server->Sql(
      "DO $$ BEGIN CREATE ROLE qm_station_b LOGIN PASSWORD 'station-b';"
      " EXCEPTION WHEN duplicate_object THEN NULL; END $$;"
      " GRANT USAGE ON SCHEMA qm5786 TO qm_station_b;"
      " GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA qm5786 TO qm_station_b;"
      " GRANT USAGE ON ALL SEQUENCES IN SCHEMA qm5786 TO qm_station_b",
      url);
  {
    const LedgerResult<std::unique_ptr<Ledger>> upgraded = OpenLedger(url);  // as the owner
    ASSERT_TRUE(upgraded.ok()) << RefusalText(upgraded);
  }
  setenv("PGPASSWORD", "station-b", 1);
  const std::string station_b = "postgresql://qm_station_b@" + url.substr(url.find('@') + 1);
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(station_b);
  setenv("PGPASSWORD", server->password().c_str(), 1);
  ASSERT_TRUE(opened.ok()) << RefusalText(opened);
  const LedgerResult<Reservation> claim = opened.value->ReserveNext({"p", "station-b", "u"});
  ASSERT_TRUE(claim.ok()) << RefusalText(claim);
  EXPECT_EQ(FormatMacSuffix(claim.value.suffix), "00:00:03");
  EXPECT_EQ(opened.value->Release(Mac("00:00:02"), false).status, Status::Ok);
  EXPECT_EQ(StatsText(opened.value->GetStats().value), "7 2 2 0");
}

// A claim while another connection holds the free suffixes' rows (or the range's) waits for
// its turn and gets the lowest free suffix; it never calls a range with free suffixes
// exhausted.
TEST(PgLedger, AClaimWaitsForOthersLocksInsteadOfCallingTheRangeExhausted) {
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("ledger_waits");
  setenv("PGPASSWORD", server->password().c_str(), 1);
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url);
  ASSERT_TRUE(opened.ok()) << RefusalText(opened);
  ASSERT_TRUE(opened.value->SetRange(ParseRange("00:00:00-00:00:01").value()).ok());
  for (const std::string_view held : {"free_spans", "ledger_range"}) {
    SCOPED_TRACE(held);
    PgConnection other(ReadServerUrl(url).parts, LedgerLimits{});
    ASSERT_TRUE(other.ok()) << other.error().words;
    std::optional<PgTransaction> holding;
    holding.emplace(other);
    ASSERT_TRUE(other.Execute("SELECT * FROM qm5786." + std::string(held) + " FOR UPDATE"))
        << other.error().words;
    std::future<LedgerResult<Reservation>> claim = std::async(std::launch::async, [&] {
      return opened.value->ReserveNext({"p", "h", "u"});
    });
    // Still waiting while the rows are held (a claim that gave up would be back at once).
    EXPECT_EQ(claim.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    ASSERT_TRUE(holding->Commit());
    const LedgerResult<Reservation> got = claim.get();
    ASSERT_TRUE(got.ok()) << RefusalText(got);
    ASSERT_TRUE(opened.value->Finish(got.value, JobEnd::FailedBeforeFirstRecord, "back").ok());
    EXPECT_EQ(FormatMacSuffix(got.value.suffix), "00:00:00");
  }
}

// The password never travels in the URL nor shows in a message; a server that stops is
// Unreachable (the URL shown without secrets), and the same ledger works again once it is back.
TEST(PgLedger, CredentialsStayOutOfSightAndAStoppedServerIsUnreachable) {
  TempDir dir;
  std::optional<test::PgServer> server = test::PgServer::StartPrivate(dir.path() / "pg");
  ASSERT_TRUE(server);
  const std::string& url = server->url();
  const std::string with_password =
      "postgresql://qm5786:" + server->password() + "@" + url.substr(url.find('@') + 1);
  const LedgerResult<std::unique_ptr<Ledger>> refused = OpenLedger(with_password);
  EXPECT_EQ(refused.status, Status::CannotOpen);
  EXPECT_EQ(RefusalText(refused).find(server->password()), std::string::npos);
  EXPECT_EQ(LedgerPath(with_password).find(server->password()), std::string::npos);
  EXPECT_EQ(OpenLedger(url + "?sslmode=disable&password=" + server->password()).status,
            Status::CannotOpen);

  setenv("PGPASSWORD", "not-the-password", 1);
  const LedgerResult<std::unique_ptr<Ledger>> wrong = OpenLedger(url);
  EXPECT_EQ(wrong.status, Status::CannotOpen);  // a refused login, not a server out of reach
  EXPECT_NE(DetailText(wrong.detail).find("refused the login"), std::string::npos)
      << DetailText(wrong.detail);
  EXPECT_NE(DetailText(wrong.detail).find("password authentication failed"), std::string::npos)
      << DetailText(wrong.detail);
  setenv("PGPASSWORD", server->password().c_str(), 1);
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url);
  ASSERT_TRUE(opened.ok()) << RefusalText(opened);
  ASSERT_TRUE(opened.value->SetRange(ParseRange("00:00:00-00:00:03").value()).ok());

  ASSERT_TRUE(server->Stop());
  const LedgerResult<Reservation> away = opened.value->ReserveNext({"p", "h", "u"});
  EXPECT_EQ(away.status, Status::Unreachable);
  EXPECT_EQ(DetailText(away.detail).rfind(url + ": ", 0), 0u) << DetailText(away.detail);
  EXPECT_EQ(OpenLedger(url).status, Status::Unreachable);
  ASSERT_TRUE(server->Start());
  const LedgerResult<Reservation> back = opened.value->ReserveNext({"p", "h", "u"});
  EXPECT_TRUE(back.ok()) << DetailText(back.detail);
  EXPECT_EQ(FormatMacSuffix(back.value.suffix), "00:00:00");

  // A schema newer than this program's is left alone.
  server->Sql("UPDATE qm5786.schema_version SET version = version + 1");
  EXPECT_EQ(OpenLedger(url).status, Status::NewerSchema);
}
#endif

}  // namespace
}  // namespace qm::ledger
