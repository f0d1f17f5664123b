// Where the MAC ledger is, chosen the same way by every front end.
//
// The first of these that is present wins:
//   1. the location the operator gave (qm5786cli --ledger);
//   2. the environment variable QM5786_LEDGER, when set and not empty;
//   3. the last `ledger` line of the settings file $XDG_CONFIG_HOME/qm5786/config
//      (~/.config/qm5786/config when XDG_CONFIG_HOME is unset, empty or relative);
//   4. nothing: the default ledger file (open_ledger.h, DefaultLedgerPath).
//
// The settings file holds `key = value` lines: the spaces around `=` are optional and the
// value is trimmed; blank lines and lines starting with `#` are skipped, and keys other than
// `ledger` are left for other settings. A missing file is the same as an empty one.
//
// The location is passed on as written: a file path or a postgresql:// URL; OpenLedger tells
// them apart.
#pragma once

#include <string>
#include <string_view>

namespace qm::ledger {

enum class LedgerSource {
  Given,        // --ledger
  Environment,  // QM5786_LEDGER
  ConfigFile,   // a `ledger` line of the settings file (LedgerLocation::config_path)
  Default,      // none of them: the default file
};

struct LedgerLocation {
  std::string location;  // empty: the default file
  LedgerSource source = LedgerSource::Default;
  std::string config_path;  // the settings file read (empty when none could be named)
  // Not empty when the settings file exists but cannot be read, or a `ledger` line in it has
  // no `=` or no value ("FILE:LINE: ..."); `location` is then empty and must not be used.
  std::string error;

  // True when the operator chose this ledger (given, environment or settings file), so that
  // a ledger that cannot be opened refuses the job instead of being passed over.
  bool chosen() const { return source != LedgerSource::Default; }
};

// The ledger's location: `given` when not empty, else from the environment or the settings
// file, else empty. Reads the environment and the settings file on each call; never throws.
LedgerLocation ChooseLedgerLocation(std::string_view given);

}  // namespace qm::ledger
