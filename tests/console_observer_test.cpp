// The command line's console: a job's events as status lines (elsewhere) or as one redrawn bar
// line (a terminal) moving in twentieths of the image, its messages and their answers, and the
// bar's rule shared by every front end.
#include "feedback/console_observer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "feedback/console_messages.h"
#include "feedback/operator_texts.h"
#include "feedback/step_progress.h"

namespace qm {
namespace {

TEST(StepProgress, OneStepAtMostPerRecordOncePastTheNextTwentieth) {
  struct Case {
    std::int64_t total;
    std::vector<std::int64_t> sent;
    std::vector<bool> stepped;
    std::vector<std::int64_t> position;
  };
  const std::vector<Case> cases = {
      {100, {5, 6, 50, 51, 100}, {false, true, true, true, true}, {0, 5, 10, 15, 20}},
      {2000, {100, 101, 2000}, {false, true, true}, {0, 100, 200}},
      {10, {4, 10}, {true, true}, {0, 0}},  // under twenty bytes the bar does not move
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    StepProgress steps(c.total);
    EXPECT_EQ(steps.step(), c.total / 20);
    for (std::size_t i = 0; i < c.sent.size(); ++i) {
      EXPECT_EQ(steps.Sent(c.sent[i]), c.stepped[i]) << c.sent[i];
      EXPECT_EQ(steps.position(), c.position[i]) << c.sent[i];
    }
  }
}

// A console's output written to memory.
struct Console {
  char* buffer = nullptr;
  std::size_t size = 0;
  std::FILE* out = open_memstream(&buffer, &size);
  ~Console() {
    std::fclose(out);
    std::free(buffer);
  }
  std::string Text() {
    std::fflush(out);
    return std::string(buffer, size);
  }
};

// The terminal's bar line: `filled` of 30 marks, the percentage, the status.
std::string Bar(int filled, int percent, const std::string& status) {
  char head[16];
  std::snprintf(head, sizeof head, "] %3d%% ", percent);
  return "\r\033[K[" + std::string(filled, '#') + std::string(30 - filled, '.') + head + status;
}

const std::string kErase = "\r\033[K";

// A write job's step or closing message, answered with OK.
MessageEvent Message(MessageRole role, MsgKind kind, Outcome outcome) {
  MessageEvent event = role == MessageRole::Step
                           ? MessageEvent::Step(outcome, kind, ledger::JobKind::Write, "P")
                           : MessageEvent::Closing(outcome, ledger::JobKind::Write);
  event.kind = kind;
  event.buttons = MsgButtons::Ok;
  return event;
}

// The statuses of the write job's phases, as the console words them.
const std::string R = "ファイル読み込み中 (S-record)";
const std::string C = "初期化準備中";
const std::string W = "   書き込み中";
const std::string kDone = "書き込みが終了しました。";
const std::string kOver = "書き込みが中断されました。\n電源を入れ直してください。";

TEST(ConsoleObserver, StatusLinesElsewhereAndOneRedrawnBarOnATerminal) {
  // Events up to the end of the transfer (or up to the connection), then the job's messages.
  struct Case {
    const char* name;
    bool programs;                      // the transfer of 100 bytes, 60 then 100 acknowledged
    std::vector<MessageEvent> endings;  // the step's and the closing messages
    std::string plain;                  // the output elsewhere
    std::string terminal;               // the output on a terminal
  };
  const std::string kGone = "Pとの接続が切れました。\nケーブルとUSBアダプタを確認してください。";
  const std::string reading = "status: " + R + "\nstatus: " + C + "\n";
  const std::string drawn = Bar(0, 0, R) + Bar(0, 0, C);
  const std::string programmed =
      Bar(0, 0, C) + Bar(0, 0, C) + Bar(0, 0, W) + Bar(1, 5, W) + Bar(3, 10, W);
  const std::vector<Case> cases = {
      {"done",
       true,
       {Message(MessageRole::Closing, MsgKind::Information, Outcome::Done)},
       reading + "status: " + W + "\ninformation: " + kDone + "\n",
       drawn + programmed + kErase + "information: " + kDone + "\n"},
      {"cancelled",
       false,
       {Message(MessageRole::Step, MsgKind::Error, Outcome::Cancelled),
        Message(MessageRole::Closing, MsgKind::Warning, Outcome::Cancelled)},
       reading + "error: 書き込みがキャンセルされました。\nwarning: " + kOver + "\n",
       drawn + kErase + "error: 書き込みがキャンセルされました。\nwarning: " + kOver + "\n"},
      {"the port gone: the bar comes back under the step's two lines",
       false,
       {Message(MessageRole::Step, MsgKind::Error, Outcome::PortGone),
        Message(MessageRole::Closing, MsgKind::Warning, Outcome::PortGone)},
       reading + "error: " + kGone + "\nwarning: " + kOver + "\n",
       drawn + kErase + "error: " + kGone + "\n" + Bar(0, 0, C) + kErase + "warning: " + kOver +
           "\n"},
  };
  for (const Case& c : cases) {
    for (const bool terminal : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (terminal ? " on a terminal" : " elsewhere"));
      Console console;
      ConsoleMessages messages(console.out, nullptr, false);
      ConsoleObserver observer(messages, terminal);
      observer.OnPhase({.phase = JobPhase::ReadingFile, .format = ProgramFormat::SRecord});
      observer.OnPhase({.phase = JobPhase::Opening});
      observer.OnPhase({.phase = JobPhase::Draining, .cancellable = true});
      observer.OnPhase({.phase = JobPhase::Connecting});
      if (c.programs) {
        observer.OnPhase({.phase = JobPhase::Programming, .total = 100});
        observer.OnBytes({60, 100});
        observer.OnBytes({100, 100});
      }
      observer.OnPhase({.phase = JobPhase::Ending});
      for (const MessageEvent& event : c.endings)
        EXPECT_EQ(observer.OnMessage(event), MsgResult::Ok);
      observer.OnFinished(JobReport{});
      EXPECT_EQ(console.Text(), terminal ? c.terminal : c.plain);
    }
  }
}

TEST(ConsoleMessages, ConfirmationsAnsweredFromTheInputOrAssumedOrCancelled) {
  struct Case {
    const char* input;  // nullptr: no input
    bool assume_yes;
    MsgResult expected;
    bool asked;  // the prompt was written
  };
  const std::vector<Case> cases = {
      {"y\n", false, MsgResult::Ok, true},        {"yes\r\n", false, MsgResult::Ok, true},
      {"Y\n", false, MsgResult::Ok, true},        {"n\n", false, MsgResult::Cancel, true},
      {"yess\n", false, MsgResult::Cancel, true}, {"", false, MsgResult::Cancel, true},
      {nullptr, false, MsgResult::Cancel, false}, {"n\n", true, MsgResult::Ok, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.input ? c.input : "(none)") + (c.assume_yes ? " --yes" : ""));
    Console console;
    std::string input = c.input ? c.input : "";
    std::FILE* answers = c.input ? fmemopen(input.data(), input.size() + 1, "r") : nullptr;
    if (answers != nullptr && input.empty()) std::fgetc(answers);  // at its end already
    ConsoleMessages messages(console.out, answers, c.assume_yes);
    EXPECT_EQ(messages.Show("Q", MsgKind::Confirmation, MsgButtons::OkCancel), c.expected);
    EXPECT_EQ(console.Text(),
              "confirmation: Q\n" + (c.asked ? std::string(text::kConfirmPrompt) : ""));
    if (answers != nullptr) std::fclose(answers);
  }
  Console console;
  ConsoleMessages messages(console.out, nullptr, false);
  EXPECT_EQ(messages.Show("x", MsgKind::Error, MsgButtons::Ok), MsgResult::Ok);
  EXPECT_EQ(messages.Show("x", MsgKind::Information, MsgButtons::Yes), MsgResult::Yes);
}

TEST(ConsoleMessages, OutputThatCannotBeWrittenIsReportedOnce) {
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  int failures = 0;
  {
    ConsoleMessages messages(full, nullptr, false, [&failures] { ++failures; });
    ConsoleObserver observer(messages, false);
    observer.OnPhase({.phase = JobPhase::ReadingFile});
    messages.Show("x", MsgKind::Error, MsgButtons::Ok);
  }
  std::fclose(full);
  EXPECT_EQ(failures, 1);
}

}  // namespace
}  // namespace qm
