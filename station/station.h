// The station's slots: each runs the station's one job on its own port and thread, with the
// board's ID in the job's record. A slot's fault, cancel or unplugged adapter ends that slot
// alone. Nothing here blocks its caller: the ledger is opened and MACs claimed on the slots' own
// threads, and every outcome comes back through the observer. The station opens its ledger at
// the first need and keeps it open for the starts and refreshes after (StationLedger), until a
// call to it fails.
//
// MAC slots never run unrecorded: a ledger that cannot be opened or cannot give a MAC refuses
// them (SlotEnd::Refused, with the reason), and slots started together claim their MACs in one
// ClaimRound, in slot order, before any of them opens its port. Start calls of MAC slots
// claim in the order of the calls: a start waits for the claim (or refusal) of the start before
// it before it opens the ledger. A slot cancelled while its start waits ends at once without a
// claim and without sending anything (SlotEnd::Failed, code "cancelled"). Write slots need no
// turn; they run without a record when the ledger cannot take one, with why as their note
// (SlotResult::unrecorded). With fewer free MACs than slots started together, the first slots
// in slot order get them and the others are refused untouched.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boot/mac_suffix.h"
#include "feedback/job_events.h"
#include "job/ledger_verdict.h"
#include "job/mac_session.h"
#include "ledger/ledger.h"
#include "serial/port.h"
#include "station/line_hooks.h"
#include "station/station_file.h"
#include "station/station_ledger.h"

namespace qm::station {

// One slot to start (slot is 1-based) and the board scanned for it; empty: no board.
struct SlotStart {
  int slot = 0;
  std::string board;
  // The operator's word to run a board that passed again, on its own MAC (MAC slots).
  bool rework = false;
};

// Why the ledger refused a slot or has a write slot run unrecorded, as facts the window words in
// its own language: the verdict's reason, or no free MAC for it in the round's claim, and the
// ledger's own words to show after them (where it is, what it or its server said), never
// translated.
struct LedgerNote {
  // The verdict's; None with `no_mac`: the ledger opened and gave this slot no MAC.
  LedgerReason reason = LedgerReason::None;
  bool no_mac = false;
  bool settings_file = false;  // BadSettings: the fault is the settings file's `ledger` line
  std::string words;           // the ledger's own words ("\r" line breaks)
  // With `no_mac`: the range had no free MAC left (the claim's Exhausted), rather than a ledger
  // that failed.
  bool exhausted = false;
  // With `no_mac`: the slot's board passed (its MAC job ended ok, and nothing erased it since);
  // a rework start runs it again on its own MAC. `words` then says when and with which MAC.
  bool board_passed = false;
  std::optional<MacSuffix> passed_mac = std::nullopt;  // board_passed: its MAC
  std::string passed_at = {};                          // board_passed: when its job ended, UTC
};

// The note of a MAC slot the verdict (or an opener that left the ledger unopened) refuses.
LedgerNote RefusalOf(const JobLedger& found, const LedgerVerdict& verdict);
// The note of a write slot that runs unrecorded although the operator chose a ledger (the
// verdict's told()); nullopt for any other verdict.
std::optional<LedgerNote> UnrecordedOf(const JobLedger& found, const LedgerVerdict& verdict);

enum class SlotEnd {
  Passed,   // the job was done
  Failed,   // the job ran and did not finish (a fault, a cancel, a pulled adapter)
  Refused,  // nothing was sent: the ledger could not be used, or gave no MAC
};

struct SlotResult {
  SlotEnd end = SlotEnd::Failed;
  std::string board;
  std::string code;                         // the outcome code (OutcomeCode); "ledger" when Refused
  std::optional<std::uint8_t> device_byte;  // the error byte the device sent; none when none
  std::optional<bool> verified;       // the flash checked by the sum checks; none when not asked
  std::optional<LedgerNote> refusal;  // Refused: why
  // The failing step's message and the job's closing message as the job told them (each front
  // end words them); none when the job told none (a refused slot, a cancel before the device
  // answered has no step message).
  std::optional<MessageEvent> step;
  std::optional<MessageEvent> closing;
  // A write slot unrecorded by the verdict: why, for the window to word (then no `notice`).
  std::optional<LedgerNote> unrecorded;
  std::string notice;  // the ledger's word about the record, as the job told it
  // What that notice says and the ledger's own words in it, for the window to word.
  LedgerNotice notice_said = LedgerNotice::Other;
  std::string notice_words;
  // The job's end waits in this station's spool (the notice says so) until a Sync sends it:
  // then OnSlotEndSent.
  bool end_kept = false;
  // The MAC written or tried; none when the job sent nothing and the ledger took it back.
  std::optional<MacSuffix> mac;
  std::chrono::milliseconds elapsed{0};
  bool first_attempt = true;  // the board's first job since the station started
};

// Told from the slots' threads, each slot's events in order; never two at once for one slot.
class SlotObserver {
 public:
  virtual ~SlotObserver() = default;
  virtual void OnSlotStarted(int slot, const std::string& board) = 0;
  virtual void OnSlotMac(int slot, const MacSuffix& mac) = 0;  // a MAC slot's claim
  virtual void OnSlotPhase(int slot, const PhaseEvent& event) = 0;
  virtual void OnSlotBytes(int slot, std::int64_t sent, std::int64_t total) = 0;
  virtual void OnSlotDeviceCode(int slot, const std::string& code) = 0;
  // The slot has ended and released its port; last for its start but for OnSlotEndSent.
  virtual void OnSlotFinished(int slot, const SlotResult& result) = 0;
  // The end the slot's last job kept in the spool (SlotResult::end_kept) has reached the
  // ledger: a later opening of the ledger sent every end the spool kept. `mac_given_back`: that
  // job sent nothing, so its MAC went back to the free ones with its end. Told once per kept
  // end, and not once the slot was started again.
  virtual void OnSlotEndSent(int slot, bool mac_given_back) = 0;
  // Today's line of this station in the ledger (the operator's local day, this host:
  // station/local_day.h), after RefreshToday;
  // nullopt when the ledger could not be read or holds no job of today.
  virtual void OnToday(const std::optional<ledger::DayStats>& today) = 0;
  // The ledger's free MACs, read with today's line; nullopt when the ledger could not be read.
  virtual void OnStock(const std::optional<std::int64_t>& free) { (void)free; }
  // A hook of the station file's (station/line_hooks.h) could not start, failed or was killed;
  // told from the hook's own thread, after the slot's end.
  virtual void OnHookFailed(const HookFailure& failure) { (void)failure; }
};

// The hook a slot's end runs: a pass, a fail, or a MAC slot refused because the range was empty;
// none for any other refusal (nothing was tried).
std::optional<HookEvent> HookEventOf(const SlotResult& result);

// Jobs, passes, fails and first-pass yield since the station started.
struct StationCounters {
  int passed = 0;
  int failed = 0;  // Failed; a refused slot tried no board and counts nowhere
  int first_attempts = 0;
  int first_passed = 0;
  double Yield() const;  // first_passed / first_attempts; 0 when there was none
  void Add(const SlotResult& result);
};

class Station {
 public:
  // `ledger` as the command line's (given, none); `open` opens a port by its name.
  Station(StationSettings settings, LedgerChoice ledger, PortOpener open, SlotObserver& observer);
  // The same with the ledger opened by `ledger`, each time the station opens one (the first
  // need, and the next after a call to it failed).
  Station(StationSettings settings, LedgerOpener ledger, PortOpener open, SlotObserver& observer);
  ~Station();  // cancels every running slot and waits until every port is released
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  const StationSettings& settings() const { return settings_; }

  // Starts the listed slots that are idle (others are left alone) and returns at once. MAC
  // slots get their MACs after those of every earlier call.
  void Start(const std::vector<SlotStart>& starts);
  void Cancel(int slot);  // a running slot's Cancel; nothing for an idle one
  // The operator the jobs started from now on are recorded for (a scan at the start of a
  // shift); empty: none.
  void SetOperator(std::string operator_id);
  void CancelAll();
  bool Running(int slot) const;
  bool AnyRunning() const;
  // Reads today's line and the free MACs from the ledger off the caller's thread; the answers go
  // to OnToday and OnStock.
  // Refreshes run one at a time on one thread of the station's: those asked for while one runs
  // are made once after it, however many there were (the ends of a round are one refresh). A
  // refresh reads the station's ledger (opening it when none is open) and sends the ends the
  // spool keeps before it reads the day; a ledger that could not be read is opened again by the
  // next need.
  void RefreshToday();

 private:
  struct State;
  StationSettings settings_;
  std::unique_ptr<State> state_;
};

}  // namespace qm::station
