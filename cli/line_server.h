// qm5786cli ledger serve: the line's figures over HTTP from an opened ledger, read only.
//   GET /                              the page (cli/line_page.h), in the browser's language
//   GET /api/summary[?day=YYYY-MM-DD]  the local day's figures (cli/day_summary.h), today by
//                                      default; 400 for a day that is no date
//   GET /api/board/ID                  the board's jobs, as ledger board --json writes them
//   GET /api/events                    server-sent events: one "data: " line of the job's JSON
//                                      (cli/job_rows.h JobJson) for each job's end the ledger
//                                      learns of, polled every second
//   GET /chart.js                      Debian's Chart.js, when it is installed (404 else)
// With a token every request needs "Authorization: Bearer TOKEN" (401 without it or with
// another); the token is never written anywhere. The server runs until SIGINT or SIGTERM.
// Built into the module qm5786serve (cli/serve_module.h), never into qm5786cli itself.
#pragma once

#include <optional>
#include <string>

#include "cli/serve_access.h"
#include "ledger/ledger.h"
#include "serial/cancel.h"

namespace qm::cli {

struct ServeArgs {
  ListenAddress listen;
  std::optional<std::string> token;  // required on a non-loopback address
};

// Serves until `cancel` is requested (the program's cancel signals); prints "listening on
// HOST:PORT" on standard output once bound. The exit status: 0 after the cancel, 1 when the
// address cannot be bound.
int ServeLedger(ledger::Ledger& ledger, const ServeArgs& args, const CancelToken& cancel);

}  // namespace qm::cli
