// The write and MAC jobs in process: the virtual device behind the port opener.
#include <gtest/gtest.h>

#include "boot/cancel_flag.h"
#include "boot/jobs.h"
#include "feedback/recording_feedback.h"
#include "serial/com_func.h"
#include "sim/sim_port.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using sim::Faults;

// Serves the port name "SIM" from an in-process device; every other name is absent.
class InProcessDevice {
 public:
  explicit InProcessDevice(const char* fault = nullptr) { Reset(fault); }
  ~InProcessDevice() { SetPortOpener(nullptr); }
  void Reset(const char* fault) {
    Faults f;
    f.erase_ms = 0;
    if (fault) {
      EXPECT_TRUE(sim::ParseFault(fault, f));
    }
    device = std::make_unique<sim::Device>(f);
    SetPortOpener([this](const std::string& name) -> ComHandle {
      ++opens;
      if (name != "SIM") return nullptr;
      return std::make_unique<sim::SimPort>(*device, clock);
    });
  }
  std::unique_ptr<sim::Device> device;
  sim::FakeClock clock;
  int opens = 0;
};

std::string Mot(const test::TempDir& dir) {
  return dir.Write("fw.mot", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
}

TEST(WriteJob, SuccessWalksTheWindowThroughItsStates) {
  test::TempDir dir;
  InProcessDevice dev;
  RecordingFeedback fb;
  ASSERT_EQ(RunWriteJob(Mot(dir), "SIM", fb), 1);
  // The window's state switches, in order, with the protocol's own lines left out.
  std::vector<std::string> states;
  for (const auto& l : fb.lines())
    if (l.rfind("menus", 0) == 0 || l.rfind("close", 0) == 0 || l.rfind("cancel", 0) == 0 ||
        l.rfind("msg", 0) == 0 || l == "progress show" || l == "progress hide")
      states.push_back(l);
  EXPECT_EQ(states,
            (std::vector<std::string>{
                "menus off", "progress show", "close button off", "cancel shown", "menus off",
                "progress hide", "close button on", "msg information yes 書き込みが終了しました。",
                "progress hide", "menus on"}));
  EXPECT_EQ(fb.GetCursor(), Cursor::Default);
  EXPECT_EQ(dev.device->user_mat()[15], 0x0F);
}

TEST(WriteJob, FailuresAndTheirMessages) {
  test::TempDir dir;
  std::string bad = dir.Write("notes.mot", "hello\n");
  struct Case {
    std::string file;
    std::string port;
    const char* fault;
    std::vector<std::string> messages;
    int opens;
  } cases[] = {
      {bad, "SIM", nullptr, {"msg error ok プログラムファイル読み込みに失敗しました。"}, 0},
      {Mot(dir), "COM9", nullptr, {"msg warning ok COM9は使用できません。"}, 1},
      {Mot(dir),
       "SIM",
       "silent",
       {"msg warning ok QM5786から応答がありません。",
        "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"},
       1},
      {Mot(dir),
       "SIM",
       "record-error=1:11",
       {"msg warning ok 書き込みエラーです。(11)",
        "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"},
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port + (c.fault ? c.fault : ""));
    InProcessDevice dev(c.fault);
    RecordingFeedback fb;
    EXPECT_EQ(RunWriteJob(c.file, c.port, fb), -1);
    EXPECT_EQ(fb.Messages(), c.messages);
    EXPECT_EQ(dev.opens, c.opens);
    EXPECT_EQ(fb.lines().back(), "menus on");
    EXPECT_EQ(fb.GetCursor(), Cursor::Default);
  }
}

TEST(WriteJob, AFailedJobDoesNotSpoilTheNextOne) {
  test::TempDir dir;
  InProcessDevice dev("record-error=1:11");
  RecordingFeedback fb;
  ASSERT_EQ(RunWriteJob(Mot(dir), "SIM", fb), -1);
  EXPECT_TRUE(CancelFlag.load());
  // The operator power-cycles the device; it answers only the third synchronisation byte.
  dev.Reset("sync-from=3");
  RecordingFeedback fb2;
  EXPECT_EQ(RunWriteJob(Mot(dir), "SIM", fb2), 1);
  EXPECT_EQ(fb2.Messages(),
            std::vector<std::string>{"msg information yes 書き込みが終了しました。"});
}

TEST(MacJob, ConfirmationAndOutcome) {
  {
    InProcessDevice dev;
    RecordingFeedback fb;
    fb.answers = {MsgResult::Cancel};
    EXPECT_EQ(RunMacJob({0x12, 0x34, 0x56}, "SIM", fb), 0);
    EXPECT_EQ(dev.opens, 0);
    EXPECT_EQ(fb.Messages(),
              std::vector<std::string>{"msg confirmation ok-cancel "
                                       "この処理を実行するとユーザプログラムは消去されます。\n"
                                       "QM5786のUSBポートからMAC設定はできません。"});
  }
  {
    InProcessDevice dev;
    RecordingFeedback fb;
    EXPECT_EQ(RunMacJob({0x0A, 0x0B, 0x0F}, "SIM", fb), 1);
    EXPECT_EQ(fb.Messages().back(), "msg information yes MAC設定が終了しました。");
    EXPECT_EQ(std::count(fb.lines().begin(), fb.lines().end(), "cancel shown"), 0);
    const auto& flash = dev.device->user_boot_mat();
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 4, flash.begin() + 10),
              (std::vector<std::uint8_t>{0xAA, 0x5C, 0x2E, 0x0A, 0x0B, 0x0F}));
  }
  {
    InProcessDevice dev("end-error=52");
    RecordingFeedback fb;
    EXPECT_EQ(RunMacJob({1, 2, 3}, "SIM", fb), -1);
    auto m = fb.Messages();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1], "msg warning ok 書き込みに失敗しました。(52)");
    EXPECT_EQ(m[2], "msg warning ok MAC設定が中断されました。\n電源を入れ直してください。");
  }
}

}  // namespace
}  // namespace qm
