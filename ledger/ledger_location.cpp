/*
 * Chooses the ledger's location from the first source present: the caller's argument, then
 * QM5786_LEDGER, then the settings file. That source decides alone, so a faulty environment value
 * is returned as a fault and the settings file is not read. When no source names a ledger, the
 * result keeps its default source and location.
 */
#include "ledger/ledger_location.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ledger/server_url.h"
#include "settings/settings_file.h"

namespace qm::ledger {

namespace {
namespace fs = std::filesystem;

// Understood only in the settings file; in the environment the same word is a relative path and
// ends as NotAbsolute.
constexpr std::string_view kNone = "none";

// True when `location` may name a ledger from the environment or the settings file (a
// postgresql:// URL or an absolute path).
bool MayNameLedger(std::string_view location) {
  return IsServerLocation(location) || fs::path(location).is_absolute();
}

void SetFault(LedgerLocation& chosen, LocationFault fault, std::string at, std::string value = {}) {
  chosen.fault = fault;
  chosen.fault_at = std::move(at);
  chosen.fault_value = std::move(value);
}

}  // namespace

// Without a default label a compiler can warn when FileFault gains an enumerator. A value outside
// the list would come out as None, that is, as no fault.
LocationFault LocationFaultOf(settings::FileFault fault) {
  switch (fault) {
    case settings::FileFault::None:
      return LocationFault::None;
    case settings::FileFault::Unreadable:
      return LocationFault::ConfigUnreadable;
    case settings::FileFault::NotAFile:
      return LocationFault::ConfigNotAFile;
    case settings::FileFault::ByteOrderMark:
      return LocationFault::ByteOrderMark;
    case settings::FileFault::UnknownKey:
      return LocationFault::UnknownKey;
    case settings::FileFault::NoEquals:
      return LocationFault::NoEquals;
    case settings::FileFault::NoValue:
      return LocationFault::NoValue;
    case settings::FileFault::CommentAfterValue:
      return LocationFault::CommentAfterValue;
  }
  return LocationFault::None;
}

namespace {

// Reads the settings file's last `ledger` value into `chosen` (source ConfigFile), or its
// fault into chosen.fault. A missing file leaves `chosen` as it is.
void ReadConfigFile(LedgerLocation& chosen) {
  const settings::SettingsFile file = settings::ReadSettingsFile(settings::SettingsPath());
  chosen.config_path = file.path;
  // A fault in the file wins over its `ledger` line, which is then not looked up even if it is
  // well formed.
  if (file.faulty()) {
    SetFault(chosen, LocationFaultOf(file.fault), file.fault_at, file.fault_value);
    return;
  }
  const settings::SettingLine* line = file.Last("ledger");
  if (!line) return;
  if (line->value != kNone && !MayNameLedger(line->value)) {
    SetFault(chosen, LocationFault::NotAbsolute, line->at, line->value);
    return;
  }
  chosen.source = LedgerSource::ConfigFile;
  chosen.line = line->at;
  if (line->value == kNone)
    chosen.none = true;
  else
    chosen.location = line->value;
}
}  // namespace

LedgerLocation ChooseLedgerLocation(std::string_view given) {
  LedgerLocation chosen;
  if (!given.empty()) {
    std::error_code error;
    // A server URL skips fs::absolute, which would put the current directory before it. An empty
    // path, from a URL or a failed call, makes the next line keep the text as given; otherwise
    // "shop.db" in /srv becomes /srv/shop.db.
    const fs::path absolute = IsServerLocation(given) ? fs::path() : fs::absolute(given, error);
    chosen.location = absolute.empty() ? std::string(given) : absolute.string();
    chosen.source = LedgerSource::Given;
    return chosen;
  }
  if (const char* environment = std::getenv("QM5786_LEDGER")) {
    chosen.source = LedgerSource::Environment;
    const std::string_view value = environment;
    // A variable that is set but blank is a fault, not the same as unset. Trimming serves this
    // test alone: the value is checked and stored untrimmed, so " /srv/shop.db" is refused for its
    // leading space.
    if (settings::Trimmed(value).empty())
      SetFault(chosen, LocationFault::EnvironmentEmpty, "QM5786_LEDGER");
    else if (!MayNameLedger(value))
      SetFault(chosen, LocationFault::NotAbsolute, "QM5786_LEDGER", std::string(value));
    else
      chosen.location = value;
    return chosen;
  }
  ReadConfigFile(chosen);
  return chosen;
}

}  // namespace qm::ledger
