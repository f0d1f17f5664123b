// qm5786cli commands, each with its parsed arguments. Each returns the exit status: 0 success,
// 1 failure, 2 usage error.
#pragma once

#include <string>
#include <vector>

#include "boot/mac_suffix.h"
#include "ledger/ledger.h"

namespace qm::cli {

// --allow-empty: an empty image is a result (else a file that cannot be used), as in write.
struct ImageArgs {
  std::string file;
  std::string output;  // empty: none
  bool allow_empty = false;
};

// Without either flag: the names alone, one a line.
struct PortsArgs {
  bool long_form = false;  // each port with its description and stable name
  bool json = false;       // a JSON array of the descriptions
};

// --port may be given several times: one job per port, all at once. Each port is named once.
// --json: the jobs' events as JSON Lines on standard output (cli/json_observer.h).
// --bitrate: as given, then (once parsed) one rate per port, in the order of the ports.
// Every write job is recorded in the ledger MAC jobs use (see MacArgs), with its board, unless
// --no-ledger (or `ledger = none`); a ledger that cannot record it lets it run with a warning.
struct WriteArgs {
  std::vector<std::string> ports;
  std::vector<int> bit_rates;
  int wait = 0;  // --wait SECONDS: how long each job waits for its board (0: no wait)
  std::string file;
  bool json = false;
  bool fast = false;                // fast waiting (JobContext::fast)
  bool verify = false;              // --verify (JobContext::verify)
  bool allow_empty = false;         // an empty image only erases the flash; refused without this
  std::vector<std::string> boards;  // --board: none, or one per port in their order (trimmed)
  std::string ledger;               // --ledger, as for mac
  bool no_ledger = false;           // --no-ledger
  std::string operator_id;          // --operator: kept with each job; empty when none
  // Firmware and MAC in one session (after the user MAT the user boot MAT, one erase): --mac
  // XX:XX:XX (one per port) or --next, and --allow-duplicate and --rework, as for mac.
  std::vector<std::string> macs;
  bool next = false;
  bool allow_duplicate = false;
  bool rework = false;
  bool with_mac() const { return next || !macs.empty(); }
};

// The MAC ledger: every MAC job records its MAC in the default ledger, or the one --ledger,
// QM5786_LEDGER or the settings file names (ledger/ledger_location.h), unless --no-ledger (or
// the settings file's `ledger = none`). --next takes the lowest free MAC of the ledger instead
// of a typed one; --allow-duplicate lets a typed MAC the ledger holds as used or possibly
// written go out again.
struct MacArgs {
  std::vector<std::string> ports;
  std::vector<std::string> macs;  // XX:XX:XX as typed, one per port in the ports' order; none
                                  // with --next
  std::vector<int> bit_rates;
  bool fast = false;    // fast waiting (JobContext::fast)
  bool verify = false;  // --verify, as for write
  int wait = 0;         // --wait SECONDS, as for write
  bool yes = false;
  bool json = false;
  bool next = false;
  std::string ledger;      // --ledger: empty for QM5786_LEDGER, the settings file or the default
  bool no_ledger = false;  // --no-ledger
  bool allow_duplicate = false;
  std::vector<std::string> boards;  // --board, as for write
  std::string operator_id;          // --operator, as for write
  bool rework = false;  // --rework: a board that passed runs again on its own MAC (BoardState)
  // write --next / --mac: the program file written to the user MAT first in the same session (no
  // confirmation: the erase takes nothing that the session does not write again); empty for mac.
  std::string firmware;
  bool allow_empty = false;  // write's --allow-empty
};

// jobs: the job records `filter` selects; board: one board's (`filter.board`) whole history.
// Both print a table, or with --csv / --json every column (cli/job_rows.h).
// mark-used: the operator's word that `suffix` is in a device, with `reason` recorded.
// release: the operator's word that frees `suffix`, its `reason` kept with the user and the time.
// serve: the line's figures over HTTP (cli/line_server.h) on `listen`, with the token that
// `token_file` holds.
enum class LedgerAction { Init, List, Stats, Release, MarkUsed, Sync, Jobs, Board, Check, Serve };
struct LedgerArgs {
  LedgerAction action = LedgerAction::Stats;
  std::string location;  // as chosen, as for mac: empty for the default
  ledger::Range range;   // init
  bool csv = false;      // list, jobs, board
  bool json = false;     // jobs, board: a JSON array (excludes csv)
  MacSuffix suffix;      // release, mark-used
  bool force = false;    // release: a reserved one too
  std::string reason;    // mark-used, release (required: kept with the user and the time)
  // jobs, board (its board: the ID); since and until as UTC (a local day's first second; for
  // until the next day's)
  ledger::JobFilter filter;
  std::string day;  // stats --day: a local date; empty for the ledger's counts
  std::string listen = "127.0.0.1:8786";  // serve
  std::string token_file;                 // serve: empty for none
};

struct DoctorArgs {
  std::string port;  // empty: every port present
};

int ImageCommand(const ImageArgs& args);
int PortsCommand(const PortsArgs& args);
int WriteCommand(const WriteArgs& args);
// write --next / --mac: MacCommand with the file written first in each port's session.
int WriteMacCommand(const WriteArgs& args);
int MacCommand(const MacArgs& args);
int DoctorCommand(const DoctorArgs& args);
int LedgerCommand(const LedgerArgs& args);

// Parses the command line and runs the command; help and --version go to stdout (exit 0),
// a usage error to stderr with the usage lines (exit 2).
int Main(int argc, char** argv);

}  // namespace qm::cli
