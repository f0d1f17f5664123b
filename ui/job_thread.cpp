#include "ui/job_thread.h"

#include <utility>

#include "ui/queued_job_observer.h"

namespace qm::bench_ui {

JobThread::JobThread(QObject& context) : context_(context) {}

JobThread::~JobThread() {
  if (!worker_.joinable()) return;
  observer_->Close();
  cancel_->Request();
  worker_.join();
}

void JobThread::Start(JobObserver& target, Job job, std::function<void()> ended) {
  if (worker_.joinable()) return;
  cancel_ = std::make_unique<CancelToken>();
  observer_ = std::make_unique<QueuedJobObserver>(context_, target);
  worker_ = std::thread([this, job = std::move(job), ended = std::move(ended)]() mutable {
    job(*observer_, *cancel_);
    observer_->Then([this, ended = std::move(ended)] {
      worker_.join();  // the thread has nothing left to do but end
      observer_.reset();
      ended();
    });
  });
}

void JobThread::Cancel() {
  if (worker_.joinable()) cancel_->Request();
}

}  // namespace qm::bench_ui
