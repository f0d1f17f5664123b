// The POSIX port on real pseudo-terminal pairs. Timing bounds are generous: the rule's
// figures are 500 ms and 10 ms x N + 1,000 ms.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "serial/line_speed.h"
#include "serial/platform_port.h"
#include "serial/port_list.h"
#include "serial/port_setup.h"
#include "serial/terminal_rule.h"
#include "serial/termios_speed.h"
#include "serial/virtual_ports.h"
#include "tests/pty_pair.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::PtyPair;
using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

const CancelToken kNoCancel;

PortPtr OpenAndInit(const std::string& name) {
  PortPtr port = OpenComPort(name, OpenPlatformPort).port;
  if (port) InitComPort(*port, 9600, 1000);
  return port;
}

TEST(PosixPort, SilentReadWaitsTheTotalTime) {
  PtyPair pty;
  auto port = OpenAndInit(pty.slave());
  ASSERT_TRUE(port);
  std::array<std::uint8_t, 32> buf{};
  auto t0 = Clock::now();
  EXPECT_EQ(port->Read(std::span(buf).first(1)), 0u);
  double one = MsSince(t0);
  t0 = Clock::now();
  EXPECT_EQ(port->Read(buf), 0u);
  double thirty_two = MsSince(t0);
  EXPECT_GE(one, 1005);
  EXPECT_LE(one, 1300);
  EXPECT_GE(thirty_two, 1315);
  EXPECT_LE(thirty_two, 1600);
  RecordProperty("silent_1_byte_ms", std::to_string(one));
  RecordProperty("silent_32_byte_ms", std::to_string(thirty_two));
  std::printf("silent 1-byte read: %.1f ms, silent 32-byte read: %.1f ms\n", one, thirty_two);
}

TEST(PosixPort, ShortReplyReturnsAfterTheGap) {
  PtyPair pty;
  auto port = OpenAndInit(pty.slave());
  ASSERT_TRUE(port);
  std::thread device([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    pty.Send({1, 2, 3, 4, 5, 6, 7});
  });
  std::array<std::uint8_t, 32> buf{};
  auto t0 = Clock::now();
  std::size_t got = port->Read(buf);
  double ms = MsSince(t0);
  device.join();
  ASSERT_EQ(got, 7u);
  EXPECT_EQ(buf[0], 1);
  EXPECT_EQ(buf[6], 7);
  // About 200 ms until the bytes, then 500 ms of quiet.
  EXPECT_GE(ms, 690);
  EXPECT_LE(ms, 1000);
  std::printf("7 bytes at 200 ms on a 32-byte read: back after %.1f ms\n", ms);
}

TEST(PosixPort, FullReadReturnsAtOnce) {
  PtyPair pty;
  auto port = OpenAndInit(pty.slave());
  ASSERT_TRUE(port);
  std::vector<std::uint8_t> bytes(32);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i + 0x80);
  pty.Send(bytes);
  std::array<std::uint8_t, 32> buf{};
  auto t0 = Clock::now();
  ASSERT_EQ(port->Read(buf), 32u);
  EXPECT_LE(MsSince(t0), 200);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), buf.begin()));
}

TEST(PosixPort, WriteSendsEveryByteAndLinesAreRaw) {
  PtyPair pty;
  auto port = OpenAndInit(pty.slave());
  ASSERT_TRUE(port);
  // Bytes a cooked terminal would translate or act on: CR, LF, Ctrl+C, Ctrl+S, 0xFF.
  std::vector<std::uint8_t> bytes = {0x0D, 0x0A, 0x03, 0x13, 0x11, 0xFF, 0x00, 0x7F};
  for (int i = 0; i < 600; ++i) bytes.push_back(static_cast<std::uint8_t>(i));
  std::vector<std::uint8_t> seen;
  std::thread reader([&] {
    while (seen.size() < bytes.size()) {
      auto more = pty.Drain(2000);
      if (more.empty()) break;
      seen.insert(seen.end(), more.begin(), more.end());
    }
  });
  port->Write(bytes);
  reader.join();
  EXPECT_EQ(seen, bytes);
  // And the other way round.
  pty.Send({0x0D, 0x03, 0x11, 0x13});
  std::array<std::uint8_t, 4> buf{};
  ASSERT_EQ(port->Read(buf), 4u);
  EXPECT_EQ(buf, (std::array<std::uint8_t, 4>{0x0D, 0x03, 0x11, 0x13}));
}

TEST(PurgeReceive, SilentLineTakesOneRead) {
  PtyPair pty;
  auto port = OpenAndInit(pty.slave());
  ASSERT_TRUE(port);
  auto t0 = Clock::now();
  EXPECT_EQ(PurgeReceive(*port, kNoCancel), DrainOutcome::Quiet);
  double ms = MsSince(t0);
  EXPECT_GE(ms, 1005);
  EXPECT_LE(ms, 1400);
}

TEST(PurgeReceive, TalkingLineDrainsUntilQuiet) {
  PtyPair pty;
  auto port = OpenAndInit(pty.slave());
  ASSERT_TRUE(port);
  pty.Send({0xAA, 0xBB});  // stale bytes
  std::thread device([&] {
    for (int i = 0; i < 10; ++i) {  // a byte every 150 ms for 1.5 s
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
      pty.Send({static_cast<std::uint8_t>(i)});
    }
  });
  auto t0 = Clock::now();
  EXPECT_EQ(PurgeReceive(*port, kNoCancel), DrainOutcome::Quiet);
  double ms = MsSince(t0);
  device.join();
  // Returns one silent single-byte read after the device stops (about 1.5 s + 1.01 s).
  EXPECT_GE(ms, 2450);
  EXPECT_LE(ms, 3300);
  pty.Send({0x42});
  std::array<std::uint8_t, 1> b{};
  ASSERT_EQ(port->Read(b), 1u);
  EXPECT_EQ(b[0], 0x42);  // nothing stale left
}

// A line that sends one byte every `gap` on a fake clock, for `talk_for`, then falls silent.
// With a cancel token, it requests the cancel as its read number `cancel_after` returns.
class TalkingLine : public Port {
 public:
  TalkingLine(std::chrono::milliseconds gap, std::chrono::milliseconds talk_for,
              CancelToken* cancel = nullptr, int cancel_after = -1)
      : gap_(gap), talk_for_(talk_for), cancel_(cancel), cancel_after_(cancel_after) {}
  void SetDtrRts() override {}
  void Configure(int, const ReadTimeouts&) override {}
  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (++reads == cancel_after_ && cancel_) cancel_->Request();
    const auto next = now_ + gap_;
    if (next > talk_for_) {  // silent: the single-byte read times out
      now_ += ReadTimeouts{}.multiplier * static_cast<long long>(buffer.size()) +
              ReadTimeouts{}.constant;
      return 0;
    }
    now_ = next;
    buffer[0] = 0xAA;
    return 1;
  }
  void Write(std::span<const std::uint8_t>) override {}
  void Close() override {}
  bool IsOpen() const override { return true; }
  std::chrono::nanoseconds Now() const override { return now_; }
  int reads = 0;

 private:
  std::chrono::milliseconds gap_;
  std::chrono::milliseconds talk_for_;
  CancelToken* cancel_;
  int cancel_after_;
  std::chrono::nanoseconds now_{0};
};

TEST(PurgeReceive, GivesUpAfterFiveSecondsOfUnbrokenData) {
  using std::chrono::milliseconds;
  struct Case {
    milliseconds gap, talk_for;
    int cancel_after_read;  // -1: never
    DrainOutcome outcome;
    int reads;
  } cases[] = {
      {milliseconds(1), milliseconds(4990), -1, DrainOutcome::Quiet, 4991},
      {milliseconds(1), milliseconds(3600'000), -1, DrainOutcome::Flooded, 5000},
      {milliseconds(900), milliseconds(3600'000), -1, DrainOutcome::Flooded, 6},  // 5.4 s
      {milliseconds(900), milliseconds(4600), -1, DrainOutcome::Quiet, 6},
      // Looked at before the next read: nothing is read after the request.
      {milliseconds(1), milliseconds(3600'000), 100, DrainOutcome::Cancelled, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.gap.count()) + " ms gaps for " +
                 std::to_string(c.talk_for.count()) + " ms");
    CancelToken cancel;
    TalkingLine line(c.gap, c.talk_for, &cancel, c.cancel_after_read);
    EXPECT_EQ(PurgeReceive(line, cancel), c.outcome);
    EXPECT_EQ(line.reads, c.reads);
  }
}

TEST(PosixPort, GivesTheLineSettingsBackOnClose) {
  PtyPair pty;
  const termios before = pty.SlaveSettings();
  ASSERT_NE(cfgetospeed(&before), B9600);  // so that the port's 9,600 bit/s would show
  {
    auto port = OpenAndInit(pty.slave());
    ASSERT_TRUE(port);
  }
  EXPECT_TRUE(test::SameLineSettings(pty.SlaveSettings(), before));
}

// The port sets the line to each rate exactly, by its terminal speed where it has one and by
// the kernel's own speed fields (termios2) where it has none; the rate read back from the
// terminal (as the simulator reads it) is the one set, and the port takes it.
TEST(PosixPort, SetsTheLineToEachRateExactly) {
  const int rates[] = {1200,   9600,   19200,  38400,  57600,  62500,
                       115200, 125000, 230400, 250000, 500000, 12345};
  for (int rate : rates) {
    SCOPED_TRACE(rate);
    PtyPair pty;
    auto port = OpenAndInit(pty.slave());
    ASSERT_TRUE(port);
    port->Configure(rate, ReadTimeouts{});
    EXPECT_EQ(LineSpeed(pty.master()), rate);
    EXPECT_FALSE(port->RateFailure());
    // Back to a rate with a terminal speed: the exact setting does not stay behind.
    port->Configure(9600, ReadTimeouts{});
    termios tio{};
    ASSERT_EQ(tcgetattr(pty.master(), &tio), 0);
    EXPECT_EQ(BitRateOfSpeed(cfgetospeed(&tio)), 9600);
    EXPECT_EQ(LineSpeed(pty.master()), 9600);
  }
  EXPECT_EQ(TerminalSpeed(12345), B0);
  EXPECT_EQ(TerminalSpeed(250000), B0);
}

// A pseudo-terminal is known by its device; where nothing is left, by a name of its kind.
TEST(TerminalRule, KnowsAPseudoTerminalByItsDeviceOrItsGoneName) {
  PtyPair pty;
  test::TempDir dir;
  const std::string file = (dir.path() / "file").string();
  std::ofstream(file) << "x";
  struct Case {
    std::string name;
    bool pseudo;
  };
  const Case cases[] = {{pty.slave(), true},
                        {"/dev/pts/999999", true},
                        {"/dev/pts/99a", false},
                        {"/dev/pts/", false},
                        {"/dev/ptmx", false},
                        {file, false},
                        {(dir.path() / "none").string(), false}};
  for (const Case& c : cases) EXPECT_EQ(IsPseudoTerminal(c.name), c.pseudo) << c.name;
}

TEST(OpenComPort, RefusesWhatCannotBeAPort) {
  test::TempDir dir;
  std::string file = dir.Write("COM3", "keep me");
  PtyPair pty;
  auto held = OpenComPort(pty.slave(), OpenPlatformPort);
  ASSERT_TRUE(held);
  const std::string missing = (dir.path() / "ttyNOPE").string();
  // /dev/tty is the user's own terminal; /dev/ptmx makes a new pseudo-terminal.
  const std::string names[] = {missing, file,   dir.path().string(), "/dev/null", pty.slave(),
                               "",      "COM3", "/dev/tty",          "/dev/ptmx", "/dev/pts/ptmx"};
  for (const auto& name : names) {
    EXPECT_FALSE(OpenComPort(name, OpenPlatformPort)) << name;
    EXPECT_FALSE(ProbePort(name, OpenPlatformPort)) << name;
  }
  EXPECT_EQ(test::ReadFile(file), "keep me");
  // Once released, the port opens again.
  held.port.reset();
  EXPECT_TRUE(OpenComPort(pty.slave(), OpenPlatformPort));
}

// A stable name is a link: the port behind it opens, and what it points at must pass the same
// rule as a name given directly.
TEST(OpenComPort, FollowsLinksAndJudgesWhatTheyPointAt) {
  test::TempDir dir;
  PtyPair pty;
  const std::string file = dir.Write("firmware.bin", "keep me");
  struct Case {
    std::string target;
    bool opens;
  } cases[] = {
      {pty.slave(), true},
      {"/dev/null", false},
      {file, false},
      {"/dev/tty", false},
      {(dir.path() / "gone").string(), false},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    const auto link = dir.path() / ("link" + std::to_string(n++));
    std::filesystem::create_symlink(c.target, link);
    const auto link_to_link = dir.path() / ("chain" + std::to_string(n));
    std::filesystem::create_symlink(link, link_to_link);
    for (const auto& name : {link.string(), link_to_link.string()}) {
      EXPECT_EQ(ProbePort(name, OpenPlatformPort), c.opens) << name;
      PortPtr port = OpenComPort(name, OpenPlatformPort).port;
      EXPECT_EQ(port != nullptr, c.opens) << name;
      if (port) {
        EXPECT_FALSE(ProbePort(pty.slave(), OpenPlatformPort));  // the same line, held
      }
    }
  }
  EXPECT_EQ(test::ReadFile(file), "keep me");
}

// A terminal that is some session's controlling terminal (a login, a terminal window: also
// the user's own one by its /dev/pts/N name) is never taken for a port.
TEST(OpenComPort, RefusesAControllingTerminal) {
  PtyPair pty;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {  // a new session whose controlling terminal is the pty
    // A command name that reads like the fields after it, with no terminal (tty_nr 0).
    ::prctl(PR_SET_NAME, "x) S 1 1 1 0 ", 0, 0, 0);
    ::setsid();
    const int fd = ::open(pty.slave().c_str(), O_RDWR);
    if (fd < 0 || ::ioctl(fd, TIOCSCTTY, 0) != 0) ::_exit(1);
    (void)!::write(ready[1], "r", 1);
    ::pause();
    ::_exit(0);
  }
  ::close(ready[1]);
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "the child could not take the terminal";
  ::close(ready[0]);
  EXPECT_FALSE(OpenComPort(pty.slave(), OpenPlatformPort));
  EXPECT_FALSE(ProbePort(pty.slave(), OpenPlatformPort));
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  EXPECT_TRUE(OpenComPort(pty.slave(), OpenPlatformPort));  // no session holds it any more
}

TEST(OpenComPort, NoDescriptorLeaks) {
  PtyPair pty;
  auto held = OpenComPort(pty.slave(), OpenPlatformPort);
  ASSERT_TRUE(held);
  int before = test::OpenDescriptors();
  for (int i = 0; i < 300; ++i) {
    EXPECT_FALSE(OpenComPort(pty.slave(), OpenPlatformPort));  // fails after open(): held by us
    EXPECT_FALSE(OpenComPort("/dev/null", OpenPlatformPort));
  }
  held.port.reset();
  for (int i = 0; i < 100; ++i) {
    auto p = OpenComPort(pty.slave(), OpenPlatformPort);
    ASSERT_TRUE(p);
    InitComPort(*p, 9600, 1000);
  }
  EXPECT_EQ(test::OpenDescriptors(), before - 1);
}

TEST(ListPorts, KeepsOnlyOpenablePortsOfRunningDevicesSorted) {
  test::TempDir runtime;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  // Three running virtual devices announce themselves; a job holds one of them.
  test::SimProcess a({"--no-pace"}), b({"--no-pace"}), c({"--no-pace"});
  auto held = OpenComPort(b.port(), OpenPlatformPort);
  ASSERT_TRUE(held);
  // Announcements that no running device stands behind: a killed device's (its terminal's
  // number since taken by another program), a process's that is no virtual device, and a
  // device's that names no terminal.
  PtyPair reused, other;
  pid_t killed = fork();
  if (killed == 0) _exit(0);
  ASSERT_EQ(waitpid(killed, nullptr, 0), killed);
  test::SimProcess silent({"--no-announce"});
  std::filesystem::create_symlink(reused.slave(), VirtualPortAnnouncement(killed));
  std::filesystem::create_symlink(other.slave(), VirtualPortAnnouncement(getpid()));
  std::filesystem::create_symlink("/dev/null", VirtualPortAnnouncement(silent.pid()));
  std::filesystem::create_symlink(runtime.path() / "gone", VirtualPortDir() + "/stale");

  auto ports = ListPorts(OpenPlatformPort);
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_TRUE(std::is_sorted(ports.begin(), ports.end()));
  auto has = [&](const std::string& p) {
    return std::find(ports.begin(), ports.end(), p) != ports.end();
  };
  EXPECT_TRUE(has(a.port()));
  EXPECT_FALSE(has(b.port()));  // held
  EXPECT_TRUE(has(c.port()));
  EXPECT_FALSE(has(reused.slave()));
  EXPECT_FALSE(has(other.slave()));
  EXPECT_FALSE(has("/dev/null"));
  // Listing leaves the ports free.
  EXPECT_TRUE(ProbePort(a.port(), OpenPlatformPort));
}

TEST(ListPorts, IgnoresAFolderOthersCanWrite) {
  test::TempDir runtime;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  std::string dir = VirtualPortDir();
  std::filesystem::create_directory(dir);
  std::filesystem::permissions(dir, std::filesystem::perms::all);
  PtyPair a;
  std::filesystem::create_symlink(a.slave(), dir + "/a");
  EXPECT_TRUE(AnnouncedPorts().empty());
  EXPECT_FALSE(EnsureVirtualPortDir());
  unsetenv("XDG_RUNTIME_DIR");
}

TEST(PortsCommand, PrintsOnePortPerLine) {
  test::TempDir runtime;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1), 0);
  test::SimProcess sim({"--no-pace"});
  unsetenv("XDG_RUNTIME_DIR");
  std::string out;
  int rc =
      test::RunCommand("XDG_RUNTIME_DIR=" + runtime.path().string() + " " QM_CLI " ports", &out);
  EXPECT_EQ(rc, 0);
  EXPECT_NE(out.find(sim.port() + "\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace qm
