// ledger serve's HTTP server, built as a module of its own (qm5786serve) and opened only when
// ledger serve runs: every other command line starts without cpp-httplib and the TLS and
// compression libraries behind it.
//
// The module sits beside qm5786cli in the build tree and in lib/qm5786 of the installation
// (bin/../lib/qm5786); both are found from the running program's own path. It exports one
// function, qm5786_serve_ledger; the program and the module are built together by the same
// compiler, so the function takes the C++ objects as they are. Once opened the module stays
// for the rest of the process.
#pragma once

#include <string>
#include <vector>

#include "cli/line_server.h"
#include "serial/cancel.h"

// The module's entry point: ServeLedger (cli/line_server.h) on the program's opened ledger,
// stopped by `cancel`. Returns ServeLedger's exit status.
extern "C" int qm5786_serve_ledger(qm::ledger::Ledger& ledger, const qm::cli::ServeArgs& args,
                                   const qm::CancelToken& cancel) noexcept;

namespace qm::cli {

using ServeEntry = decltype(&::qm5786_serve_ledger);

struct ServeLoad {
  ServeEntry serve = nullptr;  // null when the module could not be loaded
  std::string why;             // then the system loader's words or the function it lacks
};

// Where the module may be, first found first: beside `program` (the build tree), then in
// lib/qm5786 under the folder above the program's (the installation).
std::vector<std::string> ServeModulePaths(const std::string& program);

// Opens the first of ServeModulePaths(the running program) that is there (the last one when
// none is, for the loader's words) and finds the entry point in it. Never throws.
ServeLoad LoadServeModule();

// The system's part (serve_module_posix.cpp: /proc/self/exe and dlopen).
namespace serve_system {
// The running program's path; empty with the reason in `why` when it cannot be read.
std::string ProgramPath(std::string& why);
// True when a file is at `path`.
bool Exists(const std::string& path);
// The module opened from `path` for good, null with the loader's words in `why`.
void* Open(const std::string& path, std::string& why);
// The address of `symbol` in an opened module; null when it has none.
void* Find(void* module, const char* symbol);
}  // namespace serve_system

}  // namespace qm::cli
