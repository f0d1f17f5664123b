#include "ui/queued_job_observer.h"

#include <QMetaObject>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace qm::bench_ui {

struct QueuedJobObserver::Queue {
  explicit Queue(JobObserver& observer) : target(observer) {}

  // On the window's thread, once per event handed over: the first event still waiting, so that
  // the window paints and takes input between events. A modal box's own event loop may come
  // here while the box is open: the events meanwhile wait until it is answered, and are then
  // asked for again.
  void Next(const std::shared_ptr<Queue>& self, QObject& context) {
    if (busy) {
      ++skipped;
      return;
    }
    std::function<void(JobObserver&)> call;
    {
      std::lock_guard lock(mutex);
      if (closed || calls.empty()) return;
      call = std::move(calls.front());
      calls.pop_front();
    }
    busy = true;
    call(target);
    busy = false;
    for (; skipped > 0; --skipped) Ask(self, context);
  }

  static void Ask(const std::shared_ptr<Queue>& self, QObject& context) {
    QMetaObject::invokeMethod(
        &context, [self, &context] { self->Next(self, context); }, Qt::QueuedConnection);
  }

  JobObserver& target;
  std::mutex mutex;
  std::condition_variable answered;
  std::deque<std::function<void(JobObserver&)>> calls;  // guarded by `mutex`
  bool closed = false;                                  // guarded by `mutex`
  bool busy = false;  // the window's thread only: an event is being drawn
  int skipped = 0;    // the window's thread only: asked for while busy
};

QueuedJobObserver::QueuedJobObserver(QObject& context, JobObserver& target)
    : context_(context), queue_(std::make_shared<Queue>(target)) {}

QueuedJobObserver::~QueuedJobObserver() {
  Close();
}

void QueuedJobObserver::Post(std::function<void(JobObserver&)> call) {
  {
    std::lock_guard lock(queue_->mutex);
    if (queue_->closed) return;
    queue_->calls.push_back(std::move(call));
  }
  Queue::Ask(queue_, context_);
}

void QueuedJobObserver::OnPhase(const PhaseEvent& event) {
  Post([event](JobObserver& target) { target.OnPhase(event); });
}

void QueuedJobObserver::OnBytes(const BytesEvent& event) {
  Post([event](JobObserver& target) { target.OnBytes(event); });
}

MsgResult QueuedJobObserver::OnMessage(const MessageEvent& event) {
  if (event.role != MessageRole::Question) {
    Post([event](JobObserver& target) { target.OnMessage(event); });
    return event.buttons == MsgButtons::Yes ? MsgResult::Yes : MsgResult::Ok;
  }
  auto answer = std::make_shared<std::optional<MsgResult>>();  // guarded by the queue's mutex
  Post([event, answer, queue = queue_.get()](JobObserver& target) {
    const MsgResult given = target.OnMessage(event);
    std::lock_guard lock(queue->mutex);
    *answer = given;
    queue->answered.notify_all();
  });
  std::unique_lock lock(queue_->mutex);
  queue_->answered.wait(lock, [&] { return answer->has_value() || queue_->closed; });
  return answer->value_or(MsgResult::Cancel);
}

void QueuedJobObserver::OnDeviceCode(const std::string& code) {
  Post([code](JobObserver& target) { target.OnDeviceCode(code); });
}

void QueuedJobObserver::OnFinished(const JobReport& report) {
  Post([report](JobObserver& target) { target.OnFinished(report); });
}

void QueuedJobObserver::Then(std::function<void()> call) {
  Post([call = std::move(call)](JobObserver&) { call(); });
}

void QueuedJobObserver::Close() {
  std::lock_guard lock(queue_->mutex);
  queue_->closed = true;
  queue_->calls.clear();
  queue_->answered.notify_all();
}

}  // namespace qm::bench_ui
