// qm5786cli's job records in the ledger: every write and MAC job leaves a row with its board,
// image, port, bit rate, tool version, outcome code and the device's byte; --board and its
// usage errors; --next on several ports takes the MACs in the ports' order; a write job whose
// ledger cannot be opened runs with a warning. The rows are read back with the ledger's API.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "image/program_file.h"
#include "image/sha256.h"
#include "ledger/ledger.h"
#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "qm_version.h"
#include "tests/cli_run.h"
#ifdef QM_TEST_POSTGRESQL
#include "tests/pg_server.h"
#endif
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::SimProcess;
using test::TempDir;

std::vector<std::string> SimArgs(const TempDir& dir, const std::string& dump,
                                 const std::string& fault = "") {
  std::vector<std::string> args = {"--no-announce",        "--no-pace",
                                   "--erase-ms",           "0",
                                   "--dump-user-boot-mat", (dir.path() / dump).string()};
  if (!fault.empty()) args.insert(args.end(), {"--fault", fault});
  return args;
}

// The cells of one line of `ledger jobs --csv` whose cells hold no comma or quote, an empty
// last one included.
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string cell; std::getline(in, cell, ',');) out.push_back(cell);
  if (!line.empty() && line.back() == ',') out.emplace_back();
  return out;
}

// Every job row of the ledger at `location`, in start order.
std::vector<ledger::JobRow> Rows(const std::string& location) {
  auto opened = ledger::OpenLedger(location, ledger::IfMissing::Refuse);
  EXPECT_TRUE(opened.ok()) << location;
  if (!opened.ok()) return {};
  auto jobs = opened.value->Jobs({});
  EXPECT_TRUE(jobs.ok());
  return jobs.value;
}

// The MAC in a user boot MAT dump, as "12:34:56".
std::string MacInDump(const std::filesystem::path& path) {
  const std::string dump = test::AwaitFileSize(path.string(), 8192);
  if (dump.size() < 10) return "";
  char text[9];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X", static_cast<unsigned char>(dump[7]),
                static_cast<unsigned char>(dump[8]), static_cast<unsigned char>(dump[9]));
  return text;
}

std::string MacText(const std::optional<MacSuffix>& mac) {
  if (!mac) return "-";
  char text[9];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X", mac->bytes[0], mac->bytes[1], mac->bytes[2]);
  return text;
}

// Write and MAC jobs on faulty devices, all at once, each port with its board: each row of the
// ledger at `file` (a file or a server's URL) holds its job's outcome code and the byte the
// device sent, beside the board, image, port, bit rate and tool version.
void ExpectEachOutcomeInItsRow(const TempDir& dir, const std::string& file) {
  ASSERT_EQ(
      test::RunCli({"ledger", "init", "--range", "12:00:00-12:00:0F", "--ledger", file}).exit_code,
      0);
  const std::string firmware = dir.Write("fw.bin", std::string(300, '\x5a'));
  const std::optional<ProgramImage> image = LoadProgramFile(firmware).image;
  ASSERT_TRUE(image);
  struct Case {
    std::string fault;
    std::string code;
    std::optional<std::uint8_t> byte;
  };
  const std::vector<Case> writes = {
      {"", "ok", std::nullopt},
      {"record-error=2:11", "record_error", 0x11},
      {"end-error=52", "end_failed", 0x52},
      {"record-stray=2:15", "bad_reply", 0x15},
      {"device-code=0102", "unsupported_device", std::nullopt},
      {"record-silent=2", "no_answer", std::nullopt},
  };
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<std::string> args = {"write", "--fast", "--ledger", file};
  std::map<std::string, const Case*> by_board;
  for (std::size_t i = 0; i < writes.size(); ++i) {
    sims.push_back(std::make_unique<SimProcess>(
        SimArgs(dir, "w" + std::to_string(i) + ".bin", writes[i].fault)));
    const std::string board = "W-" + std::to_string(i);
    args.insert(args.end(), {"--port", sims.back()->port(), "--board", board});
    by_board[board] = &writes[i];
  }
  args.push_back(firmware);
  const test::CliRun written = test::RunCli(args);
  EXPECT_EQ(written.exit_code, 1) << written.err;

  // A MAC job that fails after its first record: its code and byte, and the MAC it held.
  SimProcess late(SimArgs(dir, "late.bin", "record-error=2:0C"));
  const test::CliRun mac = test::RunCli(
      {"mac", "--port", late.port(), "--yes", "--board", "M-1", "--ledger", file, "00:00:07"});
  EXPECT_EQ(mac.exit_code, 1) << mac.err;

  const std::vector<ledger::JobRow> rows = Rows(file);
  ASSERT_EQ(rows.size(), writes.size() + 1);
  for (const ledger::JobRow& row : rows) {
    SCOPED_TRACE(row.record.board);
    EXPECT_FALSE(row.ended.empty());
    EXPECT_FALSE(row.close.text.empty());
    EXPECT_EQ(row.record.bit_rate, 9600);
    EXPECT_EQ(row.record.tool_version, QM_VERSION);
    EXPECT_FALSE(row.record.station.host.empty());
    if (row.record.board == "M-1") {
      EXPECT_EQ(row.record.kind, ledger::JobKind::Mac);
      EXPECT_EQ(row.record.station.port, late.port());
      EXPECT_EQ(MacText(row.mac), "00:00:07");
      EXPECT_EQ(row.close.code, "record_error");
      EXPECT_EQ(row.close.device_byte, std::optional<std::uint8_t>(0x0C));
      EXPECT_NE(row.close.text.find("書き込みエラーです。(0C)"), std::string::npos)
          << row.close.text;
      continue;
    }
    ASSERT_TRUE(by_board.contains(row.record.board));
    const Case& expected = *by_board.at(row.record.board);
    const std::size_t index = static_cast<std::size_t>(&expected - writes.data());
    EXPECT_EQ(row.record.kind, ledger::JobKind::Write);
    EXPECT_EQ(row.record.station.port, sims[index]->port());
    EXPECT_EQ(row.record.file, firmware);
    EXPECT_EQ(row.record.image_size, std::optional<std::int64_t>(image->size()));
    EXPECT_EQ(row.record.image_sha256, Sha256Hex(*image));
    EXPECT_FALSE(row.mac);
    EXPECT_EQ(row.close.code, expected.code);
    EXPECT_EQ(row.close.device_byte, expected.byte);
  }
}

TEST(CliJobRecord, EachOutcomeLandsInItsRowWithTheDevicesByte) {
  TempDir dir;
  ExpectEachOutcomeInItsRow(dir, (dir.path() / "l.sqlite").string());
}

#ifdef QM_TEST_POSTGRESQL
TEST(CliJobRecord, EachOutcomeLandsInItsRowOnAServersLedger) {
  TempDir dir;
  test::ScopedVariable data("XDG_DATA_HOME", (dir.path() / "data").string());
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("cli_job_record");
  ASSERT_FALSE(url.empty());
  test::ScopedVariable password("PGPASSWORD", server->password());
  ExpectEachOutcomeInItsRow(dir, url);
}
#endif

// Without --ledger a write job is recorded in the default ledger, the one MAC jobs use, with an
// empty board; a board is kept trimmed; --no-ledger records nothing.
TEST(CliJobRecord, WriteJobsWithAndWithoutABoard) {
  TempDir dir;
  const std::filesystem::path data = dir.path() / "data";
  std::filesystem::create_directories(data);
  const std::string firmware = dir.Write("fw.bin", std::string(64, '\x11'));
  SimProcess sim(SimArgs(dir, "d.bin"));
  struct Case {
    std::vector<std::string> more;
    std::optional<std::string> board;  // nullopt: no row
  } cases[] = {
      {{}, ""},
      {{"--board", "  SN 0042 ボード  "}, "SN 0042 ボード"},
      {{"--no-ledger"}, std::nullopt},
  };
  std::vector<std::string> boards;
  for (const Case& c : cases) {
    std::vector<std::string> args = {"write", "--port", sim.port()};
    args.insert(args.end(), c.more.begin(), c.more.end());
    args.push_back(firmware);
    const test::CliRun run = test::RunCli(args, {}, data);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.find("warning"), std::string::npos) << run.err;
    if (c.board) boards.push_back(*c.board);
  }
  const std::vector<ledger::JobRow> rows = Rows((data / "qm5786" / "ledger.sqlite").string());
  std::vector<std::string> recorded;
  for (const ledger::JobRow& row : rows) {
    recorded.push_back(row.record.board);
    EXPECT_EQ(row.record.kind, ledger::JobKind::Write);
    EXPECT_EQ(row.close.code, "ok");
    EXPECT_EQ(row.close.text, "書き込みが終了しました。");
  }
  EXPECT_EQ(recorded, boards);
}

// --board once per port in their order, or once for one port; trimmed, not empty, at most 64
// characters (not bytes), no control character. Anything else is a usage error before any
// port is opened.
TEST(CliJobRecord, BoardCountAndValueUsageErrors) {
  TempDir dir;
  const std::string firmware = dir.Write("fw.bin", "x");
  const std::string a = (dir.path() / "no-a").string();
  const std::string b = (dir.path() / "no-b").string();
  const std::string sixty_four(64, 'b');
  std::string japanese;
  for (int i = 0; i < 64; ++i) japanese += "板";  // 64 characters, 192 bytes
  struct Case {
    std::vector<std::string> args;
    int status;  // 1: accepted, then the missing port fails
    std::string says;
  } cases[] = {
      {{"write", "--port", a, "--port", b, "--board", "X", firmware}, 2, "--board: give it once"},
      {{"write", "--port", a, "--board", "X", "--board", "Y", firmware}, 2, "--board: give it"},
      {{"mac", "--port", a, "--port", b, "--board", "X", "--yes", "1:2:3", "1:2:4"}, 2, "--board"},
      {{"write", "--port", a, "--board", sixty_four + "b", firmware}, 2, "more than 64"},
      {{"write", "--port", a, "--board", "A\tB", firmware}, 2, "control character in A\\x09B"},
      {{"mac", "--port", a, "--board", "A\x1b[2J", "--yes", "1:2:3"}, 2, "control character"},
      {{"write", "--port", a, "--board", "A\u0085B", firmware},
       2,
       "control character in A\\xc2\\x85B"},
      {{"write", "--port", a, "--board",
        "A\xff"
        "B",
        firmware},
       2,
       "not UTF-8 text: A\\xffB"},
      {{"write", "--port", a, "--board", "   ", firmware}, 2, "--board: must not be empty"},
      {{"write", "--port", a, "--board", " " + sixty_four + " ", firmware}, 1, ""},
      {{"write", "--port", a, "--board", japanese, firmware}, 1, ""},
      {{"write", "--port", a, "--board", "P", "--port", b, "--board", "Q", firmware}, 1, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.insert(args.begin() + 1, "--no-ledger");
    const test::CliRun run = test::RunCli(args);
    EXPECT_EQ(run.exit_code, c.status) << c.args[4] << "\n" << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("usage: ") != std::string::npos, c.status == 2) << run.err;
  }
}

// --next on four ports: port k gets the k-th lowest free MAC, claimed before any job starts.
// A port that fails to open gives its MAC back; the others keep theirs.
TEST(CliJobRecord, NextOnFourPortsFollowsThePortsOrder) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(
      test::RunCli({"ledger", "init", "--range", "12:00:00-12:00:0F", "--ledger", file}).exit_code,
      0);
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (int i = 0; i < 4; ++i)
    sims.push_back(std::make_unique<SimProcess>(SimArgs(dir, "s" + std::to_string(i) + ".bin")));
  const auto dump = [&](int i) { return dir.path() / ("s" + std::to_string(i) + ".bin"); };
  const auto run = [&](const std::vector<std::string>& ports) {
    std::vector<std::string> args = {"mac", "--yes", "--next", "--ledger", file};
    for (const std::string& port : ports) args.insert(args.end(), {"--port", port});
    return test::RunCli(args);
  };
  test::CliRun all = run({sims[0]->port(), sims[1]->port(), sims[2]->port(), sims[3]->port()});
  EXPECT_EQ(all.exit_code, 0) << all.err;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(MacInDump(dump(i)), "12:00:0" + std::to_string(i)) << i;

  for (int i = 0; i < 4; ++i) std::filesystem::remove(dump(i));
  const std::string missing = (dir.path() / "no" / "tty").string();
  test::CliRun one_missing = run({sims[0]->port(), missing, sims[2]->port(), sims[3]->port()});
  EXPECT_EQ(one_missing.exit_code, 1) << one_missing.err;
  EXPECT_EQ(MacInDump(dump(0)), "12:00:04");
  EXPECT_EQ(MacInDump(dump(2)), "12:00:06");
  EXPECT_EQ(MacInDump(dump(3)), "12:00:07");

  auto opened = ledger::OpenLedger(file, ledger::IfMissing::Refuse);
  ASSERT_TRUE(opened.ok());
  const auto given_back = opened.value->Find(MacSuffix{{0x12, 0x00, 0x05}});
  ASSERT_TRUE(given_back.ok() && given_back.value);
  EXPECT_EQ(given_back.value->state, ledger::EntryState::Free);
  EXPECT_EQ(opened.value->GetStats().value.used, 7);
  ledger::JobFilter on_missing;
  on_missing.port = missing;
  const auto failed = opened.value->Jobs(on_missing);
  ASSERT_TRUE(failed.ok());
  ASSERT_EQ(failed.value.size(), 1u);
  EXPECT_EQ(MacText(failed.value[0].mac), "12:00:05");
  EXPECT_EQ(failed.value[0].close.code, "port_unusable");
}

// --bitrate auto finds the rate only as the job runs: the row of a write job and of a MAC job
// says the one its device took, as `ledger jobs --csv` shows it; a rate given keeps its own.
TEST(CliJobRecord, AnAutoJobRecordsTheRateItRanAt) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(
      test::RunCli({"ledger", "init", "--range", "12:00:00-12:00:0F", "--ledger", file}).exit_code,
      0);
  const std::string firmware = dir.Write("fw.bin", std::string(300, '\x5a'));
  SimProcess slow(SimArgs(dir, "d.bin", "rate-max=125000"));
  struct Job {
    std::string board;
    std::vector<std::string> args;  // after the command's own
    std::string rate;               // as the row says it
  } const jobs[] = {
      {"W-1", {"write", "--bitrate", "auto", firmware}, "125000"},
      {"M-1", {"mac", "--bitrate", "auto", "--yes", "00:00:07"}, "125000"},
      {"W-2", {"write", "--bitrate", "62500", firmware}, "62500"},
  };
  std::map<std::string, std::string> expected;
  for (const Job& job : jobs) {
    std::vector<std::string> run = {job.args[0], "--fast",  "--port",   slow.port(),
                                    "--board",   job.board, "--ledger", file};
    run.insert(run.end(), job.args.begin() + 1, job.args.end());
    const test::CliRun done = test::RunCli(run);
    EXPECT_EQ(done.exit_code, 0) << job.board << ": " << done.err;
    expected[job.board] = job.rate;
  }
  const test::CliOutput listed =
      test::RunCliCollected(dir.path(), {"ledger", "jobs", "--csv", "--ledger", file});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::istringstream lines(listed.out);
  std::string header;
  ASSERT_TRUE(std::getline(lines, header));
  const std::vector<std::string> names = Cells(header);
  const auto column = [&](std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const std::size_t board = column("board"), rate = column("bit_rate");
  ASSERT_LT(std::max(board, rate), names.size()) << header;
  std::map<std::string, std::string> recorded;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> row = Cells(line);
    ASSERT_LT(std::max(board, rate), row.size()) << line;
    recorded[row[board]] = row[rate];
  }
  EXPECT_EQ(recorded, expected) << listed.out;
}

// What --verify found is the job row's: verified true with the device's total of the user MAT
// after the end record, false where a stuck bit kept the flash from what was sent (its total
// the device's, not the expected one), and empty for a job that did not ask, in ledger jobs
// --csv and ledger board --json alike; the board's table marks the verified pass.
TEST(CliJobRecord, AVerifiedWriteRecordsWhatItsSumCheckFound) {
  TempDir dir;
  const std::string file = (dir.path() / "l.sqlite").string();
  ASSERT_EQ(
      test::RunCli({"ledger", "init", "--range", "12:00:00-12:00:0F", "--ledger", file}).exit_code,
      0);
  // 0x5B keeps bit 0 high, so that a stuck bit 0 changes what the flash holds.
  const std::string image(300, '\x5b');
  const std::string firmware = dir.Write("fw.bin", image);
  std::uint32_t total = 0xFF * (0x80000 - static_cast<std::uint32_t>(image.size()));
  for (const char c : image) total += static_cast<std::uint8_t>(c);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(total));
  const std::string expected_total = hex;
  struct Job {
    std::string board;
    std::string fault;
    bool verify;
    int exit_code;
    std::string verified;  // the CSV's cell; the JSON's true, false or null
  } const jobs[] = {
      {"V-1", "", true, 0, "true"},
      {"V-2", "stuck-bit=2:01", true, 1, "false"},
      {"V-3", "", false, 0, ""},
  };
  for (const Job& job : jobs) {
    SimProcess sim(SimArgs(dir, job.board + ".bin", job.fault));
    std::vector<std::string> run = {"write",   "--port",   sim.port(), "--board",
                                    job.board, "--ledger", file};
    if (job.verify) run.push_back("--verify");
    run.push_back(firmware);
    const test::CliRun done = test::RunCli(run);
    EXPECT_EQ(done.exit_code, job.exit_code) << job.board << ": " << done.err;
  }

  const test::CliOutput listed =
      test::RunCliCollected(dir.path(), {"ledger", "jobs", "--csv", "--ledger", file});
  ASSERT_EQ(listed.status, 0) << listed.err;
  std::istringstream lines(listed.out);
  std::string header;
  ASSERT_TRUE(std::getline(lines, header));
  // The new columns come last, so that the earlier ones keep their places.
  EXPECT_NE(header.find(",text,verified,device_total,"), std::string::npos) << header;
  const std::vector<std::string> names = Cells(header);
  const auto column = [&](std::string_view name) {
    return static_cast<std::size_t>(std::find(names.begin(), names.end(), name) - names.begin());
  };
  const std::size_t board = column("board"), outcome = column("outcome"),
                    verified = column("verified"), device_total = column("device_total");
  ASSERT_LT(std::max({board, outcome, verified, device_total}), names.size()) << header;
  std::map<std::string, std::vector<std::string>> rows;
  for (std::string line; std::getline(lines, line);) {
    const std::vector<std::string> row = Cells(line);
    ASSERT_EQ(row.size(), names.size()) << line;
    rows[row[board]] = {row[outcome], row[verified], row[device_total]};
  }
  ASSERT_EQ(rows.size(), std::size(jobs)) << listed.out;
  EXPECT_EQ(rows["V-1"], (std::vector<std::string>{"ok", "true", expected_total}));
  EXPECT_EQ(rows["V-2"][0], "verify_failed");
  EXPECT_EQ(rows["V-2"][1], "false");
  EXPECT_EQ(rows["V-2"][2].size(), 8u) << rows["V-2"][2];
  EXPECT_NE(rows["V-2"][2], expected_total);
  EXPECT_EQ(rows["V-3"], (std::vector<std::string>{"ok", "", ""}));

  for (const Job& job : jobs) {
    SCOPED_TRACE(job.board);
    const test::CliOutput shown = test::RunCliCollected(
        dir.path(), {"ledger", "board", job.board, "--json", "--ledger", file});
    ASSERT_EQ(shown.status, 0) << shown.err;
    const nlohmann::json board_jobs = nlohmann::json::parse(shown.out);
    ASSERT_EQ(board_jobs.size(), 1u) << shown.out;
    const nlohmann::json& row = board_jobs[0];
    if (job.verified.empty()) {
      EXPECT_EQ(row["verified"], nullptr);
      EXPECT_EQ(row["device_total"], nullptr);
    } else {
      EXPECT_EQ(row["verified"], job.verified == "true");
      EXPECT_EQ(row["device_total"], rows[job.board][2]);
    }
    const test::CliOutput table =
        test::RunCliCollected(dir.path(), {"ledger", "board", job.board, "--ledger", file});
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.find("(verified)") != std::string::npos, job.verified == "true")
        << table.out;
  }
}

// A write job whose ledger cannot be opened, or cannot take its record, runs all the same, after
// a warning that says why.
TEST(CliJobRecord, AWriteJobWithAnUnopenableLedgerRunsWithAWarning) {
  TempDir dir;
  const std::string firmware = dir.Write("fw.bin", std::string(32, '\x22'));
  const std::string missing = (dir.path() / "no" / "such" / "l.sqlite").string();
  const std::string not_a_ledger = dir.Write("notes.txt", std::string(2048, 'x'));
  const std::pair<std::string, std::string> cases[] = {
      {missing, "warning: this write job is not recorded in the ledger: no ledger at " + missing},
      {not_a_ledger,
       "warning: this write job is not recorded in the ledger: cannot open the MAC "
       "ledger " +
           not_a_ledger + ": "},
  };
  for (const auto& [location, warning] : cases) {
    std::filesystem::remove(dir.path() / "d.bin");
    SimProcess sim(SimArgs(dir, "d.bin"));
    const test::CliRun run =
        test::RunCli({"write", "--port", sim.port(), "--ledger", location, firmware});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.err.rfind(warning, 0), 0u) << run.err;
    EXPECT_NE(run.err.find("information: 書き込みが終了しました。"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  EXPECT_EQ(test::ReadFile(not_a_ledger), std::string(2048, 'x'));

  // A ledger that opens but cannot take the job's record: the job runs after the warning.
  const std::string full = (dir.path() / "full.sqlite").string();
  ASSERT_TRUE(ledger::OpenLedger(full).ok());
  {
    ledger::Database db(full, 1000);
    ASSERT_TRUE(db.Execute(
        "CREATE TRIGGER full BEFORE INSERT ON jobs BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
  }
  std::filesystem::remove(dir.path() / "d.bin");
  SimProcess sim(SimArgs(dir, "d.bin"));
  const test::CliRun run =
      test::RunCli({"write", "--port", sim.port(), "--ledger", full, firmware});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err.rfind("warning: this write job is not recorded in the ledger: " + full +
                              ": the MAC ledger failed: disk full\n",
                          0),
            0u)
      << run.err;
  EXPECT_NE(run.err.find("information: 書き込みが終了しました。"), std::string::npos) << run.err;
  EXPECT_TRUE(Rows(full).empty());
}

}  // namespace
}  // namespace qm
