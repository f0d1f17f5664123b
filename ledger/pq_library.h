// libpq, opened at run time when a server ledger is first named rather than linked into every
// program: a command line that never names a server never loads it, nor Kerberos, LDAP and the
// TLS libraries behind it, and a machine without libpq runs everything but the server ledger.
//
// The functions the ledger calls are a table of pointers typed by libpq-fe.h's own
// declarations. Each load opens the library afresh (the system loader counts the opens, so a
// second costs a look-up) and the table holds it open while anyone holds the table: a
// connection, its results and a URL's parse each keep theirs. The library is never unloaded
// from the process once loaded (its TLS libraries register exit handlers), so closing the last
// table only gives the open count back.
#pragma once

#include <libpq-fe.h>

#include <memory>
#include <string>

namespace qm::ledger {

// The libpq functions the ledger uses, as libpq-fe.h declares them.
struct PqFunctions {
  // Connecting and the connection's state.
  decltype(&::PQconnectStartParams) PQconnectStartParams = nullptr;
  decltype(&::PQconnectPoll) PQconnectPoll = nullptr;
  decltype(&::PQfinish) PQfinish = nullptr;
  decltype(&::PQstatus) PQstatus = nullptr;
  decltype(&::PQerrorMessage) PQerrorMessage = nullptr;
  decltype(&::PQconnectionUsedPassword) PQconnectionUsedPassword = nullptr;
  decltype(&::PQsocket) PQsocket = nullptr;
  decltype(&::PQsetnonblocking) PQsetnonblocking = nullptr;
  // Sending a statement and reading its results without blocking.
  decltype(&::PQsendQueryParams) PQsendQueryParams = nullptr;
  decltype(&::PQflush) PQflush = nullptr;
  decltype(&::PQconsumeInput) PQconsumeInput = nullptr;
  decltype(&::PQisBusy) PQisBusy = nullptr;
  decltype(&::PQgetResult) PQgetResult = nullptr;
  // A result.
  decltype(&::PQresultStatus) PQresultStatus = nullptr;
  decltype(&::PQresultErrorField) PQresultErrorField = nullptr;
  decltype(&::PQresultErrorMessage) PQresultErrorMessage = nullptr;
  decltype(&::PQntuples) PQntuples = nullptr;
  decltype(&::PQgetisnull) PQgetisnull = nullptr;
  decltype(&::PQgetvalue) PQgetvalue = nullptr;
  decltype(&::PQclear) PQclear = nullptr;
  // Reading a connection URL.
  decltype(&::PQconninfoParse) PQconninfoParse = nullptr;
  decltype(&::PQconninfoFree) PQconninfoFree = nullptr;
  decltype(&::PQfreemem) PQfreemem = nullptr;
};

// A shared handle on the loaded functions; the library stays open while one is held.
using PqHandle = std::shared_ptr<const PqFunctions>;

struct PqLoad {
  PqHandle functions;  // null when libpq could not be loaded
  std::string why;     // then the system loader's words ("libpq.so.5: cannot open shared
                       // object file: No such file or directory") or the function it lacks
};

// The library's name as the system loader is given it: "libpq.so.5" on POSIX, "libpq.dll" on
// Windows; the environment's QM5786_LIBPQ, when set and not empty, instead (a libpq outside the
// loader's search path, given by its path).
std::string PqLibraryName();

// Opens PqLibraryName() and finds every function of PqFunctions in it. Never throws.
PqLoad LoadPq();

// The system's part (pq_library_posix.cpp: dlopen; pq_library_windows.cpp: LoadLibrary).
namespace pq_system {
// The library opened by `name`, null with the loader's words in `why` when it cannot be.
// Releasing the handle gives the open back.
std::shared_ptr<void> Open(const std::string& name, std::string& why);
// The address of `symbol` in an opened library; null when it has none.
void* Find(void* library, const char* symbol);
// The default name of libpq for this system.
const char* DefaultName();
}  // namespace pq_system

}  // namespace qm::ledger
