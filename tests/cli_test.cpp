// qm5786cli write and mac over real pseudo-terminals against qm5786sim.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::Child;
using test::ReadFile;
using test::SimProcess;
using test::TempDir;

struct Cli {
  int status;
  std::string err;
};

Cli RunCli(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), QM_CLI);
  std::string out = (dir.path() / "out.txt").string();
  std::string err = (dir.path() / "err.txt").string();
  Child child(args, out, err);
  int status = child.Wait();
  return {status, ReadFile(err)};
}

// Waits until the file exists with the size (a session's dump is written as it ends).
std::string AwaitDump(const std::string& path, std::size_t size) {
  for (int i = 0; i < 250; ++i) {
    std::string d = ReadFile(path);
    if (d.size() == size) return d;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return ReadFile(path);
}

std::string RandomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto& c : s) c = static_cast<char>(rng());
  return s;
}

const std::string kWriteDone =
    "status: ファイル読み込み中\n"
    "status: 初期化準備中\n"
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
  Cli r = RunCli(dir, {"write", "--port", sim.port(), mot});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kWriteDone);
  std::string flash = AwaitDump(dump, 524288);
  ASSERT_EQ(flash.size(), 524288u);
  EXPECT_EQ(flash.substr(0, 1000), image);
  EXPECT_EQ(flash.find_first_not_of('\xFF', 1000), std::string::npos);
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
            "status: ファイル読み込み中\n"
            "status: 初期化準備中\n"
            "status:    書き込み中\n"
            "error: 書き込みがキャンセルされました。\n"
            "warning: 書き込みが中断されました。\n電源を入れ直してください。\n");

  // The port was released and the next job starts afresh.
  std::filesystem::remove(dump);
  Cli r = RunCli(dir, {"write", "--port", sim.port(), bin});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, kWriteDone);
  EXPECT_EQ(AwaitDump(dump, 524288).substr(0, image.size()), image);
}

TEST(CliWrite, DeviceFaultGivesItsMessagesAndExitOne) {
  TempDir dir;
  std::string bin = dir.Write("fw.bin", RandomBytes(500, 3));
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "record-error=2:11"});
  Cli r = RunCli(dir, {"write", "--port", sim.port(), bin});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "status: ファイル読み込み中\n"
            "status: 初期化準備中\n"
            "status:    書き込み中\n"
            "warning: 書き込みエラーです。(11)\n"
            "warning: 書き込みが中断されました。\n電源を入れ直してください。\n");
}

TEST(CliMac, WritesTheUserBootImageWithTheMac) {
  TempDir dir;
  std::string dump = (dir.path() / "boot.bin").string();
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--dump-user-boot-mat", dump});
  Cli r = RunCli(dir, {"mac", "--port", sim.port(), "--yes", "a:B:0f"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err,
            "confirmation: この処理を実行するとユーザプログラムは消去されます。\n"
            "QM5786のUSBポートからMAC設定はできません。\n"
            "status: MAC設定準備中\n"
            "status: 初期化準備中\n"
            "status:    書き込み中\n"
            "information: MAC設定が終了しました。\n");
  std::string flash = AwaitDump(dump, 8192);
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
  EXPECT_EQ(stdout_text, "6\n");
  EXPECT_EQ(ReadFile(out), std::string("\xAA\xBB\xFF\xFF\xCC\xDD", 6));
  // The same text named .bin is a binary image of its own bytes.
  std::string bin = dir.Write("fw.bin", ReadFile(mot));
  ASSERT_EQ(test::RunCommand(std::string(QM_CLI) + " image " + bin, &stdout_text), 0);
  EXPECT_EQ(stdout_text, std::to_string(ReadFile(mot).size()) + "\n");
  Cli bad = RunCli(dir, {"image", dir.Write("notes.s", "hello\n")});
  EXPECT_EQ(bad.status, 1);
  EXPECT_EQ(bad.err, "error: プログラムファイル読み込みに失敗しました。\n");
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
        {{"frobnicate"}, 2, "usage"},
        {{"image"}, 2, "usage"},
        {{"write", "--port", (dir.path() / "COM7").string(), bin}, 1, "COM7は使用できません。"},
    };
    for (const auto& c : cases) {
      Cli r = RunCli(dir, c.args);
      EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.args.back();
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(transcript), "");  // the device never saw a session
}

}  // namespace
}  // namespace qm
