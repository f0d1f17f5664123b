// A MAC job with its ledger, for every front end: find the ledger and open it, send the job
// ends it kept, take the job's MAC (the next free one, or a typed one recorded) as reserved
// before the port is opened, run the job, and end the reservation with the job's report after
// the port is closed.
//
// A ledger that cannot be used refuses the job: nothing is sent. Only the operator's choice of
// no ledger (--no-ledger, the settings file's `ledger = none`) runs a MAC job unrecorded, and a
// build without a ledger where none was named runs a typed MAC unrecorded.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "boot/mac_suffix.h"
#include "feedback/job_report.h"
#include "feedback/ledger_texts.h"
#include "job/job_context.h"
#include "job/job_record.h"
#include "job/jobs.h"
#include "ledger/ledger.h"
#include "ledger/ledger_limits.h"
#include "ledger/ledger_location.h"

namespace qm {

// The operator's choice of ledger for MAC jobs.
struct LedgerChoice {
  std::string given;  // --ledger; empty: QM5786_LEDGER, the settings file, else the default file
  bool none = false;  // --no-ledger
};

// How the ledger of a MAC session was found.
enum class JobLedgerState {
  Located,      // LocateJobLedger found where it is; not opened yet
  Opened,       // `ledger` is open; the ends it kept were sent (`synced`)
  NoneChosen,   // --no-ledger or `ledger = none` (location.line): jobs run unrecorded
  NotInBuild,   // a build without a ledger and none named: typed MACs run unrecorded
  BadSettings,  // QM5786_LEDGER or the settings file at fault (location.fault): refused
  Refused,      // the ledger named did not open (`status`, `detail`): refused
};

struct JobLedger {
  JobLedgerState state = JobLedgerState::NoneChosen;
  ledger::LedgerLocation location;  // as chosen (the given one made absolute)
  std::string shown;                // the ledger as the operator is shown it (LedgerPath)
  ledger::Status status = ledger::Status::Ok;  // Refused: why it did not open
  ledger::Detail detail;
  std::unique_ptr<ledger::Ledger> ledger;           // Opened only
  ledger::LedgerResult<ledger::SyncReport> synced;  // Opened only
  // True when MAC jobs may run: with the open ledger, or unrecorded.
  bool usable() const {
    return state == JobLedgerState::Opened || state == JobLedgerState::NoneChosen ||
           state == JobLedgerState::NotInBuild;
  }
};

// Finds the ledger (ledger_location.h): Located, NoneChosen or BadSettings. Reads the
// environment and the settings file; opens nothing.
JobLedger LocateJobLedger(const LedgerChoice& choice);
// Opens a Located ledger without making a missing file, its calls waiting within `limits`, and
// sends the job ends this station kept for it (Sync): Opened, NotInBuild or Refused. Leaves
// any other state as it is.
void OpenJobLedger(JobLedger& found, const ledger::LedgerLimits& limits = {});
// Both: the ledger of a MAC session, from the operator's choice. Never throws.
JobLedger OpenJobLedger(const LedgerChoice& choice, const ledger::LedgerLimits& limits = {});

// Where a MAC job's MAC comes from.
struct MacRequest {
  std::optional<MacSuffix> typed;  // nullopt: the lowest free suffix of the ledger's range
  bool allow_duplicate = false;    // a typed MAC the ledger holds may go out again
  std::string board = {};          // the board's ID for the job's record; empty when none
  // The combined job (RunWriteMacJob): the program file written to the user MAT before the MAC
  // in the same session, its empty image as `empty` says; empty for a MAC job.
  std::string firmware = {};
  EmptyImage empty = EmptyImage::Refuse;
  // The operator's word to run a board that passed again, on its own MAC (JobRecord::rework).
  bool rework = false;
  JobCrew crew = {};  // the operator, the station and its slot, for the record
  // A suffix the ledger already gave this job (ClaimRound, for several ports in their order):
  // the session claims nothing and ends this reservation. Needs a ledger.
  std::optional<ledger::Reservation> reserved = std::nullopt;
  // Why the round this job belongs to left it without a MAC (ClaimRound's Refusal): the
  // session claims nothing, tells this and sends nothing (ClaimRefused).
  std::optional<std::string> refused = std::nullopt;
  // The ledger's status of that refusal: Exhausted (the round's free MACs ran out), or
  // BoardPassed (this job's board passed).
  ledger::Status refused_as = ledger::Status::Exhausted;
  // BoardPassed: the board's MAC, its job the one that passed.
  std::optional<ledger::Entry> refused_entry = std::nullopt;
};

// How a session treats a typed MAC the ledger holds as used, possibly written or reserved.
enum class HeldMac {
  Ask,     // asks the operator through the job's observer (a warning, OK / Cancel with Cancel
           // the default); OK writes it again
  Refuse,  // the ledger refuses it unless the request allows duplicates
};

struct MacSessionOptions {
  HeldMac held = HeldMac::Refuse;
  ledger::LedgerWording wording = ledger::LedgerWording::Console;
  // Called once the job's MAC is known, right before the job starts; nullopt when the ledger
  // refused the MAC (nothing is written), before the refusal's message. Not called when the
  // operator declined or the ledger could not be read.
  std::function<void(const std::optional<MacSuffix>&)> before_job;
};

// How a session ended.
enum class MacSessionEnd {
  Declined,      // the operator cancelled the question about a held MAC: nothing was sent
  Unreadable,    // the ledger could not be read to ask about the typed MAC (`found`)
  ClaimRefused,  // the ledger did not take the MAC (`claim`)
  Ran,           // the job ran (`report`); with a ledger its end went to it (`finished`)
};

struct MacSessionResult {
  MacSessionEnd end = MacSessionEnd::Ran;
  std::optional<MacSuffix> mac;                 // the MAC written or tried (once known)
  ledger::JobKind kind = ledger::JobKind::Mac;  // WriteMac for a request with firmware
  ledger::LedgerResult<std::optional<ledger::Entry>> found;  // HeldMac::Ask: the typed MAC's entry
  ledger::LedgerResult<ledger::Reservation> claim;
  std::optional<JobReport> report;
  std::optional<ledger::LedgerResult<ledger::EntryState>> finished;  // none without a ledger
  // Ran with a ledger: whether the ledger recorded the job's end (not kept in the spool, not
  // lost). nullopt without a ledger or when the job did not run.
  std::optional<bool> recorded() const {
    if (!finished) return std::nullopt;
    return finished->ok();
  }
  // The ledger's number for the job: ran with a ledger (whose claim started its record).
  std::optional<std::int64_t> job() const {
    if (!finished) return std::nullopt;
    return claim.value.job;
  }
  // The job's report; for a session that sent nothing, Declined (the operator's Cancel) or
  // Refused (the ledger's refusal kept as `refusal`), with the outcome Cancelled.
  JobReport Report() const;
  std::string refusal;  // ClaimRefused, Unreadable: the refusal as the operator was told it
};

// The MACs of a round: MAC jobs started together (the ports of one command, the slots of one
// start of a station), claimed in one transaction before any of them starts, the k-th job the
// k-th lowest free MAC. With fewer free MACs than jobs, the first jobs in order take those there
// are and the others get none; nothing free, or a ledger that fails, gives none a MAC.
// A job for a board that passed (BoardState), without rework, is refused alone and the round
// goes on without it.
struct RoundClaim {
  // Per job: why the ledger refused that job alone (its board passed); empty for the others.
  std::vector<std::string> refused;
  std::vector<std::optional<ledger::Entry>> passed;  // per job: its board's MAC where refused
  // For the first claimed.size() jobs of those not refused alone, in order.
  std::vector<ledger::Reservation> claimed;
  std::size_t jobs = 0;
  std::size_t asked = 0;  // the jobs not refused alone
  // Why the jobs after the claimed ones got none (not Ok only when some did): Exhausted when
  // the free MACs ran out, else the ledger's failure.
  ledger::Status status = ledger::Status::Ok;
  ledger::Detail detail;
  std::optional<ledger::Entry> entry;
  // The refusal for the jobs without a MAC, in the ledger's words: how many were free for how
  // many jobs when the first ones got some. Empty when every job got one, or was refused alone
  // (then the first such refusal when none got one).
  std::string Refusal() const;
};
RoundClaim ClaimRound(ledger::Ledger& ledger, const std::vector<ledger::JobRecord>& jobs);

// The records of MAC jobs on `ports` (JobStart), the k-th with the k-th bit rate, board, crew
// and rework (the first for all when there is one; none when there are none), for ClaimRound.
std::vector<ledger::JobRecord> MacJobStarts(const std::vector<std::string>& ports,
                                            const std::vector<int>& bit_rates,
                                            const std::vector<std::string>& boards,
                                            const std::vector<JobCrew>& crews = {},
                                            const std::vector<bool>& reworks = {},
                                            const std::string& firmware = {});

// The record of a MAC job at its start (JobStart), or with `firmware` the combined job's
// (WriteMac, with the file and the image's size and digest as WriteJobStart has them).
ledger::JobRecord MacJobStart(const std::string& port, int bit_rate, std::string_view board,
                              const std::string& firmware);

// One MAC job on `port` with `ledger` around it (null: unrecorded, and request.typed must then
// hold the MAC). Its record (JobStart) carries request.board, the job's bit rate and the
// port's stable name, and ends with JobCloseOf the report. A refusal (ClaimRefused, Unreadable) and
// an end the ledger did not record are told to job.observer as Notice messages in
// `options.wording`, naming the ledger as `shown`; the job tells the rest as RunMacJob does. The
// observer's report comes once, last: the job's, or for a session that sent nothing Declined (the
// operator's Cancel) or Failed, as Cancelled.
MacSessionResult RunMacSession(ledger::Ledger* ledger, std::string_view shown,
                               const MacRequest& request, const std::string& port,
                               const JobContext& job, const MacSessionOptions& options = {});

// The ledger's view of a job's end: done -> Succeeded; otherwise by whether the first record
// of the user-boot image went out (a declined job sent nothing; the combined job may have
// written its firmware and no byte of the MAC).
ledger::JobEnd EndOf(const JobReport& report);

// This station's host and user with the port's name escaped (EscapedText), as a job's entry
// stores and shows it.
ledger::JobInfo EscapedStation(const std::string& port);

}  // namespace qm
