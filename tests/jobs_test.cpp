// The write and MAC jobs in process: the virtual device behind the job's port opener.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <optional>
#include <sstream>

#include "feedback/feedback_observer.h"
#include "feedback/outcome_texts.h"
#include "feedback/reason_texts.h"
#include "feedback/recording_feedback.h"
#include "job/job_engine.h"
#include "job/jobs.h"
#include "job/mac_session.h"
#include "sim/sim_port.h"
#include "tests/event_recorder.h"
#include "tests/in_process_device.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::InProcessDevice;

// Runs whole write, MAC and combined jobs against a simulated device and checks the report, the
// window's recorded lines and the device's memory or transcript. A job gets a port opener, a
// cancel token and an observer; the observer passes what happens to a RecordingFeedback, which
// keeps it as text lines, and an EventRecorder can be put in front to see the raw events. Time in
// the waiting test is the device's own clock, so waits are checked without real delay. The outcome
// tests need no device: they check the messages, their codes and the way back from recorded text.
std::string Mot(const test::TempDir& dir) {
  return dir.Write("fw.mot", "S1130000000102030405060708090A0B0C0D0E0F00\nS9030000FC\n");
}

// The window's state switches and the messages, in order, with the protocol's lines left out.
std::vector<std::string> States(const RecordingFeedback& fb) {
  std::vector<std::string> states;
  // The prefixes take whole families of lines, but the progress lines are matched in full, so
  // "progress pos", "progress max" and "progress stepit" drop out and the list does not depend on
  // the image's size.
  for (const auto& l : fb.lines())
    if (l.rfind("menus", 0) == 0 || l.rfind("closable", 0) == 0 || l.rfind("cancel", 0) == 0 ||
        l.rfind("msg", 0) == 0 || l == "progress show" || l == "progress hide")
      states.push_back(l);
  return states;
}

TEST(WriteJob, SuccessWalksTheWindowThroughItsStates) {
  test::TempDir dir;
  InProcessDevice dev;
  RecordingFeedback fb;
  FeedbackObserver fb_seen(fb);
  CancelToken cancel;
  const JobReport report = RunWriteJob(Mot(dir), "SIM", {dev.Opener(), cancel, fb_seen});
  ASSERT_EQ(report.result, JobResult::Done);
  EXPECT_EQ(report.outcome, Result(Outcome::Done));
  EXPECT_TRUE(report.first_record_sent);
  EXPECT_TRUE(report.closed);
  // A write erases both areas although it fills only the user area, so the two sets differ even on
  // success.
  EXPECT_EQ(report.erased, (ledger::FlashAreas{.user_boot = true, .user = true}));
  EXPECT_EQ(report.written, (ledger::FlashAreas{.user = true}));
  EXPECT_EQ(OutcomeText(report, "SIM"), "書き込みが終了しました。");
  // The order matters: the progress window is gone and the main window can be closed again before
  // the final message opens, while the menus come back only after the operator has answered it.
  EXPECT_EQ(States(fb), (std::vector<std::string>{"menus off", "progress show", "closable off",
                                                  "cancel shown", "progress hide", "closable on",
                                                  "msg information yes 書き込みが終了しました。",
                                                  "cancel hidden", "menus on"}));
  EXPECT_EQ(fb.GetCursor(), Cursor::Default);
  // The S1 record loads the bytes 00 to 0F from address 0, so the last of them is at offset 15.
  EXPECT_EQ(dev.device().user_mat()[15], 0x0F);
}

TEST(WriteJob, ProgressAdvancesAtMostTwentyTimes) {
  test::TempDir dir;
  struct Case {
    std::size_t size;
    // The step is a twentieth of the size, and a record moves the bar by one step at most. 1000
    // bytes give steps of 50, but only 8 records of up to 128 bytes, so 8 steps; 100 bytes fit one
    // record, so 1 step. For 524,288 the step is 26,214, and twenty of them make 524,280.
    int steps;
  } cases[] = {{1000, 8}, {100, 1}, {524288, 20}};  // 524,288: the last offset passes 524,280
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    InProcessDevice dev;
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    test::EventRecorder events(&fb_seen);
    CancelToken cancel;
    std::string file = dir.Write("fw.bin", std::string(c.size, '\x11'));
    ASSERT_EQ(RunWriteJob(file, "SIM", {dev.Opener(), cancel, events}).result, JobResult::Done);
    const auto& l = fb.lines();
    // The line that resets the bar is the anchor: the slice below takes the line before it and the
    // four from it on, so nothing may come between these five.
    auto set_up = std::find(l.begin(), l.end(), "progress pos 0");
    ASSERT_NE(set_up, l.end());
    const std::string size = std::to_string(c.size);
    EXPECT_EQ(std::vector<std::string>(set_up - 1, set_up + 4),
              (std::vector<std::string>{
                  "status 初期化準備中", "progress pos 0", "progress max " + size,
                  "progress step " + std::to_string(c.size / 20), "status    書き込み中"}));
    EXPECT_EQ(std::count(l.begin(), l.end(), "progress stepit"), c.steps);
    // One bytes event per acknowledged record, the last one all of the image.
    const auto& e = events.lines();
    // The sum rounds up to whole records: 1000 bytes give 1127 / 128 = 8 events, 100 bytes give 1,
    // and 524,288 bytes give exactly 4096.
    EXPECT_EQ(std::count_if(e.begin(), e.end(),
                            [](const std::string& line) { return line.starts_with("bytes "); }),
              static_cast<long>((c.size + 127) / 128));
    EXPECT_NE(std::find(e.begin(), e.end(), "bytes " + size + "/" + size), e.end());
    EXPECT_EQ(fb.position, static_cast<int>(c.size));  // filled for the closing message
  }
}

TEST(WriteJob, FailuresAndTheirMessages) {
  test::TempDir dir;
  // A line that is no S-record, so the job fails on the file itself.
  std::string bad = dir.Write("notes.mot", "hello\n");
  struct Case {
    std::string file;
    std::string port;
    const char* fault;
    std::vector<std::string> messages;
    // How often the job tried to open the port. The file is read first, so the unreadable one
    // gives 0, while a port that cannot be opened still counts as 1. Neither of these brings the
    // closing warning, which follows only once the port was open.
    int attempts;
    bool first_record_sent = false;
  } cases[] = {
      {bad, "SIM", nullptr, {"msg error ok プログラムファイル読み込みに失敗しました。"}, 0},
      {Mot(dir), "COM9", nullptr, {"msg warning ok COM9は使用できません。"}, 1},
      {Mot(dir),
       "SIM",
       "refuse=clock",
       {"msg warning ok クロックモード選択エラーです。",
        "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"},
       1},
      {Mot(dir),
       "SIM",
       "silent",
       {"msg warning ok QM5786から応答がありません。",
        "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"},
       1},
      {Mot(dir),
       "SIM",
       "sync-reply=FF",  // ends without a message of its own
       {"msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"},
       1},
      {Mot(dir),
       "SIM",
       "record-error=1:11",
       {"msg warning ok 書き込みエラーです。(11)",
        "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"},
       1,
       true},  // refused, but the device had the record
      {Mot(dir),
       "SIM",
       "hangup=1",  // the line vanished under the record: the port's message, not the device's
       {"msg error ok SIMとの接続が切れました。\nケーブルとUSBアダプタを確認してください。",
        "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"},
       1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.port + (c.fault ? c.fault : ""));
    // A null fault gives a device that behaves normally; the first two rows fail without its help.
    InProcessDevice dev(c.fault);
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    const JobReport report = RunWriteJob(c.file, c.port, {dev.Opener(), cancel, fb_seen});
    EXPECT_EQ(report.result, JobResult::Failed);
    EXPECT_EQ(fb.Messages(), c.messages);
    EXPECT_EQ(report.first_record_sent, c.first_record_sent);
    // The job's record keeps the messages the operator read, in one line.
    std::string read;
    for (const std::string& message : fb.Messages()) {
      // A recorded message is "msg KIND BUTTONS TEXT". The search starts at 4, behind "msg ", and
      // skips two more spaces: in "msg warning ok COM9..." these are at 11 and 14, so the text
      // starts at 15.
      std::string text = message.substr(message.find(' ', message.find(' ', 4) + 1) + 1);
      std::replace(text.begin(), text.end(), '\n', ' ');
      // Several messages are joined with " / " in the order they were shown, the fault's own first
      // and the closing warning last.
      read += (read.empty() ? "" : " / ") + text;
    }
    EXPECT_EQ(OutcomeText(report, c.port), read);
    EXPECT_EQ(dev.attempts, c.attempts);
    // The window is given back whichever way the job ended.
    const auto count = [&](const char* line) {
      return std::count(fb.lines().begin(), fb.lines().end(), line);
    };
    EXPECT_EQ(fb.lines().back(), "menus on");
    EXPECT_EQ(fb.GetCursor(), Cursor::Default);
    EXPECT_FALSE(fb.visible);
    // Equal counts fit both a job that ended before it touched the switch and one that set it and
    // took it back.
    EXPECT_EQ(count("closable off"), count("closable on"));
    EXPECT_EQ(count("cancel shown"), count("cancel hidden"));
  }
}

// A port (adapter) that takes no rate above 125,000 bit/s. Given 500,000, the device's
// acknowledgement is followed by the port's own refusal and the closing warning, nothing erased;
// with auto the job runs at 125,000 and its report says so.
TEST(WriteJob, ARateThePortDoesNotTake) {
  test::TempDir dir;
  InProcessDevice dev;
  // Ignores the port name and makes a new port on the same device and clock at each call. It holds
  // the device by reference, so the device must outlive the opener.
  const PortOpener slow_adapter = [&dev](const std::string&) -> OpenedPort {
    auto port = std::make_unique<sim::SimPort>(dev.device(), dev.clock);
    // The limit belongs to the port, not the device: the device agrees to 500,000 and only then
    // does the port refuse to switch.
    port->fastest_rate = 125000;
    return PortPtr(std::move(port));
  };
  RecordingFeedback fb;
  FeedbackObserver fb_seen(fb);
  CancelToken cancel;
  // The fourth value of the context is the bit rate asked for.
  JobReport report = RunWriteJob(Mot(dir), "SIM", {slow_adapter, cancel, fb_seen, 500000});
  EXPECT_EQ(report.outcome, Result(Outcome::PortRateRefused));
  EXPECT_EQ(fb.Messages(),
            (std::vector<std::string>{
                "msg warning ok SIMはこのビットレートに設定できません。",
                "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"}));
  EXPECT_EQ(report.port_error.kind, PortErrorKind::RateRefused);
  EXPECT_EQ(report.port_error.asked_rate, 500000);
  // The port error keeps both sides: the rate asked for and the one the port was found at, still
  // the starting 9600.
  EXPECT_EQ(report.port_error.read_rate, 9600);
  // The report names a rate only once the job really runs at it, so after the refusal it stays 0.
  EXPECT_EQ(report.bit_rate, 0);
  EXPECT_EQ(OutcomeCode(report), "port_rate_refused");
  std::ostringstream transcript;
  dev.device().WriteTranscript(transcript);
  // Entering this state is what starts the erase, so its absence from the transcript shows that
  // the flash was left as it was.
  EXPECT_EQ(transcript.str().find("programming/erasure state"), std::string::npos)
      << transcript.str();

  // The second job runs on the same device and feedback, which still holds the first job's
  // messages; so only the new report is checked.
  report = RunWriteJob(Mot(dir), "SIM", {slow_adapter, cancel, fb_seen, wire::kAutoBitRate});
  EXPECT_EQ(report.result, JobResult::Done);
  EXPECT_EQ(report.bit_rate, 125000);
}

TEST(WriteJob, TheJobClosesThePortOnEveryWayOut) {
  test::TempDir dir;
  // The four faults end the job at different stages: no answer at the start, a refused clock mode,
  // a record left unanswered, and a refused end record.
  for (const char* fault : {"silent", "refuse=clock", "record-silent=1", "end-error=52"}) {
    SCOPED_TRACE(fault);
    InProcessDevice dev(fault);
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    // The device powers down (its transcript's last line) before the closing message.
    fb.on_message = [&](const std::string& text) {
      // The word for "interrupted" picks out the closing warning; the fault's own message comes
      // earlier and is let through unchecked.
      if (text.find("中断") != std::string::npos) {
        EXPECT_EQ(dev.device().transcript().back().what, "-- port closed: power cycle");
      }
    };
    EXPECT_EQ(RunWriteJob(Mot(dir), "SIM", {dev.Opener(), cancel, fb_seen}).result,
              JobResult::Failed);
    // No way out makes the job open the port a second time.
    EXPECT_EQ(dev.opens, 1);
  }
}

TEST(WriteJob, EachJobStartsAfresh) {
  test::TempDir dir;
  // One device serves both jobs, so whatever the failed first job left behind would show up in the
  // second.
  InProcessDevice dev("record-error=1:11");
  RecordingFeedback fb;
  FeedbackObserver fb_seen(fb);
  CancelToken cancel;
  ASSERT_EQ(RunWriteJob(Mot(dir), "SIM", {dev.Opener(), cancel, fb_seen}).result,
            JobResult::Failed);
  // The operator power-cycles the device; it answers only the third synchronisation byte.
  dev.Reset("sync-from=3");
  // A new feedback and a new token keep the second job's messages apart from the first's, so the
  // comparison below can ask for exactly one message.
  RecordingFeedback fb2;
  FeedbackObserver fb2_seen(fb2);
  CancelToken cancel2;
  EXPECT_EQ(RunWriteJob(Mot(dir), "SIM", {dev.Opener(), cancel2, fb2_seen}).result,
            JobResult::Done);
  EXPECT_EQ(fb2.Messages(),
            std::vector<std::string>{"msg information yes 書き込みが終了しました。"});
}

TEST(WriteJob, CancelBeforeTheDrainSendsNothing) {
  test::TempDir dir;
  InProcessDevice dev;
  RecordingFeedback fb;
  FeedbackObserver fb_seen(fb);
  CancelToken cancel;
  // The request is made before the job starts, so it is already there when the job first looks at
  // the token.
  cancel.Request();  // e.g. during the file reading
  EXPECT_EQ(RunWriteJob(Mot(dir), "SIM", {dev.Opener(), cancel, fb_seen}).result,
            JobResult::Failed);
  // The device never answered: the closing message alone.
  EXPECT_EQ(fb.Messages(),
            (std::vector<std::string>{
                "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。"}));
  // The port is still opened once: the cancel takes effect after the opening, not instead of it.
  EXPECT_EQ(dev.opens, 1);
  // Not even a synchronisation byte: the device saw the port opened and closed, nothing else.
  ASSERT_EQ(dev.device().transcript().size(), 1u);
  // The size check above is an ASSERT because this line would read past the end of an empty
  // transcript.
  EXPECT_EQ(dev.device().transcript()[0].what, "-- port closed: power cycle");
}

// --wait: synchronisation goes on, with a countdown in the status, until a board answers, the
// time is up or the operator cancels; without a wait, the usual number of bytes.
TEST(WriteJob, WaitForTheBoard) {
  test::TempDir dir;
  const std::string aborted =
      "msg warning ok 書き込みが中断されました。\n電源を入れ直してください。";
  // Serves both to recognise a countdown event and, by its length, to cut off the number behind
  // it. The plain "phase connecting" does not match it.
  const std::string waiting = "phase connecting left ";
  struct Case {
    const char* fault;
    // 0 stands for no wait: the job then gives up after its usual number of synchronisation bytes.
    int wait_s;
    bool cancel_in_countdown;
    JobResult result;
    std::vector<std::string> messages;
  } cases[] = {
      {"seated-late=3000",
       10,
       false,
       JobResult::Done,
       {"msg information yes 書き込みが終了しました。"}},
      {"silent",
       5,
       false,
       JobResult::Failed,
       {"msg warning ok QM5786から応答がありません。", aborted}},
      // Cancel while the device is silent: the closing message alone.
      {"silent", 60, true, JobResult::Failed, {aborted}},
      {"seated-late=60000",
       0,
       false,
       JobResult::Failed,
       {"msg warning ok QM5786から応答がありません。", aborted}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.fault) + " wait " + std::to_string(c.wait_s));
    InProcessDevice dev(c.fault);
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    test::EventRecorder events(&fb_seen);
    CancelToken cancel;
    // Called with each event line as it happens. The request made at the first countdown line must
    // stop the job before a second one, which is why exactly one is expected further down.
    events.on_event = [&](const std::string& line) {
      if (c.cancel_in_countdown && line.starts_with(waiting)) cancel.Request();
    };
    JobContext context{dev.Opener(), cancel, events};
    // The wait is not among the values given in the braces, so it is set on its own before the job
    // starts.
    context.wait = std::chrono::seconds(c.wait_s);
    EXPECT_EQ(RunWriteJob(Mot(dir), "SIM", context).result, c.result);
    EXPECT_EQ(fb.Messages(), c.messages);

    // The countdown: whole seconds left, falling, none past the wait; none without a wait.
    std::vector<int> left;
    for (const auto& line : events.lines())
      if (line.starts_with(waiting)) left.push_back(std::stoi(line.substr(waiting.size())));
    if (c.wait_s == 0 || c.cancel_in_countdown) {
      EXPECT_EQ(left.size(), c.cancel_in_countdown ? 1u : 0u);
    } else {
      // ASSERT, since front() and back() below need at least one element.
      ASSERT_FALSE(left.empty());
      EXPECT_LE(left.front(), c.wait_s);
      // Read from the back, the numbers must not fall, so from the front they must not rise: 5, 4,
      // 3 passes and 3, 4 fails.
      EXPECT_TRUE(std::is_sorted(left.rbegin(), left.rend()));
      // The sort check alone would let 5, 5, 4 through; no two neighbours may be equal, so a
      // number is announced only once.
      EXPECT_EQ(std::adjacent_find(left.begin(), left.end()), left.end());
    }
    // The transcript folds a run of equal entries into one with a repeat count, so the repeats are
    // added up; counting the entries would give far too few bytes.
    const auto unheard =
        std::accumulate(dev.device().transcript().begin(), dev.device().transcript().end(),
                        std::size_t{0}, [](std::size_t n, const sim::TranscriptEntry& e) {
                          return n + (e.what.starts_with("not heard") ? e.repeats : 0);
                        });
    if (c.result == JobResult::Done) {
      // Bytes went unheard until the board was seated; then the status was the preparing one.
      EXPECT_GT(unheard, 1u);
      // The board is seated after 3000 ms on the virtual clock, so a job that succeeds cannot have
      // ended earlier than 3 seconds.
      EXPECT_GE(dev.clock.now, std::chrono::seconds(3));
      const auto after =
          std::find(events.lines().rbegin(), events.lines().rend(), "phase connecting");
      // Both distances are measured from the end of the list, so the smaller one is the later
      // event: the last plain "phase connecting" must come after the last countdown line.
      EXPECT_LT(after - events.lines().rbegin(),
                std::find_if(events.lines().rbegin(), events.lines().rend(),
                             [&](const std::string& l) { return l.starts_with(waiting); }) -
                    events.lines().rbegin());
    } else if (c.wait_s == 0) {
      // Without a wait the device is silent throughout, so the unheard bytes are exactly the job's
      // fixed number of attempts.
      EXPECT_EQ(unheard, static_cast<std::size_t>(wire::kSyncAttempts));
    } else if (!c.cancel_in_countdown) {
      // Time up: the wait has passed on the port's clock, and not by much more.
      EXPECT_GE(dev.clock.now, std::chrono::seconds(c.wait_s));
      // For the 5-second row the clock must end from 5 up to, but not including, 8 seconds.
      EXPECT_LT(dev.clock.now, std::chrono::seconds(c.wait_s + 3));
      // The countdown ends at 1; a line with 0 seconds left is not sent.
      EXPECT_EQ(left.back(), 1);
    }
  }
}

// The device code the inquiry read goes into the report; a refused one into the detail line. The
// reply's bytes go into the report too, and one too short to hold a code is told with them.
TEST(WriteJob, TheDeviceCodeReadAndTheRefusalsDetail) {
  test::TempDir dir;
  struct Case {
    const char* fault;
    std::string code;
    std::optional<std::string> detail;
    // Bytes of the inquiry reply kept in the report: 15 for a whole reply, 6 for the one cut
    // short, 0 where the job failed before the inquiry.
    std::size_t reply_size;
    std::optional<std::string> reason;
  } cases[] = {
      {nullptr, "0101", std::nullopt, 15, std::nullopt},
      {"device-code=0102", "0102", "device code 0102, expected 0101", 15,
       "device code 0102, expected 0101"},
      {"inquiry-short", "", std::nullopt, 6,  // too short to hold a code
       "the inquiry reply is cut short: 6 of 8 bytes came (30 0C 01 0A 30 31)"},
      {"silent", "", std::nullopt, 0, std::nullopt},  // no inquiry was sent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault ? c.fault : "no fault");
    InProcessDevice dev(c.fault);
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    const JobReport report = RunWriteJob(Mot(dir), "SIM", {dev.Opener(), cancel, fb_seen});
    EXPECT_EQ(report.device_code, c.code);
    // The detail depends on the outcome as well as the code: the device that is accepted has a
    // code too, but gets no detail.
    EXPECT_EQ(RefusedDeviceDetail(report.outcome.outcome, report.device_code), c.detail);
    EXPECT_EQ(report.inquiry_reply.size(), c.reply_size);
    // The reason also covers the reply that was cut short, for which there is no code and so no
    // refusal detail. A silent device has neither.
    EXPECT_EQ(JobReasonText(report), c.reason);
  }
}

TEST(MacJob, ConfirmationAndOutcome) {
  {
    InProcessDevice dev;
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    // The answer given to the job's first question, the confirmation.
    fb.answers = {MsgResult::Cancel};
    const JobReport report = RunMacJob({0x12, 0x34, 0x56}, "SIM", {dev.Opener(), cancel, fb_seen});
    // A refusal by the operator is a result of its own, not a failure, and leaves nothing sent,
    // erased or closed.
    EXPECT_EQ(report.result, JobResult::Declined);
    EXPECT_FALSE(report.closed);
    EXPECT_FALSE(report.first_record_sent);
    EXPECT_FALSE(report.erased.any());
    // The question comes before the port is opened, so declining it does not even try the port.
    EXPECT_EQ(dev.attempts, 0);
    // The whole list is compared: the confirmation is the only thing that reaches the window, and
    // no menu was switched off that would have to be switched back on.
    EXPECT_EQ(fb.lines(),
              std::vector<std::string>{"msg confirmation ok-cancel "
                                       "この処理を実行するとユーザプログラムは消去されます。\n"
                                       "QM5786のUSBポートからMAC設定はできません。"});
  }
  {
    InProcessDevice dev;
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    // No answer is set here, and the job goes through: the feedback accepts the confirmation
    // unless told otherwise.
    EXPECT_EQ(RunMacJob({0x0A, 0x0B, 0x0F}, "SIM", {dev.Opener(), cancel, fb_seen}).result,
              JobResult::Done);
    EXPECT_EQ(fb.Messages().back(), "msg information yes MAC設定が終了しました。");
    // Unlike a write, a MAC job does not offer the cancel button at any time.
    EXPECT_EQ(std::count(fb.lines().begin(), fb.lines().end(), "cancel shown"), 0);
    const auto& flash = dev.device().user_boot_mat();
    // Six bytes from offset 4: three that the job puts in front by itself, then the three it was
    // given.
    EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 4, flash.begin() + 10),
              (std::vector<std::uint8_t>{0xAA, 0x5C, 0x2E, 0x0A, 0x0B, 0x0F}));
  }
  {
    InProcessDevice dev("end-error=52");
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    const JobReport report = RunMacJob({1, 2, 3}, "SIM", {dev.Opener(), cancel, fb_seen});
    EXPECT_EQ(report.result, JobResult::Failed);
    // The device's error byte travels with the outcome and appears in hexadecimal in the message,
    // here "(52)".
    EXPECT_EQ(report.outcome, Result(Outcome::EndRecordError, 0x52));
    EXPECT_TRUE(report.first_record_sent);
    EXPECT_TRUE(report.closed);
    EXPECT_EQ(report.job, ledger::JobKind::Mac);
    // The area counts as written although the end record failed, because records had already
    // reached it.
    EXPECT_EQ(report.written, (ledger::FlashAreas{.user_boot = true}));
    // The recorded text leaves out the confirmation: it holds only the two warnings, with the line
    // break as a space.
    EXPECT_EQ(
        OutcomeText(report, "SIM"),
        "書き込みに失敗しました。(52) / MAC設定が中断されました。 電源を入れ直してください。");
    auto m = fb.Messages();
    // Three messages: the confirmation at index 0, then the fault and the closing warning. ASSERT,
    // because the indexes below rely on the count.
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m[1], "msg warning ok 書き込みに失敗しました。(52)");
    EXPECT_EQ(m[2], "msg warning ok MAC設定が中断されました。\n電源を入れ直してください。");
  }
}

TEST(OutcomeTexts, EachOutcomeItsMessageAndItsCode) {
  using M = std::optional<OperatorMessage>;
  const MsgKind W = MsgKind::Warning;
  struct Case {
    // An outcome alone converts to a Result; the rows in double braces add the device's byte,
    // which their message may show.
    Result result;
    M message;
    std::string_view code;
  } cases[] = {
      {Outcome::Done, std::nullopt, "ok"},
      {Outcome::WrongSyncReply, std::nullopt, "wrong_sync_reply"},
      {Outcome::NotReady, std::nullopt, "not_ready"},
      {Outcome::Cancelled, M{{"書き込みがキャンセルされました。", MsgKind::Error}}, "cancelled"},
      // Before the device answered a cancel has no message: the closing message alone follows.
      {Outcome::CancelledBeforeAnswer, std::nullopt, "cancelled"},
      {Outcome::FileUnusable, M{{"プログラムファイル読み込みに失敗しました。", MsgKind::Error}},
       "file_unreadable"},
      {Outcome::PortUnusable, M{{"COM3は使用できません。", W}}, "port_unusable"},
      {Outcome::PortChatters,
       M{{"COM3からデータが途切れなく届きます。\rブートモードのQM5786ではありません。ポートが違う"
          "可能性があります。",
          W}},
       "port_chatter"},
      {Outcome::PortGone,
       M{{"COM3との接続が切れました。\rケーブルとUSBアダプタを確認してください。", MsgKind::Error}},
       "port_gone"},
      {Outcome::NoAnswer, M{{"QM5786から応答がありません。", W}}, "no_answer"},
      {Outcome::UnsupportedDevice, M{{"サポートしていないデバイスです。", W}},
       "unsupported_device"},
      {Outcome::DeviceNotSelected, M{{"デバイス選択エラーです。", W}}, "device_select_error"},
      {Outcome::ClockModeNotSelected, M{{"クロックモード選択エラーです。", W}}, "clock_mode_error"},
      {Outcome::BitRateNotSelected, M{{"ビットレート選択エラーです。", W}}, "bit_rate_error"},
      {Outcome::ProgramStateRefused, M{{"書き込みモード遷移エラーです。", W}},
       "program_state_error"},
      {Outcome::UserMatNotSelected, M{{"ユーザマット選択エラーです。", W}}, "area_select_error"},
      {Outcome::UserBootMatNotSelected, M{{"ユーザブートマット選択エラーです。", W}},
       "area_select_error"},
      {{Outcome::RecordRefused, 0x0A}, M{{"書き込みエラーです。(0A)", W}}, "record_error"},
      {{Outcome::AbnormalReply, 0xF5}, M{{"QM5786からの応答が異常です。(F5)", W}}, "bad_reply"},
      {{Outcome::EndRecordError, 0x52}, M{{"書き込みに失敗しました。(52)", W}}, "end_failed"},
      {{Outcome::VerifyUnsupported, 0x80},
       M{{"ベリファイをサポートしていないデバイスです。", W}},
       "verify_unsupported"},
      {Outcome::EraseIncomplete, M{{"消去エラーです。", W}}, "erase_incomplete"},
      {Outcome::VerifyFailed, M{{"ベリファイエラーです。", W}}, "verify_failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result.outcome));
    // The port name is given to each outcome, but only the messages about the port itself use it.
    // Line breaks are '\r' at this level; the recorded window lines show them as '\n'.
    EXPECT_EQ(MessageFor(c.result, "COM3"), c.message);
    EXPECT_EQ(OutcomeCode(c.result.outcome), c.code);
  }
  // A port name from outside cannot break the warning into forged lines.
  EXPECT_EQ(MessageFor(Outcome::PortUnusable, "COM3\rCOM4"),
            M({"COM3\\x0dCOM4は使用できません。", W}));
}

// Every outcome's message, as a job's record keeps it (alone, its line breaks as spaces or as
// they were, followed by " / " and the closing message), reads back as its code and byte; the
// done messages read as "ok"; any other text reads as nothing.
TEST(OutcomeTexts, EachMessageInARecordReadsBackAsItsCode) {
  const std::string closing = " / MAC設定が中断されました。 電源を入れ直してください。";
  // Walks the outcomes by number until one has no code, so a new outcome is covered without a
  // change here, provided the values run from 0 without a gap and each has its code.
  for (int i = 0; OutcomeCode(static_cast<Outcome>(i)) != "unknown"; ++i) {
    // Each outcome gets the same byte, whether its message shows one or not; the next lines find
    // out which do.
    const Result result(static_cast<Outcome>(i), 0xA7);
    const std::optional<OperatorMessage> message = MessageFor(result, "/dev/ttyUSB0");
    // Outcomes without a message of their own leave nothing that could be read back.
    if (!message) continue;
    const bool with_byte = message->text.find("(A7)") != std::string::npos;
    std::string spaced = message->text;
    std::replace(spaced.begin(), spaced.end(), '\r', ' ');
    // Three forms of the same message: with its own line breaks, with spaces, and with spaces and
    // the closing message behind it.
    for (const std::string& recorded : {message->text, spaced, spaced + closing}) {
      SCOPED_TRACE(recorded);
      const std::optional<ledger::JobClose> read = OutcomeFromText(recorded);
      ASSERT_TRUE(read);
      // Codes are compared, not outcomes: the two refused area selections share
      // "area_select_error", so the text leads back to the code only.
      EXPECT_EQ(read->code, OutcomeCode(result.outcome));
      // A message without the byte must read back without one, even though the result it was made
      // from carried 0xA7.
      EXPECT_EQ(read->device_byte, with_byte ? std::optional<std::uint8_t>(0xA7) : std::nullopt);
    }
  }
  // The fallback is an empty record, so a text that is not recognised fails the comparison instead
  // of reading an empty optional.
  for (const std::string done : {"書き込みが終了しました。", "MAC設定が終了しました。"})
    EXPECT_EQ(OutcomeFromText(done).value_or(ledger::JobClose{}).code, "ok") << done;
  // Near misses: a port message without a port name, text after the end, a digit that is not
  // hexadecimal, a missing bracket, a single digit, and the closing message with no fault before
  // it. A loose match would take some of them.
  for (const std::string other :
       {"", "done", "cut", "は使用できません。", "nopeは使用できません。です",
        "書き込みに失敗しました。(5G)", "書き込みに失敗しました。(52",
        "書き込みに失敗しました。(52)x", "書き込みに失敗しました。(5)",
        "QM5786から応答がありません。!", "MAC設定が中断されました。"})
    EXPECT_EQ(OutcomeFromText(other), std::nullopt) << other;
}

// ---- Firmware and MAC in one session ----

// The combined job on the in-process device, its events in `fb`.
JobReport RunWriteMac(InProcessDevice& dev, const std::string& file, bool verify,
                      RecordingFeedback& fb) {
  FeedbackObserver seen(fb);
  CancelToken cancel;
  JobContext job{dev.Opener(), cancel, seen};
  job.verify = verify;
  // This job is handed its engine by the caller, unlike the write and MAC jobs above, and shares
  // the observer with it.
  JobEngine engine(seen);
  JobReport report =
      RunWriteMacJob(file, {0x12, 0x34, 0x56}, "SIM", job, EmptyImage::Refuse, engine);
  // Called once the job has returned, because the engine needs the finished report; the recorded
  // lines are read only after this.
  engine.Finished(report);
  return report;
}

// The device's commands from the erase on, a run of records as one "N records".
std::vector<std::string> CommandsAfterErase(const sim::Device& device) {
  std::vector<std::string> out;
  bool erased = false;
  for (const sim::TranscriptEntry& entry : device.transcript()) {
    // The entry itself is left out: it only marks where the list begins.
    if (entry.what.starts_with("programming/erasure state")) {
      erased = true;
      continue;
    }
    // Entries starting with "--" are not commands, such as the one for the closed port.
    if (!erased || entry.what.starts_with("--")) continue;
    if (entry.what.starts_with("record ")) {
      // Reads the number back from the front of the last line: after "7 records", an entry with 1
      // repeat replaces it by "8 records". "end record" does not match, so the records of the two
      // areas stay apart.
      const int before =
          !out.empty() && out.back().ends_with(" records") ? std::stoi(out.back()) : 0;
      if (before > 0) out.pop_back();
      out.push_back(std::to_string(before + static_cast<int>(entry.repeats)) + " records");
      continue;
    }
    out.push_back(entry.what);
  }
  return out;
}

TEST(WriteMacJob, TheUserMatThenTheUserBootMatAfterOneErase) {
  test::TempDir dir;
  const std::string file = dir.Write("fw.bin", std::string(1000, '\x5A'));  // 8 records
  struct Case {
    bool verify;
    std::vector<std::string> commands;
  } cases[] = {
      {false,
       {"user MAT selection", "8 records", "end record", "user boot MAT selection", "60 records",
        "end record"}},
      // Both erased totals before anything is written; each area's total after its end record.
      {true,
       {"user MAT sum check", "user boot MAT sum check", "user MAT selection", "8 records",
        "end record", "user MAT sum check", "user boot MAT selection", "60 records", "end record",
        "user boot MAT sum check"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.verify);
    // A new device for each round, so the second run cannot pass on what the first has written.
    InProcessDevice dev;
    RecordingFeedback fb;
    const JobReport report = RunWriteMac(dev, file, c.verify, fb);
    EXPECT_EQ(report.outcome, Result(Outcome::Done));
    EXPECT_EQ(report.result, JobResult::Done);
    EXPECT_EQ(report.job, ledger::JobKind::WriteMac);
    EXPECT_EQ(report.written, (ledger::FlashAreas{.user_boot = true, .user = true}));
    EXPECT_EQ(CommandsAfterErase(dev.device()), c.commands);
    // The whole firmware is checked, not just one byte, as the second area is written after it in
    // the same session.
    EXPECT_EQ(
        std::count(dev.device().user_mat().begin(), dev.device().user_mat().begin() + 1000, 0x5A),
        1000);
    const std::vector<std::uint8_t> slot(dev.device().user_boot_mat().begin() + 4,
                                         dev.device().user_boot_mat().begin() + 10);
    EXPECT_EQ(slot, (std::vector<std::uint8_t>{0xAA, 0x5C, 0x2E, 0x12, 0x34, 0x56}));
    // Without verification the result stays empty, which is different from false: it was not
    // checked, rather than checked and found wrong.
    EXPECT_EQ(report.verification.verified, c.verify ? std::optional(true) : std::nullopt);
    EXPECT_EQ(report.user_boot_verification.verified,
              c.verify ? std::optional(true) : std::nullopt);
    // The second area counts 7648 bytes: 7648 / 128 = 59.75, hence the 60 records above. The bar
    // therefore ends at 8648.
    EXPECT_EQ(fb.position, 1000 + 7648);  // the bar runs over both areas
  }
}

TEST(WriteMacJob, ARefusedSecondSelectionEndsWithItsOwnMessageAndTheFirmwareWritten) {
  test::TempDir dir;
  InProcessDevice dev("second-select-refuse");
  RecordingFeedback fb;
  const JobReport report = RunWriteMac(dev, Mot(dir), false, fb);
  EXPECT_EQ(report.outcome, Result(Outcome::SecondAreaNotSelected));
  EXPECT_EQ(report.result, JobResult::Failed);
  EXPECT_EQ(OutcomeCode(report), "second_area_refused");
  // Only the user area is listed: the first half of the job stands although the job as a whole has
  // failed.
  EXPECT_EQ(report.written, (ledger::FlashAreas{.user = true}));
  EXPECT_EQ(EndOf(report), ledger::JobEnd::FailedBeforeFirstRecord);  // no byte of the MAC
  const auto& l = fb.lines();
  EXPECT_NE(std::find(l.begin(), l.end(),
                      "msg warning ok 2番目のエリア（ユーザブートマット）の選択エラーです。\n"
                      "ファームウェアのみ書き込まれ、MACアドレスは書き込まれていません。"),
            l.end());
  EXPECT_EQ(dev.device().user_mat()[15], 0x0F);
  // Offset 4 would hold 0xAA after a MAC was written; 0xFF is the erased state.
  EXPECT_EQ(dev.device().user_boot_mat()[4], 0xFF);
  // The message has a line break and a second sentence, and still reads back from the record's
  // one-line form as its own code.
  EXPECT_EQ(OutcomeFromText(OutcomeText(report, "SIM"))->code, "second_area_refused");
}

TEST(WriteMacJob, AStuckBitInEitherAreaFailsItsVerification) {
  test::TempDir dir;
  const std::string file = dir.Write("fw.bin", std::string(1000, '\x5A'));  // records 1 to 8
  struct Case {
    // The record number in the fault runs on over both areas. Records 1 to 8 are the firmware, so
    // 2 hits the user area and 10 is the second record of the user boot area.
    const char* fault;
    ledger::FlashAreas written;
    bool user_agrees;  // the user MAT's total after its end record is the expected one
    bool user_boot_checked;
  } cases[] = {
      {"stuck-bit=2:FF", {.user = true}, false, false},  // the MAC area is never selected
      {"stuck-bit=10:FF", {.user_boot = true, .user = true}, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    InProcessDevice dev(c.fault);
    RecordingFeedback fb;
    const JobReport report = RunWriteMac(dev, file, true, fb);
    EXPECT_EQ(report.outcome, Result(Outcome::VerifyFailed));
    EXPECT_EQ(report.written, c.written);
    // Expected in both rows, even where the user area's totals agree: verified speaks for the
    // job's check as a whole, and the totals show which area was wrong.
    EXPECT_EQ(report.verification.verified, false);
    EXPECT_EQ(report.user_boot_verification.verified, false);
    const Verification& user = report.verification;
    // ASSERT, because both totals are dereferenced on the next line.
    ASSERT_TRUE(user.device_total && user.expected_total);
    EXPECT_EQ(*user.device_total == *user.expected_total, c.user_agrees);
    const Verification& boot = report.user_boot_verification;
    EXPECT_TRUE(boot.erased_total.has_value());  // read right after the erase
    // In the first row the job stops before the user boot area is written, so there is a total
    // from after the erase but none from after a write.
    EXPECT_EQ(boot.device_total.has_value(), c.user_boot_checked);
    if (c.user_boot_checked) {
      EXPECT_NE(boot.device_total, boot.expected_total);
    }
  }
}

}  // namespace
}  // namespace qm
