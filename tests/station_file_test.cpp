// The station file: what each bad line or bad setting is reported as (with its slot and line),
// a duplicate port seen through a link, a round trip through WriteStationFile, and a file that
// is not there. The window's state file (ledger::WriteOwnFile): written only as a file of this
// user's own in a folder of this user's own, never through a link, a FIFO or a device.
#include "station/station_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "ledger/own_files.h"
#include "tests/pty_pair.h"
#include "tests/test_util.h"

namespace qm::station {

// How a problem reads in a failed check.
void PrintTo(const StationProblem& p, std::ostream* out) {
  *out << "{problem " << static_cast<int>(p.problem) << ", slot " << p.slot << ", other " << p.other
       << ", value '" << p.value << "', at '" << p.at << "'}";
}

namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The lines below two good ones ("slot = /dev/ttyUSB0", "job = mac") and the problems they
// make; `line` is the file's line number a problem names (0: none).
struct BadCase {
  // Shown by SCOPED_TRACE, so a failed check tells which case it came from.
  std::string name;
  std::vector<std::string> lines;
  struct Expected {
    Problem problem;
    // Slots count from 1. The good first line is slot 1, so a case's own first slot line is slot
    // 2; 0 means the problem belongs to no single slot.
    int slot = 0;
    // For a duplicate port, the earlier slot that already has it; 0 otherwise.
    int other = 0;
    // The offending text as it is reported, without the blanks around it: "  fast yes" comes back
    // as "fast yes".
    std::string value;
    int line = 0;
  };
  // Compared whole and in order, so a case also fails when the reader reports a problem beyond the
  // ones listed.
  std::vector<Expected> expected;
};

// The SHA-256 of the 64 bytes 0x11 the tests' program file holds (sha256sum's digits).
const std::string kProgramSha256 =
    "9aed5fce4bb60c40cb8a2983b43540adb4c8ac8aa1ef1f20de57526f9ed86e38";

// Each case is written to disk and read back through ReadStationFile, so the parsing, the checks
// on the settings and the line numbers are tested together. A bad file still counts as found; only
// usable() turns false.
TEST(StationFile, EachBadLineOrSettingIsNamedWithItsSlotAndLine) {
  TempDir dir;
  // Its digest is kProgramSha256. The pinned-file case sets a pin of 64 zeros and expects this
  // real digest as the reported value.
  const std::string program = dir.Write("fw.bin", std::string(64, '\x11'));
  // Only the name is built; nothing creates the file, which is what the missing-file case relies
  // on.
  const std::string absent = (dir.path() / "absent.bin").string();
  std::vector<std::string> seventeen;
  for (int i = 2; i <= 17; ++i) seventeen.push_back("slot = /dev/ttyUSB" + std::to_string(i));
  const std::vector<BadCase> cases = {
      {"unknown key", {"colour = red"}, {{Problem::BadLine, 0, 0, "colour = red", 3}}},
      {"no equals", {"  fast yes"}, {{Problem::BadLine, 0, 0, "fast yes", 3}}},
      {"empty port", {"slot =", "slot = /dev/ttyUSB2"}, {{Problem::EmptyPort, 2, 0, "", 3}}},
      {"same name twice",
       {"slot = /dev/ttyUSB1", "slot = /dev/ttyUSB0"},
       {{Problem::DuplicatePort, 3, 1, "/dev/ttyUSB0", 4}}},
      {"seventeen slots", seventeen, {{Problem::TooManySlots, 0, 0, "17", 18}}},
      {"bad job", {"job = erase"}, {{Problem::BadJob, 0, 0, "erase", 3}}},
      {"write without file", {"job = write"}, {{Problem::NoFile, 0, 0, "", 3}}},
      {"missing file",
       {"job = write", "file = " + absent},
       {{Problem::MissingFile, 0, 0, absent, 4}}},
      {"file is a folder",
       {"job = write", "file = " + dir.path().string()},
       {{Problem::MissingFile, 0, 0, dir.path().string(), 4}}},
      {"rate not a number", {"bitrate = fast"}, {{Problem::BadBitRate, 0, 0, "fast", 3}}},
      {"rate not selectable", {"bitrate = 12345"}, {{Problem::BadBitRate, 0, 0, "12345", 3}}},
      {"rate not made by the clock",
       {"bitrate = 115200"},
       {{Problem::BadBitRate, 0, 0, "115200", 3}}},
      {"fast neither yes nor no", {"fast = maybe"}, {{Problem::BadFast, 0, 0, "maybe", 3}}},
      {"verify neither yes nor no", {"verify = 1"}, {{Problem::BadVerify, 0, 0, "1", 3}}},
      {"wait too long", {"wait = 601"}, {{Problem::BadWait, 0, 0, "601", 3}}},
      {"wait negative", {"wait = -1"}, {{Problem::BadWait, 0, 0, "-1", 3}}},
      {"wait not a number", {"wait = 5s"}, {{Problem::BadWait, 0, 0, "5s", 3}}},
      {"board pattern not a pattern",
       {"board = F-[0-9"},
       {{Problem::BadBoardPattern, 0, 0, "F-[0-9", 3}}},
      {"board_required neither yes nor no",
       {"board_required = always"},
       {{Problem::BadBoardRequired, 0, 0, "always", 3}}},
      {"sha256 too short", {"sha256 = abc123"}, {{Problem::BadSha256, 0, 0, "abc123", 3}}},
      {"sha256 not hex",
       {"sha256 = " + std::string(63, 'a') + "g"},
       {{Problem::BadSha256, 0, 0, std::string(63, 'a') + "g", 3}}},
      {"pinned file changed",
       {"job = write", "file = " + program, "sha256 = " + std::string(64, '0')},
       {{Problem::FirmwareChanged, 0, 0, kProgramSha256, 5}}},
      {"full_screen neither yes nor no",
       {"full_screen = 1"},
       {{Problem::BadFullScreen, 0, 0, "1", 3}}},
      {"low_macs negative", {"low_macs = -1"}, {{Problem::BadLowMacs, 0, 0, "-1", 3}}},
      {"operator_scan neither yes nor no",
       {"operator_scan = 1"},
       {{Problem::BadOperatorScan, 0, 0, "1", 3}}},
      {"low_macs no number", {"low_macs = some"}, {{Problem::BadLowMacs, 0, 0, "some", 3}}},
      {"hook with an open quote",
       {"on_fail = \"/usr/bin/light red"},
       {{Problem::BadHook, 0, 0, "\"/usr/bin/light red", 3}}},
      {"hook without a command", {"on_pass ="}, {{Problem::BadHook, 0, 0, "", 3}}},
      {"auto neither yes nor no", {"auto = on"}, {{Problem::BadAuto, 0, 0, "on", 3}}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Both lines must stay valid and stay two in number: the expected line numbers count from
    // them, and a fault in them would add a problem to every case.
    std::string text = "slot = /dev/ttyUSB0\njob = mac\n";
    for (const std::string& line : c.lines) text += line + "\n";
    const std::string path = dir.Write("station", text);
    std::vector<StationProblem> expected;
    // Builds the place as the reader gives it, path then line, such as "<path>:3"; a problem
    // without a line gets an empty place.
    for (const BadCase::Expected& e : c.expected)
      expected.push_back({e.problem, e.slot, e.other, e.value,
                          e.line == 0 ? "" : path + ":" + std::to_string(e.line)});
    const StationRead read = ReadStationFile(path);
    EXPECT_TRUE(read.found);
    EXPECT_FALSE(read.usable());
    EXPECT_EQ(read.problems, expected);
  }
}

// Comments and blank lines are no problem in themselves. The missing slots have no line to point
// at, so the place is empty.
TEST(StationFile, NoSlotAtAllIsNoSlots) {
  TempDir dir;
  const StationRead read = ReadStationFile(dir.Write("station", "# empty\n\njob = mac\n"));
  EXPECT_TRUE(read.found);
  EXPECT_EQ(read.problems, (std::vector<StationProblem>{{Problem::NoSlots, 0, 0, "", ""}}));
}

// Calls Check on settings built here, not on a file, so no problem has a place. Ports are compared
// by what they lead to, not only by name.
TEST(StationFile, ALinkToAnotherSlotsPortIsADuplicate) {
  TempDir dir;
  test::PtyPair pty;
  const fs::path link = dir.path() / "by-id" / "usb-adapter-if00";
  test::MakeLink(pty.slave(), link);
  StationSettings settings;
  settings.job = StationJob::Mac;
  // Slot 3 reaches slot 1's device through the link. The name in between leads nowhere; it must
  // neither be reported nor keep slots 1 and 3 from being compared.
  settings.ports = {pty.slave(), "/dev/qm-no-such-port", link.string()};
  EXPECT_EQ(Check(settings),
            (std::vector<StationProblem>{{Problem::DuplicatePort, 3, 1, link.string(), ""}}));
  // In the other order it is again the later slot that is blamed, and the value is that slot's own
  // name, not the link.
  settings.ports = {link.string(), pty.slave()};
  EXPECT_EQ(Check(settings),
            (std::vector<StationProblem>{{Problem::DuplicatePort, 2, 1, pty.slave(), ""}}));
  // One name resolves and the other does not, so they cannot be the same port.
  settings.ports = {link.string(), "/dev/qm-no-such-port"};
  EXPECT_TRUE(Check(settings).empty());
}

TEST(StationFile, WhatIsWrittenReadsBackTheSame) {
  TempDir dir;
  // The file has to exist and match the pin set below, or reading back would report a problem and
  // usable() would be false.
  const std::string program = dir.Write("fw.bin", std::string(64, '\x11'));
  // None of these folders exists yet, so the first write has to make them.
  const fs::path path = dir.path() / "made" / "for" / "it" / "station";
  // The settings here and those of the second write differ in nearly all fields, so a value left
  // over from the first file would show in the comparison.
  StationSettings settings;
  settings.ports = {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_A-if00-port0", "/dev/ttyACM3"};
  settings.job = StationJob::Write;
  settings.file = program;
  settings.bit_rate = 38400;
  settings.fast = true;
  settings.wait_seconds = 45;
  settings.verify = true;
  settings.board = {"F-[0-9]{4}", true};
  settings.sha256 = kProgramSha256;
  settings.full_screen = true;
  settings.low_macs = 25;
  settings.auto_start = true;
  // The second command has quoted parts with spaces inside; the quotes must come back exactly as
  // given.
  settings.hooks = {"/usr/bin/light green", "\"/opt/line tools/light\" red 'two words'",
                    "/bin/buzz"};
  // An empty string means the write succeeded; otherwise it holds the error text.
  ASSERT_EQ(WriteStationFile(path, settings), "");
  // The newlines on both sides make this match a whole line, not part of a longer one.
  EXPECT_NE(test::ReadFile(path.string()).find("\nverify = yes\n"), std::string::npos);
  StationRead read = ReadStationFile(path);
  EXPECT_TRUE(read.usable()) << read.problems.size();
  EXPECT_EQ(read.settings, settings);

  // Written again over the old one, whole: the new settings, no file left beside it.
  settings.ports.pop_back();
  settings.job = StationJob::Mac;
  // The MAC job needs no program file, so the settings stay usable without one.
  settings.file.clear();
  settings.fast = false;
  settings.bit_rate = wire::kAutoBitRate;
  settings.wait_seconds = 0;
  settings.verify = false;
  settings.board = {};
  settings.sha256.clear();
  settings.full_screen = false;
  settings.low_macs = kDefaultLowMacs;
  settings.auto_start = false;
  settings.hooks = {};
  ASSERT_EQ(WriteStationFile(path, settings), "");
  // A verify that is off is left out of the file altogether, while the automatic bit rate is
  // written out as a word.
  EXPECT_EQ(test::ReadFile(path.string()).find("verify"), std::string::npos);
  EXPECT_NE(test::ReadFile(path.string()).find("\nbitrate = auto\n"), std::string::npos);
  read = ReadStationFile(path);
  EXPECT_TRUE(read.usable());
  EXPECT_EQ(read.settings, settings);
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(path.parent_path()))
    beside.push_back(entry.path());
  EXPECT_EQ(beside, std::vector<fs::path>{path});

  // The write + MAC job: its key and its program file, which it needs as the write job does.
  settings.job = StationJob::WriteMac;
  settings.file = program;
  ASSERT_EQ(WriteStationFile(path, settings), "");
  EXPECT_NE(test::ReadFile(path.string()).find("\njob = write_mac\n"), std::string::npos);
  read = ReadStationFile(path);
  EXPECT_TRUE(read.usable());
  EXPECT_EQ(read.settings, settings);
  // Without its program file the job must be refused. Only the presence of NoFile is asked for, so
  // other problems beside it would not fail this check.
  settings.file.clear();
  const std::vector<StationProblem> problems = Check(settings);
  EXPECT_TRUE(std::any_of(problems.begin(), problems.end(),
                          [](const StationProblem& p) { return p.problem == Problem::NoFile; }));

  // A folder that cannot be made: the system's words, nothing written.
  const std::string blocker = dir.Write("blocker", "x");
  // The parent is a regular file, so no folder can be made there, and the result must be a
  // non-empty error.
  EXPECT_NE(WriteStationFile(fs::path(blocker) / "station", settings), "");
}

// The two failures read differently. A missing file is no problem and leaves default settings, but
// it is still not usable, so callers must look at `found` to tell it from a bad file. A folder is
// found and gives one Unreadable problem whose place is the bare path without a line.
TEST(StationFile, AMissingFileIsNotFoundAndAFolderIsUnreadable) {
  TempDir dir;
  const StationRead missing = ReadStationFile(dir.path() / "nothing-here");
  EXPECT_FALSE(missing.found);
  EXPECT_TRUE(missing.problems.empty());
  EXPECT_EQ(missing.settings, StationSettings{});
  EXPECT_FALSE(missing.usable());

  const StationRead folder = ReadStationFile(dir.path());
  EXPECT_TRUE(folder.found);
  // Stops the test here if the count is wrong, because the lines below index the first problem.
  ASSERT_EQ(folder.problems.size(), 1u);
  EXPECT_EQ(folder.problems[0].problem, Problem::Unreadable);
  EXPECT_EQ(folder.problems[0].at, dir.path().string());
  EXPECT_FALSE(folder.problems[0].value.empty());
}

// An absolute XDG_CONFIG_HOME wins over HOME. A relative one is ignored, and the path falls back
// to .config under HOME.
TEST(StationFile, DefaultPathFollowsTheConfigFolder) {
  test::ScopedVariable home("HOME", "/home/op");
  {
    test::ScopedVariable config("XDG_CONFIG_HOME", "/etc/line-7");
    EXPECT_EQ(DefaultStationPath(), fs::path("/etc/line-7/qm5786/station"));
  }
  {
    test::ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(DefaultStationPath(), fs::path("/home/op/.config/qm5786/station"));
  }
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed before the
// function returns and the bytes are there for the next step.
void Put(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The names in `folder` other than `keep` and the cases' folder "other": what a write left.
std::vector<std::string> Others(const fs::path& folder, const std::string& keep) {
  std::vector<std::string> names;
  // Looks at one level only, but it does list names that start with a dot, so a leftover such as
  // ".state.new-123" is seen.
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name != keep && name != "other") names.push_back(name);
  }
  return names;
}

// Each case prepares a fresh folder, records what stands at the path, calls WriteOwnFile and
// checks the outcome. After a refusal the old entry must be untouched; after a write the path must
// be a regular file with the new bytes. In both, nothing else may be left in the folder.
TEST(StateFile, IsWrittenOnlyAsAFileOfOurOwnInAFolderOfOurOwn) {
  constexpr uid_t kNobody = 65534;
  // Decides how the case of another user's folder is set up, since only root can give a folder
  // away.
  const bool root = ::geteuid() == 0;
  struct Case {
    const char* name;
    // Prepares `dir` and returns the state file's path; the other files made are kept apart.
    std::function<fs::path(const fs::path& dir)> prepare;
    ledger::Fault fault;  // what refuses it; None with written: it was written
    // True when WriteOwnFile should return no reason. The fault and the place are then not
    // compared.
    bool written;
    std::string place;  // "folder" or "file": what the refusal is about
  };
  const Case cases[] = {
      {"a new file", [](const fs::path& dir) { return dir / "state"; }, ledger::Fault::None, true,
       ""},
      {"our own file, replaced",
       [](const fs::path& dir) {
         Put((dir / "state").string(), "old\n");
         return dir / "state";
       },
       ledger::Fault::None, true, ""},
      {"a write that died left its new file",
       [](const fs::path& dir) {
         // The name carries this process's own number, as if an earlier process with the same
         // number had died halfway. The write must still succeed, and the check with Others needs
         // this file to be gone afterwards.
         Put((dir / (".state.new-" + std::to_string(::getpid()))).string(), "half");
         return dir / "state";
       },
       ledger::Fault::None, true, ""},
      {"a link to another file",
       [](const fs::path& dir) {
         // The target lies in "other", which Others skips, so it does not count as something the
         // write left. Its content is read again later to show that nothing went through the link.
         fs::create_directory(dir / "other");
         Put((dir / "other" / "target").string(), "keep\n");
         test::MakeLink(dir / "other" / "target", dir / "state");
         return dir / "state";
       },
       ledger::Fault::FileIsLink, false, "file"},
      {"a link to nothing",
       [](const fs::path& dir) {
         // "made" is never created here. If it exists after the call, the write followed the link.
         fs::create_directory(dir / "other");
         test::MakeLink(dir / "other" / "made", dir / "state");
         return dir / "state";
       },
       ledger::Fault::FileIsLink, false, "file"},
      {"a FIFO",
       [](const fs::path& dir) {
         // The FIFO is this user's own with mode 0600, so only its kind can refuse it. Opening one
         // for writing the plain way would wait until a reader came.
         EXPECT_EQ(::mkfifo((dir / "state").c_str(), 0600), 0);
         return dir / "state";
       },
       ledger::Fault::FileNotAFile, false, "file"},
      {"a folder",
       [](const fs::path& dir) {
         fs::create_directory(dir / "state");
         return dir / "state";
       },
       ledger::Fault::FileNotAFile, false, "file"},
      {"a folder others may write",
       [](const fs::path& dir) {
         fs::create_directory(dir / "open");
         // Set in a separate step because the mode given when a folder is made is cut down by the
         // umask.
         fs::permissions(dir / "open", fs::perms::all);
         return dir / "open" / "state";
       },
       ledger::Fault::FolderOpenToOthers, false, "folder"},
      {"another user's folder",
       [root](const fs::path& dir) {
         // Without root the test cannot change an owner, so it names a file directly under "/",
         // which is refused because of that folder's owner.
         if (!root) return fs::path("/qm5786-state");  // the root folder is root's
         fs::create_directory(dir / "theirs");
         EXPECT_EQ(::chown((dir / "theirs").c_str(), kNobody, kNobody), 0);
         return dir / "theirs" / "state";
       },
       ledger::Fault::NotOwned, false, "folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const fs::path path = c.prepare(dir.path());
    const fs::path folder = path.parent_path();
    struct stat before {};
    // lstat looks at the entry itself. With stat, a link to nothing would seem absent and a link
    // to a file would be recorded as its target.
    const bool existed = ::lstat(path.c_str(), &before) == 0;
    const std::optional<ledger::Why> why = ledger::WriteOwnFile(path.string(), "slot=1\n");
    EXPECT_EQ(!why, c.written);
    if (why) {
      EXPECT_EQ(why->fault, c.fault);
      // The reason must name the exact path at fault: the folder when that is refused, or else the
      // state file.
      EXPECT_EQ(why->place, c.place == "folder" ? folder.string() : path.string());
      // Left as it was: the same kind of thing, and no new file beside it.
      struct stat after {};
      ASSERT_EQ(::lstat(path.c_str(), &after) == 0, existed);
      if (existed) {
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        // The same inode shows that the entry was not swapped for a new one of the same kind.
        EXPECT_EQ(after.st_ino, before.st_ino);
      }
      if (fs::exists(dir.path() / "other" / "target")) {
        EXPECT_EQ(test::ReadFile((dir.path() / "other" / "target").string()), "keep\n");
      }
      EXPECT_FALSE(fs::exists(dir.path() / "other" / "made"));
    } else {
      // symlink_status does not follow links, so a link to a regular file would fail here.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path)));
      EXPECT_EQ(test::ReadFile(path.string()), "slot=1\n");
    }
    // The root folder is left out because it holds the system's own entries, which Others would
    // report.
    if (fs::exists(folder) && folder.string() != "/") {
      EXPECT_EQ(Others(folder, path.filename().string()), std::vector<std::string>{});
    }
  }
}

TEST(StateFile, ADeviceIsNeverReplaced) {
  // /dev/null as the state file: the folder is root's, so as root it is the device that
  // refuses it, and as anyone else the folder.
  const std::optional<ledger::Why> why = ledger::WriteOwnFile("/dev/null", "slot=1\n");
  ASSERT_TRUE(why);
  EXPECT_EQ(why->fault, ::geteuid() == 0 ? ledger::Fault::FileNotAFile : ledger::Fault::NotOwned);
  // Looks again after the refusal: a replaced entry would be a regular file, no longer a character
  // device.
  struct stat st {};
  ASSERT_EQ(::lstat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The folder is this user's own and only the file is not, so the refusal must come from the file's
// owner.
TEST(StateFile, AFileOfAnotherUserIsNotReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a file to another user";
  TempDir dir;
  const fs::path path = dir.path() / "state";
  Put(path.string(), "theirs\n");
  ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
  const std::optional<ledger::Why> why = ledger::WriteOwnFile(path.string(), "slot=1\n");
  ASSERT_TRUE(why);
  EXPECT_EQ(why->fault, ledger::Fault::NotOwned);
  // For this fault the number is the user ID of the owner that was found.
  EXPECT_EQ(why->number, 65534);
  // Root could have overwritten the file whatever its permissions, so the old content shows that
  // the refusal came before any write.
  EXPECT_EQ(test::ReadFile(path.string()), "theirs\n");
}

}  // namespace
}  // namespace qm::station
