// Which ledger a front end uses, decided in one place: a postgresql:// URL names a server's
// ledger (with this station's spool beside the default file), any other location a file, and
// no location the default file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/ledger.h"

namespace qm::ledger {

// $XDG_DATA_HOME/qm5786/ledger.sqlite, or ~/.local/share/qm5786/ledger.sqlite without
// XDG_DATA_HOME; empty when neither it nor HOME is set.
std::string DefaultLedgerPath();

// The ledger a location names, as the operator is shown it: the location itself (a URL
// without its secrets), or the default path when it is empty.
std::string LedgerPath(std::string_view location);

// Creates `folder` (and its parents) when missing, open to its owner alone. Empty, or why not.
std::string EnsureOwnFolder(const std::string& folder);

// The detail of NotAvailable for a server's ledger in a build without that back end.
inline constexpr std::string_view kPostgresqlBackEnd = "postgresql";

// Opens the ledger at `location`: a postgresql:// URL, a file path, or empty for the default
// path (its folder is created, open to its owner alone). NotAvailable in a build without a
// ledger or without the server's back end (detail kPostgresqlBackEnd); otherwise as the back
// end's open.
Outcome<std::unique_ptr<Ledger>> OpenLedger(std::string_view location);

// The job ends this station keeps for the server's ledger at `location` until it can be reached
// again, and the spool that keeps them: nullopt for a file's ledger, in a build without the
// server's back end, or when the spool cannot be read.
struct KeptForServer {
  int ends = 0;
  std::string spool;
};
std::optional<KeptForServer> KeptForLocation(std::string_view location);

// This computer's name and the user running the program, for the jobs' entries; the port's
// name escaped (EscapedText), as it is stored and shown.
JobInfo ThisStation(const std::string& port);

}  // namespace qm::ledger
