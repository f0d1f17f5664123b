// What one slot's tile shows, kept apart from its widget: the slot's state as its events left
// it, and that state as one line of text for whoever watches the window from outside (a test,
// a line's supervisor). Plain data and functions; everything runs on the window's thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "boot/mac_suffix.h"
#include "station/station.h"

namespace qm::station_ui {

enum class TileKind { Idle, Running, Passed, Failed, Refused };

struct TileState {
  TileKind kind = TileKind::Idle;
  std::string port;
  std::string board;                // the board of the last start; empty when none was scanned
  std::optional<PhaseEvent> phase;  // Running: the last phase that shows a status
  int percent = -1;  // Running: the image bytes taken, in percent; -1 before the first
  std::optional<MacSuffix> mac;
  std::chrono::milliseconds elapsed{0};  // the finished job's time
  std::string code;                      // Failed, Refused: the outcome code; Passed: "ok"
  std::string device_byte;  // Failed: the device's error byte, two hex digits; empty when none
  // Failed: the failing step's message in the station's language; Refused: the reason.
  std::string message;
  std::string closing;  // Failed: the job's closing message in the station's language
  // Failed, Refused: what the operator does next (NextStepOf the outcome, worded).
  std::string advice;
  // Refused: the ledger's own words, for the engineer: logged, never on the tile.
  std::string ledger_words;
  std::string notice;     // the ledger's word about the job's record (a write job unrecorded)
  bool end_kept = false;  // the notice says the job's end waits in the spool
  bool first_attempt = true;
  std::optional<bool> verified;  // the finished job's sum checks; none when not asked
  bool disabled = false;         // taken out of service: nothing starts it until it is put back
  // Auto mode: the board of the slot's last job is still on its port (it still answers); the
  // slot finds no next board until it was taken away.
  bool awaiting_removal = false;
  bool board_passed = false;     // Refused: the board passed; F7 reworks it on its own MAC
  // Started and not yet told OnSlotFinished.
  bool busy() const { return kind == TileKind::Running; }
  // Waits for a new board: in service and never run, or refused untouched. A slot that ran a
  // board is ready again only once a new board is scanned for it.
  bool ready() const { return !disabled && (kind == TileKind::Idle || kind == TileKind::Refused); }
};

// Each event's change. Started clears what the previous job left and keeps the port and
// whether the slot is in service.
void Started(TileState& tile, const std::string& board);
void Phase(TileState& tile, const PhaseEvent& event);  // one that shows no status keeps the last
void Bytes(TileState& tile, std::int64_t sent, std::int64_t total);
// The MAC as the result has it; the step's message worded by the station's texts.
void Finished(TileState& tile, const station::SlotResult& result);
// The end kept in the spool was sent: its notice goes, and the MAC when it went back with it.
// Nothing for a tile that shows no kept end (started again meanwhile).
void EndSent(TileState& tile, bool mac_given_back);

// The state as one line, tab-separated `key=value` fields in this order:
//   slot=N state=idle|running|passed|failed|refused port= board= mac= percent= ms= code= message=
//   advice= notice= verified= disabled=yes|no removal=yes|no
// mac is "AA:5C:2E:12:34:56" or empty; percent is empty unless running with bytes taken; ms is
// the finished job's time; verified is yes or no for a finished job that asked for verification,
// else empty; removal is yes while auto mode waits for the last board to be taken away. Tabs and
// line breaks inside a value become spaces. No line break.
std::string StateLine(int slot, const TileState& tile);

// The station's counters as one line: "counters\tpassed=N\tfailed=N\tyield=P" where P is the
// first-pass yield in percent with one decimal ("75.0").
std::string CountersLine(const station::StationCounters& counters);

// The ledger's free MACs as one line: "stock\tfree=N", or "stock\tunknown" when the ledger gave
// none.
std::string StockLine(const std::optional<std::int64_t>& free);

// Today's line from the ledger: "today\tjobs=N\tyield=P", or "today\tunknown" when the ledger
// gave none.
std::string TodayLine(const std::optional<ledger::DayStats>& today);

}  // namespace qm::station_ui
