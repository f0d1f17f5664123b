// Where the MAC ledger is, chosen the same way by every front end.
//
// The first of these that is present wins:
//   1. the location the operator gave (qm5786cli --ledger); a relative path is taken from the
//      working folder;
//   2. the environment variable QM5786_LEDGER, when set;
//   3. the last `ledger` line of the settings file $XDG_CONFIG_HOME/qm5786/config
//      (~/.config/qm5786/config when XDG_CONFIG_HOME is unset, empty or relative);
//   4. nothing: the default ledger file (open_ledger.h, DefaultLedgerPath).
//
// The settings file (settings/settings_file.h) holds `key = value` lines; the ledger reads its
// last `ledger` line. `ledger = none` says this station keeps no ledger. Faults of the file,
// each with the file and line: a byte-order mark, an unknown key (`Ledger` too), a line
// without `=`, no value, a `#` after the value.
//
// The location is a postgresql:// URL or a file path, absolute from the environment and the
// settings file; an empty, blank or relative one there is a fault. OpenLedger tells them apart.
// A location that reads as neither (ReadsAsConnection) is a fault wherever it comes from, and
// is never shown: it may hold a password.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings_file.h"

namespace qm::ledger {

enum class LedgerSource {
  Given,        // --ledger
  Environment,  // QM5786_LEDGER
  ConfigFile,   // a `ledger` line of the settings file (LedgerLocation::config_path)
  Default,      // none of them: the default file
};

// What is wrong with the environment's or the settings file's ledger (see above).
enum class LocationFault {
  None,
  EnvironmentEmpty,   // QM5786_LEDGER is set but empty or blank
  NotAbsolute,        // at `fault_at` ("QM5786_LEDGER" or "FILE:LINE"): `fault_value` is
                      // neither an absolute path nor a postgresql:// URL
  NotALocation,       // at `fault_at` ("--ledger", "QM5786_LEDGER" or "FILE:LINE"): the
                      // location reads as a connection string or another URL (not kept)
  ConfigUnreadable,   // the settings file `fault_at` cannot be read: `fault_value` says why
                      // (the system's words)
  ConfigNotAFile,     // the settings file `fault_at` is not a file
  ByteOrderMark,      // at `fault_at` ("FILE:1")
  UnknownKey,         // at `fault_at`: the key `fault_value`
  NoEquals,           // at `fault_at`: a line of the key `fault_value` without '='
  NoValue,            // at `fault_at`: a line of the key `fault_value` without a value
  CommentAfterValue,  // at `fault_at`: a '#' after the value (of the key `fault_value`)
};

struct LedgerLocation {
  std::string location;  // empty: the default file, or none
  LedgerSource source = LedgerSource::Default;
  std::string config_path;  // the settings file read (empty when none could be named)
  // The settings file said `ledger = none` (source ConfigFile, location empty): MAC jobs run
  // unrecorded. `line` is then "FILE:LINE" of that line.
  bool none = false;
  std::string line;
  // Not None when QM5786_LEDGER or the settings file is at fault, or --ledger reads as no
  // location (NotALocation); `location` is then empty and must not be used.
  LocationFault fault = LocationFault::None;
  std::string fault_at;
  std::string fault_value;
  bool faulty() const { return fault != LocationFault::None; }
};

// True when `location`, not a postgresql:// URL, reads as something other than a file's path:
// libpq's key/value connection string ("host=/tmp password=..."; a KEYWORD= at the start or
// after a blank) or a URL of another scheme, or a misspelt one ("postgresql:/", "pgsql://"; a
// first word of two or more letters, digits, '+', '-' or '.' before a ':'), or a URL's
// USER:PASSWORD@ behind a "//" ("postgresql//u:pw@host/db"). A file whose name reads so is
// named as ./NAME.
bool ReadsAsConnection(std::string_view location);

// The ledger's location: `given` when not empty, else from the environment or the settings
// file, else empty. Reads the environment and the settings file on each call; never throws.
LedgerLocation ChooseLedgerLocation(std::string_view given);

// The settings file's fault as the location's.
LocationFault LocationFaultOf(settings::FileFault fault);

}  // namespace qm::ledger
