// qm5786cli with several ports at once and --json, over pseudo-terminals against qm5786sim.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "doctor/doctor_texts.h"
#include "serial/virtual_ports.h"
#include "tests/cli_run.h"
#include "tests/pty_pair.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using nlohmann::json;
using test::AwaitFileSize;
using test::Child;
using test::RandomBytes;
using test::ReadFile;
using test::SimProcess;
using test::TempDir;

// Waits until the file holds the text.
bool AwaitText(const std::string& path, const std::string& text, int timeout_ms = 30000) {
  for (int waited = 0; waited < timeout_ms; waited += 20) {
    if (ReadFile(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string Sha256Sum(const std::string& path) {
  std::string out;
  EXPECT_EQ(test::RunCommand("sha256sum " + path, &out), 0);
  return out.substr(0, 64);
}

// A finished qm5786cli run: exit status, standard error, the JSON lines of standard output.
struct CliRun {
  int status;
  std::string err;
  std::vector<json> events;
};

CliRun RunCli(const TempDir& dir, std::vector<std::string> args) {
  const test::CliOutput collected = test::RunCliCollected(dir.path(), args);
  CliRun run{collected.status, collected.err, {}};
  std::istringstream lines(collected.out);
  for (std::string line; std::getline(lines, line);) {
    json event = json::parse(line, nullptr, false);
    EXPECT_FALSE(event.is_discarded()) << line;
    EXPECT_TRUE(event.contains("port")) << line;
    run.events.push_back(std::move(event));
  }
  return run;
}

// The events of one port, by name, with repeats of a name in a row as one.
std::vector<std::string> EventOrder(const std::vector<json>& events, const std::string& port) {
  std::vector<std::string> order;
  for (const json& e : events) {
    if (e["port"] != port) continue;
    const std::string name = e["event"];
    if (order.empty() || order.back() != name) order.push_back(name);
  }
  return order;
}

// The one event of the port with the name.
json EventOf(const std::vector<json>& events, const std::string& port, const std::string& name) {
  json found;
  int count = 0;
  for (const json& e : events)
    if (e["port"] == port && e["event"] == name) {
      found = e;
      ++count;
    }
  EXPECT_EQ(count, 1) << port << " " << name;
  return found;
}

std::string SummaryLine(const std::string& err, const std::string& port) {
  const std::size_t header = err.find("\nport ");
  if (header == std::string::npos) return "";
  const std::size_t start = err.find("\n" + port + " ", header + 1);
  if (start == std::string::npos) return "";
  return err.substr(start + 1, err.find('\n', start + 1) - start - 1);
}

TEST(CliPorts, ThreeDevicesOneFaultyThenTheMacOnTwo) {
  TempDir dir;
  const std::string image = RandomBytes(3000, 21);
  const std::string bin = dir.Write("fw.bin", image);
  std::vector<std::unique_ptr<SimProcess>> sims;
  const char* faults[] = {nullptr, "record-error=2:11", nullptr};
  for (int i = 0; i < 3; ++i) {
    std::vector<std::string> args = {
        "--no-announce",        "--no-pace",
        "--erase-ms",           "0",
        "--dump-user-mat",      (dir.path() / ("user" + std::to_string(i))).string(),
        "--dump-user-boot-mat", (dir.path() / ("boot" + std::to_string(i))).string()};
    if (faults[i]) args.insert(args.end(), {"--fault", faults[i]});
    sims.push_back(std::make_unique<SimProcess>(args));
  }
  const std::string a = sims[0]->port(), b = sims[1]->port(), c = sims[2]->port();

  CliRun r = RunCli(dir, {"write", "--port", a, "--port", b, "--port", c, "--json", bin});
  EXPECT_EQ(r.status, 1) << r.err;
  for (const std::string& port : {a, b, c}) {  // each device's code, on the board and in JSON
    EXPECT_NE(r.err.find(port + ": device: 0101\n"), std::string::npos) << r.err;
    EXPECT_EQ(EventOf(r.events, port, "start")["device_code"], "0101");
  }
  for (const std::string& port : {a, c}) {
    SCOPED_TRACE(port);
    EXPECT_NE(r.err.find(port + ": status:    書き込み中\n"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(port + ": information: 書き込みが終了しました。\n"), std::string::npos);
    EXPECT_NE(SummaryLine(r.err, port).find("  -  "), std::string::npos);  // no MAC
    EXPECT_TRUE(SummaryLine(r.err, port).ends_with("  書き込みが終了しました。")) << r.err;
    const json result = EventOf(r.events, port, "result");
    EXPECT_EQ(result["ok"], true);
    EXPECT_EQ(result["exit"], 0);
    EXPECT_EQ(result["outcome"], "ok");
    EXPECT_TRUE(result["device_byte"].is_null());
    EXPECT_NE(SummaryLine(r.err, port).find("  ok  "), std::string::npos) << r.err;
  }
  EXPECT_NE(
      r.err.find(b + ": warning: 書き込みエラーです。(11)\n" + b +
                 ": warning: 書き込みが中断されました。\n" + b + ": 電源を入れ直してください。\n"),
      std::string::npos)
      << r.err;
  EXPECT_TRUE(SummaryLine(r.err, b).ends_with(
      "  書き込みエラーです。(11) / 書き込みが中断されました。 電源を入れ直してください。"))
      << r.err;
  const json failed = EventOf(r.events, b, "result");
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["exit"], 1);
  EXPECT_EQ(failed["outcome"], "record_error");
  EXPECT_EQ(failed["device_byte"], "11");
  EXPECT_NE(SummaryLine(r.err, b).find("  record_error  "), std::string::npos) << r.err;
  EXPECT_FALSE(failed.contains("mac"));

  // Each device holds what its job wrote: the faulty one the first record alone.
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    std::string flash = AwaitFileSize((dir.path() / ("user" + std::to_string(i))).string(), 524288);
    ASSERT_EQ(flash.size(), 524288u);
    EXPECT_EQ(flash.substr(0, image.size()), image);
  }
  std::string faulty = AwaitFileSize((dir.path() / "user1").string(), 524288);
  ASSERT_EQ(faulty.size(), 524288u);
  EXPECT_EQ(faulty.substr(0, 128), image.substr(0, 128));
  EXPECT_EQ(faulty.find_first_not_of('\xFF', 128), std::string::npos);

  // The MAC job on two of them, a MAC each in the ports' order: one question for both (--yes
  // here), each MAC in the summary and in its device.
  r = RunCli(dir, {"mac", "--port", c, "--port", a, "--yes", "--json", "ab:1:C", "AB:01:0D"});
  EXPECT_EQ(r.status, 0) << r.err;
  const struct {
    int device;
    std::string mac;
    std::string bytes;
  } macs[] = {{2, "AA:5C:2E:AB:01:0C", "\xAA\x5C\x2E\xAB\x01\x0C"},
              {0, "AA:5C:2E:AB:01:0D", "\xAA\x5C\x2E\xAB\x01\x0D"}};
  for (const auto& m : macs) {
    const std::string& port = sims[static_cast<std::size_t>(m.device)]->port();
    SCOPED_TRACE(port);
    EXPECT_NE(SummaryLine(r.err, port).find("  " + m.mac + "  ok    MAC設定が終了しました。"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(EventOf(r.events, port, "result")["mac"], m.mac);
    const std::string boot = (dir.path() / ("boot" + std::to_string(m.device))).string();
    const std::string flash = AwaitFileSize(boot, 8192);
    ASSERT_EQ(flash.size(), 8192u);
    EXPECT_EQ(flash.substr(4, 6), m.bytes);
    // The start event's digest is that of the bytes the device now holds.
    const json start = EventOf(r.events, port, "start");
    EXPECT_EQ(start["job"], "mac");
    EXPECT_TRUE(start["file"].is_null());
    EXPECT_EQ(start["bytes"], 7648);
    EXPECT_EQ(start["sha256"], Sha256Sum(dir.Write("written.bin", flash.substr(0, 7648))));
  }
}

// The screen a terminal shows after the bytes, for the controls qm5786cli uses: CR, LF (as
// CR LF), ESC [ K (erase to the end of the line) and ESC [ n A (n lines up). Columns count
// bytes: every line is written from its start.
std::vector<std::string> Screen(const std::string& bytes) {
  std::vector<std::string> lines(1);
  std::size_t row = 0, col = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    if (ch == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end]))) ++end;
      const int n = end > i + 2 ? std::stoi(bytes.substr(i + 2, end - i - 2)) : 1;
      if (bytes[end] == 'K' && col < lines[row].size()) lines[row].resize(col);
      if (bytes[end] == 'A') row -= std::min(row, static_cast<std::size_t>(n));
      i = end;
    } else if (ch == '\r') {
      col = 0;
    } else if (ch == '\n') {
      col = 0;
      if (++row == lines.size()) lines.emplace_back();
    } else {
      if (col >= lines[row].size()) lines[row].resize(col + 1, ' ');
      lines[row][col++] = ch;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// --bitrate auto: each port at the fastest rate its device takes, the one with a device that
// takes at most 125,000 bit/s after the refusals of 500,000 and 250,000 in the same session;
// the JSON result, the summary and (one port) the line after the job say the rate. The same
// device given 500,000 bit/s refuses it before anything is erased.
TEST(CliPorts, AutoRunsEachPortAtTheFastestRateItsDeviceTakes) {
  TempDir dir;
  const std::string image = RandomBytes(3000, 23);
  const std::string bin = dir.Write("fw.bin", image);
  const std::string dump = (dir.path() / "user0").string();
  const std::string transcript = (dir.path() / "t0.txt").string();
  SimProcess slow({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "rate-max=125000",
                   "--dump-user-mat", dump, "--transcript", transcript});
  SimProcess fast({"--no-announce", "--no-pace", "--erase-ms", "0"});
  const std::string a = slow.port(), b = fast.port();

  CliRun r = RunCli(dir, {"write", "--port", a, "--port", b, "--bitrate", "auto", "--json", bin});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const auto& [port, rate] : {std::pair(a, 125000), std::pair(b, 500000)}) {
    SCOPED_TRACE(port);
    EXPECT_EQ(EventOf(r.events, port, "result")["bit_rate"], rate);
    EXPECT_NE(SummaryLine(r.err, port).find("  " + std::to_string(rate) + "  "), std::string::npos)
        << r.err;
  }
  ASSERT_TRUE(AwaitText(transcript, "port closed"));
  std::string t = ReadFile(transcript);
  for (const char* line :
       {"bit-rate selection (500000 bit/s) (error)  rx 3F 07 13 88 06 40 01 01 01 D6  tx BF 24",
        "bit-rate selection (250000 bit/s) (error)  rx 3F 07 09 C4 06 40 01 01 01 A4  tx BF 24",
        "bit-rate selection (125000 bit/s)  rx 3F 07 04 E2 06 40 01 01 01 8B  tx 06",
        "bit-rate confirmation at 125000 bit/s  rx 06  tx 06"})
    EXPECT_NE(t.find(line), std::string::npos) << line << "\n" << t;
  EXPECT_EQ(t.find("garbled"), std::string::npos) << t;
  EXPECT_EQ(AwaitFileSize(dump, 524288).substr(0, image.size()), image);

  std::filesystem::remove(transcript);
  CliRun one = RunCli(dir, {"write", "--port", a, "--bitrate", "auto", bin});
  EXPECT_EQ(one.status, 0) << one.err;
  EXPECT_TRUE(
      one.err.ends_with("information: 書き込みが終了しました。\nbit rate: 125000 bit/s (auto)\n"))
      << one.err;

  // The rate given as it is: the selection error, the flash as it was.
  ASSERT_TRUE(AwaitText(transcript, "port closed"));
  std::filesystem::remove(dump);
  std::filesystem::remove(transcript);  // rewritten whole at the session's end
  CliRun refused = RunCli(dir, {"write", "--port", a, "--bitrate", "500000", bin});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("warning: ビットレート選択エラーです。\n"), std::string::npos)
      << refused.err;
  ASSERT_TRUE(AwaitText(transcript, "port closed"));  // written after the dump
  EXPECT_EQ(ReadFile(dump).substr(0, image.size()), image);
  t = ReadFile(transcript);  // every session the device had, each ending at its power cycle
  t = t.substr(t.rfind("port closed", t.rfind("port closed") - 1));
  EXPECT_NE(t.find("bit-rate selection (500000 bit/s) (error)"), std::string::npos) << t;
  EXPECT_EQ(t.find("programming/erasure state"), std::string::npos) << t;
  EXPECT_EQ(slow.Stop(), 0);
  EXPECT_EQ(fast.Stop(), 0);
}

TEST(CliPorts, OnATerminalEachPortHasOneLineRedrawnInPlace) {
  TempDir dir;
  const std::string bin = dir.Write("fw.bin", RandomBytes(3000, 25));
  SimProcess good({"--no-announce", "--no-pace", "--erase-ms", "0"});
  SimProcess faulty(
      {"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "record-error=2:11"});
  const std::string a = good.port(), b = faulty.port();
  test::PtyPair terminal;  // standard error
  Child child({QM_CLI, "write", "--port", a, "--port", b, bin}, (dir.path() / "o").string(),
              terminal.slave());
  std::string shown;
  std::atomic<bool> done{false};
  std::thread reader([&] {  // drained while it runs, so that it never blocks on its output
    for (bool last = false; !last;) {
      last = done.load();
      const auto bytes = terminal.Drain(last ? 100 : 10);
      shown.append(bytes.begin(), bytes.end());
    }
  });
  EXPECT_EQ(child.Wait(), 1);
  done.store(true);
  reader.join();

  std::vector<std::string> screen = Screen(shown);
  for (auto& line : screen) line.erase(line.find_last_not_of(' ') + 1);
  ASSERT_GE(screen.size(), 7u) << shown;
  // Above: the messages, in the order the jobs gave them. Then one line per port, in its last
  // state; then the summary (a row too wide for the terminal goes on under it).
  const auto header = std::find_if(screen.begin(), screen.end(),
                                   [](const std::string& s) { return s.starts_with("port "); });
  ASSERT_NE(header, screen.end()) << shown;
  const std::size_t board = static_cast<std::size_t>(header - screen.begin()) - 2;
  ASSERT_GE(board, 4u) << shown;
  std::vector<std::string> messages(screen.begin(), screen.begin() + board);
  std::sort(messages.begin(), messages.end());
  std::vector<std::string> expected = {
      a + ": information: 書き込みが終了しました。", b + ": warning: 書き込みエラーです。(11)",
      b + ": warning: 書き込みが中断されました。", b + ": 電源を入れ直してください。"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(messages, expected) << shown;
  const int width = static_cast<int>(std::max(a.size(), b.size()));
  char line[200];
  std::snprintf(line, sizeof line, "%-*s  書き込みが終了しました。", width, a.c_str());
  EXPECT_EQ(screen[board], line);
  std::snprintf(line, sizeof line, "%-*s  書き込みが中断されました。", width, b.c_str());
  EXPECT_EQ(screen[board + 1], line);
  // Progress was drawn on the way, after the device's code.
  EXPECT_NE(shown.find("[##########..........]  50% 0101 |    書き込み中"), std::string::npos)
      << shown;
}

// A port whose name holds a line break, an escape sequence and a byte that is not UTF-8 (here a
// virtual device announced through such a link) is listed escaped in every form; --json stays
// valid JSON. Jobs show such names escaped too.
TEST(CliPorts, NamesFromOutsideAreShownEscaped) {
  TempDir runtime, dir;
  const test::ScopedVariable xdg("XDG_RUNTIME_DIR", runtime.path().string());
  ASSERT_TRUE(EnsureVirtualPortDir());
  SimProcess sim({"--no-announce", "--no-pace"});
  const std::filesystem::path folder = dir.path() / "a\nb\x1b[31m\xff";
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(sim.port(), folder / "tty");
  std::filesystem::create_symlink(folder / "tty", VirtualPortAnnouncement(sim.pid()));
  const std::string shown = dir.path().string() + "/a\\x0ab\\x1b[31m\\xff/tty";
  for (const std::string form : {"", " --long", " --json"}) {
    SCOPED_TRACE(form);
    std::string out;
    ASSERT_EQ(test::RunCommand(std::string(QM_CLI) + " ports" + form, &out), 0);
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
    EXPECT_EQ(out.find('\xff'), std::string::npos) << out;
    if (form == " --json") {
      const json list = json::parse(out, nullptr, false);
      ASSERT_TRUE(list.is_array()) << out;
      EXPECT_TRUE(std::any_of(list.begin(), list.end(), [&](const json& port) {
        return port["name"] == shown;
      })) << out;
    } else {  // every line is a port's (or its stable name's)
      EXPECT_NE(out.find(shown + (form.empty() ? "\n" : ": qm5786sim (virtual)\n")),
                std::string::npos)
          << out;
      std::istringstream lines(out);
      for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.starts_with("/") || line.starts_with("  stable name /")) << line;
    }
  }
  // Jobs on such names: every line of theirs (each port's lines, the summary) stays one line.
  const std::string bin = dir.Write("fw.bin", "x");
  const CliRun r = RunCli(dir, {"write", "--port", "A\nB", "--port", "C\x1b[2J", bin});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("A\\x0aB: warning: A\\x0aBは使用できません。\n"), std::string::npos)
      << r.err;
  std::istringstream lines(r.err);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(line.starts_with("A\\x0aB") || line.starts_with("C\\x1b[2J") ||
                line.starts_with("port "))
        << line;
    EXPECT_EQ(line.find('\x1b'), std::string::npos) << line;
  }
}

TEST(CliPorts, RefusalsOpenNothing) {
  TempDir dir;
  const std::string bin = dir.Write("fw.bin", "x");
  const std::string transcript = (dir.path() / "t.txt").string();
  {
    SimProcess sim({"--no-announce", "--transcript", transcript});
    const std::string p = sim.port();
    // Other names of the same line: a link (as /dev/serial/by-id/ gives), a link to the link.
    const std::string link = (dir.path() / "by-id").string();
    const std::string chain = (dir.path() / "chain").string();
    std::filesystem::create_symlink(p, link);
    std::filesystem::create_symlink(link, chain);
    const struct {
      std::vector<std::string> args;
      std::string err_has;
    } cases[] = {
        {{"write", "--port", p, "--port", p, bin}, p + ": port named more than once"},
        {{"mac", "--port", "A", "--port", p, "--port", "A", "--yes", "1:2:3", "1:2:4", "1:2:5"},
         "A: port named more than once"},
        {{"write", "--port", link, "--port", p, bin},
         link + " and " + p + " name the same device: a port given twice"},
        {{"mac", "--port", p, "--port", "A", "--port", chain, "--yes", "1:2:3", "1:2:4", "1:2:5"},
         p + " and " + chain + " name the same device"},
        {{"mac", "--port", "A", "--port", p, "--yes", "1:2:3"}, "one MAC per port"},
        {{"mac", "--port", p, "--yes", "1:2:3", "1:2:4"}, "one MAC per port"},
        {{"mac", "--port", "A", "--port", p, "--yes", "1:2:3", "01:02:03"},
         "AA:5C:2E:01:02:03 is given for more than one port"},
        {{"mac", "--port", "A", "--port", p, "--yes", "1:2:3", "1:2:x"},
         "Not Valid Character for MAC"},
        {{"mac", "--port", "A", "--port", p, "1:2:3", "1:2:4"}, "--yes"},  // no terminal to ask on
    };
    for (const auto& c : cases) {
      SCOPED_TRACE(c.args.back());
      const CliRun r = RunCli(dir, c.args);
      EXPECT_EQ(r.status, 2);
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
      EXPECT_TRUE(r.events.empty());
    }
    std::vector<std::string> many = {"write"};
    for (int i = 0; i <= 32; ++i) many.insert(many.end(), {"--port", "P" + std::to_string(i)});
    many.push_back(bin);
    EXPECT_EQ(RunCli(dir, many).status, 2);
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(transcript), "");  // the device never saw a session
}

TEST(CliJson, EventOrderOfGoodAndFailedJobs) {
  TempDir dir;
  const std::string bin = dir.Write("fw.bin", RandomBytes(1000, 22));
  // A port that cannot be opened gets its reason and fix on standard error after the warning;
  // that line is the command's own, not one of the operator's messages, so it is no event.
  const std::string no_port_advice =
      "reason: no such port; fix: " + std::string(text::kFixPortName) + "\n";
  struct Case {
    const char* fault;  // nullptr: no device behind the port name
    std::vector<std::string> order;
    bool ok;
    std::string after;                // standard error's lines after the messages
    std::vector<std::string> phases;  // the status events' phases
    std::vector<std::string> codes;   // the message events' codes
  } cases[] = {
      {"",
       {"start", "status", "progress", "status", "progress", "message", "result"},
       true,
       "",
       {"reading_file", "preparing", "writing"},
       {"write_done"}},
      // The first record refused: the bar was set up, it never moved.
      {"record-error=1:11",
       {"start", "status", "progress", "status", "message", "result"},
       false,
       "",
       {"reading_file", "preparing", "writing"},
       {"record_error", "write_aborted"}},
      {"refuse=clock",
       {"start", "status", "message", "result"},
       false,
       "",
       {"reading_file", "preparing"},
       {"clock_mode_error", "write_aborted"}},
      {nullptr,
       {"start", "status", "message", "result"},
       false,
       no_port_advice,
       {"reading_file"},
       {"port_unusable"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "no device");
    std::vector<std::string> args = {"--no-announce", "--no-pace", "--erase-ms", "0"};
    if (c.fault && *c.fault) args.insert(args.end(), {"--fault", c.fault});
    SimProcess sim(args);
    const std::string port = c.fault ? sim.port() : (dir.path() / "COM8").string();
    CliRun r = RunCli(dir, {"write", "--port", port, "--json", bin});
    EXPECT_EQ(r.status, c.ok ? 0 : 1);
    EXPECT_EQ(EventOrder(r.events, port), c.order);
    const json start = EventOf(r.events, port, "start");
    EXPECT_EQ(start["job"], "write");
    EXPECT_EQ(start["file"], bin);
    EXPECT_EQ(start["bytes"], 1000);
    EXPECT_EQ(start["sha256"], Sha256Sum(bin));
    const json result = EventOf(r.events, port, "result");
    EXPECT_EQ(result["ok"], c.ok);
    EXPECT_EQ(result["exit"], c.ok ? 0 : 1);
    EXPECT_GE(result["seconds"].get<double>(), 0.0);
    // The messages are those on standard error, which keeps its one-port form, in order, and
    // only the reason line (where there is one) follows them.
    std::string shown;
    for (const json& e : r.events)
      if (e["event"] == "message")
        shown += e["kind"].get<std::string>() + ": " + e["text"].get<std::string>() + "\n";
    EXPECT_TRUE(r.err.ends_with(shown + c.after)) << r.err;
    EXPECT_EQ(r.err.find(port + ": "), std::string::npos);  // no port before each line
    // Each status names its phase and each message its code, beside the text.
    std::vector<std::string> phases;
    std::vector<std::string> codes;
    for (const json& e : r.events) {
      if (e["event"] == "status") phases.push_back(e["phase"].get<std::string>());
      if (e["event"] == "message") codes.push_back(e["code"].get<std::string>());
    }
    EXPECT_EQ(phases, c.phases);
    EXPECT_EQ(codes, c.codes);
  }
  // A file that cannot be used: neither its size nor its digest.
  SimProcess sim({"--no-announce", "--no-pace"});
  CliRun r = RunCli(dir, {"write", "--port", sim.port(), "--json", dir.Write("bad.mot", "x\n")});
  EXPECT_EQ(r.status, 1);
  const json start = EventOf(r.events, sim.port(), "start");
  EXPECT_TRUE(start["bytes"].is_null());
  EXPECT_TRUE(start["sha256"].is_null());
  EXPECT_EQ(EventOrder(r.events, sim.port()),
            (std::vector<std::string>{"start", "status", "message", "result"}));
}

TEST(CliPorts, CtrlCStopsEveryJobAndClosesEveryPort) {
  TempDir dir;
  const std::string bin = dir.Write("fw.bin", RandomBytes(8000, 23));
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<std::string> args = {"write"};
  for (int i = 0; i < 3; ++i) {
    sims.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--no-announce", "--erase-ms", "0", "--transcript",
                                 (dir.path() / ("t" + std::to_string(i))).string()}));
    args.insert(args.end(), {"--port", sims.back()->port()});
  }
  args.insert(args.begin(), QM_CLI);
  args.push_back(bin);
  const std::string err = (dir.path() / "err.txt").string();
  Child child(args, (dir.path() / "out.txt").string(), err);
  for (const auto& sim : sims) ASSERT_TRUE(AwaitText(err, sim->port() + ": status:    書き込み中"));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const auto t0 = std::chrono::steady_clock::now();
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(20000), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
  const std::string text = ReadFile(err);
  for (std::size_t i = 0; i < sims.size(); ++i) {
    const std::string& port = sims[i]->port();
    SCOPED_TRACE(port);
    EXPECT_NE(text.find(port + ": error: 書き込みがキャンセルされました。\n"), std::string::npos)
        << text;
    EXPECT_NE(SummaryLine(text, port).find("書き込みがキャンセルされました。 / 書き込みが中断"),
              std::string::npos)
        << text;
    // The device saw its port closed with the transfer cut short (no end record).
    const std::string transcript = (dir.path() / ("t" + std::to_string(i))).string();
    EXPECT_TRUE(AwaitText(transcript, "port closed", 5000));
    EXPECT_EQ(ReadFile(transcript).find("end record"), std::string::npos);
  }
}

TEST(CliPorts, SecondSignalGivesEveryPortBack) {
  TempDir dir;
  const std::string bin = dir.Write("fw.bin", RandomBytes(100, 24));
  test::PtyPair one, two;  // silent devices: the jobs keep sending synchronisation bytes
  const termios before = one.SlaveSettings();
  ASSERT_NE(cfgetospeed(&before), B9600);
  Child child({QM_CLI, "write", "--port", one.slave(), "--port", two.slave(), bin},
              (dir.path() / "o").string(), (dir.path() / "e").string());
  for (const test::PtyPair* pty : {&one, &two}) {
    bool syncing = false;
    for (int i = 0; i < 250 && !syncing; ++i) {
      syncing = !pty->Drain(0).empty();
      if (!syncing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(syncing);
  }
  child.Signal(SIGTERM);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  child.Signal(SIGTERM);
  EXPECT_EQ(child.Wait(5000), -1);  // ended by the signal, not through the jobs' end
  EXPECT_TRUE(test::SameLineSettings(one.SlaveSettings(), before));
  EXPECT_TRUE(test::SameLineSettings(two.SlaveSettings(), before));
}

}  // namespace
}  // namespace qm
