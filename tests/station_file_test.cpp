// The station file: what each bad line or bad setting is reported as (with its slot and line),
// a duplicate port seen through a link, a round trip through WriteStationFile, and a file that
// is not there.
#include "station/station_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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
  // Printed through SCOPED_TRACE, so a failed check tells which row of the table it came from.
  std::string name;
  std::vector<std::string> lines;
  struct Expected {
    Problem problem;
    // Slots count from 1 in file order, the good line being slot 1; 0 means the problem belongs to
    // no single slot.
    int slot = 0;
    // The earlier slot that a duplicate repeats, 0 for the other problems: with ttyUSB0 in slot 1
    // and again in slot 3, slot is 3 and other is 1.
    int other = 0;
    std::string value;
    int line = 0;
  };
  std::vector<Expected> expected;
};

// Each case builds a whole file and compares the whole problem list, so an extra problem fails the
// test just as a missing one does.
TEST(StationFile, EachBadLineOrSettingIsNamedWithItsSlotAndLine) {
  TempDir dir;
  const std::string program = dir.Write("fw.bin", std::string(64, '\x11'));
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
      {"fast neither yes nor no", {"fast = maybe"}, {{Problem::BadFast, 0, 0, "maybe", 3}}},
      {"wait too long", {"wait = 601"}, {{Problem::BadWait, 0, 0, "601", 3}}},
      {"wait negative", {"wait = -1"}, {{Problem::BadWait, 0, 0, "-1", 3}}},
      {"wait not a number", {"wait = 5s"}, {{Problem::BadWait, 0, 0, "5s", 3}}},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Ends in a newline, so the case's lines start on a line of their own and their numbers hold.
    std::string text = "slot = /dev/ttyUSB0\njob = mac\n";
    for (const std::string& line : c.lines) text += line + "\n";
    const std::string path = dir.Write("station", text);
    std::vector<StationProblem> expected;
    // Turns the line number into the "path:line" text that a problem carries in `at`; 0 becomes an
    // empty text.
    for (const BadCase::Expected& e : c.expected)
      expected.push_back({e.problem, e.slot, e.other, e.value,
                          e.line == 0 ? "" : path + ":" + std::to_string(e.line)});
    const StationRead read = ReadStationFile(path);
    // A file with bad contents still counts as found; only usable() tells whether it can be worked
    // with.
    EXPECT_TRUE(read.found);
    EXPECT_FALSE(read.usable());
    EXPECT_EQ(read.problems, expected);
  }
}

// The comment and the blank line must pass without a BadLine. A missing slot has no line to point
// at, so `at` stays empty even though the settings came from a file.
TEST(StationFile, NoSlotAtAllIsNoSlots) {
  TempDir dir;
  const StationRead read = ReadStationFile(dir.Write("station", "# empty\n\njob = mac\n"));
  EXPECT_TRUE(read.found);
  EXPECT_EQ(read.problems, (std::vector<StationProblem>{{Problem::NoSlots, 0, 0, "", ""}}));
}

// Check is called on settings built in memory, so `at` is empty in the problems it gives.
TEST(StationFile, ALinkToAnotherSlotsPortIsADuplicate) {
  TempDir dir;
  test::PtyPair pty;
  const fs::path link = dir.path() / "by-id" / "usb-adapter-if00";
  test::MakeLink(pty.slave(), link);
  StationSettings settings;
  settings.job = StationJob::Mac;
  // Slot 3 reaches the same device as slot 1 through the link. The port between them does not
  // exist; it must neither be reported nor stop the comparison of the others.
  settings.ports = {pty.slave(), "/dev/qm-no-such-port", link.string()};
  EXPECT_EQ(Check(settings),
            (std::vector<StationProblem>{{Problem::DuplicatePort, 3, 1, link.string(), ""}}));
  // With the order turned round it is still the later slot that is reported, with its port as it
  // was written and not as the link resolves.
  settings.ports = {link.string(), pty.slave()};
  EXPECT_EQ(Check(settings),
            (std::vector<StationProblem>{{Problem::DuplicatePort, 2, 1, pty.slave(), ""}}));
  // A link and a port that is not there are no duplicates, and an absent port alone is no problem.
  settings.ports = {link.string(), "/dev/qm-no-such-port"};
  EXPECT_TRUE(Check(settings).empty());
}

TEST(StationFile, WhatIsWrittenReadsBackTheSame) {
  TempDir dir;
  // The file has to exist: reading a write job back whose file is missing would give MissingFile
  // and make the settings unusable.
  const std::string program = dir.Write("fw.bin", std::string(64, '\x11'));
  // None of these folders exists yet, so the writer has to make the whole chain.
  const fs::path path = dir.path() / "made" / "for" / "it" / "station";
  StationSettings settings;
  // The order is part of what is compared, since a port's place in the list is its slot number.
  settings.ports = {"/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_A-if00-port0", "/dev/ttyACM3"};
  settings.job = StationJob::Write;
  settings.file = program;
  settings.bit_rate = 38400;
  settings.fast = true;
  settings.wait_seconds = 45;
  // An empty text means success; anything else is the reason for the failure.
  ASSERT_EQ(WriteStationFile(path, settings), "");
  StationRead read = ReadStationFile(path);
  EXPECT_TRUE(read.usable()) << read.problems.size();
  EXPECT_EQ(read.settings, settings);

  // Written again over the old one, whole: the new settings, no file left beside it.
  settings.ports.pop_back();
  // A MAC job needs no file, so the cleared path must still read back as usable. These settings
  // also take less room than the first ones, so old text left behind the new would show.
  settings.job = StationJob::Mac;
  settings.file.clear();
  settings.fast = false;
  settings.bit_rate = 9600;
  // Zero is accepted, while -1 is refused in the table above.
  settings.wait_seconds = 0;
  ASSERT_EQ(WriteStationFile(path, settings), "");
  read = ReadStationFile(path);
  EXPECT_TRUE(read.usable());
  EXPECT_EQ(read.settings, settings);
  // Lists the folder after two writes; a temporary file left behind by either would appear as a
  // second entry.
  std::vector<fs::path> beside;
  for (const auto& entry : fs::directory_iterator(path.parent_path()))
    beside.push_back(entry.path());
  EXPECT_EQ(beside, std::vector<fs::path>{path});

  // A folder that cannot be made: the system's words, nothing written.
  const std::string blocker = dir.Write("blocker", "x");
  // The parent is a regular file, so no folder can be made there and the write has to return a
  // reason.
  EXPECT_NE(WriteStationFile(fs::path(blocker) / "station", settings), "");
}

TEST(StationFile, AMissingFileIsNotFoundAndAFolderIsUnreadable) {
  TempDir dir;
  // A missing file is no problem in itself: the list is empty and the settings are the defaults.
  // It is not usable either, so an empty problem list alone does not mean usable.
  const StationRead missing = ReadStationFile(dir.path() / "nothing-here");
  EXPECT_FALSE(missing.found);
  EXPECT_TRUE(missing.problems.empty());
  EXPECT_EQ(missing.settings, StationSettings{});
  EXPECT_FALSE(missing.usable());

  // The path exists, so it is found, but it cannot be read as a file. `at` is the bare path, as no
  // line was reached.
  const StationRead folder = ReadStationFile(dir.path());
  EXPECT_TRUE(folder.found);
  // Stops the test here if the count is off, because the checks below index the first problem.
  ASSERT_EQ(folder.problems.size(), 1u);
  EXPECT_EQ(folder.problems[0].problem, Problem::Unreadable);
  EXPECT_EQ(folder.problems[0].at, dir.path().string());
  EXPECT_FALSE(folder.problems[0].value.empty());
}

TEST(StationFile, DefaultPathFollowsTheConfigFolder) {
  test::ScopedVariable home("HOME", "/home/op");
  {
    // An absolute folder is taken before HOME, which stays set through both blocks.
    test::ScopedVariable config("XDG_CONFIG_HOME", "/etc/line-7");
    EXPECT_EQ(DefaultStationPath(), fs::path("/etc/line-7/qm5786/station"));
  }
  {
    // The XDG rules have relative paths ignored, so the path falls back to .config under HOME.
    test::ScopedVariable config("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(DefaultStationPath(), fs::path("/home/op/.config/qm5786/station"));
  }
}

}  // namespace
}  // namespace qm::station
