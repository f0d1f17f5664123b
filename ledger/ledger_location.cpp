#include "ledger/ledger_location.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "feedback/texts.h"
#include "ledger/xdg_folder.h"

namespace qm::ledger {

namespace {
namespace fs = std::filesystem;

// The variable's value; empty when it is unset.
std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string_view(value) : std::string_view();
}

std::string_view Trimmed(std::string_view text) {
  constexpr std::string_view kSpace = " \t\r";
  const std::size_t first = text.find_first_not_of(kSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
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
  std::ifstream file(path);
  if (!file) {
    chosen.error = unreadable + std::generic_category().message(errno);
    return;
  }
  std::string location;
  std::string line;
  for (int number = 1; std::getline(file, line); ++number) {
    const std::string_view text = Trimmed(line);
    if (text.empty() || text.front() == '#') continue;
    const std::size_t equals = text.find('=');
    // The key: before the `=`, or without one the first word ("ledger: x" is a ledger line).
    const std::string_view key = equals == std::string_view::npos
                                     ? text.substr(0, text.find_first_of(" \t:"))
                                     : Trimmed(text.substr(0, equals));
    if (key != "ledger") continue;  // another setting
    const std::string at = path.string() + ":" + std::to_string(number);
    if (equals == std::string_view::npos) {
      chosen.error = at + std::string(text::kLedgerConfigNoEquals);
      return;
    }
    location = Trimmed(text.substr(equals + 1));
    if (location.empty()) {
      chosen.error = at + std::string(text::kLedgerConfigNoValue);
      return;
    }
  }
  if (file.bad()) {
    chosen.error = unreadable + std::generic_category().message(errno);
    return;
  }
  if (location.empty()) return;
  chosen.location = location;
  chosen.source = LedgerSource::ConfigFile;
}
}  // namespace

LedgerLocation ChooseLedgerLocation(std::string_view given) {
  LedgerLocation chosen;
  if (!given.empty()) {
    chosen.location = given;
    chosen.source = LedgerSource::Given;
    return chosen;
  }
  if (const std::string_view environment = Variable("QM5786_LEDGER"); !environment.empty()) {
    chosen.location = environment;
    chosen.source = LedgerSource::Environment;
    return chosen;
  }
  ReadConfigFile(chosen);
  return chosen;
}

}  // namespace qm::ledger
