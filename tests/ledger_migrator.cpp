// Opens a ledger (a file or a server's URL) of an older version, which upgrades it, and prints
// "opened"; with "die", the process kills itself (SIGKILL) right after the upgrade's first
// statement, as a power cut would. Any failure goes to standard error with exit status 1. The
// ledger test runs it to break an upgrade halfway and to upgrade from two processes at once.
#include <signal.h>

#include <cstdio>
#include <string>

#include "feedback/ledger_texts.h"
#include "ledger/sqlite_ledger.h"
#ifdef QM_TEST_POSTGRESQL
#include "ledger/pg_ledger.h"
#endif

int main(int argc, char** argv) {
  using namespace qm::ledger;
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: ledger_migrator LEDGER [die]\n");
    return 2;
  }
  const std::string location = argv[1];
  const bool die = argc == 3 && std::string(argv[2]) == "die";
  const MigrationProbe probe = [die](int statement) {
    if (die && statement == 1) raise(SIGKILL);
    return true;
  };
  LedgerResult<std::unique_ptr<Ledger>> opened;
  if (location.rfind("postgresql://", 0) == 0) {
#ifdef QM_TEST_POSTGRESQL
    opened = OpenPgLedger(location, {}, probe);
#else
    std::fprintf(stderr, "no server back end in this build\n");
    return 1;
#endif
  } else {
    opened = OpenSqliteLedger(location, kBusyTimeoutMs, probe);
  }
  if (!opened.ok()) {
    std::fprintf(stderr, "open: %s\n", RefusalText(opened).c_str());
    return 1;
  }
  std::printf("opened\n");
  return 0;
}
