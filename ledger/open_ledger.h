// Which ledger a front end uses, decided in one place: a postgresql:// URL names a server's
// ledger, any other location a file, and no location the default file; each with this
// station's spool beside the default file.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/ledger.h"
#include "ledger/ledger_limits.h"
#include "ledger/outcome_reader.h"
#include "ledger/own_files.h"

namespace qm::ledger {

// $XDG_DATA_HOME/qm5786/ledger.sqlite, or ~/.local/share/qm5786/ledger.sqlite without
// XDG_DATA_HOME; empty when neither it nor HOME is set.
std::string DefaultLedgerPath();

// The ledger a location names, as the operator is shown it: the location itself (a URL
// without its secrets), or the default path when it is empty.
std::string LedgerPath(std::string_view location);

// What OpenLedger does with a ledger file that does not exist yet.
enum class IfMissing {
  Create,  // makes it (ledger init)
  Refuse,  // NoLedger: a MAC job or a look at the ledger never makes one
};

// Opens the ledger at `location`: a postgresql:// URL, a file path, or empty for the default
// path (made when missing whatever `missing` says, in a folder of this user's own closed to
// others: EnsureOwnFolder), its calls waiting within `limits`. A file is opened only when it is
// this user's own and not a link (sqlite_db.h). Either ledger comes with this station's spool:
// a job's end it fails to record is kept there (Spooled or EndKept) and sent by Sync.
// NotAvailable in a build without a ledger or without the server's back end (detail
// Fault::NoPostgres), or for a server where libpq cannot be loaded (Fault::NoLibpq, with the
// loader's words); otherwise as the back end's open. A ledger of an earlier version is
// upgraded, its old jobs given the codes `outcomes` reads from their closing texts: the front
// ends pass OutcomeFromText (feedback/outcome_texts.h).
LedgerResult<std::unique_ptr<Ledger>> OpenLedger(std::string_view location,
                                                 IfMissing missing = IfMissing::Create,
                                                 const LedgerLimits& limits = {},
                                                 const OutcomeReader& outcomes = {});
// The same, making a missing file (IfMissing::Create).
inline LedgerResult<std::unique_ptr<Ledger>> OpenLedger(std::string_view location,
                                                        const LedgerLimits& limits) {
  return OpenLedger(location, IfMissing::Create, limits);
}

// How the spool names the ledger at `location`: a server's URL as RedactedUrl rebuilds it
// (one address, one name, however it was spelled), a file by its absolute path.
std::string SpoolKey(std::string_view location);

// The job ends this station keeps for the ledger at `location` until it takes them, and the
// spool that keeps them: nullopt in a build without a ledger, or when the spool cannot be
// read.
struct KeptForServer {
  int ends = 0;
  std::string spool;
};
std::optional<KeptForServer> KeptForLocation(std::string_view location);

// This computer's name and the user running the program, for the jobs' entries, with `port`
// as given: the caller passes the name as it is to be stored and shown (escaped).
JobInfo ThisStation(const std::string& port);

}  // namespace qm::ledger
