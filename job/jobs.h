// The two jobs from the operator's choice to the closing message, for every front end.
//
// A job owns its port from opening to closing, drives the protocol, keeps the window busy
// (BusyScope) and tells the operator how each step ended: the step's own message (one table,
// feedback/outcome_texts.h), then one closing message. A port that cannot be used ends the
// job with its warning alone.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "boot/mac_suffix.h"
#include "job/job_context.h"

namespace qm {

enum class JobResult {
  Done,      // the device was programmed
  Failed,    // a step failed or the operator cancelled; the operator has been told
  Declined,  // the operator answered Cancel to the MAC job's confirmation: nothing was done
};

// Write job after the file was chosen: load the file, open and set up port_name, connect,
// program the user MAT.
JobResult RunWriteJob(const std::string& file, const std::string& port_name, const JobContext& job);

// MAC job after the three MAC bytes were read: confirm the erase (OK / Cancel), open and set up
// port_name, connect, program the user boot MAT with the MAC filled in.
JobResult RunMacJob(const MacSuffix& mac, const std::string& port_name, const JobContext& job);

}  // namespace qm
