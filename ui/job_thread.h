// JobThread: the bench window's job on a thread of its own, observed as it runs. Start returns
// at once; the UI thread goes on with its own event loop (no loop of this class's), the job's
// events reach the window's observer there through a QueuedJobObserver, and the job waits for
// the window only for the answer to a question.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "feedback/job_events.h"
#include "serial/cancel.h"

class QObject;

namespace qm::bench_ui {

class QueuedJobObserver;

class JobThread {
 public:
  // The job, on its thread: tells `observer` its events, stops when `cancel` is requested.
  using Job = std::function<void(JobObserver& observer, const CancelToken& cancel)>;

  // Events go to the observers given to Start, on `context`'s thread.
  explicit JobThread(QObject& context);
  // A job still running: its questions are answered Cancel, it is cancelled and waited for;
  // nothing more reaches its observer.
  ~JobThread();
  JobThread(const JobThread&) = delete;
  JobThread& operator=(const JobThread&) = delete;

  // Starts `job` with a fresh CancelToken when none runs (else does nothing) and returns at once.
  // `target` hears the job's events on the context's thread; `ended` is called there after the
  // last of them, once the job has returned and its thread is gone. Call on that thread.
  void Start(JobObserver& target, Job job, std::function<void()> ended);
  // The running job's Cancel; nothing when none runs.
  void Cancel();
  // From Start until `ended` was called.
  bool running() const { return worker_.joinable(); }

 private:
  QObject& context_;
  std::unique_ptr<CancelToken> cancel_;  // the running job's
  std::unique_ptr<QueuedJobObserver> observer_;
  std::thread worker_;  // last: joined before the rest goes
};

}  // namespace qm::bench_ui
