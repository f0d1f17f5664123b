// Every fault of the virtual device, for the write job and the MAC job, through qm5786cli
// over real pseudo-terminals. For each case: the operator messages in order, the exit status,
// a bounded time, the port released (the device saw it closed and it opens again at once),
// and, while the program is still alive after its closing message, no descriptor on the port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "serial/com_func.h"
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
};

std::vector<Case> Cases() {
  const std::string no_answer = "warning: QM5786から応答がありません。";
  return {
      {"silent", {no_answer}, false, false, 45},
      {"sync-from=3", {}, true, true},
      {"sync-reply=FF", {}},
      {"e6-none", {}},
      {"e6-reply=15", {}},
      {"device-code=0102", {"warning: サポートしていないデバイスです。"}},
      {"inquiry-short", {"warning: サポートしていないデバイスです。"}},
      {"refuse=device", {"warning: デバイス選択エラーです。"}},
      {"refuse=clock", {"warning: クロックモード選択エラーです。"}},
      {"refuse=bitrate", {"warning: ビットレート選択エラーです。"}},
      {"confirm-two", {"warning: ビットレート選択エラーです。"}},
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
      {"hangup=2", {no_answer}},
      {"end-error=52", {"warning: 書き込みに失敗しました。(52)"}},
      {"end-stray=15", {"warning: QM5786からの応答が異常です。(15)"}},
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
    if (line.rfind("status: ", 0) == 0) continue;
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

  std::vector<std::string> args = {QM_CLI};
  if (mac)
    args.insert(args.end(), {"mac", "--port", port, "--yes", "12:34:56"});
  else
    args.insert(args.end(), {"write", "--port", port, firmware});
  int err_pipe[2];
  // Close-on-exec: programs that other threads start meanwhile must not hold the pipe open.
  if (pipe2(err_pipe, O_CLOEXEC) != 0) return {"pipe"};
  auto t0 = Clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(err_pipe[1], 2);
    close(err_pipe[0]);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(err_pipe[1]);
  std::string err;
  const std::string closing = mac ? "MAC設定が" : "書き込みが";
  bool checked = false;
  for (;;) {
    pollfd p{err_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 100000) <= 0) break;
    char buf[1024];
    ssize_t k = read(err_pipe[0], buf, sizeof buf);
    if (k <= 0) break;
    err.append(buf, static_cast<std::size_t>(k));
    // The closing message comes after the protocol closed the port.
    if (!checked && (err.find(closing + "終了") != std::string::npos ||
                     err.find(closing + "中断") != std::string::npos)) {
      checked = true;
      if (kill(pid, 0) == 0 && std::filesystem::exists("/proc/" + std::to_string(pid))) {
        ++o.live_descriptor_checks;
        if (HoldsTerminal(pid, port)) fail("the port is still open at the closing message");
      }
    }
  }
  close(err_pipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  const int exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;

  const bool ok = mac ? c.mac_ok : c.write_ok;
  Messages want;
  if (mac) want.push_back(kMacConfirm);
  if (!ok) {
    const Messages& device = mac ? (c.mac_only.empty() ? c.device : c.mac_only)
                                 : (c.write_only.empty() ? c.device : c.write_only);
    want.insert(want.end(), device.begin(), device.end());
  }
  want.push_back(ok ? (mac ? kMacDone : kWriteDone) : (mac ? kMacAborted : kWriteAborted));
  Messages got = ParseMessages(err);
  if (got != want) {
    std::string g;
    for (auto& m : got) g += "[" + m + "]";
    fail("messages " + g);
  }
  if (exit_code != (ok ? 0 : 1)) fail("exit status " + std::to_string(exit_code));
  if (seconds > c.seconds) fail("took " + std::to_string(seconds) + " s");

  // Released: the device saw the host close the port, and it opens again at once.
  std::string next_port = port;
  if (c.fault.rfind("hangup", 0) == 0) next_port = sim.NextLine(3000);
  bool closed_seen = false;
  for (int i = 0; i < 100 && !closed_seen; ++i) {
    closed_seen = test::ReadFile(transcript).find("port closed") != std::string::npos;
    if (!closed_seen) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!closed_seen) fail("the device never saw the port closed");
  if (!ProbePort(next_port)) fail("the port does not open again");
  if (sim.Stop() != 0) fail("qm5786sim did not stop cleanly");
  if (!o.failure.empty()) o.failure += "\ndevice transcript:\n" + test::ReadFile(transcript);
  return o;
}

TEST(FaultMatrix, EveryFaultForBothJobs) {
  test::TempDir dir;
  std::string firmware = dir.Write("fw.bin", std::string(1000, '\x5A'));
  struct Job {
    const Case* c;
    bool mac;
  };
  const std::vector<Case> cases = Cases();
  std::vector<Job> jobs;
  for (const auto& c : cases) {
    jobs.push_back({&c, false});
    jobs.push_back({&c, true});
  }
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::vector<std::string> failures;
  int held = 0;
  int live_checks = 0;
  auto worker = [&] {
    for (std::size_t i; (i = next++) < jobs.size();) {
      Outcome o = RunCase(*jobs[i].c, jobs[i].mac, firmware);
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
  for (const auto& f : failures) ADD_FAILURE() << f;
  std::printf("fault matrix: %d of %zu cases held (port descriptor checked live in %d)\n", held,
              jobs.size(), live_checks);
  EXPECT_EQ(static_cast<std::size_t>(held), jobs.size());
}

}  // namespace
}  // namespace qm
