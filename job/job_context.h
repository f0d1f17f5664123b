// What a job receives from the front end that starts it. Jobs share nothing else: two jobs
// with two contexts may run side by side.
#pragma once

#include <chrono>

#include "boot/boot_protocol.h"
#include "feedback/job_events.h"
#include "serial/cancel.h"
#include "serial/port.h"

namespace qm {

struct JobContext {
  PortOpener open_port;       // turns the chosen port name into an open port
  const CancelToken& cancel;  // the operator's Cancel for this job; clear when it starts
  JobObserver& observer;      // the operator's window or console, told the job's events
  // The line's rate once the device is set up (one of wire::kBitRates, or wire::kAutoBitRate:
  // the fastest that the port and the device take); the set-up itself always starts at
  // wire::kBitRate.
  int bit_rate = wire::kBitRate;
  // Fast waiting: the same bytes and decisions, but reads end as soon as a reply is complete
  // by its shape, and the drain after a short quiet time (the device answers in one burst).
  bool fast = false;
  // How long synchronisation waits for a device to answer (a board seated after the job
  // started); zero: wire::kSyncAttempts bytes, as without a wait.
  std::chrono::seconds wait{0};
  // Verification: the area's sum checks after the erase and after the end record
  // (boot/verified_write.h); without it not one byte of the sequence changes.
  bool verify = false;
};

}  // namespace qm
