// qm5786cli and the MAC ledger: the ledger commands, --next on virtual devices, typed MACs
// and their duplicates, and the refusals that open no port.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "tests/cli_run.h"
#ifdef QM_TEST_POSTGRESQL
#include "tests/pg_server.h"
#endif
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::ReadFile;
using test::SimProcess;
using test::TempDir;

struct Printed {
  int status;
  std::string out;
};

// qm5786cli with its standard output (the ledger commands print there). Every call names its
// ledger, or (`environment`: "NAME=value ...") its settings, so the user's default one is never
// touched.
Printed Cli(const std::string& args, const std::string& environment = "") {
  Printed run;
  const std::string env = environment.empty() ? "" : "env -u QM5786_LEDGER " + environment + " ";
  run.status = test::RunCommand(env + std::string(QM_CLI) + " " + args + " 2>/dev/null", &run.out);
  return run;
}

// What ledger stats prints first: the range and its counts, up to the daily table that follows
// once the ledger holds a job.
std::string Counts(const std::string& stats) {
  return stats.substr(0, stats.find("\n\n") + 1);
}

// The MAC in a user boot MAT dump, as "12:34:56".
std::string MacInDump(const std::string& path) {
  const std::string dump = test::AwaitFileSize(path, 8192);
  if (dump.size() < 10) return "";
  char text[9];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X", static_cast<unsigned char>(dump[7]),
                static_cast<unsigned char>(dump[8]), static_cast<unsigned char>(dump[9]));
  return text;
}

std::vector<std::string> SimArgs(const TempDir& dir, const std::string& name,
                                 const std::vector<std::string>& more = {}) {
  std::vector<std::string> args = {"--no-announce",        "--no-pace",
                                   "--erase-ms",           "0",
                                   "--dump-user-boot-mat", (dir.path() / name).string()};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

const std::string kMacDone =
    "confirmation: この処理を実行するとユーザプログラムは消去されます。\n"
    "QM5786のUSBポートからMAC設定はできません。\n"
    "status: MAC設定準備中\n"
    "status: 初期化準備中\n"
    "device: 0101\n"
    "status:    書き込み中\n"
    "information: MAC設定が終了しました。\n";

TEST(CliLedger, InitStatsListRelease) {
  TempDir dir;
  const std::string at = "--ledger " + (dir.path() / "l.sqlite").string();
  Printed r = Cli("ledger " + at + " init --range 12:00:00-12:0f:ff");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "range: 12:00:00-12:0F:FF\nfree: 4096\nreserved: 0\nused: 0\npossibly written: 0\n");
  // --ledger before the command, after the action: the same ledger.
  EXPECT_EQ(Cli(at + " ledger stats").out, r.out);
  EXPECT_EQ(Cli("ledger stats " + at).out, r.out);
  EXPECT_EQ(Cli("ledger list --csv " + at).out,
            "suffix,state,port,host,user,started,ended,outcome,board,released,released_by,"
            "release_reason\n");
  struct Case {
    std::string args;
    int status;
    std::string out;
  } cases[] = {
      {"init --range 12:00:00-11:00:00", 1, ""},  // first above last
      {"init --range 12:00:00", 2, ""},
      {"init --range 12:00:00-12:00:0G", 2, ""},
      {"release 12:00:05", 2, ""},  // without a reason
      {"release --reason '' 12:00:05", 2, ""},
      {"release --reason spare 12:00:05", 0, "12:00:05: free -> free\n"},
      {"release --reason spare 13:00:00", 1, ""},  // not in the ledger
      {"release --reason spare 1:2", 2, ""},
      {"frobnicate", 2, ""},
  };
  for (const Case& c : cases) {
    Printed run = Cli("ledger " + at + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
  }
  EXPECT_EQ(Cli("ledger " + at + " stats").out, r.out);  // nothing changed
}

// ledger check reads the whole file: ok with exit status 0, a damaged page with what SQLite
// found and exit status 1 (the ordinary open does not read that page).
TEST(CliLedger, CheckSaysWhetherTheFileIsWhole) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  const std::string at = "--ledger " + file;
  ASSERT_EQ(Cli("ledger " + at + " init --range 12:00:00-12:0f:ff").status, 0);
  EXPECT_EQ(Cli("ledger check " + at).out, "ledger check: ok\n");
  EXPECT_EQ(Cli("ledger check " + at).status, 0);
  std::int64_t page = 0;
  {
    ledger::Database db(file, 1000);
    auto root = db.Prepare("SELECT rootpage FROM sqlite_schema WHERE name = 'jobs_board'");
    ASSERT_TRUE(root && root->Step());
    page = root->Int(0);
  }
  std::string bytes = ReadFile(file);
  ASSERT_GE(bytes.size(), static_cast<std::size_t>(page) * 4096);
  std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>((page - 1) * 4096), 4096, '\x5a');
  dir.Write("l.sqlite", bytes);
  EXPECT_EQ(Cli("ledger stats " + at).out,
            "range: 12:00:00-12:0F:FF\nfree: 4096\n"
            "reserved: 0\nused: 0\npossibly written: 0\n");
  const Printed damaged = Cli("ledger check " + at);
  EXPECT_EQ(damaged.status, 1);
  EXPECT_EQ(damaged.out.rfind("ledger check: damaged: the file is damaged", 0), 0) << damaged.out;
}

// Two devices at once take one suffix each; a third job finds the range exhausted and
// opens no port.
TEST(CliLedger, NextGivesEachPortItsOwnSuffixThenRefusesWhenNoneIsLeft) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(Cli("ledger init --range 12:00:00-12:00:01 --ledger " + file).status, 0);
  SimProcess a(SimArgs(dir, "a.bin"));
  SimProcess b(SimArgs(dir, "b.bin"));
  test::CliRun run = test::RunCli(
      {"mac", "--port", a.port(), "--port", b.port(), "--yes", "--next", "--ledger", file});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string mac_a = MacInDump((dir.path() / "a.bin").string());
  const std::string mac_b = MacInDump((dir.path() / "b.bin").string());
  EXPECT_NE(mac_a, mac_b);
  EXPECT_TRUE(mac_a == "12:00:00" || mac_a == "12:00:01") << mac_a;
  EXPECT_TRUE(mac_b == "12:00:00" || mac_b == "12:00:01") << mac_b;
  const std::string list = Cli("ledger list --csv --ledger " + file).out;
  for (const auto& [port, mac] : {std::pair{a.port(), mac_a}, std::pair{b.port(), mac_b}})
    EXPECT_NE(list.find("\n" + mac + ",used," + port + ","), std::string::npos) << list;
  EXPECT_NE(list.find("MAC設定が終了しました。"), std::string::npos) << list;

  const std::string transcript = (dir.path() / "t.txt").string();
  {
    SimProcess c({"--no-announce", "--transcript", transcript});
    test::CliRun refused =
        test::RunCli({"mac", "--port", c.port(), "--yes", "--next", "--ledger", file});
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.err,
              "error: no free MAC address left in the ledger's range (ledger init --range with a "
              "larger range adds more)\n");
    EXPECT_EQ(c.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(transcript), "");  // the device never saw a session
  EXPECT_EQ(Counts(Cli("ledger stats --ledger " + file).out),
            "range: 12:00:00-12:00:01\nfree: 0\nreserved: 0\nused: 2\npossibly written: 0\n");
  // Both jobs on one row: today, this station.
  const std::string daily = Cli("ledger stats --ledger " + file).out;
  EXPECT_TRUE(std::regex_search(
      daily, std::regex("\n\nday +station +jobs  first-pass yield\n"
                        "[0-9]{4}-[0-9]{2}-[0-9]{2}  [^ ]+ +2 +[0-9]+\\.[0-9]%\n$")))
      << daily;
  // Each job in the record: a MAC job without a board, its MAC and its port.
  const std::string jobs = Cli("ledger jobs --csv --ledger " + file).out;
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), '\n'), 3) << jobs;
  for (const auto& [port, mac] : {std::pair{a.port(), mac_a}, std::pair{b.port(), mac_b}}) {
    const std::size_t row = jobs.find(",mac,,AA:5C:2E:" + mac + ",");
    ASSERT_NE(row, std::string::npos) << jobs;
    EXPECT_NE(jobs.substr(row, jobs.find('\n', row) - row).find("," + port + ","),
              std::string::npos)
        << jobs;
  }
}

// Three ports and two free MACs: the first two ports in the order given get them, the third is
// refused untouched (its device never sees a session) with how many were free for how many
// ports, and its summary row says the ledger refused it.
TEST(CliLedger, NextWithFewerFreeMacsThanPortsGivesThemInPortOrder) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(Cli("ledger init --range 12:00:00-12:00:01 --ledger " + file).status, 0);
  SimProcess a(SimArgs(dir, "a.bin"));
  SimProcess b(SimArgs(dir, "b.bin"));
  const std::string transcript = (dir.path() / "c.txt").string();
  SimProcess c({"--no-announce", "--transcript", transcript});
  const test::CliRun run = test::RunCli({"mac", "--port", b.port(), "--port", a.port(), "--port",
                                         c.port(), "--yes", "--next", "--ledger", file});
  EXPECT_EQ(run.exit_code, 1) << run.err;
  EXPECT_EQ(MacInDump((dir.path() / "b.bin").string()), "12:00:00");
  EXPECT_EQ(MacInDump((dir.path() / "a.bin").string()), "12:00:01");
  const std::string refusal =
      "only 2 free MAC addresses left in the ledger's range for 3 ports: the first 2 in port "
      "order got one (ledger init --range with a larger range adds more)";
  EXPECT_NE(run.err.find(c.port() + ": error: " + refusal + "\n"), std::string::npos) << run.err;
  EXPECT_TRUE(std::regex_search(
      run.err, std::regex("\n" + c.port() + " +[0-9.]+  - +- +ledger +" + refusal.substr(0, 20))))
      << run.err;
  EXPECT_EQ(c.Stop(), 0);
  EXPECT_EQ(ReadFile(transcript), "");
  // The refused port left no record; the ledger's two MACs are used by the first two.
  EXPECT_EQ(Counts(Cli("ledger stats --ledger " + file).out),
            "range: 12:00:00-12:00:01\nfree: 0\nreserved: 0\nused: 2\npossibly written: 0\n");
  const std::string jobs = Cli("ledger jobs --csv --ledger " + file).out;
  EXPECT_EQ(std::count(jobs.begin(), jobs.end(), '\n'), 3) << jobs;
  EXPECT_EQ(jobs.find(c.port()), std::string::npos) << jobs;
}

// A typed MAC is recorded; used once, it is refused unless --allow-duplicate. A failure before
// the first record gives the MAC back, one after it leaves it possibly written, refused as a
// used one.
TEST(CliLedger, TypedMacsDuplicatesAndFailures) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(Cli("ledger init --range 7F:00:00-7F:00:00 --ledger " + file).status, 0);
  SimProcess good(SimArgs(dir, "good.bin"));
  test::CliRun run =
      test::RunCli({"mac", "--port", good.port(), "--yes", "--ledger", file, "12:34:56"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, kMacDone);  // the one-port output as without a ledger

  run = test::RunCli({"mac", "--port", good.port(), "--yes", "--ledger", file, "12:34:56"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("error: AA:5C:2E:12:34:56 (on " + good.port() + " at ", 0), 0) << run.err;
  EXPECT_NE(run.err.find("is already used; --allow-duplicate"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("status:"), std::string::npos) << run.err;  // no job started

  run = test::RunCli(
      {"mac", "--port", good.port(), "--yes", "--allow-duplicate", "--ledger", file, "12:34:56"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, kMacDone);

  SimProcess early(SimArgs(dir, "early.bin", {"--fault", "refuse=user-boot-mat"}));
  run = test::RunCli({"mac", "--port", early.port(), "--yes", "--ledger", file, "00:00:01"});
  EXPECT_EQ(run.exit_code, 1);
  SimProcess late(SimArgs(dir, "late.bin", {"--fault", "record-error=2:11"}));
  run = test::RunCli({"mac", "--port", late.port(), "--yes", "--ledger", file, "00:00:02"});
  EXPECT_EQ(run.exit_code, 1);
  const std::string list = Cli("ledger list --csv --ledger " + file).out;
  // Given back, with the job that tried it.
  EXPECT_NE(list.find("\n00:00:01,free," + early.port() + ","), std::string::npos) << list;
  EXPECT_NE(list.find("\n00:00:02,possibly written," + late.port() + ","), std::string::npos)
      << list;
  EXPECT_NE(
      list.find("書き込みエラーです。(11) / MAC設定が中断されました。 電源を入れ直してください。"),
      std::string::npos)
      << list;
  EXPECT_EQ(Counts(Cli("ledger stats --ledger " + file).out),
            "range: 7F:00:00-7F:00:00\nfree: 1\nreserved: 0\nused: 1\npossibly written: 1\n");

  run = test::RunCli({"mac", "--port", good.port(), "--yes", "--ledger", file, "00:00:02"});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err.rfind("error: AA:5C:2E:00:00:02 (on " + late.port() + " at ", 0), 0) << run.err;
  EXPECT_NE(run.err.find(" is possibly written (a job failed after its first record went out); "
                         "--allow-duplicate writes it again"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("status:"), std::string::npos) << run.err;  // no job started
  run = test::RunCli(
      {"mac", "--port", good.port(), "--yes", "--allow-duplicate", "--ledger", file, "00:00:02"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(Counts(Cli("ledger stats --ledger " + file).out),
            "range: 7F:00:00-7F:00:00\nfree: 1\nreserved: 0\nused: 2\npossibly written: 0\n");
}

// A board keeps the MAC it was first given: a retry after a failure writes it again, a board
// that passed is refused untouched (with when and which MAC), and --rework runs it again on it.
TEST(CliLedger, ABoardKeepsItsMacAndOneThatPassedIsRefusedUnlessReworked) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(Cli("ledger init --range 20:00:00-20:00:0F --ledger " + file).status, 0);
  const std::vector<std::string> next = {"--yes", "--next", "--board", "E-001", "--ledger", file};
  auto mac_on = [&](const std::string& port, std::vector<std::string> more) {
    std::vector<std::string> args = {"mac", "--port", port};
    args.insert(args.end(), next.begin(), next.end());
    args.insert(args.end(), more.begin(), more.end());
    return test::RunCli(args);
  };
  {
    SimProcess late(SimArgs(dir, "late.bin", {"--fault", "record-error=2:11"}));
    EXPECT_EQ(mac_on(late.port(), {}).exit_code, 1);
  }
  SimProcess good(SimArgs(dir, "good.bin"));
  test::CliRun run = mac_on(good.port(), {});  // the retry
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(MacInDump((dir.path() / "good.bin").string()), "20:00:00");
  EXPECT_EQ(Counts(Cli("ledger stats --ledger " + file).out),
            "range: 20:00:00-20:00:0F\nfree: 15\nreserved: 0\nused: 1\npossibly written: 0\n");

  const std::string transcript = (dir.path() / "t.txt").string();
  {
    SimProcess again({"--no-announce", "--transcript", transcript});
    run = mac_on(again.port(), {});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(
        run.err.rfind(
            "error: board E-001 passed with AA:5C:2E:20:00:00 (on " + good.port() + " at ", 0),
        0)
        << run.err;
    EXPECT_TRUE(run.err.ends_with("Z); --rework writes its own MAC again\n")) << run.err;
    EXPECT_EQ(again.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(transcript), "");  // the device never saw a session

  std::filesystem::remove(dir.path() / "good.bin");
  run = mac_on(good.port(), {"--rework", "--operator", "op-7"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(MacInDump((dir.path() / "good.bin").string()), "20:00:00");
  EXPECT_EQ(Counts(Cli("ledger stats --ledger " + file).out),
            "range: 20:00:00-20:00:0F\nfree: 15\nreserved: 0\nused: 1\npossibly written: 0\n");
  const std::string board = Cli("ledger board E-001 --ledger " + file).out;
  EXPECT_EQ(board.rfind("holds now:\n  firmware: none known\n  MAC:      AA:5C:2E:20:00:00  job 3\n"
                        "\n",
                        0),
            0)
      << board;
  EXPECT_NE(board.find("ok, erased by 3\n"), std::string::npos) << board;  // the retry's
  const std::string jobs = Cli("ledger board E-001 --csv --ledger " + file).out;
  EXPECT_NE(jobs.find(",op-7,,,user_boot+user,user_boot,\n"), std::string::npos) << jobs;
  EXPECT_EQ(test::RunCli({"mac", "--port", good.port(), "--yes", "--next", "--rework"}).exit_code,
            2);  // a rework names its board
}

// A port name with a line break, an escape sequence and a byte that is not UTF-8, stored by a
// --next job, is listed escaped: one row, no forged one.
TEST(CliLedger, PortNamesAreListedEscaped) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(Cli("ledger init --range 12:00:00-12:00:01 --ledger " + file).status, 0);
  SimProcess sim(SimArgs(dir, "d.bin", {"--fault", "refuse=user-boot-mat"}));
  const std::string name = (dir.path() / "tty\n12:00:01,used,x\x1b[2J\xff").string();
  std::filesystem::create_symlink(sim.port(), name);
  EXPECT_EQ(test::RunCli({"mac", "--port", name, "--yes", "--next", "--ledger", file}).exit_code,
            1);
  const std::string shown = dir.path().string() + "/tty\\x0a12:00:01,used,x\\x1b[2J\\xff";
  const std::string csv = Cli("ledger list --csv --ledger " + file).out;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2) << csv;
  EXPECT_NE(csv.find("\n12:00:00,free,\"" + shown + "\","), std::string::npos) << csv;
  const std::string list = Cli("ledger list --ledger " + file).out;
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 2) << list;
  EXPECT_NE(list.find("\n12:00:00  free   " + shown + "  "), std::string::npos) << list;
}

// ledger list --csv writes its cells as every other CSV does: one that a spreadsheet would take
// as a formula gets a ' before it.
TEST(CliLedger, ListCsvGuardsCellsAgainstFormulas) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = (dir.path() / "l.sqlite").string();
  {
    auto opened = ledger::OpenLedger(file);
    ASSERT_TRUE(opened.ok());
    const auto typed = opened.value->RecordTyped({{0x12, 0, 0}}, {"=1+2", "@host", "-user"}, false);
    ASSERT_TRUE(typed.ok());
    ASSERT_TRUE(opened.value->Finish(typed.value, ledger::JobEnd::Succeeded, "+done, twice").ok());
  }
  const std::string csv = Cli("ledger list --csv --ledger " + file).out;
  EXPECT_NE(csv.find("\n12:00:00,used,'=1+2,'@host,'-user,20"), std::string::npos) << csv;
  EXPECT_TRUE(csv.ends_with(",\"'+done, twice\",,,,\n")) << csv;
}

// A sync the ledger refuses prints the refusal and what stays kept, and no count of ends sent.
TEST(CliLedger, ASyncTheLedgerRefusesSaysWhatStaysKept) {
  TempDir dir;
  const std::filesystem::path station = dir.path() / "station";
  setenv("XDG_DATA_HOME", station.c_str(), 1);
  const std::string file = (dir.path() / "l.sqlite").string();
  {
    auto opened = ledger::OpenLedger(file);
    ASSERT_TRUE(opened.ok());
    // An end of a job this ledger never had: kept, and refused again by every sync.
    EXPECT_EQ(opened.value->FinishJob(999, {"ok", std::nullopt, "done"}).status,
              ledger::Status::EndKept);
  }
  const Printed printed = Cli("ledger sync --ledger " + file, "XDG_DATA_HOME=" + station.string());
  EXPECT_EQ(printed.status, 1);
  EXPECT_EQ(printed.out,
            "still kept in " + (station / "qm5786" / "spool.sqlite").string() + ": 1\n");
  const test::CliRun said = test::RunCli({"ledger", "sync", "--ledger", file}, {}, station);
  EXPECT_EQ(said.err, "qm5786cli: the MAC ledger failed: the ledger holds no job number 999\n");
}

// The end of a job that the ledger and the spool both failed to take is recorded by hand:
// mark-used makes its reserved MAC used, with the reason as the record's text; a free one, or
// no reason, is refused.
TEST(CliLedger, MarkUsedRecordsTheOperatorsWordWithItsReason) {
  TempDir dir;
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(Cli("ledger init --range 12:00:00-12:00:03 --ledger " + file).status, 0);
  {
    auto opened = ledger::OpenLedger(file);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.value->ReserveNext(ledger::JobInfo{"/dev/ttyUSB0", "bench-1", "ann"}).ok());
  }
  struct Case {
    std::string args;
    int status;
    std::string out;
  } const cases[] = {
      {"mark-used 12:00:00", 2, ""},
      {"mark-used 12:00:00 --reason ''", 2, ""},
      {"mark-used 12:00:0G --reason x", 2, ""},
      {"mark-used 12:00:01 --reason x", 1, ""},  // free
      {"mark-used 13:00:00 --reason x", 1, ""},  // not in the ledger
      {"mark-used 12:00:00 --reason 'B-9 answers with it'", 0, "12:00:00: reserved -> used\n"},
      {"mark-used 12:00:00 --reason again", 0, "12:00:00: used -> used\n"},
      {"release --force --reason x 12:00:00", 1, ""},
  };
  for (const Case& c : cases) {
    const Printed run = Cli("ledger --ledger " + file + " " + c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    EXPECT_EQ(run.out, c.out) << c.args;
  }
  const std::string list = Cli("ledger list --csv --ledger " + file).out;
  EXPECT_NE(list.find("\n12:00:00,used,,"), std::string::npos) << list;
  EXPECT_TRUE(list.ends_with(",B-9 answers with it,,,,\n")) << list;
  const std::string words = Cli("ledger jobs --outcome marked_used --csv --ledger " + file).out;
  EXPECT_EQ(std::count(words.begin(), words.end(), '\n'), 2) << words;
  EXPECT_NE(words.find("\n2,mac,,AA:5C:2E:12:00:00,"), std::string::npos) << words;
  const test::CliRun free =
      test::RunCli({"ledger", "mark-used", "12:00:01", "--reason", "x", "--ledger", file});
  EXPECT_EQ(free.err,
            "qm5786cli: AA:5C:2E:12:00:01 is free: no job of this ledger holds it, so it is not "
            "marked used\n");
}

// A job killed while it writes leaves its MAC reserved: never given out again until the
// operator releases it, which needs --force as the job might still be running.
TEST(CliLedger, AKilledJobKeepsItsMacReservedUntilReleased) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(Cli("ledger init --range 12:00:00-12:00:01 --ledger " + file).status, 0);
  std::string paced_port;
  {
    SimProcess paced({"--no-announce", "--erase-ms", "0"});  // 9,600 bit/s: seconds to write
    const std::string err = (dir.path() / "killed.txt").string();
    test::Child child({QM_CLI, "mac", "--port", paced.port(), "--yes", "--next", "--ledger", file},
                      (dir.path() / "out.txt").string(), err);
    for (int i = 0; i < 1500 && ReadFile(err).find("書き込み中") == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_NE(ReadFile(err).find("書き込み中"), std::string::npos) << ReadFile(err);
    child.Signal(SIGKILL);
    EXPECT_EQ(child.Wait(), -1);
    paced_port = paced.port();
    EXPECT_NE(Cli("ledger list --csv --ledger " + file)
                  .out.find("\n12:00:00,reserved," + paced.port() + ","),
              std::string::npos);
  }
  SimProcess sim(SimArgs(dir, "boot.bin"));
  const std::vector<std::string> next = {"mac",    "--port",   sim.port(), "--yes",
                                         "--next", "--ledger", file};
  EXPECT_EQ(test::RunCli(next).exit_code, 0);
  EXPECT_EQ(MacInDump((dir.path() / "boot.bin").string()), "12:00:01");
  EXPECT_EQ(test::RunCli(next).exit_code, 1);  // 12:00:00 stays reserved
  const test::CliRun refused =
      test::RunCli({"ledger", "release", "--reason", "gone", "12:00:00", "--ledger", file});
  EXPECT_EQ(refused.exit_code, 1);
  EXPECT_NE(refused.err.find("AA:5C:2E:12:00:00 (on " + paced_port), std::string::npos)
      << refused.err;
  EXPECT_NE(refused.err.find("may still be running"), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("ledger release --force"), std::string::npos) << refused.err;
  EXPECT_NE(Cli("ledger list --csv --ledger " + file).out.find("\n12:00:00,reserved,"),
            std::string::npos);
  const Printed released =
      Cli("ledger release --force --reason 'job killed' 12:00:00 --ledger " + file);
  EXPECT_EQ(released.status, 0);
  EXPECT_EQ(released.out, "12:00:00: reserved -> free\n");
  std::filesystem::remove(dir.path() / "boot.bin");
  EXPECT_EQ(test::RunCli(next).exit_code, 0);
  EXPECT_EQ(MacInDump((dir.path() / "boot.bin").string()), "12:00:00");
}

// A ledger that cannot be opened refuses the job before any port is opened; --no-ledger runs
// it without one.
TEST(CliLedger, ALedgerThatCannotBeOpenedRefusesTheJob) {
  TempDir dir;
  const std::string transcript = (dir.path() / "t.txt").string();
  const std::string missing = (dir.path() / "no" / "such" / "l.sqlite").string();
  const std::string not_a_ledger = dir.Write("notes.txt", std::string(2048, 'x'));
  {
    SimProcess sim({"--no-announce", "--transcript", transcript});
    const std::pair<std::string, std::string> refusals[] = {
        {missing, "qm5786cli: no ledger at " + missing +
                      "; ledger init makes one (--no-ledger runs the job without it)\n"},
        {not_a_ledger, "qm5786cli: cannot open the MAC ledger " + not_a_ledger + ": "},
    };
    for (const auto& [file, refusal] : refusals) {
      for (const std::string& mac : {std::string("12:34:56"), std::string("--next")}) {
        test::CliRun run =
            test::RunCli({"mac", "--port", sim.port(), "--yes", "--ledger", file, mac});
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.rfind(refusal, 0), 0) << run.err;
        EXPECT_NE(run.err.find("--no-ledger"), std::string::npos) << run.err;
      }
      // Nor does a look at the ledger make one.
      EXPECT_EQ(Cli("ledger stats --ledger " + file).status, 1);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    test::CliRun usage =
        test::RunCli({"mac", "--port", sim.port(), "--yes", "--no-ledger", "--next"});
    EXPECT_EQ(usage.exit_code, 2);
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(transcript), "");
  EXPECT_EQ(ReadFile(not_a_ledger), std::string(2048, 'x'));

  SimProcess sim(SimArgs(dir, "boot.bin"));
  test::CliRun run =
      test::RunCli({"mac", "--port", sim.port(), "--yes", "--no-ledger", "12:34:56"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.err, kMacDone);
  EXPECT_EQ(MacInDump((dir.path() / "boot.bin").string()), "12:34:56");
}

// A ledger file another process holds locked when the job ends: the device is written, but
// its end goes to the station's spool; the command says so (exit 3, JSON recorded false) and
// ledger sync records it once the lock is gone.
TEST(CliLedger, AnEndTheFileCannotTakeIsKeptAndTheResultSaysSo) {
  TempDir dir;
  const std::string file = (dir.path() / "ledger.sqlite").string();
  const std::filesystem::path station = dir.path() / "station";
  const std::string with_station = "XDG_DATA_HOME=" + station.string();
  ASSERT_EQ(Cli("ledger init --range 12:00:00-12:00:0F --ledger " + file, with_station).status, 0);
  const std::string boot = (dir.path() / "boot.bin").string();
  SimProcess paced({"--no-announce", "--erase-ms", "0", "--dump-user-boot-mat", boot});
  const std::string out = (dir.path() / "out").string();
  const std::string err = (dir.path() / "err").string();
  std::optional<ledger::Database> holder;
  {
    test::Child cli(
        {QM_CLI, "mac", "--port", paced.port(), "--yes", "--next", "--json", "--ledger", file}, out,
        err, {with_station});
    for (int waited = 0; waited < 60'000 && ReadFile(err).find("書き込み中") == std::string::npos;
         waited += 20)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    holder.emplace(file, 0);
    ASSERT_TRUE(holder->Execute("BEGIN IMMEDIATE")) << holder->error().words;
    EXPECT_EQ(cli.Wait(), 3) << ReadFile(err);
  }
  holder.reset();
  const std::string said = ReadFile(err);
  EXPECT_NE(said.find("MAC設定が終了しました。"), std::string::npos) << said;
  EXPECT_NE(said.find("did not record how the job ended"), std::string::npos) << said;
  EXPECT_NE(said.find("it is kept in " + (station / "qm5786" / "spool.sqlite").string()),
            std::string::npos)
      << said;
  EXPECT_EQ(MacInDump(boot), "12:00:00");
  const std::string events = ReadFile(out);
  const nlohmann::json result = nlohmann::json::parse(events.substr(events.rfind("{")));
  EXPECT_EQ(result["event"], "result");
  EXPECT_EQ(result["ok"], false);
  EXPECT_EQ(result["exit"], 3);
  EXPECT_EQ(result["recorded"], false);

  EXPECT_NE(Cli("ledger list --csv --ledger " + file, with_station).out.find("12:00:00,reserved,"),
            std::string::npos);
  EXPECT_EQ(Cli("ledger sync --ledger " + file, with_station).out, "sent to the MAC ledger: 1\n");
  EXPECT_NE(Cli("ledger list --csv --ledger " + file, with_station).out.find("12:00:00,used,"),
            std::string::npos);
}

#ifdef QM_TEST_POSTGRESQL
// A line's ledger on a server of the test's own. Stopped before a MAC job: the job is refused
// and nothing reaches the device. Stopped during one: the device is finished, the job's end
// waits in this station's spool (exit 3), and once the server is back ledger sync sends it,
// once.
TEST(CliLedgerServer, AStoppedServerRefusesTheJobAndOneThatGoesAwayMidJobGetsItsEndLater) {
  TempDir dir;
  std::optional<test::PgServer> server = test::PgServer::StartPrivate(dir.path() / "pg");
  ASSERT_TRUE(server);
  setenv("PGPASSWORD", server->password().c_str(), 1);
  const std::string url = server->url();
  const std::filesystem::path station = dir.path() / "station";  // its data folder and spool
  const std::string spool = (station / "qm5786" / "spool.sqlite").string();
  auto cli = [&](const std::string& args) {
    Printed run;
    run.status = test::RunCommand("XDG_DATA_HOME='" + station.string() + "' " + QM_CLI +
                                      " --ledger '" + url + "' " + args + " 2>&1",
                                  &run.out);
    return run;
  };
  ASSERT_EQ(cli("ledger init --range 12:00:00-12:00:0F").status, 0);

  ASSERT_TRUE(server->Stop());
  const std::string transcript = (dir.path() / "t.txt").string();
  {
    SimProcess sim({"--no-announce", "--transcript", transcript});
    const test::CliRun run = test::RunCli(
        {"mac", "--port", sim.port(), "--yes", "--next", "--ledger", url}, {}, station);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.err.rfind("qm5786cli: cannot reach the MAC ledger's server " + url + ": ", 0), 0u)
        << run.err;
    EXPECT_EQ(run.err.find(server->password()), std::string::npos);
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(transcript), "");
  ASSERT_TRUE(server->Start());

  const std::string boot = (dir.path() / "boot.bin").string();
  SimProcess paced({"--no-announce", "--erase-ms", "0", "--dump-user-boot-mat", boot});
  bool stopped = false;
  const test::CliRun run = test::RunCli(
      {"mac", "--port", paced.port(), "--yes", "--next", "--ledger", url},
      [&](pid_t, const std::string& err) {
        if (!stopped && err.find("書き込み中") != std::string::npos) stopped = server->Stop();
      },
      station);
  ASSERT_TRUE(stopped) << run.err;
  EXPECT_EQ(run.exit_code, 3) << run.err;  // written, but the end is not in the ledger yet
  EXPECT_NE(run.err.find("MAC設定が終了しました。"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("how it ended is kept in " + spool), std::string::npos) << run.err;
  EXPECT_EQ(MacInDump(boot), "12:00:00");
  const Printed away = cli("ledger sync");  // still away: kept
  EXPECT_EQ(away.status, 1);
  EXPECT_NE(away.out.find("still kept in " + spool + ": 1\n"), std::string::npos) << away.out;

  ASSERT_TRUE(server->Start());
  EXPECT_NE(cli("ledger list --csv").out.find("\n12:00:00,reserved,"), std::string::npos);
  const Printed synced = cli("ledger sync");
  EXPECT_EQ(synced.status, 0);
  EXPECT_EQ(synced.out, "sent to the MAC ledger: 1\n");
  EXPECT_EQ(cli("ledger sync").out, "sent to the MAC ledger: 0\n");
  const std::string list = cli("ledger list --csv").out;
  EXPECT_NE(list.find("\n12:00:00,used," + paced.port() + ","), std::string::npos) << list;
  EXPECT_NE(list.find(",MAC設定が終了しました。"), std::string::npos) << list;
  EXPECT_EQ(list.find("12:00:00", list.find("12:00:00") + 1), std::string::npos) << list;
  EXPECT_NE(cli("ledger stats").out.find("used: 1\n"), std::string::npos);
}

// libpq is loaded only when a server ledger is named: where it cannot be (QM5786_LIBPQ names a
// library that is not there, or one that is not libpq), a server ledger is refused in words
// that say so, and the rest of the program (its version, a file ledger) works as ever.
TEST(CliLedgerServer, WithoutLibpqAServerIsRefusedAndAFileLedgerStillWorks) {
  TempDir dir;
  const std::string file = "--ledger " + (dir.path() / "l.sqlite").string();
  const struct {
    std::string library;
    std::string why;
  } cases[] = {
      {"/nonexistent/libpq.so.5",
       "/nonexistent/libpq.so.5: cannot open shared object file: No such file or directory"},
      {"libc.so.6", "libc.so.6 has no PQconnectStartParams"},
  };
  for (const auto& c : cases) {
    auto cli = [&](const std::string& args) {
      Printed run;
      run.status = test::RunCommand("XDG_DATA_HOME='" + dir.path().string() + "' QM5786_LIBPQ='" +
                                        c.library + "' " + QM_CLI + " " + args + " 2>&1",
                                    &run.out);
      return run;
    };
    const Printed server = cli("ledger stats --ledger postgresql://qm5786@localhost/ledger");
    EXPECT_EQ(server.status, 2) << c.library;
    EXPECT_EQ(server.out,
              "qm5786cli: the PostgreSQL MAC ledger (postgresql://) needs libpq, which cannot be "
              "loaded: " +
                  c.why + "\n")
        << c.library;
    const Printed version = cli("--version");
    EXPECT_EQ(version.status, 0) << c.library;
    EXPECT_TRUE(version.out.starts_with("qm5786cli ")) << version.out;
    EXPECT_EQ(cli("ledger init --range 12:00:00-12:00:0f " + file).status, 0) << c.library;
    const Printed stats = cli("ledger stats " + file);
    EXPECT_EQ(stats.status, 0) << c.library;
    EXPECT_TRUE(stats.out.starts_with("range: 12:00:00-12:00:0F\nfree: 16\n")) << stats.out;
    std::filesystem::remove(dir.path() / "l.sqlite");
  }
}
#endif

// Without --ledger, QM5786_LEDGER names the ledger, else the settings file's ledger line; both
// steer the ledger commands and mac --next. --no-ledger still records nothing, and a settings
// file that cannot be read stops the command before any port is opened.
TEST(CliLedger, EnvironmentAndSettingsFileChooseTheLedger) {
  TempDir dir;
  const std::string from_env = (dir.path() / "env.sqlite").string();
  const std::string from_config = (dir.path() / "config.sqlite").string();
  const std::string config_home = (dir.path() / "config").string();
  test::WriteLine(dir.path() / "config" / "qm5786" / "config",
                  "# this station\nledger = " + from_config);
  const std::string config_env = "XDG_CONFIG_HOME=" + config_home;
  const std::string env_env = "QM5786_LEDGER=" + from_env;
  // For the shell: never the user's default ledger, whatever happens.
  const std::string settings = "XDG_DATA_HOME=" + (dir.path() / "data").string() + " " + config_env;
  const std::string both = settings + " " + env_env;

  EXPECT_EQ(Cli("ledger init --range 12:00:00-12:00:01", settings).status, 0);
  EXPECT_EQ(Cli("ledger init --range 12:00:10-12:00:10", both).status, 0);
  const std::string config_stats =
      "range: 12:00:00-12:00:01\nfree: 2\nreserved: 0\nused: 0\npossibly written: 0\n";
  EXPECT_EQ(Cli("ledger stats --ledger " + from_config).out, config_stats);
  EXPECT_EQ(Cli("ledger stats", both).out,
            "range: 12:00:10-12:00:10\nfree: 1\nreserved: 0\nused: 0\npossibly written: 0\n");

  {
    SimProcess sim(SimArgs(dir, "env.bin"));
    test::CliRun run = test::RunCli({"mac", "--port", sim.port(), "--yes", "--next"}, {}, {},
                                    {config_env, env_env});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(MacInDump((dir.path() / "env.bin").string()), "12:00:10");
  }
  {
    SimProcess sim(SimArgs(dir, "config.bin"));
    test::CliRun run =
        test::RunCli({"mac", "--port", sim.port(), "--yes", "--next"}, {}, {}, {config_env});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(MacInDump((dir.path() / "config.bin").string()), "12:00:00");
  }
  EXPECT_EQ(Counts(Cli("ledger stats --ledger " + from_env).out),
            "range: 12:00:10-12:00:10\nfree: 0\nreserved: 0\nused: 1\npossibly written: 0\n");
  EXPECT_EQ(Counts(Cli("ledger stats", settings).out),
            "range: 12:00:00-12:00:01\nfree: 1\nreserved: 0\nused: 1\npossibly written: 0\n");

  // --no-ledger beats a ledger in the environment that could not even be opened.
  {
    SimProcess sim(SimArgs(dir, "none.bin"));
    const std::string missing = (dir.path() / "no" / "such" / "l.sqlite").string();
    test::CliRun run =
        test::RunCli({"mac", "--port", sim.port(), "--yes", "--no-ledger", "12:34:56"}, {}, {},
                     {"QM5786_LEDGER=" + missing});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, kMacDone);
    EXPECT_EQ(MacInDump((dir.path() / "none.bin").string()), "12:34:56");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "no"));
  }

  // A ledger line without '=': exit 2 naming the file and line; no port opened.
  const std::string broken_home = (dir.path() / "broken").string();
  const std::filesystem::path broken = dir.path() / "broken" / "qm5786" / "config";
  test::WriteLine(broken, "\nledger " + from_config);
  const std::string transcript = (dir.path() / "t.txt").string();
  SimProcess sim({"--no-announce", "--transcript", transcript});
  const std::string fault =
      "qm5786cli: " + broken.string() + ":2: the ledger line has no '=' (ledger = FILE or URL)\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"mac", "--port", sim.port(), "--yes", "--next"},
        std::vector<std::string>{"mac", "--port", sim.port(), "--yes", "12:34:56"},
        std::vector<std::string>{"ledger", "stats"}}) {
    test::CliRun run = test::RunCli(args, {}, {}, {"XDG_CONFIG_HOME=" + broken_home});
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_EQ(run.err, fault) << args[0];
  }

  // `ledger = none`: a typed MAC goes out unrecorded, as with --no-ledger; --next and the
  // ledger commands have no ledger to use (exit 2, no port opened) unless --ledger names one.
  const std::string none_home = "XDG_CONFIG_HOME=" + (dir.path() / "none").string();
  const std::filesystem::path none = dir.path() / "none" / "qm5786" / "config";
  test::WriteLine(none, "ledger = none");
  const std::string no_ledger_here = "qm5786cli: " + none.string() +
                                     ":1: ledger = none: this station keeps no MAC ledger; "
                                     "--ledger names one\n";
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"mac", "--port", sim.port(), "--yes", "--next"},
        std::vector<std::string>{"ledger", "stats"}}) {
    test::CliRun run = test::RunCli(args, {}, {}, {none_home});
    EXPECT_EQ(run.exit_code, 2) << args[0];
    EXPECT_EQ(run.err, no_ledger_here) << args[0];
  }
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_EQ(ReadFile(transcript), "");
  EXPECT_EQ(Cli("ledger stats --ledger " + from_env, none_home).status, 0);
  {
    SimProcess unrecorded(SimArgs(dir, "unrecorded.bin"));
    test::CliRun run = test::RunCli({"mac", "--port", unrecorded.port(), "--yes", "12:00:10"}, {},
                                    {}, {none_home});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err, kMacDone);  // no ledger asked about it
    EXPECT_EQ(MacInDump((dir.path() / "unrecorded.bin").string()), "12:00:10");
  }
}

}  // namespace
}  // namespace qm
