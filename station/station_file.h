// The station's settings: its slots and their ports, and the one job every slot runs. Kept in a
// station file of `key = value` lines (blank lines and lines starting with `#` skipped):
//   slot = PORT        one line per slot, in slot order (1 to kMaxSlots lines)
//   job = write|mac    write `file`, or the MAC job with the ledger's next free MAC
//   file = PATH        the program file of the write job
//   bitrate = N|auto   the line's rate once the device is set up, one of wire::kBitRates, or
//                      auto (wire::kAutoBitRate): the fastest the port and the device take
//   fast = yes|no      the fast set-up
//   wait = SECONDS     how long each job waits for its board to answer (0 to kMaxWaitSeconds)
//   verify = yes|no    each job checks the flash by the device's sum checks (written when yes)
// The station's refusals (station/board_rule.h, station/firmware_pin.h):
//   board = REGEX      the pattern every board ID must match whole (ECMAScript)
//   board_required = yes|no   no slot starts without a board ID
//   sha256 = HEX       the write job's file must have this SHA-256 when slots start
// The window:
//   full_screen = yes|no   the station window takes the whole screen (a kiosk)
//   low_macs = N       the header warns below N free MACs in the ledger (kDefaultLowMacs)
//   auto = yes|no      each slot starts by itself once a board answers on its port, and
//                      after its job waits for the board to be taken away (station/auto_start.h)
// The line's lights (station/line_hooks.h):
//   on_pass = COMMAND, on_fail = COMMAND, on_empty = COMMAND
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "boot/boot_protocol.h"
#include "station/board_rule.h"
#include "station/line_hooks.h"

namespace qm::station {

inline constexpr int kMaxSlots = 16;
inline constexpr int kMaxWaitSeconds = 600;
inline constexpr int kDefaultLowMacs = 100;

// The job every slot runs; the station file's `job = write | mac | write_mac`. WriteMac: the
// program file and the next free MAC in one session (firmware first, one erase).
enum class StationJob { Write, Mac, WriteMac };
// True for the jobs that write the program file / that take a MAC.
inline bool WritesFile(StationJob job) {
  return job != StationJob::Mac;
}
inline bool TakesMac(StationJob job) {
  return job != StationJob::Write;
}

struct StationSettings {
  std::vector<std::string> ports;  // slot k + 1 runs on ports[k]
  StationJob job = StationJob::Write;
  std::string file;  // the program file of the write and the write + MAC jobs
  int bit_rate = wire::kBitRate;
  bool fast = false;
  int wait_seconds = 0;
  bool verify = false;
  // What the station refuses: board IDs, and a program file that is not the pinned one.
  BoardRule board;
  std::string sha256;        // empty: not pinned
  bool full_screen = false;  // the window takes the whole screen
  // The header warns when the ledger's free MACs are fewer than this (`low_macs = N`).
  int low_macs = kDefaultLowMacs;
  bool auto_start = false;  // `auto = yes`: boards are found on their ports, not started by keys
  LineHooks hooks;          // the commands for a pass, a fail and an empty range
  std::string name;  // the station's name for each job's record (`name = ...`); empty: none
  // `operator_scan = yes`: the window takes the first scan of the shift as the operator's ID,
  // kept with every job, and starts nothing before it.
  bool operator_scan = false;
  friend bool operator==(const StationSettings&, const StationSettings&) = default;
};

// What is wrong with a station file or with settings about to be used. `slot` is 1-based where
// a slot is at fault (0 otherwise); `value` is the value at fault as given; `at` is "FILE:LINE"
// for a fault read from a file.
enum class Problem {
  Unreadable,     // the file exists but cannot be read (value: the system's words)
  BadLine,        // a line that is not `key = value`, or a key the file does not know
  NoSlots,        // no slot
  TooManySlots,   // more than kMaxSlots
  EmptyPort,      // a slot without a port
  DuplicatePort,  // slot names the same port as slot `other` (after following links)
  BadJob,         // job is neither write nor mac
  NoFile,         // the write job without a file
  MissingFile,    // the write job's file does not exist or is not a readable regular file
  BadBitRate,
  BadFast,
  BadWait,
  BadVerify,
  BadBoardPattern,   // `board` is no pattern (value: the pattern)
  BadBoardRequired,  // `board_required` is neither yes nor no
  BadSha256,         // `sha256` is not 64 hex digits
  FirmwareChanged,   // the write job's file no longer has the pinned SHA-256 (value: its own)
  BadFullScreen,     // `full_screen` is neither yes nor no
  BadLowMacs,        // `low_macs` is not a whole number from 0
  BadHook,           // `on_pass`, `on_fail` or `on_empty` has no command or an open quote
  BadAuto,           // `auto` is neither yes nor no
  BadOperatorScan,   // `operator_scan` is neither yes nor no
};

struct StationProblem {
  Problem problem;
  int slot = 0;
  int other = 0;
  std::string value;
  std::string at;
  friend bool operator==(const StationProblem&, const StationProblem&) = default;
};

struct StationRead {
  std::string path;                      // the file read
  bool found = false;                    // false: no file there; `settings` holds the defaults
  StationSettings settings;              // what the file holds (defaults for what it leaves out)
  std::vector<StationProblem> problems;  // the file's faults, then Check's
  bool usable() const { return found && problems.empty(); }
};

// $XDG_CONFIG_HOME/qm5786/station (~/.config/qm5786/station when that is unset, empty or
// relative); empty when neither it nor HOME is set.
std::filesystem::path DefaultStationPath();

// Everything that keeps `settings` from running, in slot order then field order; empty when
// they may run. Looks at the file system (the file, the ports' links) but opens no port.
std::vector<StationProblem> Check(const StationSettings& settings);

// FirmwareChanged when the write job's file is pinned and no longer has its digest; nullopt
// otherwise (a file that cannot be read is MissingFile's). Reads the whole file.
std::optional<StationProblem> FirmwareProblem(const StationSettings& settings);

// Reads the station file at `path`: its settings and its problems (Check's included). A
// missing file is not a problem: found is false. Never throws.
StationRead ReadStationFile(const std::filesystem::path& path);

// Writes `settings` to `path` whole or not at all (a new file renamed over the old one), making
// its folder; returns the system's words on failure, empty on success. Never throws.
std::string WriteStationFile(const std::filesystem::path& path, const StationSettings& settings);

}  // namespace qm::station
