// qm5786sim over a real pseudo-terminal.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <thread>

#include "feedback/recording_feedback.h"
#include "serial/com_func.h"
#include "serial/port_list.h"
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

TEST(SimPty, AnswersAScriptedSessionAndStopsCleanly) {
  test::TempDir dir;
  ASSERT_EQ(setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1), 0);
  std::string link = (dir.path() / "qm-port").string();
  std::string transcript = (dir.path() / "t.txt").string();
  std::string boot_dump = (dir.path() / "boot.bin").string();
  test::SimProcess sim({"--link", link, "--erase-ms", "50", "--transcript", transcript,
                        "--dump-user-boot-mat", boot_dump});
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), sim.port());
  auto listed = ListPorts();
  EXPECT_NE(std::find(listed.begin(), listed.end(), sim.port()), listed.end());

  for (int session = 0; session < 2; ++session) {  // one job after another
    std::filesystem::remove(boot_dump);
    RecordingFeedback fb;
    ComHandle port = OpenComPort(link, fb);
    ASSERT_TRUE(port);
    InitComPort(*port, 9600, 1000);
    EXPECT_EQ(Exchange(*port, {0x00}, 1), Bytes{0x00});
    EXPECT_EQ(Exchange(*port, {0x55}, 1), Bytes{0xE6});
    EXPECT_EQ(Exchange(*port, {0x10, 0x04, 0x30, 0x31, 0x30, 0x31, 0x2A}, 1), Bytes{0x06});
    EXPECT_EQ(Exchange(*port, {0x11, 0x01, 0x00, 0xEE}, 1), Bytes{0x06});
    EXPECT_EQ(Exchange(*port, {0x3F, 0x07, 0x00, 0x60, 0x06, 0x40, 0x01, 0x01, 0x01, 0x11}, 1),
              Bytes{0x06});
    EXPECT_EQ(Exchange(*port, {0x06}, 1), Bytes{0x06});
    EXPECT_EQ(Exchange(*port, {0x40}, 1), Bytes{0x06});
    EXPECT_EQ(Exchange(*port, {0x42}, 1), Bytes{0x06});
    Bytes record = {0x50, 0, 0, 0, 0};
    for (int i = 0; i < 128; ++i) record.push_back(static_cast<std::uint8_t>(i + session));
    unsigned sum = 0;
    for (auto b : record) sum += b;
    record.push_back(static_cast<std::uint8_t>(0u - sum));
    EXPECT_EQ(Exchange(*port, record, 1), Bytes{0x06});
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

TEST(SimPty, HangUpDropsTheLineAndOffersANewTerminal) {
  test::SimProcess sim({"--no-pace", "--no-announce", "--erase-ms", "0", "--fault", "hangup=1"});
  RecordingFeedback fb;
  ComHandle port = OpenComPort(sim.port(), fb);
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

}  // namespace
}  // namespace qm
