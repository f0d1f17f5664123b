// qm5786cli with program files of each format, ELF and empty files, and the MAC's forms; what
// --json tells of a job: the time of each event, the device code read after a --wait, the
// board and the ledger's number for the job.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "tests/cli_run.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using nlohmann::json;
using test::AwaitFileSize;
using test::RandomBytes;
using test::ReadFile;
using test::SimProcess;
using test::TempDir;

using CliRun = test::CliOutput;

CliRun RunCli(const TempDir& dir, const std::vector<std::string>& args) {
  return test::RunCliCollected(dir.path(), args);
}

// The JSON event of the name in the output's lines; null when there is none.
json EventNamed(const std::string& out, const std::string& name) {
  // Reads the output line by line and returns the first event of that name. With exceptions turned
  // off, a line that isn't JSON comes back discarded and is skipped. An object without an "event"
  // key yields null there, which equals no name.
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    json event = json::parse(line, nullptr, false);
    if (!event.is_discarded() && event["event"] == name) return event;
  }
  return nullptr;
}

const std::string kLoadFailed = "error: プログラムファイル読み込みに失敗しました。\n";

TEST(CliImageFormats, ImageNamesTheFormatAndRefusesElfAndEmpty) {
  TempDir dir;
  const std::string bytes = RandomBytes(5000, 31) + "\x42";
  const std::string bin = dir.Write("fw.bin", bytes);
  const std::string hex = (dir.path() / "fw.hex").string();
  const std::string s19 = (dir.path() / "fw.s19").string();
  const std::string elf = (dir.path() / "fw.elf").string();
  ASSERT_EQ(test::RunCommand("objcopy -I binary -O ihex " + bin + " " + hex), 0);
  ASSERT_EQ(test::RunCommand("srec_cat " + bin + " -binary -o " + s19 + " -motorola"), 0);
  ASSERT_EQ(test::RunCommand("objcopy -I binary -O elf32-little " + bin + " " + elf), 0);
  const std::string out = (dir.path() / "image.out").string();
  const struct {
    std::string file;
    std::string printed;
  } loads[] = {
      {hex, "5001 (Intel HEX)\n"}, {s19, "5001 (S-record)\n"}, {bin, "5001 (raw binary)\n"}};
  for (const auto& c : loads) {
    const CliRun r = RunCli(dir, {"image", c.file, "--output", out});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.printed);
    EXPECT_EQ(ReadFile(out), bytes) << c.file;
  }

  const struct {
    std::vector<std::string> args;
    int status;
    std::string out;
    std::string err;
  } refusals[] = {
      {{"image", elf},
       1,
       "",
       kLoadFailed +
           "ELF形式のファイルは書き込めません。objcopy -O srec などで .mot に変換してください。\n"},
      {{"image", dir.Write("empty.bin", "")},
       1,
       "",
       kLoadFailed +
           "the image is empty: the job would only erase the flash; --allow-empty does that\n"},
      {{"image", "--allow-empty", dir.Write("empty.bin", "")}, 0, "0 (raw binary)\n", ""},
      // Intel HEX with a wrong checksum: the reader refuses it, and the reason names the line.
      {{"image", dir.Write("bad.hex", ":0100000000FF\n:0100000000FE\n:00000001FF\n")},
       1,
       "",
       kLoadFailed + "reason: line 2: checksum error\n"},
  };
  for (const auto& c : refusals) {
    const CliRun r = RunCli(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args.back();
    EXPECT_EQ(r.out, c.out) << c.args.back();
    EXPECT_EQ(r.err, c.err) << c.args.back();
  }
}

TEST(CliImageFormats, WriteProgramsIntelHexAndRefusesAnEmptyImage) {
  TempDir dir;
  const std::string bytes = RandomBytes(3000, 32) + "\x42";
  const std::string bin = dir.Write("fw.bin", bytes);
  const std::string hex = (dir.path() / "fw.ihx").string();
  // The offset leaves a gap of 256 bytes before the data, which lets the test check addresses as
  // well as content.
  ASSERT_EQ(test::RunCommand("srec_cat " + bin + " -binary -offset 0x100 -o " + hex + " -intel"),
            0);
  const std::string dump = (dir.path() / "user").string();
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--dump-user-mat", dump});
  CliRun r = RunCli(dir, {"write", "--port", sim.port(), "--json", hex});
  // The checks below need the events and the dump of a finished job, so a failed run stops the
  // test.
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(r.err.starts_with("status: ファイル読み込み中 (Intel HEX)\n")) << r.err;
  const json start = EventNamed(r.out, "start");
  EXPECT_EQ(start["format"], "Intel HEX");
  // The gap counts as part of the image: 256 + 3001 = 3257 bytes.
  EXPECT_EQ(start["bytes"], 0x100 + bytes.size());
  // The simulator is a process of its own, so the dump is awaited at its full 512 KiB rather than
  // read at once.
  std::string flash = AwaitFileSize(dump, 524288);
  ASSERT_EQ(flash.size(), 524288u);
  // The gap must read as FF, the value of erased flash, and the data must start right after it at
  // 0x100.
  EXPECT_EQ(flash.substr(0, 0x100), std::string(0x100, '\xFF'));
  EXPECT_EQ(flash.substr(0x100, bytes.size()), bytes);

  // An empty file is refused before any port is opened (this one does not exist); with
  // --allow-empty the job goes on to the port.
  const std::string empty = dir.Write("empty.bin", "");
  const std::string missing = (dir.path() / "COM9").string();
  r = RunCli(dir, {"write", "--port", missing, empty});
  EXPECT_EQ(r.status, 1);
  // Comparing the whole of stderr proves that no warning about the port was printed, so the
  // refusal came first.
  EXPECT_EQ(r.err, "status: ファイル読み込み中 (raw binary)\n" + kLoadFailed +
                       "the image is empty: the job would only erase the flash; --allow-empty "
                       "does that\n");
  r = RunCli(dir, {"write", "--port", missing, "--allow-empty", empty});
  EXPECT_EQ(r.status, 1);
  // Both runs exit with 1, so only the port's warning shows that this one got past the empty
  // image.
  EXPECT_NE(r.err.find("warning: " + missing + "は使用できません。\n"), std::string::npos) << r.err;
}

// The line after the message says what is wrong: the file's fault and its line, before any port
// is opened; an inquiry reply cut short, with the bytes that came.
TEST(CliImageFormats, WriteSaysWhyAFileOrAnInquiryFailed) {
  TempDir dir;
  const std::string missing = (dir.path() / "COM9").string();
  const std::string hex = dir.Write("bad.hex", ":0100000000FF\n:0100000000FE\n:00000001FF\n");
  CliRun r = RunCli(dir, {"write", "--port", missing, hex});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "status: ファイル読み込み中 (Intel HEX)\n" + kLoadFailed +
                       "reason: line 2: checksum error\n");

  const std::string bin = dir.Write("fw.bin", RandomBytes(300, 33));
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "inquiry-short"});
  r = RunCli(dir, {"write", "--port", sim.port(), bin});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "status: ファイル読み込み中 (raw binary)\n"
            "status: 初期化準備中\n"
            "warning: サポートしていないデバイスです。\n"
            "warning: 書き込みが中断されました。\n電源を入れ直してください。\n"
            "reason: the inquiry reply is cut short: 6 of 8 bytes came (30 0C 01 0A 30 31)\n");
}

TEST(CliJson, AWaitedBoardsCodeAndTheResultsBoardAndJob) {
  TempDir dir;
  test::ScopedVariable data("XDG_DATA_HOME", (dir.path() / "data").string());
  test::ScopedVariable config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  const std::string ledger = (dir.path() / "jobs.sqlite").string();
  ASSERT_EQ(
      RunCli(dir, {"ledger", "init", "--range", "12:00:00-12:00:0F", "--ledger", ledger}).status,
      0);
  const std::string bin = dir.Write("fw.bin", RandomBytes(300, 34));
  // The board is seated 2.5 s after the port opens: the countdown lets the start event out
  // before the device code is known.
  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "seated-late=2500"});
  const CliRun r = RunCli(dir, {"write", "--port", sim.port(), "--wait", "60", "--json", "--board",
                                "B-7", "--ledger", ledger, bin});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("device: 0101\n"), std::string::npos) << r.err;
  std::vector<json> events;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) events.push_back(json::parse(line));
  ASSERT_GE(events.size(), 3u) << r.out;
  const std::regex utc_ms(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  std::string last_time;
  for (const json& e : events) {
    const std::string time = e.value("time", "");
    EXPECT_TRUE(std::regex_match(time, utc_ms)) << e.dump();
    EXPECT_GE(time, last_time) << e.dump();  // such times sort as text
    last_time = time;
  }
  EXPECT_EQ(events.front()["event"], "start");
  EXPECT_EQ(events.front()["device_code"], nullptr);
  const json device = EventNamed(r.out, "device");
  EXPECT_EQ(device["device_code"], "0101") << r.out;
  const json result = EventNamed(r.out, "result");
  EXPECT_EQ(result["outcome"], "ok");
  EXPECT_EQ(result["device_code"], "0101");
  EXPECT_EQ(result["board"], "B-7");
  EXPECT_EQ(result["job"], 1) << "the ledger's first job";

  // Without a ledger and a board: both null.
  SimProcess again({"--no-announce", "--no-pace", "--erase-ms", "0"});
  const CliRun unrecorded =
      RunCli(dir, {"write", "--port", again.port(), "--json", "--no-ledger", bin});
  ASSERT_EQ(unrecorded.status, 0) << unrecorded.err;
  const json none = EventNamed(unrecorded.out, "result");
  EXPECT_EQ(none["board"], nullptr);
  EXPECT_EQ(none["job"], nullptr);
  EXPECT_EQ(EventNamed(unrecorded.out, "device"), nullptr);  // the start event had the code
  EXPECT_EQ(EventNamed(unrecorded.out, "start")["device_code"], "0101");
}

// --verify on the command line: the result event says verified and carries the device's total
// of the user MAT after the end record (the image, then 0xFF to the area's end); without it both
// are null. With several ports the summary says which passes were verified.
TEST(CliJson, AVerifiedWriteCarriesTheDevicesTotal) {
  TempDir dir;
  test::ScopedVariable data("XDG_DATA_HOME", (dir.path() / "data").string());
  test::ScopedVariable config("XDG_CONFIG_HOME", (dir.path() / "config").string());
  const std::string image = RandomBytes(300, 35);
  const std::string bin = dir.Write("fw.bin", image);
  std::uint32_t total = 0xFF * (0x80000 - static_cast<std::uint32_t>(image.size()));
  for (const char c : image) total += static_cast<std::uint8_t>(c);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(total));

  SimProcess sim({"--no-announce", "--no-pace", "--erase-ms", "0"});
  const CliRun verified =
      RunCli(dir, {"write", "--port", sim.port(), "--verify", "--json", "--no-ledger", bin});
  ASSERT_EQ(verified.status, 0) << verified.err;
  const json result = EventNamed(verified.out, "result");
  EXPECT_EQ(result["outcome"], "ok");
  EXPECT_EQ(result["verified"], true);
  EXPECT_EQ(result["device_total"], hex);

  const CliRun plain = RunCli(dir, {"write", "--port", sim.port(), "--json", "--no-ledger", bin});
  ASSERT_EQ(plain.status, 0) << plain.err;
  const json unverified = EventNamed(plain.out, "result");
  EXPECT_EQ(unverified["verified"], nullptr);
  EXPECT_EQ(unverified["device_total"], nullptr);

  SimProcess good({"--no-announce", "--no-pace", "--erase-ms", "0"});
  SimProcess stuck({"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "stuck-bit=1:FF"});
  const CliRun two = RunCli(dir, {"write", "--port", good.port(), "--port", stuck.port(),
                                  "--verify", "--no-ledger", bin});
  EXPECT_EQ(two.status, 1) << two.err;
  const std::size_t good_row = two.err.rfind(good.port());
  const std::size_t stuck_row = two.err.rfind(stuck.port());
  ASSERT_NE(good_row, std::string::npos) << two.err;
  ASSERT_NE(stuck_row, std::string::npos) << two.err;
  const auto row = [&two](std::size_t at) {
    return two.err.substr(at, two.err.find('\n', at) - at);
  };
  EXPECT_NE(row(good_row).find("(verified)"), std::string::npos) << two.err;
  EXPECT_NE(row(stuck_row).find("verify_failed"), std::string::npos) << two.err;
  EXPECT_EQ(row(stuck_row).find("(verified)"), std::string::npos) << two.err;
}

// write --next: the firmware and the ledger's next MAC in one session. A device that refuses
// the second selection keeps the firmware, the job ends second_area_refused and the MAC, never
// sent, goes back to the ledger: the next board gets it, both areas verified. The summary of
// several ports says which areas each job wrote.
TEST(CliWriteMac, FirmwareAndMacInOneSession) {
  TempDir dir;
  const std::string image = RandomBytes(1000, 41);
  const std::string bin = dir.Write("fw.bin", image);
  const std::string ledger = (dir.path() / "line.sqlite").string();
  ASSERT_EQ(
      RunCli(dir, {"ledger", "init", "--range", "12:00:00-12:00:0F", "--ledger", ledger}).status,
      0);

  SimProcess refusing(
      {"--no-announce", "--no-pace", "--erase-ms", "0", "--fault", "second-select-refuse"});
  const CliRun refused = RunCli(dir, {"write", "--port", refusing.port(), "--next", "--json",
                                      "--board", "E-1", "--ledger", ledger, bin});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("warning: 2番目のエリア（ユーザブートマット）の選択エラーです。\n"
                             "ファームウェアのみ書き込まれ、MACアドレスは書き込まれていません。\n"),
            std::string::npos)
      << refused.err;
  const json start = EventNamed(refused.out, "start");
  EXPECT_EQ(start["job"], "write_mac");
  EXPECT_EQ(start["bytes"], 1000);
  const json refusal = EventNamed(refused.out, "result");
  EXPECT_EQ(refusal["outcome"], "second_area_refused");
  EXPECT_EQ(refusal["written"], json::array({"user"}));

  const std::string user_mat = (dir.path() / "user.bin").string();
  const std::string user_boot_mat = (dir.path() / "boot.bin").string();
  SimProcess good({"--no-announce", "--no-pace", "--erase-ms", "0", "--dump-user-mat", user_mat,
                   "--dump-user-boot-mat", user_boot_mat});
  const CliRun both = RunCli(dir, {"write", "--port", good.port(), "--next", "--verify", "--json",
                                   "--board", "E-2", "--ledger", ledger, bin});
  ASSERT_EQ(both.status, 0) << both.err;
  const json result = EventNamed(both.out, "result");
  EXPECT_EQ(result["outcome"], "ok");
  EXPECT_EQ(result["mac"], "AA:5C:2E:12:00:00");  // given back by the refused job
  EXPECT_EQ(result["written"], json::array({"user", "user_boot"}));
  EXPECT_EQ(result["verified"], true);
  EXPECT_TRUE(result["device_total"].is_string());
  EXPECT_TRUE(result["user_boot_device_total"].is_string());
  EXPECT_EQ(AwaitFileSize(user_mat, 524288).substr(0, 1000), image);
  EXPECT_EQ(AwaitFileSize(user_boot_mat, 8192).substr(4, 6),
            std::string("\xAA\x5C\x2E\x12\x00\x00", 6));

  const CliRun two = RunCli(dir, {"write", "--port", good.port(), "--port", refusing.port(),
                                  "--next", "--ledger", ledger, bin});
  EXPECT_EQ(two.status, 1) << two.err;
  const auto row = [&two](const std::string& port) {
    const std::size_t at = two.err.rfind(port);
    return at == std::string::npos ? std::string()
                                   : two.err.substr(at, two.err.find('\n', at) - at);
  };
  EXPECT_NE(row(good.port()).find("(written: user MAT, user boot MAT)"), std::string::npos)
      << two.err;
  EXPECT_NE(row(refusing.port()).find("second_area_refused"), std::string::npos) << two.err;
  EXPECT_NE(row(refusing.port()).find("(written: user MAT only)"), std::string::npos) << two.err;
}

TEST(CliImageFormats, MacTakesTheFormsThePasteTakes) {
  TempDir dir;
  const std::string missing = (dir.path() / "COM9").string();
  // Seven spellings of one address: with or without the AA:5C:2E prefix, with colons, dashes or no
  // separator, in either case. In "12:0:a" the single digits are padded to 00 and 0A.
  const char* same[] = {"12:00:0A", "12:0:a",   "AA:5C:2E:12:00:0A", "AA5C2E12000A",
                        "12000a",   "12-00-0A", "aa-5c-2e-12-00-0a"};
  for (const char* mac : same) {
    const CliRun r = RunCli(dir, {"mac", "--port", missing, "--yes", "--no-ledger", "--json", mac});
    EXPECT_EQ(r.status, 1) << mac << r.err;  // the port, not the MAC, ends the job
    // The result event is printed even though the job fails, and it carries the MAC in its full
    // upper-case form.
    EXPECT_EQ(EventNamed(r.out, "result")["mac"], "AA:5C:2E:12:00:0A") << mac;
  }
  // In turn: a first byte other than AA, four digits instead of six, a digit that isn't
  // hexadecimal, and four groups where three or six are taken. Status 2 sets a bad argument apart
  // from the 1 of an unusable port.
  for (const char* mac : {"AB:5C:2E:12:00:0A", "1200", "12:00:0G", "12:00:0A:00"}) {
    const CliRun r = RunCli(dir, {"mac", "--port", missing, "--yes", "--no-ledger", mac});
    EXPECT_EQ(r.status, 2) << mac;
    EXPECT_EQ(r.err, "warning: Not Valid Character for MAC\n") << mac;
  }
}

}  // namespace
}  // namespace qm
