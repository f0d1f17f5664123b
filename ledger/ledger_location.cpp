#include "ledger/ledger_location.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "feedback/texts.h"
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

// Empty when `location` may name a ledger from the environment or the settings file (a
// postgresql:// URL or an absolute path); otherwise the fault, after `where`.
std::string LocationFault(const std::string& where, std::string_view location) {
  if (IsServerLocation(location) || fs::path(location).is_absolute()) return {};
  return where + std::string(text::kLedgerNotAbsolute) + std::string(location);
}

// $XDG_CONFIG_HOME/qm5786/config, or ~/.config/qm5786/config; empty when neither that
// variable (absolute) nor HOME is set.
fs::path ConfigPath() {
  const fs::path config = XdgFolder("XDG_CONFIG_HOME", ".config");
  if (config.empty()) return {};
  return config / "qm5786" / "config";
}

// Reads the settings file's last `ledger` value into `chosen` (source ConfigFile), or its
// fault into chosen.error. A missing file leaves `chosen` as it is.
void ReadConfigFile(LedgerLocation& chosen) {
  const fs::path path = ConfigPath();
  chosen.config_path = path.string();
  if (path.empty()) return;
  std::error_code error;
  const fs::file_status status = fs::status(path, error);
  if (status.type() == fs::file_type::not_found) return;
  const std::string unreadable = std::string(text::kLedgerConfigUnreadable) + path.string() + ": ";
  if (error) {
    chosen.error = unreadable + error.message();
    return;
  }
  if (status.type() != fs::file_type::regular) {
    chosen.error = unreadable + std::string(text::kLedgerConfigNotAFile);
    return;
  }
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    chosen.error = unreadable + std::generic_category().message(errno);
    return;
  }
  std::string location;
  std::string ledger_line;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::string at = path.string() + ":" + std::to_string(number);
    if (number == 1 && line.starts_with(kByteOrderMark)) {
      chosen.error = at + std::string(text::kLedgerConfigByteOrderMark);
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
      chosen.error = at + std::string(text::kLedgerConfigUnknownKey) + std::string(key);
      return;
    }
    if (equals == std::string_view::npos) {
      chosen.error = at + std::string(text::kLedgerConfigNoEquals);
      return;
    }
    const std::string_view value = Trimmed(text.substr(equals + 1));
    if (value.empty()) {
      chosen.error = at + std::string(text::kLedgerConfigNoValue);
      return;
    }
    if (value.find(" #") != std::string_view::npos || value.find("\t#") != std::string_view::npos) {
      chosen.error = at + std::string(text::kLedgerConfigComment);
      return;
    }
    if (value != kNone) {
      if (std::string fault = LocationFault(at, value); !fault.empty()) {
        chosen.error = std::move(fault);
        return;
      }
    }
    location = value;
    ledger_line = at;
  }
  if (file.bad()) {
    chosen.error = unreadable + std::generic_category().message(errno);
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
      chosen.error = std::string(text::kLedgerEnvironmentEmpty);
    else
      chosen.error = LocationFault("QM5786_LEDGER", value);
    if (chosen.error.empty()) chosen.location = value;
    return chosen;
  }
  ReadConfigFile(chosen);
  return chosen;
}

}  // namespace qm::ledger
