// qm5786cli ledger serve against ledgers the tests make: the day's summary against the figures
// ledger stats prints for it (a table of jobs over two days and two stations), a board's jobs,
// the token rules, the event stream told of a MAC job that another process ran and of a job
// open past its hour, and an open page that shows such a job's end by itself.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "tests/browser_page.h"
#include "tests/cli_run.h"
#ifdef QM_TEST_POSTGRESQL
#include "tests/pg_server.h"
#endif
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using namespace qm::ledger;
using nlohmann::json;
using test::TempDir;

// qm5786cli ledger serve as a child, once it has said where it listens.
class Served {
 public:
  Served(const TempDir& dir, const std::string& ledger, std::vector<std::string> serve_args,
         const std::vector<std::string>& environment = {"TZ=UTC"},
         const std::string& program = QM_CLI)
      : out_((dir.path() / ("serve" + std::to_string(++runs_) + ".out")).string()),
        err_((dir.path() / ("serve" + std::to_string(runs_) + ".err")).string()) {
    std::vector<std::string> argv = {program, "ledger", "--ledger", ledger, "serve"};
    argv.insert(argv.end(), serve_args.begin(), serve_args.end());
    child_ = std::make_unique<test::Child>(argv, out_, err_, environment);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
      const std::string out = test::ReadFile(out_);
      const std::size_t at = out.find("listening on ");
      if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
        port_ = std::stoi(out.substr(out.rfind(':') + 1));
        return;
      }
      if (std::filesystem::exists(err_) && !test::ReadFile(err_).empty()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  int port() const { return port_; }
  std::string printed() const { return test::ReadFile(out_) + test::ReadFile(err_); }
  // The exit status of a server that ends by itself (a refusal), waited for without a signal.
  int Ended() { return child_->Wait(60000); }
  // SIGTERM, then the exit status.
  int Stop() {
    child_->Signal(SIGTERM);
    return child_->Wait(60000);
  }

 private:
  inline static int runs_ = 0;
  std::string out_, err_;
  std::unique_ptr<test::Child> child_;
  int port_ = 0;
};

httplib::Result Get(int port, const std::string& path, const std::string& token = "") {
  httplib::Client client("127.0.0.1", port);
  client.set_read_timeout(30, 0);
  httplib::Headers headers;
  if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
  return client.Get(path.c_str(), headers);
}

JobRecord Job(const std::string& board, const std::string& host) {
  JobRecord job;
  job.kind = JobKind::Write;
  job.board = board;
  job.file = "fw.mot";
  job.station = {"/dev/ttyUSB0", host, "op"};
  return job;
}

// The jobs, in number order: board, station, start (UTC), outcome code ("" still running).
struct Planned {
  std::string board, host, started, code;
};
const Planned kPlan[] = {
    {"B1", "st-1", "2026-12-15T08:10:00Z", "record_error"},
    {"B1", "st-1", "2026-12-15T08:20:00Z", "ok"},  // B1's retest: not a first attempt
    {"B2", "st-1", "2026-12-15T09:00:00Z", "ok"},
    {"B1", "st-2", "2026-12-15T09:30:00Z", "ok"},  // first at st-2, not of the day
    {"", "st-2", "2026-12-15T09:40:00Z", "no_answer"},
    {"B3", "st-2", "2026-12-15T23:59:59Z", ""},  // still running: in no figure
    {"B3", "st-2", "2026-12-16T00:00:00Z", "ok"},
    {"", "st-1", "2026-12-16T05:00:00Z", "record_error"},
};

// Records kPlan's jobs in a new ledger.
void Record(Ledger& ledger) {
  EXPECT_TRUE(ledger.SetRange({{0x12, 0, 0}, {0x12, 0, 0x0F}}).ok());
  for (const Planned& p : kPlan) {
    const LedgerResult<std::int64_t> job = ledger.StartJob(Job(p.board, p.host));
    EXPECT_TRUE(job.ok());
    if (!p.code.empty()) {
      // A record error comes with the device's byte.
      const std::optional<std::uint8_t> byte =
          p.code == "record_error" ? std::optional<std::uint8_t>(0x11) : std::nullopt;
      EXPECT_TRUE(ledger.FinishJob(job.value, {p.code, byte, "x"}).ok());
    }
  }
}

// The SQL that gives each job its start from kPlan.
std::string StartedCases() {
  std::string cases = "CASE id";
  for (std::size_t i = 0; i < std::size(kPlan); ++i)
    cases += " WHEN " + std::to_string(i + 1) + " THEN '" + kPlan[i].started + "'";
  return cases + " END";
}

// A ledger file with kPlan's jobs.
std::string Fill(const TempDir& dir) {
  const std::string file = (dir.path() / "l.sqlite").string();
  {
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file);
    EXPECT_TRUE(opened.ok());
    if (!opened.ok()) return file;
    Record(*opened.value);
  }
  Database db(file, 1000);
  EXPECT_TRUE(db.Execute("UPDATE jobs SET started = " + StartedCases())) << db.error().words;
  return file;
}

// The summaries of kPlan's days from the ledger at `location`, against its ledger stats.
void ExpectTheDaysSummaries(const TempDir& dir, const std::string& file) {
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file, IfMissing::Refuse);
  ASSERT_TRUE(opened.ok());
  const LedgerResult<std::vector<DayStats>> stats = opened.value->DailyStats();
  ASSERT_TRUE(stats.ok());

  Served served(dir, file, {"--listen", "127.0.0.1:0"});
  ASSERT_GT(served.port(), 0) << served.printed();
  struct Day {
    std::string day;
    int jobs, passed;
    double first_pass_yield;
    double final_yield;    // boards whose last job of the day passed
    std::string hours;     // hour:jobs/passed ...
    std::string outcomes;  // code:count ...
    int running;
    std::string overdue;  // the jobs running for over an hour, job:board ...
  } const days[] = {
      // First attempts of the day: B1 (failed), B2 (ok), the job without a board (failed). Job
      // 6 never ended: long overdue.
      {"2026-12-15", 5, 3, 1.0 / 3, 2.0 / 3, "8:2/1 9:3/2", "ok:3 no_answer:1 record_error:1", 1,
       "6:B3"},
      {"2026-12-16", 2, 1, 0.5, 0.5, "0:1/1 5:1/0", "ok:1 record_error:1", 0, ""},
      {"2026-12-17", 0, 0, 0.0, 0.0, "", "", 0, ""},
  };
  for (const Day& d : days) {
    const httplib::Result got = Get(served.port(), "/api/summary?day=" + d.day);
    ASSERT_TRUE(got) << d.day;
    ASSERT_EQ(got->status, 200) << d.day;
    const json summary = json::parse(got->body);
    EXPECT_EQ(summary["jobs"], d.jobs) << d.day;
    EXPECT_EQ(summary["passed"], d.passed) << d.day;
    EXPECT_NEAR(summary["first_pass_yield"].get<double>(), d.first_pass_yield, 1e-9) << d.day;
    EXPECT_NEAR(summary["final_yield"].get<double>(), d.final_yield, 1e-9) << d.day;
    EXPECT_EQ(summary["free_macs"], 16);
    std::string hours, outcomes;
    for (const json& h : summary["hours"])
      hours += (hours.empty() ? "" : " ") + std::to_string(h["hour"].get<int>()) + ":" +
               std::to_string(h["jobs"].get<int>()) + "/" + std::to_string(h["passed"].get<int>());
    for (const json& o : summary["outcomes"])
      outcomes += (outcomes.empty() ? "" : " ") + o["outcome"].get<std::string>() + ":" +
                  std::to_string(o["count"].get<int>());
    EXPECT_EQ(hours, d.hours) << d.day;
    EXPECT_EQ(outcomes, d.outcomes) << d.day;
    EXPECT_EQ(summary["running"], d.running) << d.day;
    std::string overdue;
    for (const json& r : summary["overdue"])
      overdue += (overdue.empty() ? "" : " ") + std::to_string(r["job"].get<int>()) + ":" +
                 r["board"].get<std::string>();
    EXPECT_EQ(overdue, d.overdue) << d.day;
    // Each station's figures are those of ledger stats for the day.
    std::vector<DayStats> expected;
    for (const DayStats& s : stats.value)
      if (s.day == d.day && s.jobs > 0) expected.push_back(s);
    ASSERT_EQ(summary["stations"].size(), expected.size()) << d.day;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      const json& station = summary["stations"][i];
      EXPECT_EQ(station["station"], expected[i].host);
      EXPECT_EQ(station["jobs"], expected[i].jobs) << d.day << " " << expected[i].host;
      EXPECT_NEAR(station["first_pass_yield"].get<double>(), expected[i].Yield(), 1e-9)
          << d.day << " " << expected[i].host;
    }
  }
  // One station's figures as the table of ledger stats prints them.
  const test::CliOutput printed =
      test::RunCliCollected(dir.path(), {"ledger", "--ledger", file, "stats"});
  EXPECT_NE(printed.out.find("2026-12-15  st-1        3             50.0%"), std::string::npos)
      << printed.out;

  const httplib::Result bad = Get(served.port(), "/api/summary?day=2026-02-30");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  const httplib::Result board = Get(served.port(), "/api/board/B1");
  ASSERT_TRUE(board);
  ASSERT_EQ(board->status, 200);
  const json jobs = json::parse(board->body);
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0]["started"], "2026-12-15T08:10:00Z");
  EXPECT_EQ(jobs[0]["outcome"], "record_error");
  EXPECT_EQ(jobs[2]["host"], "st-2");
  EXPECT_EQ(served.Stop(), 0);
}

TEST(LedgerServe, TheDaysSummaryHasLedgerStatsFigures) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = Fill(dir);
  if (HasFailure()) return;
  ExpectTheDaysSummaries(dir, file);
}

#ifdef QM_TEST_POSTGRESQL
TEST(LedgerServe, TheDaysSummaryOfAServerLedgerHasLedgerStatsFigures) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("ledger_serve_summary");
  ASSERT_FALSE(url.empty());
  setenv("PGPASSWORD", server->password().c_str(), 1);
  {
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url);
    ASSERT_TRUE(opened.ok());
    Record(*opened.value);
    if (HasFailure()) return;
  }
  server->Sql("UPDATE qm5786.jobs SET started = (" + StartedCases() + ")::timestamptz", url);
  ExpectTheDaysSummaries(dir, url);
}
#endif

// A local day is its own: in Tokyo (UTC+9) 2026-12-16 runs from 2026-12-15T15:00:00Z.
TEST(LedgerServe, ADayIsTheLocalOne) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = Fill(dir);
  if (HasFailure()) return;
  Served served(dir, file, {"--listen", "127.0.0.1:0"}, {"TZ=Asia/Tokyo"});
  ASSERT_GT(served.port(), 0) << served.printed();
  const httplib::Result got = Get(served.port(), "/api/summary?day=2026-12-16");
  ASSERT_TRUE(got);
  const json summary = json::parse(got->body);
  // 08:10 .. 09:40Z are 17:10 .. 18:40 on the 15th; 00:00Z and 05:00Z are 09:00 and 14:00.
  EXPECT_EQ(summary["jobs"], 2);
  ASSERT_EQ(summary["hours"].size(), 2u);
  EXPECT_EQ(summary["hours"][0]["hour"], 9);
  EXPECT_EQ(summary["hours"][1]["hour"], 14);
}

TEST(LedgerServe, BeyondLoopbackEveryRequestNeedsTheToken) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = Fill(dir);
  if (HasFailure()) return;
  const std::string token = "s3cret-line-token";
  const std::string open_file = dir.Write("open.token", token + "\n");
  chmod(open_file.c_str(), 0644);
  const std::string own_file = dir.Write("own.token", token + "\n");
  chmod(own_file.c_str(), 0600);

  struct Refused {
    std::vector<std::string> args;
    int status;
    std::string says;
  } const refusals[] = {
      {{"--listen", "0.0.0.0:0"}, 2, "--listen beyond this computer needs --token-file"},
      {{"--listen", "0.0.0.0:0", "--token-file", open_file}, 1, "others may read it"},
      {{"--listen", "0.0.0.0:0", "--token-file", (dir.path() / "none").string()},
       1,
       "cannot be read"},
      {{"--listen", "127.0.0.1"}, 2, "--listen: ADDRESS:PORT"},
  };
  for (const Refused& r : refusals) {
    std::vector<std::string> args = {"ledger", "--ledger", file, "serve"};
    args.insert(args.end(), r.args.begin(), r.args.end());
    const test::CliOutput run = test::RunCliCollected(dir.path(), args);
    EXPECT_EQ(run.status, r.status) << r.args.back() << run.err;
    EXPECT_NE(run.err.find(r.says), std::string::npos) << run.err;
  }

  Served served(dir, file, {"--listen", "0.0.0.0:0", "--token-file", own_file});
  ASSERT_GT(served.port(), 0) << served.printed();
  struct Asked {
    std::string path, token;
    int status;
  } const asked[] = {
      {"/api/summary?day=2026-12-15", "", 401},
      {"/api/summary?day=2026-12-15", "wrong", 401},
      {"/api/summary?day=2026-12-15", token + "x", 401},
      {"/api/board/B1", "", 401},
      {"/api/summary?day=2026-12-15", token, 200},
      {"/api/board/B1", token, 200},
  };
  for (const Asked& a : asked) {
    const httplib::Result got = Get(served.port(), a.path, a.token);
    ASSERT_TRUE(got) << a.path;
    EXPECT_EQ(got->status, a.status) << a.path << " with '" << a.token << "'";
    EXPECT_EQ(got->body.find(token), std::string::npos);
  }
  EXPECT_EQ(served.Stop(), 0);
  EXPECT_EQ(served.printed().find(token), std::string::npos) << served.printed();
}

// The page in headless Chromium, in each language: the day's figures, a chart drawn by Chart.js,
// the failures' codes with the operator's words; the page names nothing outside the server.
TEST(LedgerServe, ThePageShowsTheDaysFiguresInHeadlessChromium) {
  const char* const chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "no chromium";
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = Fill(dir);
  if (HasFailure()) return;
  Served served(dir, file, {"--listen", "127.0.0.1:0"});
  ASSERT_GT(served.port(), 0) << served.printed();
  const std::string url = "http://127.0.0.1:" + std::to_string(served.port()) + "/?day=2026-12-15";
  const httplib::Result page = Get(served.port(), "/?day=2026-12-15");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->body.find("http://"), std::string::npos);
  EXPECT_EQ(page->body.find("https://"), std::string::npos);
  EXPECT_EQ(page->body.find("//cdn"), std::string::npos);

  struct Language {
    std::string accept, lang, jobs, words;
  } const languages[] = {
      {"ja", "ja", "ジョブ<b>5</b>", "<td class=\"t\">record_error</td><td class=\"t\">"},
      {"en-US,en", "en", "Jobs<b>5</b>", "<td class=\"t\">no_answer</td><td class=\"t\">QM5786"},
  };
  for (const Language& l : languages) {
    const auto browse = [&](const std::string& what, const std::string& out) {
      test::Child browser({chromium, "--headless", "--no-sandbox", "--disable-gpu",
                           "--user-data-dir=" + (dir.path() / ("chromium-" + l.lang)).string(),
                           "--accept-lang=" + l.accept, "--window-size=1100,1300", what, url},
                          out, out + ".err");
      return browser.Wait(120000);
    };
    const std::string dom = (dir.path() / ("dom-" + l.lang + ".html")).string();
    ASSERT_EQ(browse("--dump-dom", dom), 0) << test::ReadFile(dom + ".err");
    const std::string shown = test::ReadFile(dom);
    EXPECT_NE(shown.find("<html lang=\"" + l.lang + "\""), std::string::npos) << l.lang;
    EXPECT_NE(shown.find(l.jobs), std::string::npos) << shown;
    EXPECT_NE(shown.find(l.words), std::string::npos) << shown;
    EXPECT_NE(shown.find("33.3%"), std::string::npos) << shown;  // the day's first-pass yield
    // The failures by code in the words alone; each failure with its own device's byte.
    EXPECT_NE(
        shown.find("<td class=\"t\">record_error</td><td class=\"t\">書き込みエラーです。</td>"),
        std::string::npos)
        << shown;
    EXPECT_NE(shown.find("<td class=\"t\">B1</td><td class=\"t\">record_error</td>"
                         "<td class=\"t\">書き込みエラーです。(11)</td>"),
              std::string::npos)
        << shown;
    // Job 6 never ended: listed as open for over an hour.
    EXPECT_NE(shown.find("<div id=\"overdue-box\"><h2 id=\"overdue-h\">"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("<td class=\"t\">st-2</td><td class=\"t\">B3</td></tr></table></div>"),
              std::string::npos)
        << shown;
    // Chart.js took the canvases over: it styles each one it draws on.
    EXPECT_NE(shown.find("<canvas id=\"hours-chart\" width="), std::string::npos) << shown;
    const std::string png = (dir.path() / ("page-" + l.lang + ".png")).string();
    ASSERT_EQ(browse("--screenshot=" + png, png + ".out"), 0) << test::ReadFile(png + ".out.err");
    EXPECT_EQ(test::ReadFile(png).substr(1, 3), "PNG");
  }
  EXPECT_EQ(served.Stop(), 0);
}

// The server's event stream, read on a thread of its own until an event that `wanted` takes (its
// name, empty for a job's end, and its data) or two minutes have passed.
class EventStream {
 public:
  using Wanted = std::function<bool(const std::string& name, const json& data)>;
  EventStream(int port, Wanted wanted)
      : deadline_(std::chrono::steady_clock::now() + std::chrono::seconds(120)),
        reader_([this, port, wanted = std::move(wanted)] { Read(port, wanted); }) {}
  ~EventStream() { reader_.join(); }
  // Waits for the stream's first bytes; false when none came in time.
  bool Connected() const {
    while (!connected_ && std::chrono::steady_clock::now() < deadline_)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return connected_;
  }
  // Waits for the reading to end: whether the wanted event came.
  bool Found() {
    reader_.join();
    reader_ = std::thread([] {});
    return found_;
  }
  const std::string& text() const { return text_; }

 private:
  void Read(int port, const Wanted& wanted) {
    httplib::Client client("127.0.0.1", port);
    client.set_read_timeout(30, 0);
    std::size_t parsed = 0;  // text_ up to here is whole events already looked at
    client.Get("/api/events", [&](const char* data, std::size_t size) {
      text_.append(data, size);
      connected_ = true;
      for (std::size_t end; (end = text_.find("\n\n", parsed)) != std::string::npos;
           parsed = end + 2) {
        std::string name, body;
        for (std::size_t line = parsed; line < end;) {
          const std::size_t stop = text_.find('\n', line);
          const std::string_view field(text_.data() + line, std::min(stop, end) - line);
          if (field.starts_with("event: ")) name = field.substr(7);
          if (field.starts_with("data: ")) body = field.substr(6);
          line = std::min(stop, end) + 1;
        }
        if (!body.empty() && wanted(name, json::parse(body))) found_ = true;
      }
      return !found_ && std::chrono::steady_clock::now() < deadline_;
    });
  }

  const std::chrono::steady_clock::time_point deadline_;
  std::atomic<bool> connected_{false}, found_{false};
  std::string text_;
  std::thread reader_;
};

// The range of the ledgers the live tests make.
constexpr const char* kRange = "12:00:00-12:00:0F";

// A new file ledger in `dir` with kRange and no jobs, the station's data folder in `dir`.
std::string NewLedger(const TempDir& dir) {
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = (dir.path() / "l.sqlite").string();
  EXPECT_EQ(test::RunCli({"ledger", "init", "--range", kRange, "--ledger", file}).exit_code, 0);
  return file;
}

// A MAC job of qm5786cli on the ledger `file`, on a simulated device: a job's end that the
// server learns of from the ledger alone.
test::CliRun MacJobOfAnotherProcess(const TempDir& dir, const std::string& file) {
  test::SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--dump-user-boot-mat",
                        (dir.path() / "dump.bin").string()});
  return test::RunCli({"mac", "--yes", "--next", "--ledger", file, "--port", sim.port()});
}

// The stream is told of a job's end by another process's MAC job on the same ledger.
TEST(LedgerServe, TheEventStreamTellsOfAJobsEnd) {
  TempDir dir;
  const std::string file = NewLedger(dir);
  if (HasFailure()) return;
  Served served(dir, file, {"--listen", "127.0.0.1:0"});
  ASSERT_GT(served.port(), 0) << served.printed();

  EventStream events(served.port(), [](const std::string& name, const json& job) {
    return name.empty() && job["kind"] == "mac" && job["outcome"] == "ok";
  });
  ASSERT_TRUE(events.Connected());
  const test::CliRun mac = MacJobOfAnotherProcess(dir, file);
  EXPECT_EQ(mac.exit_code, 0) << mac.err;
  EXPECT_TRUE(events.Found()) << events.text();
  EXPECT_EQ(served.Stop(), 0);
}

// A job seen running that passes its hour still running is told once, as overdue.
TEST(LedgerServe, TheEventStreamTellsOfAJobOpenPastItsHour) {
  TempDir dir;
  const std::string file = NewLedger(dir);
  if (HasFailure()) return;
  Served served(dir, file, {"--listen", "127.0.0.1:0"});
  ASSERT_GT(served.port(), 0) << served.printed();
  EventStream events(served.port(), [](const std::string& name, const json& job) {
    return name == "overdue" && job["board"] == "B7" && job["outcome"] == "";
  });
  ASSERT_TRUE(events.Connected());  // the server polls the ledger each second
  {
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file, IfMissing::Refuse);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.value->StartJob(Job("B7", "st-7")).ok());
  }
  // Ten seconds short of its hour: seen running by the polls, then it leaves their window.
  Database db(file, 1000);
  ASSERT_TRUE(
      db.Execute("UPDATE jobs SET started = strftime('%Y-%m-%dT%H:%M:%SZ', 'now',"
                 " '-3590 seconds') WHERE board = 'B7'"))
      << db.error().words;
  EXPECT_TRUE(events.Found()) << events.text();
  EXPECT_EQ(served.Stop(), 0);
}

// The page, open in headless Chromium, shows a job's end that another process's MAC job made,
// by itself: the same document (no reload) draws the new figures. A job that started just now
// and runs on is running, and not overdue.
TEST(LedgerServe, AnOpenPageShowsAJobsEndByItself) {
  const char* const chromium = "/usr/bin/chromium";
  if (!std::filesystem::exists(chromium)) GTEST_SKIP() << "no chromium";
  TempDir dir;
  const std::string file = NewLedger(dir);
  if (HasFailure()) return;
  {
    // A job that started now and runs on: running, not yet overdue.
    LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file, IfMissing::Refuse);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.value->StartJob(Job("B9", "st-9")).ok());
  }
  Served served(dir, file, {"--listen", "127.0.0.1:0"});
  ASSERT_GT(served.port(), 0) << served.printed();
  test::BrowserPage page(chromium, dir.path() / "chromium-live",
                         "http://127.0.0.1:" + std::to_string(served.port()) + "/",
                         {"--accept-lang=en-US,en", "--window-size=1100,1300"}, {"TZ=UTC"},
                         dir.path() / "chromium-live.log");
  ASSERT_TRUE(page.open());
  // The day's jobs as the page shows them, once its stream is open (its "live" mark); "" before.
  const std::string jobs_shown =
      "document.getElementById('live').textContent === '' ? '' :"
      " document.querySelector('#figure-jobs b').textContent";
  auto wait_for = [&](const std::string& expression, const std::string& value) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    std::optional<std::string> seen;
    while (std::chrono::steady_clock::now() < deadline) {
      seen = page.Evaluate(expression);
      if (seen == value) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << expression << ": " << seen.value_or("(no answer)") << ", not " << value;
    return false;
  };
  ASSERT_TRUE(wait_for(jobs_shown, "\"0\""));
  EXPECT_EQ(page.Evaluate("document.querySelector('#figure-running b').textContent"), "\"1\"");
  EXPECT_EQ(page.Evaluate("document.getElementById('overdue-box').hidden"), "true");
  ASSERT_TRUE(page.Evaluate("window.untouched = 'yes'"));  // gone with a reload

  const test::CliRun mac = MacJobOfAnotherProcess(dir, file);
  const auto ended = std::chrono::steady_clock::now();
  ASSERT_EQ(mac.exit_code, 0) << mac.err;
  ASSERT_TRUE(wait_for(jobs_shown, "\"1\""));
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - ended).count();
  RecordProperty("seconds_from_the_jobs_end", std::to_string(seconds));
  std::printf("the page showed the job's end %.2f s after it\n", seconds);
  EXPECT_EQ(page.Evaluate("window.untouched"), "\"yes\"");
  EXPECT_EQ(page.Evaluate("document.querySelector('#figure-passed b').textContent"), "\"1\"");
  EXPECT_EQ(page.Evaluate("document.querySelector('#figure-free b').textContent"), "\"15\"");
  EXPECT_EQ(served.Stop(), 0);
}

// The server is a module beside the program or in ../lib/qm5786: a program without it says
// so with the loader's words and serves nothing; one with it there, installed, serves.
TEST(LedgerServe, TheServerIsAModuleBesideTheProgramOrInItsLibraryFolder) {
  namespace fs = std::filesystem;
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = Fill(dir);
  if (HasFailure()) return;
  const fs::path program = dir.path() / "usr" / "bin" / "qm5786cli";
  fs::create_directories(program.parent_path());
  fs::copy_file(QM_CLI, program);
  {
    Served served(dir, file, {"--listen", "127.0.0.1:0"}, {"TZ=UTC"}, program.string());
    EXPECT_EQ(served.port(), 0);
    EXPECT_EQ(served.Ended(), 2);
    const std::string printed = served.printed();
    EXPECT_EQ(printed.find("listening on"), std::string::npos) << printed;
    EXPECT_NE(printed.find("ledger serve: its server cannot be loaded: "), std::string::npos)
        << printed;
    const std::string module = fs::path(QM_SERVE_MODULE).filename().string();
    EXPECT_NE(printed.find("lib/qm5786/" + module + ": cannot open shared object file"),
              std::string::npos)
        << printed;
  }
  const fs::path installed = dir.path() / "usr" / "lib" / "qm5786";
  fs::create_directories(installed);
  fs::copy_file(QM_SERVE_MODULE, installed / fs::path(QM_SERVE_MODULE).filename());
  Served served(dir, file, {"--listen", "127.0.0.1:0"}, {"TZ=UTC"}, program.string());
  ASSERT_GT(served.port(), 0) << served.printed();
  const httplib::Result got = Get(served.port(), "/api/summary?day=2026-12-15");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->status, 200);
  EXPECT_EQ(json::parse(got->body)["jobs"], 5);
  EXPECT_EQ(served.Stop(), 0);
}

}  // namespace
}  // namespace qm
