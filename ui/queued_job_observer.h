// QueuedJobObserver: a job's observer on the job's thread that hands every event to the
// window's observer on the window's thread, in order, without waiting for it. Only a question
// waits: the job gets the operator's answer from the modal box on the window's thread.
//
// The window's thread takes the events one at a time: an event that shows a modal box (a
// question, the step's message, the closing message) is followed by the next only once the box
// is answered, however many the job has handed over meanwhile. Made for one job.
#pragma once

#include <functional>
#include <memory>

#include "feedback/job_events.h"

class QObject;

namespace qm::bench_ui {

class QueuedJobObserver final : public JobObserver {
 public:
  // `target` is told on `context`'s thread; both must outlive this observer's job or its Close.
  QueuedJobObserver(QObject& context, JobObserver& target);
  ~QueuedJobObserver() override;
  QueuedJobObserver(const QueuedJobObserver&) = delete;
  QueuedJobObserver& operator=(const QueuedJobObserver&) = delete;

  void OnPhase(const PhaseEvent& event) override;
  void OnBytes(const BytesEvent& event) override;
  // A question waits for its answer (Cancel once the observer is closed); any other message is
  // handed over and answered at once as the box's default would be.
  MsgResult OnMessage(const MessageEvent& event) override;
  void OnDeviceCode(const std::string& code) override;
  void OnFinished(const JobReport& report) override;

  // Calls `call` on the window's thread after every event handed over before it: the job's
  // thread's last word, once the job has returned.
  void Then(std::function<void()> call);
  // From now on nothing more reaches the target, and a question gets Cancel at once (one
  // waiting included). Call on the window's thread; the window goes.
  void Close();

 private:
  struct Queue;
  void Post(std::function<void(JobObserver&)> call);

  QObject& context_;
  std::shared_ptr<Queue> queue_;  // shared with the calls queued on the window's thread
};

}  // namespace qm::bench_ui
