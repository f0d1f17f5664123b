// A job observer for tests: every event but the heartbeat as a line of text, in order, passed
// on to an inner observer when there is one (a FeedbackObserver over a RecordingFeedback).
//
// Lines: "phase <name> [mac] [format <F>] [left N] [total N] [cancellable]",
// "bytes <sent>/<total>", "message <role> <kind> <buttons> <code>" with, for a step,
// "[byte XX] port <P> [note elf|empty]", for a question "[held <MAC>]", for a notice its words
// (line breaks as "\n"), and "finished <result>". The heartbeat is asked for and counted.
// Messages are answered by the inner observer, else by the next scripted answer, else Ok / Yes.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "feedback/job_events.h"

namespace qm::test {

class EventRecorder : public JobObserver {
 public:
  explicit EventRecorder(JobObserver* inner = nullptr) : inner_(inner) {}

  void OnPhase(const PhaseEvent& event) override;
  void OnBytes(const BytesEvent& event) override;
  MsgResult OnMessage(const MessageEvent& event) override;
  bool WantsHeartbeat() const override { return wants_heartbeat; }
  void OnHeartbeat() override;
  void OnFinished(const JobReport& report) override;

  const std::vector<std::string>& lines() const { return lines_; }
  int heartbeats() const { return heartbeats_.load(); }

  std::deque<MsgResult> answers;
  bool wants_heartbeat = true;
  // Called with every line once it is recorded: a test can press Cancel here.
  std::function<void(const std::string& line)> on_event;
  // Called on every heartbeat (from the engine's thread).
  std::function<void()> on_heartbeat;

 private:
  void Record(std::string line);

  JobObserver* inner_;
  std::vector<std::string> lines_;
  std::atomic<int> heartbeats_{0};
};

const char* PhaseName(JobPhase phase);

}  // namespace qm::test
