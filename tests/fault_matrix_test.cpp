// Every fault of the virtual device, for the write job and the MAC job, through qm5786cli
// over real pseudo-terminals. For each case: the operator messages in order, the exit status,
// a bounded time, the port released (the device saw it closed and it opens again at once),
// and, while the program is still alive after its closing message, no descriptor on the port.
// Then a cancel (SIGINT, SIGQUIT, SIGTERM or SIGHUP) in each phase of both jobs: the messages of
// that phase (the cancel message only once the device answered), and a device transcript that
// ends in that phase.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "serial/platform_port.h"
#include "serial/port_setup.h"
#include "sim/faults.h"
#include "tests/cli_run.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;
using Messages = std::vector<std::string>;

const std::string kWriteDone = "information: 書き込みが終了しました。";
const std::string kWriteAborted = "warning: 書き込みが中断されました。\n電源を入れ直してください。";
const std::string kMacConfirm =
    "confirmation: この処理を実行するとユーザプログラムは消去されます。\n"
    "QM5786のUSBポートからMAC設定はできません。";
const std::string kMacDone = "information: MAC設定が終了しました。";
const std::string kMacAborted = "warning: MAC設定が中断されました。\n電源を入れ直してください。";

struct Case {
  std::string fault;
  Messages device;  // the device-side warnings of both jobs (empty: none)
  bool write_ok = false;
  bool mac_ok = false;
  int seconds = 20;          // bound on the job's time
  Messages write_only = {};  // overrides `device` for the write job when not empty
  Messages mac_only = {};
  std::string bitrate = {};  // --bitrate for both jobs, when not empty
  bool verify = false;       // --verify for both jobs
};

std::vector<Case> Cases() {
  const std::string no_answer = "warning: QM5786から応答がありません。";
  // "{port}" stands for the port's name.
  const std::string port_gone =
      "error: {port}との接続が切れました。\nケーブルとUSBアダプタを確認してください。";
  return {
      {"silent", {no_answer}, false, false, 45},
      // Not a device in boot mode: it talks without pause, and the drain gives up after 5 s.
      {"chatter",
       {"warning: "
        "{port}からデータが途切れなく届きます。\nブートモードのQM5786ではありません。ポートが"
        "違う可能性があります。"}},
      {"sync-from=3", {}, true, true},
      {"seated-late=3000", {}, true, true},  // seated within the 31 bytes: no wait needed
      {"stray=100:00", {}, true, true},      // within the one-second drain: taken away by it
      {"sync-reply=FF", {}},
      {"e6-none", {}},
      {"e6-reply=15", {}},
      {"device-code=0102", {"warning: サポートしていないデバイスです。"}},
      {"inquiry-short", {"warning: サポートしていないデバイスです。"}},
      {"refuse=device", {"warning: デバイス選択エラーです。"}},
      {"refuse=clock", {"warning: クロックモード選択エラーです。"}},
      {"refuse=bitrate", {"warning: ビットレート選択エラーです。"}},
      {"confirm-two", {"warning: ビットレート選択エラーです。"}},
      // Reached only by a job that selects a faster rate.
      {.fault = "rate-refuse",
       .device = {"warning: ビットレート選択エラーです。"},
       .bitrate = "38400"},
      {.fault = "confirm-none",
       .device = {"warning: ビットレート選択エラーです。"},
       .bitrate = "38400"},
      // A rate above the device's fastest, given as it is: refused before anything is erased.
      {.fault = "rate-max=125000",
       .device = {"warning: ビットレート選択エラーです。"},
       .bitrate = "500000"},
      {"refuse=erase", {"warning: 書き込みモード遷移エラーです。"}, false, false, 55},
      {"erase-never", {"warning: 書き込みモード遷移エラーです。"}, false, false, 55},
      {"erase-ms=20000", {}, true, true, 40},
      {"refuse=user-mat", {}, false, true, 20, {"warning: ユーザマット選択エラーです。"}},
      {"refuse=user-boot-mat",
       {},
       true,
       false,
       20,
       {},
       {"warning: ユーザブートマット選択エラーです。"}},
      {"record-error=2:11", {"warning: 書き込みエラーです。(11)"}},
      {"record-error-nocode=2", {"warning: 書き込みエラーです。(D0)"}},
      {"record-stray=2:15", {"warning: QM5786からの応答が異常です。(15)"}},
      {"record-silent=2", {no_answer}},
      {"hangup=2", {port_gone}},
      {"end-error=52", {"warning: 書き込みに失敗しました。(52)"}},
      {"end-stray=15", {"warning: QM5786からの応答が異常です。(15)"}},
      // Seen only by a job that verifies: the records' ACKs show nothing of a stuck bit.
      {.fault = "stuck-bit=2:FF", .device = {"warning: ベリファイエラーです。"}, .verify = true},
      {.fault = "sumcheck-unsupported",
       .device = {"warning: ベリファイをサポートしていないデバイスです。"},
       .verify = true},
      // Seen only by the combined job (write --mac), whose second selection follows an end
      // record: both one-area jobs pass (the combined job's case is in cli_test).
      {.fault = "second-select-refuse", .device = {}, .write_ok = true, .mac_ok = true},
      // Past one read's time-out, within the sum check's reads.
      {.fault = "sumcheck-ms=4000", .device = {}, .write_ok = true, .mac_ok = true, .verify = true},
  };
}

// Operator messages from qm5786cli's stderr: "kind: text" lines, continued by lines that
// carry no kind; status lines left out.
Messages ParseMessages(const std::string& err) {
  Messages out;
  std::size_t start = 0;
  while (start < err.size()) {
    std::size_t nl = err.find('\n', start);
    std::string line = err.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? err.size() : nl + 1;
    bool kind = false;
    for (const char* k : {"warning: ", "error: ", "information: ", "confirmation: "})
      kind = kind || line.rfind(k, 0) == 0;
    // Status lines (the device's code among them), and the command's own reason line after a
    // port's failure, are no messages.
    if (line.rfind("status: ", 0) == 0 || line.rfind("device: ", 0) == 0 ||
        line.rfind("reason: ", 0) == 0)
      continue;
    if (kind || out.empty())
      out.push_back(line);
    else
      out.back() += "\n" + line;
  }
  return out;
}

// True when the process holds a descriptor on the terminal.
bool HoldsTerminal(pid_t pid, const std::string& terminal) {
  std::error_code ec;
  for (const auto& e :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    std::error_code lec;
    if (std::filesystem::read_symlink(e.path(), lec).string() == terminal) return true;
  }
  return false;
}

struct Outcome {
  std::string failure;  // empty: the case held
  int live_descriptor_checks = 0;
};

// Waits until the device has written the transcript of a session that the host closed.
bool AwaitClosedSession(const std::string& transcript) {
  for (int i = 0; i < 100; ++i) {
    if (test::ReadFile(transcript).find("port closed") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string Quoted(const Messages& messages) {
  std::string g;
  for (auto& m : messages) g += "[" + m + "]";
  return g;
}

// The command's arguments with the case's --bitrate and --verify after the command's name.
std::vector<std::string> WithBitRate(const Case& c, std::vector<std::string> args) {
  if (!c.bitrate.empty()) args.insert(args.begin() + 1, {"--bitrate", c.bitrate});
  if (c.verify) args.insert(args.begin() + 1, "--verify");
  return args;
}

Outcome RunCase(const Case& c, bool mac, const std::string& firmware) {
  Outcome o;
  auto fail = [&](const std::string& why) {
    if (o.failure.empty()) o.failure = (mac ? "mac " : "write ") + c.fault + ": " + why;
  };
  test::TempDir dir;
  std::string transcript = (dir.path() / "t.txt").string();
  test::SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", c.fault,
                        "--transcript", transcript});
  const std::string port = sim.port();

  const std::string closing = mac ? "MAC設定が" : "書き込みが";
  bool checked = false;
  test::CliRun run = test::RunCli(
      WithBitRate(c, mac ? std::vector<std::string>{"mac", "--port", port, "--yes", "12:34:56"}
                         : std::vector<std::string>{"write", "--port", port, firmware}),
      [&](pid_t pid, const std::string& err) {
        // The closing message comes after the protocol closed the port.
        if (checked || (err.find(closing + "終了") == std::string::npos &&
                        err.find(closing + "中断") == std::string::npos))
          return;
        checked = true;
        if (kill(pid, 0) == 0 && std::filesystem::exists("/proc/" + std::to_string(pid))) {
          ++o.live_descriptor_checks;
          if (HoldsTerminal(pid, port)) fail("the port is still open at the closing message");
        }
      });

  const bool ok = mac ? c.mac_ok : c.write_ok;
  Messages want;
  if (mac) want.push_back(kMacConfirm);
  if (!ok) {
    const Messages& device = mac ? (c.mac_only.empty() ? c.device : c.mac_only)
                                 : (c.write_only.empty() ? c.device : c.write_only);
    for (std::string message : device) {
      if (auto at = message.find("{port}"); at != std::string::npos) message.replace(at, 6, port);
      want.push_back(message);
    }
  }
  want.push_back(ok ? (mac ? kMacDone : kWriteDone) : (mac ? kMacAborted : kWriteAborted));
  Messages got = ParseMessages(run.err);
  if (got != want) fail("messages " + Quoted(got));
  if (run.exit_code != (ok ? 0 : 1)) fail("exit status " + std::to_string(run.exit_code));
  if (run.seconds > c.seconds) fail("took " + std::to_string(run.seconds) + " s");

  // Released: the device saw the host close the port, and it opens again at once.
  std::string next_port = port;
  if (c.fault.rfind("hangup", 0) == 0) next_port = sim.NextLine(3000);
  if (!AwaitClosedSession(transcript)) fail("the device never saw the port closed");
  if (!ProbePort(next_port, OpenPlatformPort)) fail("the port does not open again");
  if (sim.Stop() != 0) fail("qm5786sim did not stop cleanly");
  if (!o.failure.empty()) o.failure += "\ndevice transcript:\n" + test::ReadFile(transcript);
  return o;
}

// Runs the jobs on eight threads; returns the failures and how many held.
template <typename Job, typename Run>
std::vector<std::string> RunAll(const std::vector<Job>& jobs, Run run, int& held,
                                int& live_checks) {
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  auto worker = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) {
      Outcome o = run(jobs[i]);
      std::lock_guard lock(mutex);
      live_checks += o.live_descriptor_checks;
      if (o.failure.empty())
        ++held;
      else
        failures.push_back(o.failure);
    }
  };
  std::vector<std::thread> pool;
  for (int t = 0; t < 8; ++t) pool.emplace_back(worker);
  for (auto& t : pool) t.join();
  return failures;
}

// A cancel (signal) in each phase of both jobs: what the device received ends in that phase.
enum class Phase { Drain, Sync, SetUp, EraseWait, Transfer };

struct CancelCase {
  Phase phase;
  const char* name;
  std::vector<std::string> sim_args;
  std::string status;  // the status text after which the signal is sent...
  int delay_ms;        // ...this much later
  Messages boxes;      // the messages between the MAC job's confirmation and the closing warning
};

std::vector<CancelCase> CancelCases() {
  // Before the device answered, a cancel ends the job with its closing warning alone; once it
  // answered, the cancel message comes first.
  const Messages silent = {};
  const Messages cancelled = {"error: 書き込みがキャンセルされました。"};
  return {
      {Phase::Drain, "drain", {"--no-pace", "--erase-ms", "0"}, "", 0, silent},
      // The device answers only its 30th synchronisation byte, about 30 s in.
      {Phase::Sync, "sync", {"--no-pace", "--fault", "sync-from=30"}, "初期化準備中", 1500, silent},
      // Each set-up reply ends with the 500 ms quiet gap: the set-up takes about 2.5 s.
      {Phase::SetUp, "set-up", {"--no-pace", "--erase-ms", "0"}, "初期化準備中", 1200, cancelled},
      {Phase::EraseWait,
       "erase wait",
       {"--no-pace", "--erase-ms", "9000"},
       "初期化準備中",
       5000,
       cancelled},
      // At 9,600 bit/s a record takes about 140 ms.
      {Phase::Transfer, "transfer", {"--erase-ms", "0"}, "書き込み中", 700, cancelled},
  };
}

// The commands of the device's transcript, without times, bytes and the closing line.
std::vector<std::string> TranscriptCommands(const std::string& text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t nl = text.find('\n', start);
    std::string line = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    start = nl == std::string::npos ? text.size() : nl + 1;
    std::size_t ms = line.find(" ms  ");
    if (ms == std::string::npos) continue;
    std::string what = line.substr(ms + 5);
    what = what.substr(0, what.find("  rx"));
    if (what.rfind("-- port closed", 0) != 0) out.push_back(what);
  }
  return out;
}

bool StartsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// Empty when the commands end in the phase and nothing of a later phase was sent.
std::string EndsIn(Phase phase, const std::vector<std::string>& commands) {
  const auto has = [&](const char* prefix) {
    return std::any_of(commands.begin(), commands.end(),
                       [&](const std::string& c) { return StartsWith(c, prefix); });
  };
  const std::string last = commands.empty() ? "" : commands.back();
  switch (phase) {
    case Phase::Drain:
      return commands.empty() ? "" : "the device received commands";
    case Phase::Sync:
      return !commands.empty() && std::all_of(commands.begin(), commands.end(),
                                              [](auto& c) { return c == "sync (not answered)"; })
                 ? ""
                 : "not only unanswered synchronisation bytes";
    case Phase::SetUp:
      return has("device inquiry") && !has("programming/erasure state")
                 ? ""
                 : "not ended inside the set-up sequence";
    case Phase::EraseWait:
      return StartsWith(last, "programming/erasure state") ? "" : "not ended in the erase wait";
    case Phase::Transfer:
      return StartsWith(last, "record 0x") && !has("end record") ? ""
                                                                 : "not ended inside the transfer";
  }
  return "?";
}

Outcome RunCancelCase(const CancelCase& c, bool mac, int signal, const std::string& firmware) {
  Outcome o;
  const std::string label =
      std::string(mac ? "mac " : "write ") + c.name + " (signal " + std::to_string(signal) + ")";
  auto fail = [&](const std::string& why) {
    if (o.failure.empty()) o.failure = label + ": " + why;
  };
  test::TempDir dir;
  std::string transcript = (dir.path() / "t.txt").string();
  std::vector<std::string> sim_args = {"--no-announce", "--transcript", transcript};
  sim_args.insert(sim_args.end(), c.sim_args.begin(), c.sim_args.end());
  test::SimProcess sim(sim_args);
  const std::string port = sim.port();
  // The drain comes right after the job's first status text.
  const std::string trigger =
      c.status.empty() ? (mac ? "MAC設定準備中" : "ファイル読み込み中") : c.status;

  std::optional<Clock::time_point> seen;
  bool sent = false;
  test::CliRun run = test::RunCli(
      mac ? std::vector<std::string>{"mac", "--port", port, "--yes", "12:34:56"}
          : std::vector<std::string>{"write", "--port", port, firmware},
      [&](pid_t pid, const std::string& err) {
        if (!seen && err.find(trigger) != std::string::npos) seen = Clock::now();
        if (seen && !sent && Clock::now() - *seen >= std::chrono::milliseconds(c.delay_ms)) {
          sent = true;
          kill(pid, signal);
        }
      });
  Messages want;
  if (mac) want.push_back(kMacConfirm);
  want.insert(want.end(), c.boxes.begin(), c.boxes.end());
  want.push_back(mac ? kMacAborted : kWriteAborted);
  Messages got = ParseMessages(run.err);
  if (!sent) fail("never saw the status " + trigger);
  if (got != want) fail("messages " + Quoted(got));
  if (run.exit_code != 1) fail("exit status " + std::to_string(run.exit_code));

  if (c.phase == Phase::Drain) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  } else if (!AwaitClosedSession(transcript)) {
    fail("the device never saw the port closed");
  }
  if (auto why = EndsIn(c.phase, TranscriptCommands(test::ReadFile(transcript))); !why.empty())
    fail(why);
  if (!ProbePort(port, OpenPlatformPort)) fail("the port does not open again");
  if (sim.Stop() != 0) fail("qm5786sim did not stop cleanly");
  if (!o.failure.empty()) o.failure += "\ndevice transcript:\n" + test::ReadFile(transcript);
  return o;
}

TEST(FaultMatrix, EveryFaultForBothJobsAndCancelInEveryPhase) {
  test::TempDir dir;
  std::string firmware = dir.Write("fw.bin", std::string(1000, '\x5A'));
  // 512 records: long enough at 9,600 bit/s for a cancel during the transfer.
  std::string big = dir.Write("big.bin", std::string(64 * 1024, '\x3C'));

  struct Job {
    const Case* c;
    bool mac;
  };
  // Every fault option in the device's own table, each with its case here.
  const std::vector<Case> cases = Cases();
  std::vector<Job> jobs;
  for (const auto& fault : sim::FaultExamples()) {
    auto c =
        std::find_if(cases.begin(), cases.end(), [&](const Case& k) { return k.fault == fault; });
    if (c == cases.end()) {
      ADD_FAILURE() << "the fault matrix has no case for the fault option " << fault;
      continue;
    }
    jobs.push_back({&*c, false});
    jobs.push_back({&*c, true});
  }
  EXPECT_EQ(jobs.size(), 2 * cases.size()) << "a case for a fault option the device lacks";
  int held = 0;
  int live_checks = 0;
  auto failures = RunAll(
      jobs, [&](const Job& j) { return RunCase(*j.c, j.mac, firmware); }, held, live_checks);

  // Each of the four signals acts as Cancel; they take turns over the cases.
  struct CancelJob {
    const CancelCase* c;
    bool mac;
    int signal;
  };
  const std::vector<CancelCase> cancel_cases = CancelCases();
  const int signals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
  constexpr std::size_t kSignals = std::size(signals);
  std::vector<CancelJob> cancel_jobs;
  for (std::size_t i = 0; i < cancel_cases.size(); ++i) {
    cancel_jobs.push_back({&cancel_cases[i], false, signals[i % kSignals]});
    cancel_jobs.push_back({&cancel_cases[i], true, signals[(i + 1) % kSignals]});
  }
  int cancel_held = 0;
  int unused = 0;
  auto cancel_failures = RunAll(
      cancel_jobs, [&](const CancelJob& j) { return RunCancelCase(*j.c, j.mac, j.signal, big); },
      cancel_held, unused);

  for (const auto& f : failures) ADD_FAILURE() << f;
  for (const auto& f : cancel_failures) ADD_FAILURE() << f;
  std::printf(
      "fault matrix: %d of %zu cases held (port descriptor checked live in %d); cancel in every "
      "phase: %d of %zu held\n",
      held, jobs.size(), live_checks, cancel_held, cancel_jobs.size());
  EXPECT_EQ(static_cast<std::size_t>(held), jobs.size());
  EXPECT_EQ(static_cast<std::size_t>(cancel_held), cancel_jobs.size());
}

}  // namespace
}  // namespace qm
