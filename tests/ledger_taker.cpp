// Takes COUNT suffixes from the ledger file, one job at a time (reserve, then mark used), and
// prints each on its own line; any failure goes to standard error with exit status 1. The
// ledger test runs several at once on one file.
#include <cstdio>
#include <string>

#include "ledger/open_ledger.h"

int main(int argc, char** argv) {
  using namespace qm::ledger;
  if (argc != 3) {
    std::fprintf(stderr, "usage: ledger_taker LEDGER COUNT\n");
    return 2;
  }
  Outcome<std::unique_ptr<Ledger>> opened = OpenLedger(argv[1]);
  if (!opened.ok()) {
    std::fprintf(stderr, "open: %s\n", opened.detail.c_str());
    return 1;
  }
  Ledger& ledger = *opened.value;
  const int count = std::stoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    const Outcome<Reservation> reserved = ledger.ReserveNext({"taker", "host", "user"});
    if (!reserved.ok() || !ledger.Finish(reserved.value, JobEnd::Succeeded, "taken").ok()) {
      std::fprintf(stderr, "job %d: status %d %s\n", i, static_cast<int>(reserved.status),
                   reserved.detail.c_str());
      return 1;
    }
    std::printf("%s\n", qm::FormatMacSuffix(reserved.value.suffix).c_str());
  }
  return 0;
}
