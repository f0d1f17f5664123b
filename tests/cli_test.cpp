// qm5786cli write and mac over real pseudo-terminals against qm5786sim.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "tests/cli_run.h"
#include "tests/pty_pair.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::AwaitFileSize;
using test::Child;
using test::RandomBytes;
using test::ReadFile;
using test::SimProcess;
using test::TempDir;

// qm5786cli's exit status and standard error.
struct Cli {
  int status;
  std::string err;
};

Cli RunCli(std::vector<std::string> args) {
  test::CliRun run = test::RunCli(args);
  return {run.exit_code, run.err};
}

const std::string kWriteDone =
    "status: ファイル読み込み中 (raw binary)\n"
    "status: 初期化準備中\n"
    "device: 0101\n"
    "status:    書き込み中\n"
    "information: 書き込みが終了しました。\n";

TEST(CliWrite, SRecordFileOverThePacedLine) {
  TempDir dir;
  std::string image = RandomBytes(1000, 1);
  std::string bin = dir.Write("fw.bin", image);
  std::string mot = (dir.path() / "fw.mot").string();
  ASSERT_EQ(test::RunCommand("objcopy -I binary -O srec " + bin + " " + mot), 0);
  std::string dump = (dir.path() / "user.bin").string();
  SimProcess sim({"--no-announce", "--erase-ms", "200", "--dump-user-mat", dump});
  Cli r = RunCli({"write", "--port", sim.port(), mot});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "status: ファイル読み込み中 (S-record)\n" +
                       kWriteDone.substr(kWriteDone.find('\n') + 1));
  std::string flash = AwaitFileSize(dump, 524288);
  ASSERT_EQ(flash.size(), 524288u);
  EXPECT_EQ(flash.substr(0, 1000), image);
  EXPECT_EQ(flash.find_first_not_of('\xFF', 1000), std::string::npos);
}

// Milliseconds at the start of the first transcript line that contains `what`; -1 if none.
double TranscriptMs(const std::string& transcript, const std::string& what) {
  std::size_t at = transcript.find(what);
  if (at == std::string::npos) return -1;
  std::size_t line = transcript.rfind('\n', at);
  return std::stod(transcript.substr(line == std::string::npos ? 0 : line + 1));
}

// Faster rates on the paced line (38,400 with its terminal speed, 250,000 set exactly, 500,000):
// the device acknowledges the selection, hears the confirmation only at the new rate, as the
// host's side of the line reads, and takes the records at the new rate's pace.
TEST(CliWrite, FasterRatesOverThePacedLine) {
  struct Case {
    int rate;
    std::string selection;
  } cases[] = {
      {38400, "rx 3F 07 01 80 06 40 01 01 01 F0  tx 06"},
      {250000, "rx 3F 07 09 C4 06 40 01 01 01 A4  tx 06"},
      {500000, "rx 3F 07 13 88 06 40 01 01 01 D6  tx 06"},
  };
  for (const Case& c : cases) {
    const std::string rate = std::to_string(c.rate);
    SCOPED_TRACE(rate);
    TempDir dir;
    std::string image = RandomBytes(64 * 1024, 5);
    std::string bin = dir.Write("fw.bin", image);
    std::string dump = (dir.path() / "user.bin").string();
    std::string transcript = (dir.path() / "t.txt").string();
    SimProcess sim(
        {"--no-announce", "--erase-ms", "0", "--dump-user-mat", dump, "--transcript", transcript});
    Cli r = RunCli({"write", "--bitrate", rate, "--port", sim.port(), bin});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, kWriteDone);
    std::string flash = AwaitFileSize(dump, 524288);
    EXPECT_EQ(flash.substr(0, image.size()), image);
    EXPECT_EQ(sim.Stop(), 0);

    std::string t = ReadFile(transcript);
    EXPECT_NE(t.find("bit-rate selection (" + rate + " bit/s)  " + c.selection), std::string::npos)
        << t;
    EXPECT_NE(t.find("bit-rate confirmation at " + rate + " bit/s  rx 06  tx 06"),
              std::string::npos)
        << t;
    EXPECT_EQ(t.find("garbled"), std::string::npos) << t;
    // 512 records of 135 bytes on the line: 18 s at 38,400 bit/s, 72 s at 9,600.
    const double seconds =
        (TranscriptMs(t, "end record") - TranscriptMs(t, "user MAT selection")) / 1000;
    EXPECT_GE(seconds, 512 * 135 * 10.0 / c.rate);
    EXPECT_LT(seconds, 36);
  }
}

// With two ports: no --bitrate, one for both, one per port in the order of the --ports.
TEST(CliWrite, BitRatesPairWithThePortsInOrder) {
  struct Case {
    std::vector<std::string> bitrate_args;
    int first;
    int second;
  } cases[] = {
      {{}, 9600, 9600},
      {{"--bitrate", "19200"}, 19200, 19200},
      {{"--bitrate", "38400", "--bitrate", "9600"}, 38400, 9600},
  };
  TempDir dir;
  std::string bin = dir.Write("fw.bin", RandomBytes(300, 6));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string t1 = (dir.path() / "t1.txt").string();
    std::string t2 = (dir.path() / "t2.txt").string();
    SimProcess sim1({"--no-announce", "--no-pace", "--erase-ms", "0", "--transcript", t1});
    SimProcess sim2({"--no-announce", "--no-pace", "--erase-ms", "0", "--transcript", t2});
    std::vector<std::string> args = {"write", "--port", sim1.port(), "--port", sim2.port()};
    args.insert(args.end(), c.bitrate_args.begin(), c.bitrate_args.end());
    args.push_back(bin);
    Cli r = RunCli(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(sim1.Stop(), 0);
    EXPECT_EQ(sim2.Stop(), 0);
    for (const auto& [transcript, rate] : {std::pair(t1, c.first), std::pair(t2, c.second)}) {
      const std::string t = ReadFile(transcript);
      EXPECT_NE(t.find("bit-rate confirmation at " + std::to_string(rate) + " bit/s"),
                std::string::npos)
          << t;
      EXPECT_NE(t.find("end record"), std::string::npos) << t;
    }
  }
}

TEST(CliWrite, BinaryFileThenCancelThenAgain) {
  TempDir dir;
  std::string image = RandomBytes(8000, 2);
  std::string bin = dir.Write("fw.BIN", image);
  std::string dump = (dir.path() / "user.bin").string();
  SimProcess sim({"--no-announce", "--erase-ms", "0", "--dump-user-mat", dump});

  // Ctrl+C during the transfer acts as Cancel: the job ends through the cancel path.
  std::string err = (dir.path() / "cancel.txt").string();
  Child child({QM_CLI, "write", "--port", sim.port(), bin}, (dir.path() / "o").string(), err);
  for (int i = 0; i < 1000 && ReadFile(err).find("書き込み中") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  child.Signal(SIGINT);
  EXPECT_EQ(child.Wait(), 1);
  EXPECT_EQ(ReadFile(err),
            "status: ファイル読み込み中 (raw binary)\n"
            "status: 初期化準備中\n"
            "device: 0101\n"
            "status:    書き込み中\n"
            "error: 書き込みがキャンセルされました。\n"
            "warning: 書き込みが中断されました。\n電源を入れ直してください。\n");

  // The port was released and the next job starts afresh.
  std::filesystem::remove(dump);
  Cli r = RunCli({"write", "--port", sim.port(), bin});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, kWriteDone);
  EXPECT_EQ(AwaitFileSize(dump, 524288).substr(0, image.size()), image);
}

TEST(CliWrite, DeviceFaultGivesItsMessagesAndExitOne) {
  TempDir dir;
  std::string bin = dir.Write("fw.bin", RandomBytes(500, 3));
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "record-error=2:11"});
  Cli r = RunCli({"write", "--port", sim.port(), bin});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "status: ファイル読み込み中 (raw binary)\n"
            "status: 初期化準備中\n"
            "device: 0101\n"
            "status:    書き込み中\n"
            "warning: 書き込みエラーです。(11)\n"
            "warning: 書き込みが中断されました。\n電源を入れ直してください。\n");
}

TEST(CliMac, WritesTheUserBootImageWithTheMac) {
  TempDir dir;
  std::string dump = (dir.path() / "boot.bin").string();
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--dump-user-boot-mat", dump});
  Cli r = RunCli({"mac", "--port", sim.port(), "--yes", "a:B:0f"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "confirmation: この処理を実行するとユーザプログラムは消去されます。\n"
            "QM5786のUSBポートからMAC設定はできません。\n"
            "status: MAC設定準備中\n"
            "status: 初期化準備中\n"
            "device: 0101\n"
            "status:    書き込み中\n"
            "information: MAC設定が終了しました。\n");
  std::string flash = AwaitFileSize(dump, 8192);
  ASSERT_EQ(flash.size(), 8192u);
  EXPECT_EQ(flash.substr(0, 10), std::string("\x00\x00\x00\x20\xAA\x5C\x2E\x0A\x0B\x0F", 10));
  EXPECT_NE(flash[7647], '\xFF');
  EXPECT_EQ(flash.find_first_not_of('\xFF', 7648), std::string::npos);
}

TEST(CliImage, PrintsTheLengthAndWritesTheBytes) {
  TempDir dir;
  // A gap between two records reads as 0xFF; the length runs to the highest record end.
  std::string mot = dir.Write("fw.MOT", "S1050000AABBxx\nS1050004CCDDxx\nS9030000FC\n");
  std::string out = (dir.path() / "image.bin").string();
  std::string stdout_text;
  ASSERT_EQ(
      test::RunCommand(std::string(QM_CLI) + " image " + mot + " --output " + out, &stdout_text),
      0);
  EXPECT_EQ(stdout_text, "6 (S-record)\n");
  EXPECT_EQ(ReadFile(out), std::string("\xAA\xBB\xFF\xFF\xCC\xDD", 6));
  // The same text named .bin is a binary image of its own bytes.
  std::string bin = dir.Write("fw.bin", ReadFile(mot));
  ASSERT_EQ(test::RunCommand(std::string(QM_CLI) + " image " + bin, &stdout_text), 0);
  EXPECT_EQ(stdout_text, std::to_string(ReadFile(mot).size()) + " (raw binary)\n");
  Cli bad = RunCli({"image", dir.Write("notes.s", "hello\n")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err,
            "error: プログラムファイル読み込みに失敗しました。\nreason: line 1: not a record\n");
}

TEST(CliUsage, RefusalsOpenNothing) {
  TempDir dir;
  std::string bin = dir.Write("fw.bin", "x");
  std::string transcript = (dir.path() / "t.txt").string();
  {
    SimProcess sim({"--no-announce", "--transcript", transcript});
    struct Case {
      std::vector<std::string> args;
      int status;
      std::string err_has;
    } cases[] = {
        {{"mac", "--port", sim.port(), "--yes", "1g:00:00"}, 2, "Not Valid Character for MAC"},
        {{"mac", "--port", sim.port(), "--yes", "12::56"}, 2, "Not Valid Character for MAC"},
        {{"mac", "--port", sim.port(), "--yes", "123:00:00"}, 2, "Not Valid Character for MAC"},
        {{"mac", "--port", sim.port(), "--yes", "12:34"}, 2, "Not Valid Character for MAC"},
        {{"mac", "--port", sim.port(), "12:34:56"}, 2, "--yes"},  // no terminal to ask on
        {{"write", "--port", sim.port()}, 2, "usage"},
        {{"write", bin}, 2, "usage"},
        {{"write", "--bitrate", "57600", "--port", sim.port(), bin},
         2,
         "'57600' is not an accepted bit rate; accepted: 9600, 19200, 38400, 62500, 125000, "
         "250000, 500000, auto"},
        {{"write", "--bitrate", "115200", "--port", sim.port(), bin},
         2,
         "'115200' is not an accepted bit rate; accepted: 9600, 19200, 38400, 62500, 125000, "
         "250000, 500000, auto"},
        {{"mac", "--bitrate", "fast", "--port", sim.port(), "--yes", "1:2:3"},
         2,
         "'fast' is not an accepted bit rate; accepted: 9600, 19200, 38400, 62500, 125000, 250000, "
         "500000, auto"},
        {{"mac", "--bitrate", "0", "--port", sim.port(), "--yes", "1:2:3"},
         2,
         "'0' is not an accepted bit rate; accepted: 9600, 19200, 38400, 62500, 125000, 250000, "
         "500000, auto"},
        {{"write", "--bitrate", "9600", "--bitrate", "38400", "--port", sim.port(), bin},
         2,
         "--bitrate: give it once for every port or once per --port"},
        {{"mac", "--port", "B", "--port", sim.port(), "--bitrate", "9600", "--bitrate", "9600",
          "--bitrate", "9600", "--yes", "1:2:3", "1:2:4"},
         2,
         "--bitrate: give it once for every port or once per --port"},
        {{"write", "--port", sim.port(), "--allow-duplicate", bin},
         2,
         "--allow-duplicate needs --mac"},
        {{"write", "--port", "B", "--port", sim.port(), "--mac", "1:2:3", bin},
         2,
         "give one MAC per port"},
        {{"write", "--port", sim.port(), "--next", "--no-ledger", bin}, 2, "excludes"},
        {{"write", "--port", sim.port(), "--mac", "1g:2:3", "--no-ledger", bin},
         2,
         "Not Valid Character for MAC"},
        {{"frobnicate"}, 2, "usage"},
        {{"image"}, 2, "usage"},
        {{"write", "--port", (dir.path() / "COM7").string(), bin}, 1, "COM7は使用できません。"},
    };
    for (const auto& c : cases) {
      Cli r = RunCli(c.args);
      EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(transcript), "");  // the device never saw a session
}

// A port that opens but never falls quiet is no device in boot mode: told in words of its own,
// then the job's closing warning, with the reason line last.
TEST(CliWrite, AFloodingLineIsToldAsNotADeviceInBootMode) {
  TempDir dir;
  std::string bin = dir.Write("fw.bin", RandomBytes(500, 4));
  test::PtyPair pty;
  std::atomic<bool> stop{false};
  std::thread chatter([&] {  // 0xAA without end, as fast as the host takes it
    const std::uint8_t bytes[64] = {0xAA};
    while (!stop.load()) {
      pollfd p{pty.master(), POLLOUT, 0};
      if (poll(&p, 1, 10) > 0 && (p.revents & POLLOUT))
        (void)write(pty.master(), bytes, sizeof bytes);
    }
  });
  auto t0 = std::chrono::steady_clock::now();
  Cli r = RunCli({"write", "--port", pty.slave(), bin});
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  stop.store(true);
  chatter.join();
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "status: ファイル読み込み中 (raw binary)\nwarning: " + pty.slave() +
                       "からデータが途切れなく届きます。\nブートモードのQM5786ではありません。ポー"
                       "トが違う可能性があります。\nwarning: 書き込みが中断されました。\n電源を入"
                       "れ直してください。\nreason: the line sends without pause (5 s and more): "
                       "not a device in boot mode; fix: probably the wrong port; qm5786cli ports "
                       "--long says what each port is\n");
  EXPECT_GE(seconds, 5.0);
  EXPECT_LE(seconds, 15.0);
  // The host sent nothing: the drain comes before the first synchronisation byte.
  auto sent = pty.Drain();
  EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](auto b) { return b != 0xAA; }), 0);
}

// Runs programs as an unprivileged user: `nobody` when the tests run as root (through
// setpriv), else the tests' own user.
struct Unprivileged {
  std::vector<std::string> prefix;  // put before the program's path
  bool switch_user = false;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string why_not;  // not empty: cannot be arranged here
};

Unprivileged FindUnprivileged() {
  Unprivileged u;
  if (geteuid() != 0) return u;
  const passwd* pw = getpwnam("nobody");
  if (pw == nullptr) {
    u.why_not = "no user nobody";
    return u;
  }
  if (access("/usr/bin/setpriv", X_OK) != 0) {
    u.why_not = "no setpriv";
    return u;
  }
  u.switch_user = true;
  u.uid = pw->pw_uid;
  u.gid = pw->pw_gid;
  u.prefix = {"/usr/bin/setpriv", "--reuid=" + std::to_string(u.uid),
              "--regid=" + std::to_string(u.gid), "--clear-groups", "--"};
  return u;
}

// Lets the unprivileged user reach the terminal and the folder (a root-made terminal is the
// owner's alone).
void OpenTo(const Unprivileged& u, const std::string& terminal, const TempDir& dir) {
  if (!u.switch_user) return;
  ASSERT_EQ(chmod(terminal.c_str(), 0666), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
}

// True when the unprivileged user can open the terminal now (no exclusive claim left on it).
bool OpensForUnprivileged(const Unprivileged& u, const std::string& terminal) {
  pid_t pid = fork();
  if (pid == 0) {
    if (u.switch_user && (setgid(u.gid) != 0 || setuid(u.uid) != 0)) _exit(3);
    int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    _exit(fd >= 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::vector<std::string> WithPrefix(const Unprivileged& u, std::vector<std::string> args) {
  args.insert(args.begin(), QM_CLI);
  args.insert(args.begin(), u.prefix.begin(), u.prefix.end());
  return args;
}

TEST(CliSignals, TerminatedJobLeavesThePortToTheNextUnprivilegedJob) {
  const Unprivileged u = FindUnprivileged();
  if (!u.why_not.empty()) GTEST_SKIP() << u.why_not;
  TempDir dir;
  std::string bin = dir.Write("fw.bin", RandomBytes(2000, 5));
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "4000"});
  OpenTo(u, sim.port(), dir);
  // The other user cannot reach this test's ledger folder: the jobs run unrecorded, as asked.
  const auto args = WithPrefix(u, {"write", "--no-ledger", "--port", sim.port(), bin});

  std::string err = (dir.path() / "first.txt").string();
  Child first(args, (dir.path() / "o").string(), err);
  for (int i = 0; i < 1000 && ReadFile(err).find("初期化準備中") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // set-up or erase wait
  first.Signal(SIGTERM);
  EXPECT_EQ(first.Wait(), 1);
  EXPECT_EQ(ReadFile(err),
            "status: ファイル読み込み中 (raw binary)\n"
            "status: 初期化準備中\n"
            "device: 0101\n"
            "error: 書き込みがキャンセルされました。\n"
            "warning: 書き込みが中断されました。\n電源を入れ直してください。\n");

  std::string err2 = (dir.path() / "second.txt").string();
  Child second(args, (dir.path() / "o2").string(), err2);
  EXPECT_EQ(second.Wait(), 0);
  EXPECT_EQ(ReadFile(err2), kWriteDone);
}

// True when the terminal's exclusive flag is still set (as a killed job leaves it).
bool LeftExclusive(const std::string& terminal) {
  const int fd = open(terminal.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == EBUSY;
  int exclusive = 0;
  const bool set = ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  close(fd);
  return set;
}

// Reads the stream's first lines (up to 30 s), then closes it: a reader that goes away.
bool ReadLinesThenClose(int fd, int lines) {
  std::string got;
  for (int waited = 0; waited < 30000 && std::count(got.begin(), got.end(), '\n') < lines;) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) {
      waited += 20;
      continue;
    }
    char buf[256];
    const ssize_t k = read(fd, buf, sizeof buf);
    if (k <= 0) break;
    got.append(buf, static_cast<std::size_t>(k));
  }
  close(fd);
  return std::count(got.begin(), got.end(), '\n') >= lines;
}

// SIGQUIT, and output that nobody reads any more (a reader such as `head -2` that went away:
// SIGPIPE), whether the JSON lines or the operator's lines, cancel the job like Ctrl+C instead
// of killing it: it ends through its own clean-up, and the line is given back as found,
// without the exclusive flag.
TEST(CliSignals, QuitAndABrokenOutputCancelTheJob) {
  TempDir dir;
  const std::string bin = dir.Write("fw.bin", RandomBytes(100, 7));
  const std::string fifo = (dir.path() / "fifo").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  enum class Way { Quit, JsonReaderGone, TextReaderGone };
  for (const Way way : {Way::Quit, Way::JsonReaderGone, Way::TextReaderGone}) {
    SCOPED_TRACE(static_cast<int>(way));
    test::PtyPair pty;  // a silent device
    const termios before = pty.SlaveSettings();
    ASSERT_NE(cfgetospeed(&before), B9600);
    const std::string out = way == Way::JsonReaderGone ? fifo : (dir.path() / "o").string();
    const std::string err = way == Way::TextReaderGone ? fifo : (dir.path() / "e").string();
    std::vector<std::string> args = {QM_CLI, "write", "--port", pty.slave(), bin};
    // The JSON start waits for the device's code; with a wait for the board it goes out with
    // the first second counted down, and the next second's line cannot be written.
    if (way == Way::JsonReaderGone) args.insert(args.begin() + 2, {"--json", "--wait", "60"});
    Child child(args, out, err);
    if (way == Way::Quit) {
      bool syncing = false;  // the job sends synchronisation bytes
      for (int i = 0; i < 250 && !syncing; ++i) {
        syncing = !pty.Drain(0).empty();
        if (!syncing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      ASSERT_TRUE(syncing);
      child.Signal(SIGQUIT);
    } else {
      // The first status comes before the port is opened; the next line comes after it was
      // opened, set up and drained (over a second), and cannot be written.
      const int reader = open(fifo.c_str(), O_RDONLY);
      ASSERT_GE(reader, 0);
      ASSERT_TRUE(ReadLinesThenClose(reader, 1));
    }
    EXPECT_EQ(child.Wait(20000), 1);  // through the job's end, not killed
    if (way != Way::TextReaderGone) {
      // The device never answered: the job's closing warning, without a cancel message.
      const std::string said = ReadFile(err);
      EXPECT_NE(said.find("warning: 書き込みが中断されました。\n電源を入れ直してください。\n"),
                std::string::npos)
          << said;
      EXPECT_EQ(said.find("キャンセル"), std::string::npos) << said;
      EXPECT_EQ(said.find("応答がありません"), std::string::npos) << said;
    }
    EXPECT_TRUE(test::SameLineSettings(pty.SlaveSettings(), before));
    EXPECT_FALSE(LeftExclusive(pty.slave()));
    if (way == Way::TextReaderGone) {
      EXPECT_TRUE(pty.Drain(200).empty());  // cancelled before the first byte
    }
  }
}

TEST(CliSignals, SecondSignalEndsAtOnceAndGivesThePortBack) {
  const Unprivileged u = FindUnprivileged();
  if (!u.why_not.empty()) GTEST_SKIP() << u.why_not;
  TempDir dir;
  std::string bin = dir.Write("fw.bin", RandomBytes(100, 6));
  test::PtyPair pty;  // a silent device: the job keeps sending synchronisation bytes
  OpenTo(u, pty.slave(), dir);
  const termios before = pty.SlaveSettings();
  ASSERT_NE(cfgetospeed(&before), B9600);

  const rlimit no_core{0, 0};  // a second SIGQUIT ends the program with a core dump: none
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &no_core), 0);
  for (int sig : {SIGINT, SIGQUIT, SIGHUP}) {
    SCOPED_TRACE(sig);
    Child child(WithPrefix(u, {"write", "--port", pty.slave(), bin}), (dir.path() / "o").string(),
                (dir.path() / "e").string());
    // The first synchronisation byte (the master hangs up until the host opens the terminal).
    bool syncing = false;
    for (int i = 0; i < 250 && !syncing; ++i) {
      syncing = !pty.Drain(0).empty();
      if (!syncing) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(syncing);
    auto t0 = std::chrono::steady_clock::now();
    child.Signal(sig);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    child.Signal(sig);
    EXPECT_EQ(child.Wait(5000), -1);  // ended by the signal, not through the job's end
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(3));
    EXPECT_TRUE(OpensForUnprivileged(u, pty.slave()));
    EXPECT_TRUE(test::SameLineSettings(pty.SlaveSettings(), before));
    pty.Drain(200);
  }
}

}  // namespace
}  // namespace qm
