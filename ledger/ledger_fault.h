// Why a ledger operation failed, as facts: what went wrong, and the file, number or words of
// the store (SQLite's, libpq's, the system's) that go with it. The ledger never words a
// failure itself; feedback/ledger_texts.h turns these into the operator's text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "boot/mac_suffix.h"

namespace qm::ledger {

enum class Fault {
  None,                // nothing beyond `place` and `words`
  NoHome,              // neither XDG_DATA_HOME nor HOME is set: no default place
  NoSpoolPlace,        // the same, for the spool
  NoPostgres,          // a server ledger named in a build without libpq
  NoLibpq,             // a server ledger named where libpq cannot be loaded (`words`: why)
  NotOwned,            // another user owns it (`number`: the owner's uid)
  FolderIsLink,        // the ledger's folder is a symbolic link
  FolderNotAFolder,    // the ledger's folder is something else
  FolderOpenToOthers,  // the ledger's folder gives others any access
  FileIsLink,          // a ledger or spool file is a symbolic link
  FileNotAFile,        // a ledger or spool file is something else
  FileOpenToOthers,    // a ledger or spool file others may write
  Damaged,             // SQLite's integrity check failed (`words`: its first finding)
  SpanNotFree,         // the list of free suffixes names one that is not free
  UnknownJob,          // Finish of a job the ledger never held (`number`: the job)
  UrlUnreadable,       // the ledger URL cannot be used as it is (`number`: the UrlFault of
                       // server_url.h, `words`: the parameter at fault for UrlFault::Parameter)
  UrlPassword,         // the ledger URL holds a password
  LoginRefused,        // the server refused the password (`words`: libpq's)
  NoPassword,          // the server wants a password and none was found (`words`: libpq's)
  NoAnswer,            // the server did not answer (`number`: the seconds waited)
  CallStopped,         // a stop request ended the wait for the server
  LockHeld,            // another session held the server's lock past the lock time-out
                       // (`number`: the seconds waited)
  FileLockHeld,        // another program held the ledger file busy past its busy time-out
                       // (`number`: the seconds waited, `words`: SQLite's)
};

// One failure: its kind, the file, folder or server it is about, and the store's words.
struct Why {
  Why() = default;
  Why(Fault kind, std::string at = {}, std::string said = {},  // NOLINT: implicit on purpose
      std::int64_t count = 0)
      : fault(kind), place(std::move(at)), words(std::move(said)), number(count) {}

  Fault fault = Fault::None;
  std::string place;        // a path or a server's shown URL; empty when none
  std::string words;        // the store's own words; empty when none
  std::int64_t number = 0;  // see Fault; for None the code behind `words` where there is one
                            // (errno, SQLite's extended result code)

  bool empty() const { return fault == Fault::None && place.empty() && words.empty(); }
};

// The store's own words alone, or with the place they are about.
inline Why Words(std::string words) {
  return {Fault::None, {}, std::move(words), 0};
}
inline Why At(std::string place, Why why) {
  why.place = std::move(place);
  return why;
}

// A job end that neither the ledger nor the spool took: to be written down by hand.
struct LostEnd {
  std::optional<MacSuffix> suffix;  // none for a job that held no suffix (a write job)
  std::int64_t job = 0;
  std::string outcome;     // the job's closing words
  Why spool_failed;        // why the spool did not keep it
  bool in_device = false;  // a MAC job that succeeded or failed after its first record: the
                           // device may hold its MAC (else it sent nothing of it)
};

// All a failed result knows about its failure.
struct Detail {
  Why why;
  std::string spool;            // Spooled, EndKept: the spool that keeps the job's end
  std::optional<LostEnd> lost;  // StorageError from Finish: the end that nothing kept

  Detail() = default;
  Detail(Why failure) : why(std::move(failure)) {}  // NOLINT: converts implicitly on purpose
};

}  // namespace qm::ledger
