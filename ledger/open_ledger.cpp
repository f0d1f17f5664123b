/*
 * Turns the location a front end was given into an open ledger with this station's spool around
 * it. OpenLedger first separates server URLs from files; a server needs libpq loaded before its
 * back end is opened, while a file is checked for existence or its default folder prepared before
 * SQLite opens it. WithSpool wraps either one under the name SpoolKey gives the location.
 * KeptForLocation looks up the spool by that same name without opening the ledger, so the two must
 * keep using one key. What the build lacks is answered at run time with NotAvailable or nullopt.
 */
#include "ledger/open_ledger.h"

#include <filesystem>
#include <system_error>

#include "ledger/server_url.h"
#include "settings/xdg_folder.h"
#ifdef QM_HAVE_SQLITE
#include "ledger/spool.h"
#include "ledger/sqlite_ledger.h"
#endif
#ifdef QM_HAVE_POSTGRESQL
#include "ledger/pg_ledger.h"
#include "ledger/pq_library.h"
#endif

namespace qm::ledger {

namespace {
namespace fs = std::filesystem;
}  // namespace

std::string DefaultLedgerPath() {
  const fs::path data = settings::XdgFolder("XDG_DATA_HOME", fs::path(".local") / "share");
  // Without a base folder the result stays empty rather than becoming a relative path, and
  // OpenLedger turns that into NoHome.
  if (data.empty()) return {};
  return (data / "qm5786" / "ledger.sqlite").string();
}

std::string LedgerPath(std::string_view location) {
  if (IsServerLocation(location)) return RedactedUrl(location);
  return location.empty() ? DefaultLedgerPath() : std::string(location);
}

// weakly_canonical resolves links and dots as far as the path exists, so a ledger not yet made
// still gets a name: "a/../jobs.sqlite" under /srv becomes /srv/jobs.sqlite. If it fails, the path
// is made absolute and tidied by its text alone, with links left unresolved.
std::string SpoolKey(std::string_view location) {
  if (IsServerLocation(location)) return RedactedUrl(location);
  std::error_code error;
  const fs::path path(LedgerPath(location));
  const fs::path absolute = fs::weakly_canonical(path, error);
  return error ? fs::absolute(path, error).lexically_normal().string() : absolute.string();
}

LedgerResult<std::unique_ptr<Ledger>> OpenLedger(std::string_view location, IfMissing missing,
                                                 const LedgerLimits& limits,
                                                 const OutcomeReader& outcomes) {
  if (IsServerLocation(location)) {
#if defined(QM_HAVE_POSTGRESQL) && defined(QM_HAVE_SQLITE)
    // libpq is loaded here, the first time a server is named; held until the ledger holds it.
    const PqLoad pq = LoadPq();
    if (!pq.functions) return Failure{Status::NotAvailable, Why{Fault::NoLibpq, {}, pq.why}, {}};
    LedgerResult<std::unique_ptr<Ledger>> server =
        OpenPgLedger(std::string(location), limits, {}, outcomes);
    // A server that cannot be opened is refused as it is; the spool goes only around a ledger that
    // did open.
    if (!server.ok()) return server;
    return {Status::Ok,
            WithSpool(std::move(server.value), DefaultSpoolPath(), SpoolKey(location), outcomes),
            {},
            {}};
#else
    (void)limits;
    (void)outcomes;
    // The server back end also needs SQLite in the build, since the spool's header is included
    // only with it.
    return Failure{Status::NotAvailable, Why{Fault::NoPostgres}, {}};
#endif
  }
#ifdef QM_HAVE_SQLITE
  const std::string path = LedgerPath(location);
  if (location.empty()) {
    if (path.empty()) return Failure{Status::CannotOpen, Why{Fault::NoHome}, {}};
    if (std::optional<Why> failed = EnsureOwnFolder(fs::path(path).parent_path().string()))
      return Failure{Status::CannotOpen, *failed, {}};
  } else if (missing == IfMissing::Refuse) {
    std::error_code error;
    // symlink_status does not follow links, so a link with a missing target counts as present here
    // and goes on to OpenSqliteLedger instead of being told as NoLedger.
    if (fs::symlink_status(path, error).type() == fs::file_type::not_found)
      return Failure{Status::NoLedger, Why{Fault::None, path}, {}};
  }
  LedgerResult<std::unique_ptr<Ledger>> file =
      OpenSqliteLedger(path, static_cast<int>(limits.busy.count()), {}, outcomes);
  if (!file.ok()) return file;
  return {Status::Ok,
          WithSpool(std::move(file.value), DefaultSpoolPath(), SpoolKey(location), outcomes),
          {},
          {}};
#else
  (void)location;
  (void)limits;
  (void)missing;
  (void)outcomes;
  return Failure{Status::NotAvailable, {}, {}};
#endif
}

std::optional<KeptForServer> KeptForLocation(std::string_view location) {
#ifdef QM_HAVE_SQLITE
  const std::string spool = DefaultSpoolPath();
  const std::optional<int> ends = KeptEnds(spool, SpoolKey(location));
  // A spool that cannot be read gives nullopt, distinct from 0, which means it was read and keeps
  // nothing for this ledger.
  if (!ends) return std::nullopt;
  return KeptForServer{*ends, spool};
#else
  (void)location;
  return std::nullopt;
#endif
}

}  // namespace qm::ledger
