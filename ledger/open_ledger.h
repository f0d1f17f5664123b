// Which ledger a front end uses, decided in one place: the location the operator gave
// (--ledger), or else the default file.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "ledger/ledger.h"

namespace qm::ledger {

// $XDG_DATA_HOME/qm5786/ledger.sqlite, or ~/.local/share/qm5786/ledger.sqlite without
// XDG_DATA_HOME; empty when neither it nor HOME is set.
std::string DefaultLedgerPath();

// The file a location names: the location itself, or the default path when it is empty.
std::string LedgerPath(std::string_view location);

// Opens the ledger at `location`: a file path, or empty for the default path (its folder is
// created, open to its owner alone). NotAvailable in a build without a ledger; otherwise as
// the back end's open.
Outcome<std::unique_ptr<Ledger>> OpenLedger(std::string_view location);

// This computer's name and the user running the program, for the jobs' entries.
JobInfo ThisStation(const std::string& port);

}  // namespace qm::ledger
