// Takes COUNT suffixes from the ledger (a file or a server's URL), one job at a time (reserve,
// then mark used), and prints each on its own line; any failure goes to standard error with
// exit status 1. With DATA_HOME and HOST it runs as that station: its data folder (the spool's
// place) and the host its jobs record. The ledger test runs several at once on one ledger.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "feedback/ledger_texts.h"
#include "ledger/open_ledger.h"

int main(int argc, char** argv) {
  using namespace qm::ledger;
  if (argc != 3 && argc != 5) {
    std::fprintf(stderr, "usage: ledger_taker LEDGER COUNT [DATA_HOME HOST]\n");
    return 2;
  }
  const std::string host = argc == 5 ? argv[4] : "host";
  if (argc == 5) setenv("XDG_DATA_HOME", argv[3], 1);
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(argv[1]);
  if (!opened.ok()) {
    std::fprintf(stderr, "open: %s\n", RefusalText(opened).c_str());
    return 1;
  }
  Ledger& ledger = *opened.value;
  const int count = std::stoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    const LedgerResult<Reservation> reserved = ledger.ReserveNext({"taker", host, "user"});
    if (!reserved.ok()) {
      std::fprintf(stderr, "job %d: %s\n", i, RefusalText(reserved).c_str());
      return 1;
    }
    const LedgerResult<EntryState> used = ledger.Finish(reserved.value, JobEnd::Succeeded, "taken");
    if (!used.ok()) {
      std::fprintf(stderr, "job %d: %s\n", i, RefusalText(used).c_str());
      return 1;
    }
    std::printf("%s\n", qm::FormatMacSuffix(reserved.value.suffix).c_str());
  }
  return 0;
}
