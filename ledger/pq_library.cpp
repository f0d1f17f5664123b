/*
 * Loads libpq at run time and looks its functions up by name, giving back either a filled table of
 * them or the reason there is none.
 */
#include "ledger/pq_library.h"

#include <cstdlib>
#include <utility>

namespace qm::ledger {

namespace {

// Sets `function` to `name` in `library`; false (and `missing` = the name) when it has none.
template <typename Function>
bool Take(void* library, const char* name, Function& function, std::string& missing) {
  // The cast takes its type from the table's field, so a field declared with a wrong signature
  // would still compile.
  function = reinterpret_cast<Function>(pq_system::Find(library, name));
  if (!function) missing = name;
  return function != nullptr;
}

}  // namespace

std::string PqLibraryName() {
  const char* named = std::getenv("QM5786_LIBPQ");
  // A variable set to the empty string counts as unset.
  return named && *named ? named : pq_system::DefaultName();
}

PqLoad LoadPq() {
  const std::string name = PqLibraryName();
  std::string why;
  std::shared_ptr<void> library = pq_system::Open(name, why);
  if (!library) return {nullptr, why.empty() ? name + ": cannot be loaded" : why};
  // The table and the library's handle live and go together.
  struct Held {
    PqFunctions functions;
    std::shared_ptr<void> library;
  };
  auto held = std::make_shared<Held>();
  held->library = std::move(library);
  PqFunctions& f = held->functions;
  void* const l = held->library.get();
  std::string missing;
#define QM_TAKE(function) Take(l, #function, f.function, missing)
  // The chain stops at the first function not found, so `missing` holds that one name and the
  // half-filled table is dropped.
  const bool all =
      QM_TAKE(PQconnectStartParams) && QM_TAKE(PQconnectPoll) && QM_TAKE(PQfinish) &&
      QM_TAKE(PQstatus) && QM_TAKE(PQerrorMessage) && QM_TAKE(PQconnectionUsedPassword) &&
      QM_TAKE(PQsocket) && QM_TAKE(PQsetnonblocking) && QM_TAKE(PQsendQueryParams) &&
      QM_TAKE(PQflush) && QM_TAKE(PQconsumeInput) && QM_TAKE(PQisBusy) && QM_TAKE(PQgetResult) &&
      QM_TAKE(PQresultStatus) && QM_TAKE(PQresultErrorField) && QM_TAKE(PQresultErrorMessage) &&
      QM_TAKE(PQntuples) && QM_TAKE(PQgetisnull) && QM_TAKE(PQgetvalue) && QM_TAKE(PQclear) &&
      QM_TAKE(PQconninfoParse) && QM_TAKE(PQconninfoFree) && QM_TAKE(PQfreemem);
#undef QM_TAKE
  if (!all) return {nullptr, name + " has no " + missing};
  // The handle points at the table but shares ownership of the whole `Held`, so the library stays
  // referenced while a copy of the handle lives.
  return {PqHandle(held, &held->functions), {}};
}

}  // namespace qm::ledger
