// The MAC command's steps around each port's job, so that where a MAC comes from (typed, or
// taken from a ledger) and who hears how the job ended stay out of the job itself.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "boot/mac_suffix.h"
#include "cli/port_jobs.h"
#include "feedback/feedback.h"
#include "job/jobs.h"

namespace qm::cli {

struct MacSteps {
  // Decides the MAC for the job on `port`, just before that job starts. nullopt: the job does
  // not start and counts as failed (its start event has no image, its report no closing
  // message); the step has told the operator why through `feedback`.
  // With several ports it is called on each job's own thread, possibly at the same time.
  std::function<std::optional<MacSuffix>(const std::string& port, Feedback& feedback)> choose;
  // Hears how the job on `port` with `mac` ended; optional. Called on the job's thread, with
  // the job's feedback for anything more to tell.
  std::function<void(const std::string& port, const MacSuffix& mac, const JobReport& report,
                     Feedback& feedback)>
      finished;
};

// One port's MAC job: chooses its MAC, announces the start, runs the job, reports the end.
PortResult RunMacSteps(const MacSteps& steps, const PortRun& run);

}  // namespace qm::cli
