// qm5786sim over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "serial/platform_port.h"
#include "serial/port_list.h"
#include "serial/port_setup.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Exchange(Port& port, const Bytes& out, std::size_t n) {
  port.Write(out);
  Bytes in(n);
  in.resize(port.Read(in));
  return in;
}

// A host on the terminal through a plain descriptor, nothing of the serial layer.
class RawHost {
 public:
  explicit RawHost(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
    termios tio{};
    if (fd_ >= 0 && tcgetattr(fd_, &tio) == 0) {
      cfmakeraw(&tio);
      tcsetattr(fd_, TCSANOW, &tio);
    }
  }
  ~RawHost() { Close(); }
  RawHost(const RawHost&) = delete;
  RawHost& operator=(const RawHost&) = delete;
  int fd() const { return fd_; }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  // Sends bytes and returns what comes back within wait_ms (up to n bytes).
  Bytes Exchange(const Bytes& out, std::size_t n, int wait_ms = 1000) {
    if (!out.empty() && write(fd_, out.data(), out.size()) != static_cast<ssize_t>(out.size()))
      return {};
    Bytes in;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (in.size() < n) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now())
                      .count();
      pollfd p{fd_, POLLIN, 0};
      if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) break;
      std::uint8_t buf[64];
      ssize_t k = read(fd_, buf, std::min(sizeof buf, n - in.size()));
      if (k <= 0) break;
      in.insert(in.end(), buf, buf + k);
    }
    return in;
  }

 private:
  int fd_;
};

// From synchronisation to the user boot MAT's selection at 9,600 bit/s, each step answered.
void SetUpAndSelectTheUserBootMat(Port& port) {
  EXPECT_EQ(Exchange(port, {0x00}, 1), Bytes{0x00});
  EXPECT_EQ(Exchange(port, {0x55}, 1), Bytes{0xE6});
  EXPECT_EQ(Exchange(port, {0x10, 0x04, 0x30, 0x31, 0x30, 0x31, 0x2A}, 1), Bytes{0x06});
  EXPECT_EQ(Exchange(port, {0x11, 0x01, 0x00, 0xEE}, 1), Bytes{0x06});
  EXPECT_EQ(Exchange(port, {0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 0x01, 0x01, 0x01, 0x11}, 1),
            Bytes{0x06});
  EXPECT_EQ(Exchange(port, {0x06}, 1), Bytes{0x06});
  EXPECT_EQ(Exchange(port, {0x40}, 1), Bytes{0x06});
  EXPECT_EQ(Exchange(port, {0x42}, 1), Bytes{0x06});
}

// The first 128-byte record (address 0), its data counting up from `first`.
Bytes Record(std::uint8_t first) {
  Bytes record = {0x50, 0, 0, 0, 0};
  for (int i = 0; i < 128; ++i) record.push_back(static_cast<std::uint8_t>(i + first));
  unsigned sum = 0;
  for (auto b : record) sum += b;
  record.push_back(static_cast<std::uint8_t>(0u - sum));
  return record;
}

// Waits until the process is stopped (by SIGSTOP); false after 2 s.
bool AwaitStopped(pid_t pid) {
  for (int i = 0; i < 200; ++i) {
    std::string stat = test::ReadFile("/proc/" + std::to_string(pid) + "/stat");
    auto paren = stat.rfind(')');
    if (paren != std::string::npos && paren + 2 < stat.size() && stat[paren + 2] == 'T')
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Peak resident memory of a process in KiB (VmHWM), or -1.
long PeakRssKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

TEST(SimPty, AnswersAScriptedSessionAndStopsCleanly) {
  test::TempDir dir;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  std::string link = (dir.path() / "qm-port").string();
  std::string transcript = (dir.path() / "t.txt").string();
  std::string boot_dump = (dir.path() / "boot.bin").string();
  test::SimProcess sim({"--link", link, "--erase-ms", "50", "--transcript", transcript,
                        "--dump-user-boot-mat", boot_dump});
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.port());
  auto listed = ListPorts(OpenPlatformPort);
  EXPECT_NE(std::find(listed.begin(), listed.end(), sim.port()), listed.end());

  for (int session = 0; session < 2; ++session) {  // one job after another
    std::filesystem::remove(boot_dump);
    PortPtr port = OpenComPort(link, OpenPlatformPort).port;
    ASSERT_TRUE(port);
    InitComPort(*port, 9600, 1000);
    SetUpAndSelectTheUserBootMat(*port);
    EXPECT_EQ(Exchange(*port, Record(static_cast<std::uint8_t>(session)), 1), Bytes{0x06});
    EXPECT_EQ(Exchange(*port, {0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}, 2), Bytes{0x06});
    port->Close();
    // The session ends when the host closes: the dump appears.
    for (int i = 0; i < 100 && test::ReadFile(boot_dump).size() != 8192; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::string dump = test::ReadFile(boot_dump);
    ASSERT_EQ(dump.size(), 8192u);
    EXPECT_EQ(static_cast<std::uint8_t>(dump[1]), 1 + session);
    EXPECT_EQ(static_cast<std::uint8_t>(dump[128]), 0xFF);
  }
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "qm5786"));
  std::string t = test::ReadFile(transcript);
  EXPECT_NE(t.find("boot start  rx 55  tx E6"), std::string::npos) << t;
  EXPECT_NE(t.find("end record  rx 50 FF FF FF FF B4  tx 06"), std::string::npos) << t;
  unsetenv("XDG_RUNTIME_DIR");
}

// --program-ms sets how long the device takes to program a record: its 0x06 comes no sooner.
TEST(SimPty, ProgrammingTakesTheTimeGiven) {
  for (int program_ms : {0, 600}) {
    SCOPED_TRACE(program_ms);
    test::SimProcess sim({"--no-pace", "--no-announce", "--erase-ms", "0", "--program-ms",
                          std::to_string(program_ms)});
    PortPtr port = OpenComPort(sim.port(), OpenPlatformPort).port;
    ASSERT_TRUE(port);
    InitComPort(*port, 9600, 2000);
    SetUpAndSelectTheUserBootMat(*port);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(*port, Record(0), 1), Bytes{0x06});
    const auto took = std::chrono::steady_clock::now() - t0;
    if (program_ms > 0)
      EXPECT_GE(took, std::chrono::milliseconds(program_ms));
    else
      EXPECT_LT(took, std::chrono::milliseconds(600));  // generous: only far below 600 ms
  }
}

// The device reads the host's rate from the terminal's line settings: after it acknowledged
// 38,400 bit/s, a confirmation from a host still at 9,600 is garbled and goes unanswered; once
// the host's port is at 38,400 it is answered.
TEST(SimPty, TakesTheConfirmationOnlyOnceTheHostIsAtTheNewRate) {
  test::TempDir dir;
  std::string transcript = (dir.path() / "t.txt").string();
  test::SimProcess sim(
      {"--no-pace", "--no-announce", "--erase-ms", "0", "--transcript", transcript});
  PortPtr port = OpenComPort(sim.port(), OpenPlatformPort).port;
  ASSERT_TRUE(port);
  InitComPort(*port, 9600, 1000);
  for (Bytes b : {Bytes{0x00}, Bytes{0x55}, Bytes{0x10, 0x04, 0x30, 0x31, 0x30, 0x31, 0x2A},
                  Bytes{0x11, 0x01, 0x00, 0xEE},
                  Bytes{0x3F, 0x07, 0x01, 0x80, 0x06, 0x40, 0x01, 0x01, 0x01, 0xF0}})
    ASSERT_EQ(Exchange(*port, b, 1).size(), 1u);
  EXPECT_EQ(Exchange(*port, {0x06}, 1), Bytes{});  // still at 9,600 bit/s
  InitComPort(*port, 38400, 1000);
  EXPECT_EQ(Exchange(*port, {0x06}, 1), Bytes{0x06});
  EXPECT_EQ(Exchange(*port, {0x40}, 1), Bytes{0x06});
  port->Close();
  EXPECT_EQ(sim.Stop(), 0);
  std::string t = test::ReadFile(transcript);
  EXPECT_NE(t.find("bit-rate selection (38400 bit/s)  rx 3F 07 01 80 06 40 01 01 01 F0  tx 06"),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("garbled (host at 9600 bit/s, line at 38400 bit/s)  rx 06\n"), std::string::npos)
      << t;
  EXPECT_NE(t.find("bit-rate confirmation at 38400 bit/s  rx 06  tx 06"), std::string::npos) << t;
}

// The wire report counts every byte by the rate it ran at (the set-up and the acknowledgement
// of the new rate at 9,600, the rest at 38,400) and the device's declared time: erase, records
// and the delay before each reply.
TEST(SimPty, WireReportCountsTheBytesAtEachRateAndTheDeviceTime) {
  test::TempDir dir;
  const std::string report = (dir.path() / "wire.txt").string();
  test::SimProcess sim({"--no-pace", "--no-announce", "--erase-ms", "7", "--program-ms", "3",
                        "--wire-report", report});
  PortPtr port = OpenComPort(sim.port(), OpenPlatformPort).port;
  ASSERT_TRUE(port);
  InitComPort(*port, 9600, 1000);
  for (Bytes b : {Bytes{0x00}, Bytes{0x55}, Bytes{0x10, 0x04, 0x30, 0x31, 0x30, 0x31, 0x2A},
                  Bytes{0x11, 0x01, 0x00, 0xEE},
                  Bytes{0x3F, 0x07, 0x01, 0x80, 0x06, 0x40, 0x01, 0x01, 0x01, 0xF0}})
    ASSERT_EQ(Exchange(*port, b, 1).size(), 1u);
  InitComPort(*port, 38400, 1000);
  for (Bytes b : {Bytes{0x06}, Bytes{0x40}, Bytes{0x43}, Record(0),
                  Bytes{0x50, 0xFF, 0xFF, 0xFF, 0xFF, 0xB4}})
    ASSERT_EQ(Exchange(*port, b, 1), Bytes{0x06});
  port->Close();
  for (int i = 0; i < 250 && test::ReadFile(report).find("bound_s") == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // 23 bytes in and 5 out at 9,600; 1 + 1 + 1 + 134 + 6 in and 5 out at 38,400; 10 replies.
  // wire: 28 x 10 / 9600 + 148 x 10 / 38400; device: 7 + 3 + 10 x 0.2 ms.
  EXPECT_EQ(test::ReadFile(report),
            "rx 9600 23\n"
            "rx 38400 143\n"
            "tx 9600 5\n"
            "tx 38400 5\n"
            "replies 10 0.200\n"
            "erase 7.000\n"
            "records 1 3.000\n"
            "wire_s 0.067708\n"
            "device_s 0.012000\n"
            "bound_s 0.079708\n");
}

TEST(SimPty, HangUpDropsTheLineAndOffersANewTerminal) {
  test::SimProcess sim({"--no-pace", "--no-announce", "--erase-ms", "0", "--fault", "hangup=1"});
  PortPtr port = OpenComPort(sim.port(), OpenPlatformPort).port;
  ASSERT_TRUE(port);
  InitComPort(*port, 9600, 1000);
  for (Bytes b : {Bytes{0x00}, Bytes{0x55}, Bytes{0x10, 0x04, 0x30, 0x31, 0x30, 0x31, 0x2A},
                  Bytes{0x11, 0x01, 0x00, 0xEE},
                  Bytes{0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 0x01, 0x01, 0x01, 0x11}, Bytes{0x06},
                  Bytes{0x40}, Bytes{0x43}})
    ASSERT_EQ(Exchange(*port, b, 1).size(), 1u);
  Bytes record(134, 0);
  record[0] = 0x50;
  record[133] = 0xB0;
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(Exchange(*port, record, 1), Bytes{});
  // The line is gone: the read gives up at once rather than after its time-out.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  std::string next = sim.NextLine(3000);
  EXPECT_FALSE(next.empty());
  EXPECT_EQ(sim.Stop(), 0);
}

TEST(SimPty, AHostThatGoesAwayLeavesTheLineAsItWas) {
  test::SimProcess sim({"--no-announce", "--no-pace"});
  {
    RawHost host(sim.port());
    ASSERT_GE(host.fd(), 0);
    ASSERT_EQ(ioctl(host.fd(), TIOCEXCL), 0);
    termios tio{};
    tcgetattr(host.fd(), &tio);
    tio.c_lflag |= ICANON | ECHO;
    tcsetattr(host.fd(), TCSANOW, &tio);
    ASSERT_EQ(write(host.fd(), "\0", 1), 1);  // a session, its reply never read
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }  // gone without clearing its exclusive flag, as a killed program does
  int excl = 1;
  int fd = -1;
  for (int i = 0; i < 100 && excl != 0; ++i) {
    if (fd >= 0) close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    fd = open(sim.port().c_str(), O_RDWR | O_NOCTTY);  // fails (EBUSY) unless root
    if (fd >= 0) ioctl(fd, TIOCGEXCL, &excl);
  }
  ASSERT_GE(fd, 0);
  EXPECT_EQ(excl, 0);
  termios tio{};
  tcgetattr(fd, &tio);
  EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
  pollfd p{fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 200), 0) << "the first host's reply is still there";
  close(fd);
}

TEST(SimPty, AHostOpeningRightAfterAnotherStartsAfresh) {
  test::SimProcess sim({"--no-announce", "--no-pace"});
  RawHost first(sim.port());
  ASSERT_EQ(first.Exchange({0x00}, 1), Bytes{0x00});
  ASSERT_EQ(first.Exchange({0x55}, 1), Bytes{0xE6});
  // The first host closes and the next one opens and talks while the device looks away:
  // no hang-up is left to see when it looks again.
  ASSERT_EQ(kill(sim.pid(), SIGSTOP), 0);
  ASSERT_TRUE(AwaitStopped(sim.pid()));
  first.Close();
  RawHost next(sim.port());
  ASSERT_EQ(write(next.fd(), "\0", 1), 1);
  ASSERT_EQ(kill(sim.pid(), SIGCONT), 0);
  EXPECT_EQ(next.Exchange({}, 1), Bytes{0x00});
  EXPECT_EQ(next.Exchange({0x55}, 1), Bytes{0xE6});
}

TEST(SimPty, AHostOpeningWhileAnotherStillHasItOpenStartsAfresh) {
  test::TempDir dir;
  const std::string bin = dir.Write("fw.bin", std::string(300, '\x5A'));
  test::SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0"});
  RawHost first(sim.port());  // without the exclusive flag
  ASSERT_EQ(first.Exchange({0x00}, 1), Bytes{0x00});
  ASSERT_EQ(first.Exchange({0x55}, 1), Bytes{0xE6});
  RawHost next(sim.port());
  ASSERT_GE(next.fd(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  first.Close();
  std::string out;
  EXPECT_EQ(test::RunCommand(
                std::string(QM_CLI) + " write --port " + sim.port() + " " + bin + " 2>&1", &out),
            0)
      << out;
}

// Sanitizers keep freed memory in quarantine and run many times slower: under them the floods
// are smaller and only show that the device survives them.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

TEST(SimPty, MemoryStaysBoundedUnderAFlood) {
  constexpr std::size_t kScale = kSanitized ? 20 : 1;
  std::mt19937 rng(7);
  std::string random(28'000'000 / kScale, '\0');
  for (auto& c : random) c = static_cast<char>(rng());
  struct Flood {
    const char* name;
    std::string bytes;
  } floods[] = {
      {"random bytes", std::move(random)},
      {"0x00 0x55, then inquiries (0x20)",
       std::string("\x00\x55") + std::string(15'000'000 / kScale, 0x20)},
  };
  for (const auto& flood : floods) {
    test::SimProcess sim({"--no-announce"});
    {
      RawHost host(sim.port());
      std::size_t sent = 0;
      while (sent < flood.bytes.size()) {  // never reading what comes back
        ssize_t k = write(host.fd(), flood.bytes.data() + sent,
                          std::min<std::size_t>(65536, flood.bytes.size() - sent));
        ASSERT_GT(k, 0) << flood.name;
        sent += static_cast<std::size_t>(k);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    long peak = PeakRssKib(sim.pid());
    if (!kSanitized) {
      EXPECT_GT(peak, 0) << flood.name;
      EXPECT_LT(peak, 50 * 1024) << flood.name;
    }
    std::printf("qm5786sim peak RSS after %zu bytes, %s: %ld KiB\n", flood.bytes.size(), flood.name,
                peak);
    // And the device still serves the next host from power-on.
    RawHost next(sim.port());
    EXPECT_EQ(next.Exchange({0x00}, 1, 3000), Bytes{0x00}) << flood.name;
  }
}

// Runs qm5786sim with --link PATH, stopping it after a moment if it started; returns its exit
// status and standard error.
int RunSimWithLink(const test::TempDir& dir, const std::string& link, std::string& err) {
  std::string err_path = (dir.path() / "sim-err.txt").string();
  int status = test::RunCommand("timeout -s TERM 1 " QM_SIM " --no-announce --link '" + link +
                                "' > /dev/null 2> '" + err_path + "'");
  err = test::ReadFile(err_path);
  return status;
}

TEST(SimPty, LinkOnlyWhereNothingOrOurOwnTerminalLinkStands) {
  test::TempDir dir;
  namespace fs = std::filesystem;
  const std::string file = dir.Write("important.txt", "keep me");
  const std::string folder = (dir.path() / "folder").string();
  fs::create_directory(folder);
  const std::string to_file = (dir.path() / "to-file").string();
  fs::create_symlink(file, to_file);
  const std::string old_link = (dir.path() / "old-link").string();
  fs::create_symlink("/dev/pts/999999", old_link);  // ours, from an earlier run
  const std::string fresh = (dir.path() / "fresh").string();
  const std::string taken = (dir.path() / "taken").string();
  test::SimProcess first({"--no-announce", "--link", taken});  // still running

  struct Case {
    std::string link;
    bool refused;
    std::string says = "";
  } cases[] = {{file, true, "exists and is not our own link"},
               {folder, true, "exists and is not our own link"},
               {to_file, true, "exists and is not our own link"},
               {taken, true, "is in use"},
               {old_link, false},
               {fresh, false}};
  for (const auto& c : cases) {
    std::string err;
    int status = RunSimWithLink(dir, c.link, err);
    if (c.refused) {
      EXPECT_EQ(status, 1) << c.link;
      EXPECT_NE(err.find(c.link + " " + c.says), std::string::npos) << err;
    } else {
      EXPECT_EQ(status, 124) << c.link << ": " << err;  // ran until stopped
      EXPECT_FALSE(fs::exists(fs::symlink_status(c.link))) << c.link << " left behind";
    }
  }
  EXPECT_EQ(test::ReadFile(file), "keep me");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::read_symlink(to_file).string(), file);
  EXPECT_EQ(fs::read_symlink(taken).string(), first.port());

  // A link that is no longer ours when the device stops is left alone.
  {
    test::SimProcess sim({"--no-announce", "--link", fresh});
    EXPECT_EQ(fs::read_symlink(fresh).string(), sim.port());
    fs::remove(fresh);
    dir.Write("fresh", "someone else's");
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(test::ReadFile(fresh), "someone else's");
}

TEST(SimPty, SaysWhyItIsNotAnnounced) {
  test::TempDir dir;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  const std::string folder = (dir.path() / "qm5786").string();
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);  // others may write there
  if (getuid() == 0) {                        // and it is not ours
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
  }
  const std::string err = (dir.path() / "err.txt").string();
  {
    test::SimProcess sim({"--no-pace"}, err);
    RawHost host(sim.port());
    EXPECT_EQ(host.Exchange({0x00}, 1), Bytes{0x00});  // serving all the same
    EXPECT_EQ(sim.Stop(), 0);
  }
  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_NE(test::ReadFile(err).find("not announced in the port list: " + folder),
            std::string::npos)
      << test::ReadFile(err);
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace qm
