#include "ledger/open_ledger.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#ifdef QM_HAVE_SQLITE
#include "ledger/sqlite_ledger.h"
#endif

namespace qm::ledger {

namespace {
namespace fs = std::filesystem;

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}
}  // namespace

std::string DefaultLedgerPath() {
  fs::path data = Environment("XDG_DATA_HOME");
  if (data.empty() || data.is_relative()) {  // a relative value is to be ignored
    const std::string home = Environment("HOME");
    if (home.empty()) return {};
    data = fs::path(home) / ".local" / "share";
  }
  return (data / "qm5786" / "ledger.sqlite").string();
}

std::string LedgerPath(std::string_view location) {
  return location.empty() ? DefaultLedgerPath() : std::string(location);
}

Outcome<std::unique_ptr<Ledger>> OpenLedger(std::string_view location) {
#ifdef QM_HAVE_SQLITE
  const std::string path = LedgerPath(location);
  if (location.empty()) {
    if (path.empty())
      return Failure{Status::CannotOpen, "neither XDG_DATA_HOME nor HOME is set", {}};
    const fs::path folder = fs::path(path).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
      fs::create_directories(folder, error);
      if (!error) fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
      if (error) return Failure{Status::CannotOpen, folder.string() + ": " + error.message(), {}};
    }
  }
  return OpenSqliteLedger(path);
#else
  (void)location;
  return Failure{Status::NotAvailable, {}, {}};
#endif
}

}  // namespace qm::ledger
