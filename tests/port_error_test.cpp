// Ports that say why they failed: each way a port cannot be opened gives its kind and its
// reason line, and a line that vanishes under a running job ends it at once as PortGone.
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "doctor/doctor_texts.h"
#include "doctor/port_error_reason.h"
#include "feedback/feedback_observer.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"
#include "feedback/recording_feedback.h"
#include "job/jobs.h"
#include "serial/platform_port.h"
#include "serial/port_setup.h"
#include "tests/cli_run.h"
#include "tests/pty_pair.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

// The reason line qm5786cli prints after the port's warning.
std::string ReasonLine(const std::string& port, const PortError& error) {
  auto check = CheckOfPortError(port, error);
  return check ? PortAdviceLine(*check) : "";
}

std::string Fill(std::string text, const std::string& key, const std::string& value) {
  for (auto at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

std::string OwnProgramName() {
  std::ifstream comm("/proc/self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

// A child process that runs `open` and reports one number back; the parent waits for it
// (up to 10 s) and may act while the child lives through `during`.
class Child {
 public:
  explicit Child(const std::function<int()>& in_child) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(fds[0]);
      const int value = in_child();
      (void)!::write(fds[1], &value, sizeof value);
      ::pause();  // keeps whatever it opened until killed
      ::_exit(0);
    }
    ::close(fds[1]);
    read_ = fds[0];
  }
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (read_ >= 0) ::close(read_);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  pid_t pid() const { return pid_; }
  // The child's number, or -1 when none came within 10 s.
  int Value() const {
    pollfd p{read_, POLLIN, 0};
    int value = -1;
    if (::poll(&p, 1, 10000) == 1 && ::read(read_, &value, sizeof value) == sizeof value)
      return value;
    return -1;
  }

 private:
  pid_t pid_ = -1;
  int read_ = -1;
};

TEST(PortError, EachWayAPortDoesNotOpenGivesItsKindAndReason) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "ttyUSB9").string();
  const std::string file = dir.Write("notes.txt", "x");
  const std::string fix_name(text::kFixPortName);
  struct Case {
    std::string name;
    PortErrorKind kind;
    int code;
    std::string_view found;
  };
  std::vector<Case> cases = {
      {missing, PortErrorKind::NotFound, ENOENT, text::kFoundMissing},
      {file, PortErrorKind::NotATerminal, ENOTTY, text::kFoundNotALine},
      {"/dev/null", PortErrorKind::NotATerminal, ENOTTY, text::kFoundNotALine},
      {"/dev/tty", PortErrorKind::NotATerminal, ENOTTY, text::kFoundNotALine},
  };
  // A virtual console, by a link of its own: a terminal, but the machine's screen and keyboard.
  struct stat console {};
  if (::stat("/dev/tty0", &console) == 0 && S_ISCHR(console.st_mode)) {
    const std::string link = (dir.path() / "ttyUSB0").string();
    std::filesystem::create_symlink("/dev/tty0", link);
    cases.push_back({link, PortErrorKind::NotATerminal, ENOTTY, text::kFoundVirtualConsole});
  }
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OpenedPort opened = OpenComPort(c.name, OpenPlatformPort);
    EXPECT_FALSE(opened);
    EXPECT_EQ(opened.error.kind, c.kind);
    EXPECT_EQ(opened.error.code, c.code);
    EXPECT_EQ(ReasonLine(c.name, opened.error),
              "reason: " + std::string(c.found) + "; fix: " + fix_name);
    EXPECT_EQ(MessageFor(Outcome::PortUnusable, c.name)->text, c.name + "は使用できません。");
    // The set-up checks name the same cause.
    const auto checks = CheckPort(c.name, DoctorSetting{});
    ASSERT_FALSE(checks.empty());
    EXPECT_FALSE(checks[0].passed);
    EXPECT_EQ(checks[0].found, c.found);
  }
}

TEST(PortError, APortHeldByAnotherProcessNamesItsHolder) {
  test::PtyPair pty;
  Child holder([&] {
    ::close(pty.master());  // the device's end stays with the test
    return OpenComPort(pty.slave(), OpenPlatformPort).port.release() ? 1 : 0;
  });
  ASSERT_EQ(holder.Value(), 1);
  const OpenedPort opened = OpenComPort(pty.slave(), OpenPlatformPort);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error.kind, PortErrorKind::Busy);
  EXPECT_EQ(opened.error.pid, holder.pid());
  EXPECT_EQ(opened.error.program, OwnProgramName());
  const std::string pid = std::to_string(holder.pid());
  EXPECT_EQ(ReasonLine(pty.slave(), opened.error),
            "reason: held by " + OwnProgramName() + " (PID " + pid + "); fix: close the port in " +
                OwnProgramName() + " or end it: kill " + pid);
}

TEST(PortError, APortThisUserMayNotOpenIsPermissionDenied) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to become nobody";
  const passwd* nobody = ::getpwnam("nobody");
  if (nobody == nullptr) GTEST_SKIP() << "no user nobody";
  test::PtyPair pty;  // the slave: owned by root, mode 0620, group tty
  const uid_t uid = nobody->pw_uid;
  const gid_t gid = nobody->pw_gid;
  Child as_nobody([&] {
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) return -2;
    const OpenedPort opened = OpenComPort(pty.slave(), OpenPlatformPort);
    return static_cast<int>(opened.error.kind) * 1000 + opened.error.code;
  });
  const int value = as_nobody.Value();
  ASSERT_NE(value, -2) << "could not become nobody";
  EXPECT_EQ(value / 1000, static_cast<int>(PortErrorKind::PermissionDenied));
  EXPECT_EQ(value % 1000, EACCES);
  EXPECT_EQ(ReasonLine(pty.slave(), {PortErrorKind::PermissionDenied, EACCES}),
            "reason: " + std::string(text::kFoundPermissionDenied) +
                "; fix: " + Fill(std::string(text::kFixPermissionDenied), "{port}", pty.slave()));
}

// Once the line is gone, reads and writes return at once, whatever the time-outs, and the
// first failure stays.
TEST(PortError, AGonePortAnswersAtOnceAndSaysSo) {
  test::PtyPair pty;
  PortPtr port = OpenComPort(pty.slave(), OpenPlatformPort).port;
  ASSERT_TRUE(port);
  ReadTimeouts slow;
  slow.constant = std::chrono::seconds(30);
  port->Configure(9600, slow);
  EXPECT_FALSE(port->Failure());
  pty.CloseMaster();
  std::array<std::uint8_t, 4> buffer{};
  const std::uint8_t byte[] = {0x00};
  const auto t0 = Clock::now();
  EXPECT_EQ(port->Read(buffer), 0u);
  EXPECT_EQ(port->Failure(), PortError(PortErrorKind::Gone, EIO));
  port->Write(byte);
  EXPECT_EQ(port->Read(buffer), 0u);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5));
  EXPECT_EQ(port->Failure(), PortError(PortErrorKind::Gone, EIO));
}

// A rate the port does not take: refused by the system (its code), or read back as another.
TEST(PortError, ARateThePortDoesNotTakeHasItsReason) {
  PortError refused(PortErrorKind::RateRefused, EINVAL);
  refused.asked_rate = 250000;
  PortError other(PortErrorKind::RateRefused, 0);
  other.asked_rate = 250000;
  other.read_rate = 38400;
  const std::string fix = "; fix: " + std::string(text::kFixRateRefused);
  EXPECT_EQ(ReasonLine("COM5", refused),
            "reason: the port refuses 250000 bit/s (error " + std::to_string(EINVAL) + ")" + fix);
  EXPECT_EQ(ReasonLine("COM5", other),
            "reason: the port is at 38400 bit/s when set to 250000 bit/s" + fix);
  EXPECT_FALSE(CheckOfPortError("COM5", other)->stops_opening);
}

// The device side goes away while the job waits for the device's answer to synchronisation:
// the job ends with the port's own message well before a read's time-out, let alone the
// 31-second no-answer path, and the port says it is gone.
TEST(PortError, ALineClosedUnderARunningJobEndsItAtOnce) {
  test::TempDir dir;
  test::PtyPair pty;
  const std::string file = dir.Write("fw.bin", "firmware");
  RecordingFeedback fb;
  FeedbackObserver fb_seen(fb);
  CancelToken cancel;
  JobReport report;
  Clock::time_point ended{};
  std::thread job([&] {
    report = RunWriteJob(file, pty.slave(), {OpenPlatformPort, cancel, fb_seen});
    ended = Clock::now();
  });
  // The first synchronisation byte (the master sees a hang-up until the job opens the port).
  bool synchronising = false;
  for (const auto give_up = Clock::now() + std::chrono::seconds(10);
       !synchronising && Clock::now() < give_up;)
    synchronising = !pty.Drain(100).empty();
  const auto pulled = Clock::now();
  pty.CloseMaster();
  job.join();
  ASSERT_TRUE(synchronising);
  EXPECT_LT(ended - pulled, std::chrono::seconds(5));
  EXPECT_EQ(report.result, JobResult::Failed);
  EXPECT_EQ(report.outcome, Result(Outcome::PortGone));
  EXPECT_EQ(report.port_error.kind, PortErrorKind::Gone);
  EXPECT_EQ(report.port_error.code, EIO);
  const std::string gone = pty.slave() + std::string(text::kPortGoneSuffix);
  EXPECT_EQ(fb.Messages(),
            (std::vector<std::string>{
                "msg error ok " + Fill(gone, "\r", "\n"),
                "msg warning ok " + Fill(std::string(text::kWriteAborted), "\r", "\n"),
            }));
  EXPECT_EQ(ReasonLine(pty.slave(), report.port_error),
            "reason: " + std::string(text::kFoundGone) + "; fix: " + std::string(text::kFixGone));
}

// Over qm5786cli: the device's line hangs up during the records (as a pulled adapter does);
// the job ends at once with the port's message, the closing message and the reason line.
TEST(PortError, TheCommandLineTellsAVanishedPortAndWhy) {
  test::TempDir dir;
  test::SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "hangup=2"});
  const std::string bin = dir.Write("fw.bin", std::string(1000, '\x5A'));
  std::optional<Clock::time_point> writing;  // when the records began
  const test::CliRun run =
      test::RunCli({"write", "--port", sim.port(), bin}, [&](pid_t, const std::string& err) {
        if (!writing && err.find(text::kWriting) != std::string::npos) writing = Clock::now();
      });
  EXPECT_EQ(run.exit_code, 1);
  ASSERT_TRUE(writing);
  EXPECT_LT(Clock::now() - *writing, std::chrono::seconds(5));
  const std::string tail =
      "error: " + Fill(sim.port() + std::string(text::kPortGoneSuffix), "\r", "\n") +
      "\nwarning: " + Fill(std::string(text::kWriteAborted), "\r", "\n") +
      "\nreason: " + std::string(text::kFoundGone) + "; fix: " + std::string(text::kFixGone) + "\n";
  EXPECT_TRUE(run.err.ends_with(tail)) << run.err;
}

}  // namespace
}  // namespace qm
