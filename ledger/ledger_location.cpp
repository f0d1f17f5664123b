#include "ledger/ledger_location.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "ledger/server_url.h"
#include "ledger/xdg_folder.h"

namespace qm::ledger {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNone = "none";

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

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

// $XDG_CONFIG_HOME/qm5786/config, or ~/.config/qm5786/config; empty when neither that
// variable (absolute) nor HOME is set.
fs::path ConfigPath() {
  const fs::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return config / "qm5786" / "config";
}

// Reads the settings file's last `ledger` value into `chosen` (source ConfigFile), or its
// fault into chosen.fault. A missing file leaves `chosen` as it is.
void ReadConfigFile(LedgerLocation& chosen) {
  const fs::path path = ConfigPath();
  chosen.config_path = path.string();
  if (path.empty()) return;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return;
  if (error) {
    SetFault(chosen, LocationFault::ConfigUnreadable, path.string(), error.message());
    return;
  }
  if (status.type() != fs::file_type::regular) {
    SetFault(chosen, LocationFault::ConfigNotAFile, path.string());
    return;
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    SetFault(chosen, LocationFault::ConfigUnreadable, path.string(),
             std::generic_category().message(errno));
    return;
  }
  std::string location;
  std::string ledger_line;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::string at = path.string() + ":" + std::to_string(number);
    if (number == 1 && line.starts_with(kByteOrderMark)) {
      SetFault(chosen, LocationFault::ByteOrderMark, at);
      return;
    }
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    // The key: before the `=`, or without one the first word ("ledger: x" is a ledger line).
    const std::string_view key = equals == std::string_view::npos
                                     ? text.substr(0, text.find_first_of(" \t:"))
                                     : Trimmed(text.substr(0, equals));
    if (key != "ledger") {
      SetFault(chosen, LocationFault::UnknownKey, at, std::string(key));
      return;
    }
    if (equals == std::string_view::npos) {
      SetFault(chosen, LocationFault::NoEquals, at);
      return;
    }
    const std::string_view value = Trimmed(text.substr(equals + 1));
    if (value.empty()) {
      SetFault(chosen, LocationFault::NoValue, at);
      return;
    }
    if (value.find(" #") != std::string_view::npos || value.find("\t#") != std::string_view::npos) {
      SetFault(chosen, LocationFault::CommentAfterValue, at);
      return;
    }
    if (value != kNone && !MayNameLedger(value)) {
      SetFault(chosen, LocationFault::NotAbsolute, at, std::string(value));
      return;
    }
    location = value;
    ledger_line = at;
  }
  if (file.bad()) {
    SetFault(chosen, LocationFault::ConfigUnreadable, path.string(),
             std::generic_category().message(errno));
    return;
  }
  if (location.empty()) return;
  chosen.source = LedgerSource::ConfigFile;
  chosen.line = ledger_line;
  if (location == kNone)
    chosen.none = true;
  else
    chosen.location = location;
}
}  // namespace

LedgerLocation ChooseLedgerLocation(std::string_view given) {
  LedgerLocation chosen;
  if (!given.empty()) {
    std::error_code error;
    const fs::path absolute = IsServerLocation(given) ? fs::path() : fs::absolute(given, error);
    chosen.location = absolute.empty() ? std::string(given) : absolute.string();
    chosen.source = LedgerSource::Given;
    return chosen;
  }
  if (const char* environment = std::getenv("QM5786_LEDGER")) {
    chosen.source = LedgerSource::Environment;
    const std::string_view value = environment;
    if (Trimmed(value).empty())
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
