#include "job/job_engine.h"

namespace qm {

JobEngine::JobEngine(JobObserver& observer, std::chrono::milliseconds heartbeat_period)
    : observer_(observer) {
  if (observer_.WantsHeartbeat()) ticker_.emplace(heartbeat_period, [this] { Beat(); });
}

JobEngine::~JobEngine() {
  ticker_.reset();
}

void JobEngine::Beat() {
  std::lock_guard lock(mutex_);
  if (!asking_) observer_.OnHeartbeat();
}

void JobEngine::Phase(PhaseEvent event) {
  std::lock_guard lock(mutex_);
  observer_.OnPhase(event);
}

void JobEngine::Bytes(BytesEvent event) {
  std::lock_guard lock(mutex_);
  observer_.OnBytes(event);
}

void JobEngine::DeviceCode(const std::string& code) {
  std::lock_guard lock(mutex_);
  observer_.OnDeviceCode(code);
}

MsgResult JobEngine::Message(const MessageEvent& event) {
  {
    std::lock_guard lock(mutex_);
    // The mutex stays free during OnMessage; beats due then see the flag and are dropped.
    asking_ = true;
  }
  const MsgResult answer = observer_.OnMessage(event);
  std::lock_guard lock(mutex_);
  asking_ = false;
  return answer;
}

void JobEngine::Finished(const JobReport& report) {
  // Joins the ticker, so the report needs no lock.
  ticker_.reset();
  observer_.OnFinished(report);
}

}  // namespace qm
