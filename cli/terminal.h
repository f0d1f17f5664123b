// Console facts the command line needs; one implementation per platform.
#pragma once

#include <cstdio>

namespace qm::cli {

// True when the stream is attached to a terminal.
bool IsTerminal(std::FILE* stream);

// Sets the console up for the operator texts (UTF-8 on Windows). Call first.
void PrepareConsole();

// Makes the first interrupt, termination or hang-up signal (Ctrl+C, Ctrl+Break on Windows)
// cancel the job; a second one ends the program at once, giving the open port back as it was
// found. Call before the job opens its port.
void CancelOnSignals();

}  // namespace qm::cli
