// The job's side of its observer: every event of one job goes through here, on the job's
// thread, and a heartbeat ticks beside them for an observer that wants one.
//
// From construction until Finished, an observer whose WantsHeartbeat is true hears OnHeartbeat
// at least every kHeartbeatPeriod from the engine's own thread, never at the same time as
// another event and never while a message waits for the operator; another observer hears none,
// and no thread is started for it. Finished stops the beat and reports last.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "feedback/job_events.h"
#include "job/heartbeat.h"

namespace qm {

inline constexpr std::chrono::milliseconds kHeartbeatPeriod{50};

class JobEngine {
 public:
  explicit JobEngine(JobObserver& observer,
                     std::chrono::milliseconds heartbeat_period = kHeartbeatPeriod);
  ~JobEngine();  // stops the beat; a job that never reached Finished reports nothing
  JobEngine(const JobEngine&) = delete;
  JobEngine& operator=(const JobEngine&) = delete;

  void Phase(PhaseEvent event);
  void Bytes(BytesEvent event);
  void DeviceCode(const std::string& code);
  // Waits for the operator's answer; no heartbeat meanwhile.
  MsgResult Message(const MessageEvent& event);
  // Stops the beat, then reports the job's end. Call once.
  void Finished(const JobReport& report);

 private:
  void Beat();

  JobObserver& observer_;
  std::mutex mutex_;  // one event at a time
  bool asking_ = false;
  std::optional<HeartbeatTicker> ticker_;  // last: its beats use the members above; none
                                           // unless the observer wants beats
};

}  // namespace qm
