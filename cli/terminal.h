// Console facts the command line needs; one implementation per platform.
#pragma once

#include <cstdio>

namespace qm::cli {

// True when the stream is attached to a terminal.
bool IsTerminal(std::FILE* stream);

// Sets the console up for the operator texts (UTF-8 on Windows). Call first.
void PrepareConsole();

// Makes the interrupt key (Ctrl+C) set CancelFlag once; a second interrupt ends the program.
void CancelOnInterrupt();

}  // namespace qm::cli
