// The set-up checks on real pseudo-terminals and device nodes, with /proc, sysfs, udev's
// records and the font folders faked, and a made-up user in place of the one running.
#include <gtest/gtest.h>

#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "doctor/doctor.h"
#include "doctor/doctor_texts.h"
#include "serial/platform_port.h"
#include "serial/port_setup.h"
#include "tests/cli_run.h"
#include "tests/pty_pair.h"
#include "tests/test_util.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// A /proc of a few processes, sysfs, udev records and font folders, all empty at first.
struct FakeSystem {
  test::TempDir dir;
  DoctorSetting setting;
  FakeSystem() {
    setting.roots.proc = (dir.path() / "proc").string();
    setting.roots.sys = (dir.path() / "sys").string();
    setting.roots.udev_data = (dir.path() / "udev").string();
    setting.roots.font_dirs = {(dir.path() / "fonts").string()};
    for (const auto& root : {setting.roots.proc, setting.roots.sys, setting.roots.udev_data,
                             setting.roots.font_dirs.front()})
      fs::create_directories(root);
  }
  // A process with descriptors: fd number -> what it has open.
  void Process(int pid, const std::string& program,
               const std::vector<std::pair<int, std::string>>& fds = {}) const {
    const fs::path p = fs::path(setting.roots.proc) / std::to_string(pid);
    test::WriteLine(p / "comm", program);
    fs::create_directories(p / "fd");
    for (const auto& [fd, target] : fds) fs::create_symlink(target, p / "fd" / std::to_string(fd));
  }
  void FdInfo(int pid, int fd, const std::string& text) const {
    test::WriteLine(
        fs::path(setting.roots.proc) / std::to_string(pid) / "fdinfo" / std::to_string(fd), text);
  }
};

const Check* Find(const std::vector<Check>& checks, std::string_view what) {
  for (const auto& c : checks)
    if (c.what == what) return &c;
  return nullptr;
}

std::string GroupOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  const group* g = getgrgid(st.st_gid);
  return g ? g->gr_name : std::to_string(st.st_gid);
}

// Who may open a port of mode 0660 or 0600 owned by someone else: the group decides, and a
// user whom the user database already lists in the group needs only a new login.
TEST(Doctor, PermissionsByGroupAndMode) {
  FakeSystem fake;
  test::PtyPair pty;
  struct stat st {};
  ASSERT_EQ(stat(pty.slave().c_str(), &st), 0);
  const std::string group = GroupOf(pty.slave());
  const unsigned stranger = st.st_uid + 4242;
  const passwd* me = getpwuid(st.st_uid);
  ASSERT_NE(me, nullptr);
  struct Case {
    const char* name;
    mode_t mode;
    Identity who;
    bool passes;
    std::string found;
    std::string fix;
  } cases[] = {
      {"in the group", 0660, {stranger, {9999, st.st_gid}, "qmtest"}, true, "", ""},
      {"not in the group",
       0660,
       {stranger, {9999}, "qmtest"},
       false,
       "qmtest is not in its group " + group + " (mode rw-rw----)",
       "sudo usermod -aG " + group + " $USER, then log out and in again (a new login is needed)"},
      {"owner only",
       0600,
       {stranger, {st.st_gid}, "qmtest"},
       false,
       "only " + std::string(me->pw_name) + " may open it (mode rw-------)",
       std::string(text::kFixMode)},
      {"the owner", 0600, {st.st_uid, {9999}, "qmtest"}, true, "", ""},
      {"open to all", 0666, {stranger, {9999}, "qmtest"}, true, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(chmod(pty.slave().c_str(), c.mode), 0);
    fake.setting.who = c.who;
    const auto checks = CheckPort(pty.slave(), fake.setting);
    const Check* may_open = Find(checks, text::kCheckMayOpen);
    ASSERT_NE(may_open, nullptr);
    EXPECT_EQ(may_open->passed, c.passes);
    EXPECT_EQ(may_open->found, c.found);
    EXPECT_EQ(may_open->fix, c.fix);
    const auto why = WhyPortDoesNotOpen(pty.slave(), fake.setting);
    EXPECT_EQ(why.has_value(), !c.passes);
  }

  // Listed in the group already (the group is the user's own primary one), but not in this
  // login's groups: a new login is the fix.
  if (me->pw_gid == st.st_gid) {
    ASSERT_EQ(chmod(pty.slave().c_str(), 0660), 0);
    fake.setting.who = {stranger, {9999}, me->pw_name};
    const auto checks = CheckPort(pty.slave(), fake.setting);
    const Check* may_open = Find(checks, text::kCheckMayOpen);
    ASSERT_NE(may_open, nullptr);
    EXPECT_FALSE(may_open->passed);
    EXPECT_EQ(may_open->fix, "log out and in again (or run: newgrp " + group + ")");
  }
}

// A process with the port open holds it; the device at the other end of a pseudo-terminal
// (holding its master) does not.
TEST(Doctor, NamesTheProgramThatHoldsThePort) {
  FakeSystem fake;
  test::PtyPair pty, other;
  struct stat st {};
  ASSERT_EQ(stat(pty.slave().c_str(), &st), 0);
  const std::string index = std::to_string(minor(st.st_rdev) + (major(st.st_rdev) - 136) * 256);
  fake.Process(1, "init", {{0, "/dev/null"}});
  fake.Process(4100, "qm5786sim", {{3, "/dev/ptmx"}, {4, pty.slave()}});
  fake.FdInfo(4100, 3, "pos:\t0\nflags:\t02\ntty-index:\t" + index);
  fake.Process(4200, "thing", {{5, other.slave()}});
  const auto before = CheckPort(pty.slave(), fake.setting);
  const Check* free_port = Find(before, text::kCheckNoHolder);
  ASSERT_NE(free_port, nullptr);
  EXPECT_TRUE(free_port->passed);

  fake.Process(4321, "minicom", {{0, "/dev/null"}, {3, pty.slave()}});
  const auto checks = CheckPort(pty.slave(), fake.setting);
  const Check* held = Find(checks, text::kCheckNoHolder);
  ASSERT_NE(held, nullptr);
  EXPECT_FALSE(held->passed);
  EXPECT_EQ(held->found, "held by minicom (PID 4321)");
  EXPECT_EQ(held->fix, "close the port in minicom or end it: kill 4321");
  ASSERT_TRUE(WhyPortDoesNotOpen(pty.slave(), fake.setting));
  EXPECT_EQ(PortAdviceLine(*WhyPortDoesNotOpen(pty.slave(), fake.setting)),
            "reason: held by minicom (PID 4321); fix: close the port in minicom or end it: kill "
            "4321");
}

// A port that another program really holds (as a job holds it: exclusively): the job's
// warning is followed by the holder's name and PID, and doctor names it too.
TEST(DoctorCommand, AHeldPortIsNamedWithItsHolder) {
  test::TempDir dir;
  test::PtyPair pty;
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(pty.master());  // the device's end stays with the test
    PortPtr port = OpenComPort(pty.slave(), OpenPlatformPort).port;
    (void)!write(ready[1], port ? "y" : "n", 1);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char answer = 0;
  ASSERT_EQ(read(ready[0], &answer, 1), 1);
  close(ready[0]);
  ASSERT_EQ(answer, 'y');
  const std::string pid = std::to_string(holder);
  const std::string held = "held by doctor_test (PID " + pid + ")";
  const std::string fix = "close the port in doctor_test or end it: kill " + pid;

  const std::string bin = dir.Write("fw.bin", "x");
  const test::CliRun write = test::RunCli({"write", "--port", pty.slave(), bin});
  std::string out;
  const int doctor = test::RunCommand(std::string(QM_CLI) + " doctor --port " + pty.slave(), &out);
  kill(holder, SIGKILL);
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(write.exit_code, 1);
  EXPECT_EQ(write.err, "status: ファイル読み込み中 (raw binary)\nwarning: " + pty.slave() +
                           "は使用できません。\nreason: " + held + "; fix: " + fix + "\n");
  EXPECT_EQ(doctor, 1);
  EXPECT_NE(out.find("FAIL  " + pty.slave() + ": no other program holds it\n      " + held +
                     "\n      fix: " + fix + "\n"),
            std::string::npos)
      << out;
}

// A missing port, a link to nothing and things that are no serial line stop at the first
// check.
TEST(Doctor, MissingOrNotALine) {
  FakeSystem fake;
  const fs::path gone = fake.dir.path() / "ttyUSB9";
  const fs::path link = fake.dir.path() / "by-id-link";
  fs::create_symlink(gone, link);
  const std::string file = fake.dir.Write("fw.bin", "x");
  struct Case {
    std::string port;
    std::string found;
  } cases[] = {
      {gone.string(), std::string(text::kFoundMissing)},
      {link.string(), "a link to " + gone.string() + ", which does not exist"},
      {file, std::string(text::kFoundNotALine)},
      {"/dev/null", std::string(text::kFoundNotALine)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port);
    const auto checks = CheckPort(c.port, fake.setting);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].what, text::kCheckIsLine);
    EXPECT_FALSE(checks[0].passed);
    EXPECT_EQ(checks[0].found, c.found);
    EXPECT_EQ(checks[0].fix, text::kFixPortName);
    EXPECT_TRUE(checks[0].stops_opening);
  }
}

// The virtual consoles (major 4, minors 0 to 63) are tty devices like the serial lines that
// follow them in major 4, but the machine's own screen and keyboard: never a port.
TEST(Doctor, VirtualConsolesAreNoSerialLines) {
  FakeSystem fake;
  struct Case {
    unsigned minor;
    bool line;
  } cases[] = {{0, false}, {1, false}, {63, false}, {64, true}, {65, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minor);
    const std::string node = (fake.dir.path() / ("tty4-" + std::to_string(c.minor))).string();
    if (::mknod(node.c_str(), S_IFCHR | 0600, makedev(4, c.minor)) != 0)
      GTEST_SKIP() << "cannot make device nodes here";
    // sysfs counts every one of them in the tty subsystem.
    const fs::path dev =
        fs::path(fake.setting.roots.sys) / "dev" / "char" / ("4:" + std::to_string(c.minor));
    fs::create_directories(dev);
    fs::create_symlink("../../../class/tty", dev / "subsystem");
    const auto checks = CheckPort(node, fake.setting);
    ASSERT_FALSE(checks.empty());
    EXPECT_EQ(checks[0].passed, c.line) << checks[0].found;
    if (!c.line) {
      EXPECT_EQ(checks.size(), 1u);
      EXPECT_EQ(checks[0].found, text::kFoundVirtualConsole);
      EXPECT_TRUE(checks[0].stops_opening);
    }
  }
  // Opened for real they are refused too, by whatever name.
  for (const char* console : {"/dev/tty0", "/dev/tty1", "/dev/tty63"}) {
    SCOPED_TRACE(console);
    EXPECT_FALSE(OpenComPort(console, OpenPlatformPort));
  }
}

// ModemManager: harmless when not running, for a pseudo-terminal, and for an adapter that
// udev tells it to ignore; otherwise the fix is the udev rule with the adapter's USB IDs.
TEST(Doctor, ModemManagerAndTheAdaptersUdevRule) {
  FakeSystem fake;
  // A USB adapter's node (a device number of its own; never opened) with its sysfs entries.
  const fs::path node = fake.dir.path() / "dev" / "ttyUSB7";
  fs::create_directories(node.parent_path());
  const unsigned maj = 188, min = 77;
  if (mknod(node.c_str(), S_IFCHR | 0666, makedev(maj, min)) != 0)
    GTEST_SKIP() << "cannot make a device node here";
  const fs::path sys = fake.setting.roots.sys;
  const fs::path usb = sys / "devices/usb1/1-4";
  test::WriteLine(usb / "idVendor", "10c4");
  test::WriteLine(usb / "idProduct", "ea60");
  fs::create_directories(usb / "1-4:1.0/ttyUSB7");
  fs::create_directories(sys / "class/tty/ttyUSB7");
  fs::create_symlink(usb / "1-4:1.0/ttyUSB7", sys / "class/tty/ttyUSB7/device");
  fs::create_directories(sys / "dev/char/188:77");
  fs::create_symlink(sys / "class/tty", sys / "dev/char/188:77/subsystem");
  test::PtyPair pty;

  auto verdict = [&](const std::string& port) {
    const auto checks = CheckPort(port, fake.setting);
    const Check* c = Find(checks, text::kCheckModemManager);
    EXPECT_NE(c, nullptr) << port;
    return c ? *c : Check{};
  };
  EXPECT_TRUE(verdict(node.string()).passed);  // not running
  fake.Process(700, "ModemManager");
  EXPECT_TRUE(verdict(pty.slave()).passed);
  EXPECT_EQ(verdict(pty.slave()).found, text::kNotePseudoTerminal);
  const Check probed = verdict(node.string());
  EXPECT_FALSE(probed.passed);
  EXPECT_FALSE(probed.stops_opening);
  EXPECT_EQ(probed.fix,
            "add the line ATTRS{idVendor}==\"10c4\", ATTRS{idProduct}==\"ea60\", "
            "ENV{ID_MM_DEVICE_IGNORE}=\"1\" to /etc/udev/rules.d/99-qm5786.rules, then: sudo "
            "udevadm control --reload && sudo udevadm trigger");
  test::WriteLine(fs::path(fake.setting.roots.udev_data) / "c188:77",
                  "I:123\nE:ID_MM_DEVICE_IGNORE=1\nE:ID_VENDOR_ID=10c4");
  EXPECT_TRUE(verdict(node.string()).passed);
  EXPECT_EQ(verdict(node.string()).found, text::kNoteModemManagerIgnores);
}

TEST(Doctor, MachineChecksBrlttyAndTheWindowFont) {
  FakeSystem fake;
  auto machine = [&] { return CheckMachine(fake.setting); };
  const Check* brltty = nullptr;
  auto checks = machine();
  ASSERT_NE(brltty = Find(checks, text::kCheckBrltty), nullptr);
  EXPECT_TRUE(brltty->passed);
  const Check* font = Find(checks, text::kCheckFont);
  ASSERT_NE(font, nullptr);
  EXPECT_FALSE(font->passed);
  EXPECT_EQ(font->fix, "sudo apt install fonts-ipafont-gothic");

  fake.Process(800, "brltty");
  const fs::path ipa =
      fs::path(fake.setting.roots.font_dirs.front()) / "opentype/ipafont/ipagp.ttf";
  test::WriteLine(ipa, "");
  checks = machine();
  ASSERT_NE(brltty = Find(checks, text::kCheckBrltty), nullptr);
  EXPECT_FALSE(brltty->passed);
  EXPECT_NE(brltty->found.find("PID 800"), std::string::npos) << brltty->found;
  ASSERT_NE(font = Find(checks, text::kCheckFont), nullptr);
  EXPECT_TRUE(font->passed);
  EXPECT_EQ(font->found, ipa.string());
}

// The command: its port lines and exit status, and the reason after a job's port warning
// (the warning itself unchanged).
TEST(DoctorCommand, ReportsAndTheJobsSayWhy) {
  test::TempDir dir;
  const std::string missing = (dir.path() / "ttyUSB9").string();
  std::string out;
  EXPECT_EQ(test::RunCommand(std::string(QM_CLI) + " doctor --port " + missing, &out), 1);
  EXPECT_EQ(out.substr(0, out.find("\n", out.find("fix:")) + 1),
            "FAIL  " + missing + ": exists and is a serial line\n      no such port\n      fix: " +
                std::string(text::kFixPortName) + "\n");
  test::PtyPair pty;
  test::RunCommand(std::string(QM_CLI) + " doctor --port " + pty.slave(), &out);
  // (Without root the holder check notes that other users' programs are not seen.)
  EXPECT_EQ(out.substr(0, out.find("ok    " + pty.slave() + ": no other program holds it")),
            "ok    " + pty.slave() + ": exists and is a serial line\nok    " + pty.slave() +
                ": this user may open it\n");
  EXPECT_NE(out.find("\nok    " + pty.slave() + ": no other program holds it"), std::string::npos)
      << out;

  const std::string bin = dir.Write("fw.bin", "x");
  const test::CliRun write = test::RunCli({"write", "--port", missing, bin});
  EXPECT_EQ(write.exit_code, 1);
  EXPECT_EQ(write.err, "status: ファイル読み込み中 (raw binary)\nwarning: " + missing +
                           "は使用できません。\nreason: no such port; fix: " +
                           std::string(text::kFixPortName) + "\n");
  // (Any record the MAC job keeps of its MACs goes to the test's own folder.)
  ASSERT_EQ(setenv("XDG_DATA_HOME", dir.path().c_str(), 1), 0);
  const test::CliRun mac = test::RunCli({"mac", "--port", "/dev/null", "--yes", "1:2:3"});
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(mac.exit_code, 1);
  EXPECT_NE(mac.err.find("warning: /dev/nullは使用できません。\nreason: " +
                         std::string(text::kFoundNotALine) + "; fix: "),
            std::string::npos)
      << mac.err;
  // Several ports: each port's reason after its own warning, prefixed like its other lines
  // (the ports' lines may interleave).
  const test::CliRun both = test::RunCli({"write", "--port", missing, "--port", "/dev/null", bin});
  EXPECT_EQ(both.exit_code, 1);
  for (const auto& [port, found] :
       {std::pair{missing, std::string(text::kFoundMissing)},
        std::pair{std::string("/dev/null"), std::string(text::kFoundNotALine)}}) {
    const auto warning = both.err.find(port + ": warning: " + port + "は使用できません。\n");
    const auto reason = both.err.find(port + ": reason: " + found + "; fix: ");
    EXPECT_NE(warning, std::string::npos) << both.err;
    EXPECT_NE(reason, std::string::npos) << both.err;
    EXPECT_LT(warning, reason) << both.err;
  }
}

}  // namespace
}  // namespace qm
