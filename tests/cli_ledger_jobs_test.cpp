// qm5786cli ledger jobs, ledger board and ledger stats' daily table: a small ledger made
// through the ledger API (a write job with a board, a MAC job of the same board, a failed job
// with the device's byte, a rework, a running MAC job), its start times set to fixed ones,
// read back against the golden files in fixtures/ledger_jobs; the filters and their usage
// errors; listings whose memory stays the same from 10^4 jobs to 10^5. The same on the
// PostgreSQL server.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "tests/cli_run.h"
#ifdef QM_TEST_POSTGRESQL
#include "tests/pg_server.h"
#endif
#include "tests/test_util.h"

namespace qm {
namespace {

using namespace qm::ledger;
using test::ReadFile;
using test::TempDir;

const std::string kSha = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

JobRecord Write(const std::string& board, const std::string& port, const std::string& host) {
  JobRecord job;
  job.kind = JobKind::Write;
  job.board = board;
  job.file = "fw-2.1.mot";
  job.image_size = 24576;
  job.image_sha256 = kSha;
  job.station = {port, host, "op"};
  job.port_stable = port == "/dev/ttyUSB0" ? "/dev/serial/by-id/usb-FTDI_A1-if00-port0" : "";
  job.bit_rate = 38400;
  job.tool_version = "1.4.0";
  return job;
}

// The jobs below start at these times (UTC), in job number order.
const char* const kStarted[] = {"2026-12-14T09:00:00Z", "2026-12-14T09:01:00Z",
                                "2026-12-15T10:00:00Z", "2026-12-15T10:05:00Z",
                                "2026-12-15T10:09:00Z", "2026-12-16T08:00:00Z"};

// The SQL that gives each job its time from kStarted, for a back end's `started` column.
std::string StartedCases() {
  std::string cases = "CASE id";
  for (int i = 0; i < 6; ++i)
    cases += " WHEN " + std::to_string(i + 1) + " THEN '" + kStarted[i] + "'";
  return cases + " END";
}

// Fills a new ledger: 1 write B1 ok; 2 MAC of B1 ok (12:00:00); 3 write B2 refused a record
// (byte 11); 4 write "=2+3" ok, fields that begin as formulas, a text with a comma and quotes;
// 5 write B2 again, ok; 6 MAC
// job without a board, still running (12:00:01).
void Fill(Ledger& ledger) {
  ASSERT_TRUE(ledger.SetRange({{0x12, 0, 0}, {0x12, 0, 0x0F}}).ok());
  const LedgerResult<std::int64_t> first = ledger.StartJob(Write("B1", "/dev/ttyUSB0", "st-1"));
  ASSERT_TRUE(first.ok());
  ASSERT_TRUE(ledger
                  .FinishJob(first.value, {"ok", std::nullopt, "書き込みが終了しました。"},
                             "2026-12-14T09:00:42Z")
                  .ok());
  JobRecord mac;
  mac.kind = JobKind::Mac;
  mac.board = "B1";
  mac.station = {"/dev/ttyUSB0", "st-1", "op"};
  mac.port_stable = "/dev/serial/by-id/usb-FTDI_A1-if00-port0";
  mac.bit_rate = 9600;
  mac.tool_version = "1.4.0";
  const LedgerResult<Reservation> taken = ledger.ReserveNext(mac);
  ASSERT_TRUE(taken.ok());
  ASSERT_TRUE(ledger
                  .FinishAt(taken.value, JobEnd::Succeeded,
                            JobClose{"ok", std::nullopt, "MAC設定が終了しました。"},
                            "2026-12-14T09:01:30Z")
                  .ok());
  struct Ended {
    std::string board;
    JobClose close;
    std::string ended;
  } const writes[] = {
      {"B2", {"record_error", 0x11, "書き込みエラーです。(11)"}, "2026-12-15T10:00:07Z"},
      {"=2+3", {"ok", std::nullopt, "done, \"twice\""}, "2026-12-15T10:05:40Z"},
      {"B2", {"ok", std::nullopt, "書き込みが終了しました。"}, "2026-12-15T10:09:41Z"},
  };
  for (const Ended& w : writes) {
    JobRecord record = Write(w.board, "/dev/ttyUSB1", "st-2");
    if (w.board.starts_with("=")) {  // every field that a spreadsheet could take as a formula
      record.file = "-fw.mot";
      record.station.user = "@op";
      record.tool_version = "+dev";
    }
    const LedgerResult<std::int64_t> job = ledger.StartJob(record);
    ASSERT_TRUE(job.ok());
    ASSERT_TRUE(ledger.FinishJob(job.value, w.close, w.ended).ok());
  }
  ASSERT_TRUE(ledger.ReserveNext(JobInfo{"/dev/ttyUSB0", "st-1", "op"}).ok());
}

struct Printed {
  int status;
  std::string out;
  std::string err;
};

class LedgerReader {
 public:
  LedgerReader(std::filesystem::path dir, std::string location)
      : dir_(std::move(dir)), location_(std::move(location)) {}
  Printed operator()(std::vector<std::string> args) const {
    args.insert(args.begin(), "ledger");
    args.insert(args.end(), {"--ledger", location_});
    const test::CliOutput run = test::RunCliCollected(dir_, args);
    return {run.status, run.out, run.err};
  }

 private:
  std::filesystem::path dir_;
  std::string location_;
};

std::string Golden(const std::string& name) {
  return ReadFile(std::string(QM_JOBS_FIXTURES) + "/" + name);
}

// The job numbers of a CSV listing, one a line after the header.
std::string Numbers(const std::string& csv) {
  std::string numbers;
  for (std::size_t line = csv.find('\n'); line != std::string::npos && line + 1 < csv.size();
       line = csv.find('\n', line + 1))
    numbers += (numbers.empty() ? "" : " ") + csv.substr(line + 1, csv.find(',', line) - line - 1);
  return numbers;
}

// Everything the reading commands print for the ledger Fill made, in a zone far from UTC:
// tables in local time, CSV and JSON in UTC.
void ExpectTheRecord(const LedgerReader& cli) {
  const test::ScopedVariable hawaii("TZ", "HST10");  // the commands' zone
  EXPECT_EQ(cli({"jobs", "--csv"}).out, Golden("jobs.csv"));
  EXPECT_EQ(cli({"jobs", "--json"}).out, Golden("jobs.json"));
  EXPECT_EQ(cli({"jobs"}).out, Golden("jobs.txt"));
  EXPECT_EQ(cli({"board", "B2", "--csv"}).out, Golden("board-B2.csv"));
  EXPECT_EQ(cli({"board", "B1"}).out, Golden("board-B1.txt"));  // with each job's firmware
  const Printed json = cli({"board", "B1", "--json"});
  EXPECT_EQ(json.status, 0);
  const std::string all = Golden("jobs.json");  // B1's jobs are the first two
  EXPECT_EQ(json.out, all.substr(0, all.find("},\n{\"job\":3")) + "}\n]\n");
  EXPECT_EQ(cli({"board", "nobody", "--json"}).out, "[]\n");
  const std::string header = Golden("jobs.csv").substr(0, Golden("jobs.csv").find('\n') + 1);
  EXPECT_EQ(cli({"board", "nobody", "--csv"}).out, header);

  EXPECT_EQ(cli({"stats"}).out,
            "range: 12:00:00-12:00:0F\nfree: 14\nreserved: 1\nused: 1\npossibly written: 0\n"
            "\n"
            "day         station  jobs  first-pass yield\n"
            "2026-12-14  st-1        2            100.0%\n"
            "2026-12-15  st-2        3             50.0%\n"
            "2026-12-16  st-1        0              0.0%\n");  // job 6 still runs

  // In HST10 (ten hours behind UTC, no summer time) jobs 1 and 2 start on the 13th, local,
  // and 3 to 6 on the 15th: 3 at 00:00, 4 at 00:05, 5 at 00:09, 6 at 22:00.
  struct Filter {
    std::vector<std::string> args;
    std::string jobs;
  } const filters[] = {
      {{"jobs", "--board", "B1"}, "1 2"},
      {{"jobs", "--port", "/dev/ttyUSB1"}, "3 4 5"},
      {{"jobs", "--port", "/dev/serial/by-id/usb-FTDI_A1-if00-port0"}, "1 2"},
      {{"jobs", "--since", "2026-12-14"}, "3 4 5 6"},
      {{"jobs", "--since", "2026-12-15T00:05"}, "4 5 6"},
      {{"jobs", "--since", "2026-12-15T00:05:01"}, "5 6"},
      {{"jobs", "--since", "2026-12-15T10:05:00Z"}, "4 5 6"},
      {{"jobs", "--since", "2026-12-16"}, ""},
      {{"jobs", "--until", "2026-12-13"}, "1 2"},
      {{"jobs", "--until", "2026-12-15T00:05"}, "1 2 3"},
      {{"jobs", "--since", "2026-12-15", "--until", "2026-12-15"}, "3 4 5 6"},
      {{"jobs", "--station", "st-2"}, "3 4 5"},
      {{"jobs", "--station", "st-1", "--since", "2026-12-15"}, "6"},
      {{"jobs", "--station", "st-3"}, ""},
      {{"jobs", "--outcome", "record_error"}, "3"},
      {{"jobs", "--outcome", "ok", "--board", "B2"}, "5"},
      {{"jobs", "--outcome", "ok", "--station", "st-1"}, "1 2"},
      {{"jobs", "--outcome", "declined"}, ""},
      {{"board", "B2", "--outcome", "ok"}, "5"},
      {{"board", "B1", "--until", "2026-12-13T23:00:30"}, "1"},
      {{"board", "B2", "--since", "2026-12-15T00:01", "--station", "st-2"}, "5"},
      {{"board", "B2", "--station", "st-1"}, ""},
  };
  for (const Filter& f : filters) {
    std::vector<std::string> args = f.args;
    args.push_back("--csv");
    const Printed run = cli(args);
    std::string shown;
    for (const std::string& arg : f.args) shown += " " + arg;
    EXPECT_EQ(run.status, 0) << shown << ": " << run.err;
    EXPECT_EQ(Numbers(run.out), f.jobs) << shown;
  }

  // The day's figures per station, as ledger serve's summary counts them (job 6 still runs).
  EXPECT_EQ(cli({"stats", "--day", "2026-12-15"}).out,
            "day (local): 2026-12-15\njobs: 3\npassed: 2\nfirst-pass yield: 50.0%\n"
            "final yield: 100.0%\nmean cycle: 29.3 s\nMACs given: 0\nfree MACs: 14\n"
            "running: 1\nrunning over an hour: 1\n"
            "\n"
            "station  jobs  passed  first-pass yield\n"
            "st-1        0       0              0.0%\n"
            "st-2        3       2             50.0%\n"
            "\n"
            "outcome       count\n"
            "ok                2\n"
            "record_error      1\n");
  EXPECT_EQ(cli({"stats", "--day", "2026-12-13"}).out,
            "day (local): 2026-12-13\njobs: 2\npassed: 2\nfirst-pass yield: 100.0%\n"
            "final yield: 100.0%\nmean cycle: 36.0 s\nMACs given: 1\nfree MACs: 14\n"
            "running: 0\nrunning over an hour: 0\n"
            "\n"
            "station  jobs  passed  first-pass yield\n"
            "st-1        2       2            100.0%\n"
            "\n"
            "outcome  count\n"
            "ok           2\n");

  struct Refused {
    std::vector<std::string> args;
    std::string says;
  } const refusals[] = {
      {{"jobs", "--since", "2026-12-15 10:05:00"},
       "--since: takes a local day 2026-12-15, a local"
       " time 2026-12-15T14:03 or 2026-12-15T14:03:07,"
       " or UTC as 2026-12-15T05:03:07Z"},
      {{"jobs", "--since", "2026-12-15T10:05:00+09"}, "--since: takes a local day"},
      {{"jobs", "--since", "2026-02-29"}, "--since: takes a local day"},
      {{"jobs", "--since", "2026-12-15T24:00:00Z"}, "--since: takes a local day"},
      {{"jobs", "--since", "2026-12-15T10"}, "--since: takes a local day"},
      {{"jobs", "--since", "yesterday"}, "--since: takes a local day"},
      {{"jobs", "--until", "2026-12-15T10:60"}, "--until: takes a local day"},
      {{"board", "B1", "--until", "2026-12-32"}, "--until: takes a local day"},
      {{"board", "B1", "--outcome", "fine"}, "--outcome: no such outcome code"},
      {{"jobs", "--station", ""}, "--station"},
      {{"stats", "--day", "2026-12-15T00:00"}, "--day takes a local day as 2026-12-15"},
      {{"jobs", "--outcome", "fine"},
       "the codes are: ok, cancelled, declined, file_unreadable, port_unusable, port_chatter, "
       "port_gone, "
       "no_answer, wrong_sync_reply, not_ready, unsupported_device, device_select_error, "
       "clock_mode_error, bit_rate_error, port_rate_refused, program_state_error, "
       "area_select_error, second_area_refused, record_error, bad_reply, end_failed, "
       "verify_unsupported, "
       "erase_incomplete, verify_failed, marked_used\n"},
      {{"jobs", "--csv", "--json"}, "excludes"},
      {{"board"}, "ID is required"},
  };
  for (const Refused& r : refusals) {
    const Printed run = cli(r.args);
    EXPECT_EQ(run.status, 2) << r.args.back();
    EXPECT_EQ(run.out, "") << r.args.back();
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }
}

// A listing written as it is read holds a few rows at a time: from 10^4 jobs to 10^5 its
// largest resident size grows by far less than this (one that held every row would grow by
// over a hundred MiB).
constexpr long kListingGrowthKb = 16 * 1024;

// Makes a new ledger's first job: a MAC job of board B1 on 20:00:00, outside the range, that
// ended ok; the jobs AddJobs makes are copies of it.
void FillTemplateJob(Ledger& ledger) {
  ASSERT_TRUE(ledger.SetRange({{0x12, 0, 0}, {0x12, 0, 0x0F}}).ok());
  JobRecord mac = Write("B1", "/dev/ttyUSB0", "st-1");
  mac.kind = JobKind::Mac;
  const LedgerResult<Reservation> typed = ledger.RecordTyped({{0x20, 0, 0}}, mac, false);
  ASSERT_TRUE(typed.ok());
  ASSERT_TRUE(ledger
                  .FinishAt(typed.value, JobEnd::Succeeded,
                            JobClose{"ok", std::nullopt, "MAC設定が終了しました。"},
                            "2026-12-14T09:01:30Z")
                  .ok());
}

// Adds `count` copies of the first job, each on the next suffix above every one the ledger
// holds, which it leaves used: `count` more jobs, board B1's as well, and `count` more entries.
using AddJobs = std::function<void(int count)>;

// Every listing's largest resident size, over 10^4 jobs and then over 10^5.
void ExpectListingsThatStayFlat(const std::string& location, const AddJobs& add) {
  const std::vector<std::vector<std::string>> listings = {
      {"jobs", "--csv"}, {"jobs", "--json"}, {"jobs"}, {"board", "B1", "--json"},
      {"board", "B1"},   {"list", "--csv"},  {"list"}};
  auto peak_kb = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "ledger");
    args.insert(args.end(), {"--ledger", location});
    const test::CliRun run = test::RunCli(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return run.max_rss_kb;
  };
#if defined(__SANITIZE_ADDRESS__)
  // Under AddressSanitizer a program's resident size is its shadow memory and the freed memory
  // it holds back, not what the listing keeps: measured in the plain build only.
  GTEST_SKIP() << "resident size is not measured under AddressSanitizer";
#endif
  add(10'000 - 1);
  std::vector<long> small;
  for (const auto& args : listings) small.push_back(peak_kb(args));
  add(90'000);
  for (std::size_t i = 0; i < listings.size(); ++i) {
    const long big = peak_kb(listings[i]);
    std::string shown;
    for (const std::string& arg : listings[i]) shown += " " + arg;
    EXPECT_LT(big, small[i] + kListingGrowthKb)
        << "ledger" << shown << ": " << small[i] << " KiB over 10^4 jobs, " << big
        << " KiB over 10^5";
  }
}

TEST(CliLedgerJobs, ReadsTheRecordOfAFileLedger) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = (dir.path() / "l.sqlite").string();
  {
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file);
    ASSERT_TRUE(opened.ok());
    Fill(*opened.value);
    if (HasFatalFailure()) return;
  }
  Database db(file, 1000);
  ASSERT_TRUE(db.Execute("UPDATE jobs SET started = " + StartedCases())) << db.error().words;
  ExpectTheRecord(LedgerReader(dir.path(), file));
}

TEST(CliLedgerJobs, ListingsOfAFileLedgerKeepTheirMemoryWhateverItsSize) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  {
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file);
    ASSERT_TRUE(opened.ok());
    FillTemplateJob(*opened.value);
    if (HasFatalFailure()) return;
  }
  ExpectListingsThatStayFlat(file, [&](int count) {
    Database db(file, 10000);
    // The copies go in without the triggers that keep the day's figures (each would count its
    // day again, all of it): as a ledger of the version before them (nor the later columns),
    // which the next open brings up to date once.
    std::vector<std::string> triggers;
    auto named = db.Prepare("SELECT name FROM sqlite_schema WHERE type = 'trigger'");
    ASSERT_TRUE(named);
    while (named->Step()) triggers.push_back(named->Text(0));
    named.reset();
    for (const std::string& trigger : triggers) ASSERT_TRUE(db.Execute("DROP TRIGGER " + trigger));
    ASSERT_TRUE(db.Execute(
        "DROP TABLE state_counts; DROP TABLE day_stats;"
        " DROP INDEX jobs_host_started; ALTER TABLE jobs DROP COLUMN verified;"
        " ALTER TABLE jobs DROP COLUMN device_total; DROP TABLE board_macs;"
        " DROP INDEX jobs_board_held; ALTER TABLE jobs DROP COLUMN operator_id;"
        " ALTER TABLE jobs DROP COLUMN station_name; ALTER TABLE jobs DROP COLUMN slot;"
        " ALTER TABLE jobs DROP COLUMN erased; ALTER TABLE jobs DROP COLUMN written;"
        " ALTER TABLE jobs DROP COLUMN erased_by; ALTER TABLE jobs DROP COLUMN with_firmware;"
        " ALTER TABLE suffixes DROP COLUMN released_at;"
        " ALTER TABLE suffixes DROP COLUMN released_by;"
        " ALTER TABLE suffixes DROP COLUMN release_reason; PRAGMA user_version = 3"))
        << db.error().words;
    const std::string top = "(SELECT MAX(suffix) FROM suffixes)";
    ASSERT_TRUE(db.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(count) +
        ") INSERT INTO jobs (suffix, port, host, user, started, ended, outcome, prior_state,"
        " kind, board, file, image_size, image_sha256, port_stable, bit_rate, tool_version, code)"
        " SELECT " +
        top +
        " + i, port, host, user, started, ended, outcome, prior_state, kind,"
        " board, file, image_size, image_sha256, port_stable, bit_rate, tool_version, code"
        " FROM jobs, n WHERE jobs.id = 1;"
        " INSERT INTO suffixes (suffix, state, job) SELECT suffix, 'used', id FROM jobs"
        " WHERE suffix > " +
        top))
        << db.error().words;
  });
}

#ifdef QM_TEST_POSTGRESQL
TEST(CliLedgerJobsServer, ReadsTheSameRecordOfAServerLedger) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("cli_ledger_jobs");
  ASSERT_FALSE(url.empty());
  setenv("PGPASSWORD", server->password().c_str(), 1);
  {
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url);
    ASSERT_TRUE(opened.ok());
    Fill(*opened.value);
    if (HasFatalFailure()) return;
  }
  server->Sql("UPDATE qm5786.jobs SET started = (" + StartedCases() + ")::timestamptz", url);
  ExpectTheRecord(LedgerReader(dir.path(), url));
}

TEST(CliLedgerJobsServer, ListingsOfAServerLedgerKeepTheirMemoryWhateverItsSize) {
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("cli_ledger_listing_memory");
  ASSERT_FALSE(url.empty());
  setenv("PGPASSWORD", server->password().c_str(), 1);
  {
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url);
    ASSERT_TRUE(opened.ok());
    FillTemplateJob(*opened.value);
    if (HasFatalFailure()) return;
  }
  ExpectListingsThatStayFlat(url, [&](int count) {
    const std::string top = "(SELECT max(suffix) FROM qm5786.suffixes)";
    // The copies go in as into a ledger of the version before the kept counts and days, which
    // the next open brings up to date once (each copy would count its day again, all of it).
    server->Sql(
        "DROP FUNCTION qm5786.count_states, qm5786.count_spans, qm5786.count_days,"
        " qm5786.count_day CASCADE; DROP TABLE qm5786.state_counts, qm5786.day_stats;"
        " DROP INDEX qm5786.jobs_host_started; ALTER TABLE qm5786.jobs DROP COLUMN verified,"
        " DROP COLUMN device_total, DROP COLUMN operator_id, DROP COLUMN station_name,"
        " DROP COLUMN slot, DROP COLUMN erased, DROP COLUMN written, DROP COLUMN erased_by,"
        " DROP COLUMN with_firmware;"
        " ALTER TABLE qm5786.suffixes DROP COLUMN released_at, DROP COLUMN released_by,"
        " DROP COLUMN release_reason; DROP TABLE qm5786.board_macs;"
        " UPDATE qm5786.schema_version SET version = 3;"
        "INSERT INTO qm5786.jobs (suffix, port, host, username, started, ended, outcome,"
        " prior_state, holds, kind, board, file, image_size, image_sha256, port_stable, bit_rate,"
        " tool_version, code) SELECT " +
            top +
            " + i, port, host, username, started, ended,"
            " outcome, prior_state, false, kind, board, file, image_size, image_sha256, "
            "port_stable,"
            " bit_rate, tool_version, code FROM qm5786.jobs, generate_series(1, " +
            std::to_string(count) +
            ") i WHERE id = 1;"
            " INSERT INTO qm5786.suffixes (suffix, state, job) SELECT suffix, 'used', id"
            " FROM qm5786.jobs WHERE suffix > " +
            top,
        url);
  });
}
#endif

}  // namespace
}  // namespace qm
