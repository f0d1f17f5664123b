// Console facts the command line needs; one implementation per platform.
#pragma once

#include <cstdio>

#include "feedback/cancel.h"
#include "serial/port.h"

namespace qm::cli {

// True when the stream is attached to a terminal.
bool IsTerminal(std::FILE* stream);

// Sets the console up for the operator texts (UTF-8 on Windows). Call first.
void PrepareConsole();

// The job's cancel token and port opener, wired to the signals: the first interrupt,
// termination or hang-up signal (Ctrl+C, Ctrl+Break on Windows) requests the cancel; a second
// one ends the program at once, giving the port that the opener opened back as it was found.
// Call once, before the job.
struct SignalledJob {
  const CancelToken& cancel;
  PortOpener open_port;
};
SignalledJob CancelOnSignals();

}  // namespace qm::cli
