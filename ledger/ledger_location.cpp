#include "ledger/ledger_location.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ledger/server_url.h"
#include "settings/settings_file.h"

namespace qm::ledger {

namespace {
namespace fs = std::filesystem;

constexpr std::string_view kNone = "none";
constexpr std::string_view kGiven = "--ledger";  // where a given location came from

// True when `location` may name a ledger from the environment or the settings file (a
// postgresql:// URL or an absolute path).
bool MayNameLedger(std::string_view location) {
  return IsServerLocation(location) || fs::path(location).is_absolute();
}

bool IsKeywordStart(unsigned char c) {
  return std::isalpha(c) || c == '_';
}

// A KEYWORD= (blanks allowed before the '=') at `at`.
bool KeywordAt(std::string_view text, std::size_t at) {
  if (at >= text.size() || !IsKeywordStart(static_cast<unsigned char>(text[at]))) return false;
  while (at < text.size() && (IsKeywordStart(static_cast<unsigned char>(text[at])) ||
                              std::isdigit(static_cast<unsigned char>(text[at]))))
    ++at;
  while (at < text.size() && std::isblank(static_cast<unsigned char>(text[at]))) ++at;
  return at < text.size() && text[at] == '=';
}

// A URL's scheme and its ':' at the start: two or more characters, the first a letter.
bool SchemeAtStart(std::string_view text) {
  std::size_t at = 0;
  if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  while (at < text.size() && (std::isalnum(static_cast<unsigned char>(text[at])) ||
                              text[at] == '+' || text[at] == '-' || text[at] == '.'))
    ++at;
  return at >= 2 && at < text.size() && text[at] == ':';
}

// A URL's user and password somewhere behind a "//" (a scheme mistyped without its ':', say):
// the text up to the next '/' holds a ':' and, after it, an '@'.
bool PasswordAfterSlashes(std::string_view text) {
  for (std::size_t at = text.find("//"); at != std::string_view::npos;
       at = text.find("//", at + 2)) {
    const std::string_view part = text.substr(at + 2, text.find('/', at + 2) - (at + 2));
    const std::size_t colon = part.find(':');
    if (colon != std::string_view::npos && part.find('@', colon) != std::string_view::npos)
      return true;
  }
  return false;
}

void SetFault(LedgerLocation& chosen, LocationFault fault, std::string at, std::string value = {}) {
  chosen.fault = fault;
  chosen.fault_at = std::move(at);
  chosen.fault_value = std::move(value);
}

}  // namespace

bool ReadsAsConnection(std::string_view location) {
  if (IsServerLocation(location)) return false;
  const std::string_view text = settings::Trimmed(location);
  if (SchemeAtStart(text) || KeywordAt(text, 0) || PasswordAfterSlashes(text)) return true;
  for (std::size_t at = 0; at < text.size(); ++at)
    if (std::isblank(static_cast<unsigned char>(text[at])) && KeywordAt(text, at + 1)) return true;
  return false;
}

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
  if (file.faulty()) {
    SetFault(chosen, LocationFaultOf(file.fault), file.fault_at, file.fault_value);
    return;
  }
  const settings::SettingLine* line = file.Last("ledger");
  if (!line) return;
  if (ReadsAsConnection(line->value)) {
    SetFault(chosen, LocationFault::NotALocation, line->at);
    return;
  }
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
    chosen.source = LedgerSource::Given;
    if (ReadsAsConnection(given)) {
      SetFault(chosen, LocationFault::NotALocation, std::string(kGiven));
      return chosen;
    }
    std::error_code error;
    const fs::path absolute = IsServerLocation(given) ? fs::path() : fs::absolute(given, error);
    chosen.location = absolute.empty() ? std::string(given) : absolute.string();
    return chosen;
  }
  if (const char* environment = std::getenv("QM5786_LEDGER")) {
    chosen.source = LedgerSource::Environment;
    const std::string_view value = environment;
    if (settings::Trimmed(value).empty())
      SetFault(chosen, LocationFault::EnvironmentEmpty, "QM5786_LEDGER");
    else if (ReadsAsConnection(value))
      SetFault(chosen, LocationFault::NotALocation, "QM5786_LEDGER");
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
