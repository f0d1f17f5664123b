// The MAC ledger: which suffixes under AA:5C:2E this line may give out, and what became of each
// one it gave out or was told about.
//
// A ledger holds one range of suffixes (SetRange). Each suffix is in one state:
//   free              may be given out (ReserveNext takes the lowest free one of the range)
//   reserved          a job holds it now, or held it and died (killed, power cut): never given
//                     out again until the operator releases it
//   used              a job wrote it into a device (or the operator says it is in one:
//                     MarkUsed)
//   possibly written  a job failed after its first user-boot record went out: the device may
//                     hold it; never given out again until the operator releases it
// A job takes its suffix before it opens the port (ReserveNext, or RecordTyped for a typed MAC)
// and ends it with the job's end (Finish): succeeded -> used; failed before the first record
// went out -> back to the state it had (free for a suffix from the range); failed after ->
// possibly written. Every job is kept: the entry of a suffix shows the job that set its state
// (for a free suffix, the last job that tried it).
//
// Every operation is one transaction and returns a LedgerResult: a Status and, on Ok, its value.
// Implementations are safe to call from several threads and several processes at once.
//
// Every job, write jobs as well as MAC jobs, also leaves a job record (JobRecord at its start,
// JobClose at its end): the board, the image, the port, the station, the tool's version and a
// stable outcome code. A MAC job's record is the job row its ReserveNext, ReserveNextMany or
// RecordTyped makes; a write job's comes from StartJob and is ended by FinishJob. Jobs,
// BoardHistory and DailyStats read the records back, the same on every back end.
//
// A ledger on a server may be out of reach while a job runs, and any ledger may fail to write.
// Its Finish (and FinishJob) then keeps the job's end in a local spool (Spooled, EndKept) and
// Sync sends what the spool holds once the ledger takes it; finishing a job that has already
// ended changes nothing, so no end counts twice.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "boot/mac_suffix.h"
#include "ledger/ledger_fault.h"

namespace qm::ledger {

enum class EntryState { Free, Reserved, Used, PossiblyWritten };

// "free", "reserved", "used", "possibly written": the words the ledger shows and stores.
std::string_view StateName(EntryState state);
std::optional<EntryState> StateFromName(std::string_view name);

enum class Status {
  Ok,
  NotAvailable,     // this build has no ledger
  CannotOpen,       // the ledger cannot be opened or created (detail: why)
  StorageError,     // reading or writing failed, or another writer held it past the time-out
  NewerSchema,      // written by a newer version of this program: left alone
  BadRange,         // the range's first suffix is above its last
  RangeDropsEntry,  // the new range leaves out an entry that is not free (entry: the lowest)
  NoRange,          // ReserveNext on a ledger without a range
  Exhausted,        // no free suffix left in the range
  AlreadyUsed,      // a typed suffix already used or possibly written (entry: its state, when
                    // and on which port)
  AlreadyReserved,  // a typed suffix another job holds, or a dead one left (entry: which)
  NotInLedger,      // Release of a suffix the ledger never held
  StillUsed,        // Release of a used suffix: it is in a device, so it stays used (entry)
  StillReserved,    // Release of a reserved suffix without force: its job may still run, or
                    // its end wait in a station's spool (entry)
  StillFree,        // MarkUsed of a free suffix: no job of the ledger holds it (entry)
  Unreachable,      // the ledger's server cannot be reached or went away (detail: why)
  Spooled,          // Finish: the server went away; the job's end waits in the spool (detail:
                    // the spool file) for Sync
  EndKept,          // Finish: the ledger failed to take the job's end (a lock held too long, a
                    // full disk); it waits in the spool for Sync (detail: why, then the spool)
  NoLedger,         // a ledger file that does not exist, where none may be made (detail: path)
  BoardPassed,      // a MAC job for a board whose MAC job passed, without rework (entry: the
                    // board's MAC, its job the one that passed)
  BoardHasMac,      // a typed suffix for a board that is bound to another one (entry: the
                    // board's own)
  BoundElsewhere,   // a typed suffix bound to another board (entry: the suffix, its board)
};

// True when Finish left the job's end in the spool instead of the ledger.
inline bool EndNotRecorded(Status status) {
  return status == Status::Spooled || status == Status::EndKept;
}

// The range of suffixes the ledger gives out, both ends included.
struct Range {
  MacSuffix first;
  MacSuffix last;
  friend bool operator==(const Range&, const Range&) = default;
};

// Where and by whom a job runs.
struct JobInfo {
  std::string port;
  std::string host;
  std::string user;
  friend bool operator==(const JobInfo&, const JobInfo&) = default;
};

// The kinds of job a record is kept for, named "write", "mac" and "write_mac" (firmware and MAC
// in one session: the user MAT, then the user boot MAT, after one erase). A job's row stores
// "write" or "mac" by whether it holds a suffix: the combined job's row is a MAC job's with its
// firmware's file and digest.
enum class JobKind { Write, Mac, WriteMac };
std::string_view KindName(JobKind kind);
std::optional<JobKind> KindFromName(std::string_view name);

// The two areas of the device's flash, as a job's record says which it erased or wrote.
struct FlashAreas {
  bool user_boot = false;  // the user boot MAT (the MAC job's image)
  bool user = false;       // the user MAT (the write job's program)
  bool any() const { return user_boot || user; }
  friend bool operator==(const FlashAreas&, const FlashAreas&) = default;
};
// The areas as a ledger's row or a spool keeps them: 1 the user boot MAT, 2 the user MAT.
inline std::int64_t AreaBits(const FlashAreas& areas) {
  return (areas.user_boot ? 1 : 0) | (areas.user ? 2 : 0);
}
inline FlashAreas AreasOf(std::int64_t bits) {
  return FlashAreas{(bits & 1) != 0, (bits & 2) != 0};
}

// What the ledger keeps of a job at its start. Text fields are stored as given; empty means
// not known (no board given, no stable name for the port).
struct JobRecord {
  JobKind kind = JobKind::Write;
  std::string board;  // the board's ID as given; empty when none was
  std::string file;   // the image file's name (write; a MAC job's user-boot image where known)
  std::optional<std::int64_t> image_size;  // bytes of the image (write)
  std::string image_sha256;                // its SHA-256, 64 lower-case hex digits (write)
  JobInfo station;                         // port, host and user
  std::string port_stable;                 // e.g. /dev/serial/by-id/...; empty when none
  std::int64_t bit_rate = 0;               // the bit rate the job ran at; 0 when not known
  std::string tool_version;                // this program's version
  std::string operator_id;                 // the operator's ID as given; empty when none
  std::string station_name;                // the line station's name; empty off a station
  std::optional<int> slot;                 // the station's slot, from 1; none off a station
  // The operator's word to run a MAC job again on a board that passed (see Board); asked, not
  // kept: read back, a record has it false.
  bool rework = false;
  friend bool operator==(const JobRecord&, const JobRecord&) = default;
};

// A MAC job's record made from where and by whom it runs alone (the other fields empty).
JobRecord MacJob(const JobInfo& station);

// How a job ended, as its record keeps it.
struct JobClose {
  std::string code;                         // the stable outcome code: "ok", "no_answer", ...
  std::optional<std::uint8_t> device_byte;  // the error byte the device sent, where it sent one
  std::string text;                         // the operator's closing text as shown
  // The bit rate the job ran at, where only its end knows it (a rate chosen by the job, as
  // --bitrate auto does); 0 leaves the record's as it started. Read back, the record holds it.
  std::int64_t bit_rate = 0;
  // Whether the device's sum check agreed with what was written: empty when the job did not
  // ask for it. device_total: the device's total of the area after the write, where it sent one.
  std::optional<bool> verified = std::nullopt;
  std::optional<std::uint32_t> device_total = std::nullopt;
  // The areas the job erased (both once the device was told to enter its programming state) and
  // the areas it wrote (each once its first record went out).
  FlashAreas erased = {};
  FlashAreas written = {};
  friend bool operator==(const JobClose&, const JobClose&) = default;
};

// The code of the record MarkUsed leaves: the operator's word, not a job that ran.
inline constexpr std::string_view kMarkedUsedCode = "marked_used";

// One job record, read back. A MAC job carries its suffix; a job still running (or one that
// died) has empty `ended` and `code`.
struct JobRow {
  std::int64_t id = 0;  // the ledger's number for the job
  JobRecord record;
  std::optional<MacSuffix> mac;  // MAC jobs: the suffix the job held
  std::string started;           // UTC, "2026-12-15T14:03:07Z"
  std::string ended;             // UTC; empty while running or after the job died
  JobClose close;                // erased and written: none where a version before 7 kept
                                 // no areas and the job did not end ok
  // The later job of the same board whose erase took what this one wrote; none while the
  // device still holds it (or nothing was written).
  std::optional<std::int64_t> erased_by;
  friend bool operator==(const JobRow&, const JobRow&) = default;
};

// Which job records Jobs returns: every field that is set must match.
struct JobFilter {
  std::string board;       // the board's ID exactly
  std::string port;        // the port's name or its stable name exactly
  std::string since;       // UTC as NowUtc writes it: jobs started at or after it
  std::string code;        // the outcome code exactly
  std::string until = {};  // UTC as NowUtc writes it: jobs started before it
  std::string host = {};   // the station's host exactly
};

// One day at one station: its jobs and its first-pass yield. A board's first attempt of the
// day at the station is its earliest job there that day; each job without a board is a first
// attempt of its own. A job counts once it has ended: a running job (or one that died) is in
// none of the figures, so that a round still running leaves the yield as its ended jobs make
// it. first_passed counts the first attempts that ended "ok". MarkUsed's records are no jobs.
struct DayStats {
  std::string day;        // UTC date of the jobs' start, "2026-12-15"
  std::string host;       // the station
  std::int64_t jobs = 0;  // the jobs that ended
  std::int64_t first_attempts = 0;
  std::int64_t first_passed = 0;
  // first_passed / first_attempts; 0 when there was none.
  double Yield() const {
    return first_attempts == 0
               ? 0.0
               : static_cast<double>(first_passed) / static_cast<double>(first_attempts);
  }
  friend bool operator==(const DayStats&, const DayStats&) = default;
};

// The operator's word that freed a suffix (Release): when, by whom and why.
struct ReleaseWord {
  std::string at;  // UTC, as NowUtc writes it; empty: never released
  std::string by;  // the user
  std::string reason;
  friend bool operator==(const ReleaseWord&, const ReleaseWord&) = default;
};

// One suffix and the job that set its state (empty fields when no job has touched it).
struct Entry {
  MacSuffix suffix;
  EntryState state = EntryState::Free;
  bool in_range = false;  // false: a typed suffix outside the range
  JobInfo job;
  std::string started;   // UTC, "2026-12-15T14:03:07Z"
  std::string ended;     // empty while the job runs, or when it died
  std::string outcome;   // the job's closing words
  std::string board;     // the board the suffix is bound to; empty when none
  ReleaseWord released;  // the last Release that freed it
};

// What the ledger holds of one board now. A board is bound to the first suffix claimed for it
// (ReserveNext, ReserveNextMany, RecordTyped with its ID) while that suffix is not free: its
// later MAC jobs take that suffix again, and no other board's job is given it. A board passed
// when its bound suffix is used by a job of the board that ended ok (or by the operator's word,
// MarkUsed), and no later job of the board erased the user boot MAT: its MAC jobs are then
// refused (BoardPassed) unless the record says rework.
struct BoardState {
  std::optional<Entry> mac;  // the bound suffix's entry (its job: the one that set its state)
  bool passed = false;
};

// What a board's device holds now, read from its history in start order (Add each job): the
// last job that wrote each area, unless a later job erased it.
class BoardHoldings {
 public:
  void Add(const JobRow& job);
  const std::optional<JobRow>& firmware() const { return user_; }  // the user MAT's
  const std::optional<JobRow>& mac() const { return user_boot_; }  // the user boot MAT's

 private:
  std::optional<JobRow> user_;
  std::optional<JobRow> user_boot_;
};

struct Stats {
  std::optional<Range> range;  // none before the first SetRange
  std::int64_t free = 0;       // free suffixes of the range
  std::int64_t reserved = 0;
  std::int64_t used = 0;
  std::int64_t possibly_written = 0;
};

// A job's hold on a suffix, from ReserveNext or RecordTyped to Finish.
struct Reservation {
  MacSuffix suffix;
  std::int64_t job = 0;  // the ledger's number for the job
};

// How a job ended, as far as the ledger cares.
enum class JobEnd {
  Succeeded,                // the suffix is in the device
  FailedBeforeFirstRecord,  // nothing of the user-boot image reached the device
  FailedAfterFirstRecord,   // the device may hold the suffix
};

// What Sync did: job ends sent to the ledger, and those still kept in the spool.
struct SyncReport {
  int sent = 0;
  int left = 0;
  std::string spool;  // the spool file; empty when the ledger keeps none
};

template <typename T>
struct LedgerResult {
  Status status = Status::Ok;
  T value{};
  Detail detail;               // why it failed
  std::optional<Entry> entry;  // the entry a refusal is about
  bool ok() const { return status == Status::Ok; }
};

// Builds a failed LedgerResult of any value type.
struct Failure {
  Status status;
  Detail detail;
  std::optional<Entry> entry;
  template <typename T>
  operator LedgerResult<T>() const {  // NOLINT: converts implicitly on purpose
    return LedgerResult<T>{status, T{}, detail, entry};
  }
};

// The time now in UTC, to the second: "2026-12-15T14:03:07Z".
std::string NowUtc();

// Takes a listing's rows one at a time, in the listing's order, while the ledger reads them:
// the ledger holds no more than a batch of rows at once, whatever the listing's length. True
// goes on; false stops the listing there (Ok: nobody wants the rest, a reader that went away).
// It runs while the ledger is busy with the listing, so it must not call the ledger.
template <typename Row>
using RowVisitor = std::function<bool(const Row&)>;

class Ledger {
 public:
  virtual ~Ledger() = default;

  // Makes `range` the ledger's range: suffixes new to it become free; suffixes of the old
  // range outside the new one leave it, but only when every one of them is free (otherwise
  // RangeDropsEntry with the lowest that is not, and nothing changes). Returns the new stats.
  virtual LedgerResult<Stats> SetRange(const Range& range) = 0;

  // Every suffix a job has touched, in suffix order, to `visit` as read; value: how many it
  // took. A failure after some rows stops the listing there (those rows were visited).
  virtual LedgerResult<std::int64_t> ListEach(const RowVisitor<Entry>& visit) = 0;
  // ListEach's rows, all held.
  LedgerResult<std::vector<Entry>> List();
  virtual LedgerResult<Stats> GetStats() = 0;
  // The suffix's entry; nullopt when the ledger never held it.
  virtual LedgerResult<std::optional<Entry>> Find(const MacSuffix& suffix) = 0;

  // The operator's word: a possibly written suffix becomes free (and, in the range, may be given
  // out again), and so does a reserved one with `force` (without it: StillReserved, as its job
  // may still run); the board it was bound to is bound to it no longer, and the entry keeps
  // `word` (stamped now). A free one stays free. A used one is refused (StillUsed).
  virtual LedgerResult<Entry> Release(const MacSuffix& suffix, bool force,
                                      const ReleaseWord& word) = 0;
  LedgerResult<Entry> Release(const MacSuffix& suffix, bool force) {
    return Release(suffix, force, {});
  }

  // The operator's word that a suffix is in a device, for a job whose end no ledger or spool
  // took: a reserved or possibly written suffix becomes used, and a record of the word (kind
  // mac, `by`'s port, host and user, the board of the job that held it, started and ended now,
  // code kMarkedUsedCode and `reason` as its text) becomes the job that set its state. A used
  // one stays used (nothing recorded). A free one is refused (StillFree), and so is one the
  // ledger never held (NotInLedger). Returns the suffix's entry afterwards.
  virtual LedgerResult<Entry> MarkUsed(const MacSuffix& suffix, const JobInfo& by,
                                       std::string_view reason) = 0;

  // Reserves the lowest free suffix of the range for a MAC job, and starts its record (its kind
  // is taken as mac whatever `job` says). NoRange, Exhausted. A job for a board that is bound
  // (BoardState) takes the board's suffix again, one for a board that passed is refused
  // (BoardPassed) unless job.rework, and one whose suffix another job holds (reserved) is
  // refused as a typed one is (AlreadyReserved); a board not bound yet is bound to the suffix
  // it gets.
  virtual LedgerResult<Reservation> ReserveNext(const JobRecord& job) = 0;
  LedgerResult<Reservation> ReserveNext(const JobInfo& job) { return ReserveNext(MacJob(job)); }

  // Reserves for each job in `jobs`, in one transaction before any of them starts, the k-th
  // lowest free suffix of the range for the k-th job, and starts their records: all of them
  // or none (NoRange, Exhausted when fewer are free than there are jobs; nothing is claimed).
  // The reservations come back in the order of `jobs`. No jobs: none, Ok. Boards as
  // ReserveNext's: a bound board's job takes its own suffix (no free one), and one board that
  // passed refuses the round (BoardPassed).
  virtual LedgerResult<std::vector<Reservation>> ReserveNextMany(
      const std::vector<JobRecord>& jobs) = 0;
  LedgerResult<std::vector<Reservation>> ReserveNextMany(const std::vector<JobInfo>& jobs);

  // Reserves a typed suffix for a MAC job, inside the range or not, and starts its record. A
  // used or possibly written one is refused (AlreadyUsed), and so is one reserved by another
  // job (AlreadyReserved), unless allow_duplicate (re-flashing the same device). A job for a
  // board: its own bound suffix is taken whatever its state (BoardPassed as ReserveNext's);
  // another suffix while the board is bound is refused (BoardHasMac), and so is a suffix bound
  // to another board (BoundElsewhere), both unless allow_duplicate, which binds nothing; a
  // board not bound yet is bound to a suffix no board has.
  virtual LedgerResult<Reservation> RecordTyped(const MacSuffix& suffix, const JobRecord& job,
                                                bool allow_duplicate) = 0;
  LedgerResult<Reservation> RecordTyped(const MacSuffix& suffix, const JobInfo& job,
                                        bool allow_duplicate) {
    return RecordTyped(suffix, MacJob(job), allow_duplicate);
  }

  // Ends a reservation with the job's end and its closing words, stamped now; returns the
  // suffix's new state. A job that succeeded or may have written marks its suffix whatever
  // happened to the reservation meanwhile (the device's truth wins); a job that sent nothing
  // gives the suffix back only while it still holds it. A job that has already ended keeps
  // its end: the suffix's state is returned unchanged. The record's outcome code stays empty.
  LedgerResult<EntryState> Finish(const Reservation& reservation, JobEnd end,
                                  std::string_view outcome) {
    return FinishAt(reservation, end, JobClose{{}, std::nullopt, std::string(outcome)}, NowUtc());
  }
  LedgerResult<EntryState> Finish(const Reservation& reservation, JobEnd end,
                                  const JobClose& close) {
    return FinishAt(reservation, end, close, NowUtc());
  }
  // Finish with the time the job ended (UTC, as NowUtc writes it).
  LedgerResult<EntryState> FinishAt(const Reservation& reservation, JobEnd end,
                                    std::string_view outcome, std::string_view ended) {
    return FinishAt(reservation, end, JobClose{{}, std::nullopt, std::string(outcome)}, ended);
  }
  // Finish with the outcome code, the device's byte and the closing text, at `ended`.
  virtual LedgerResult<EntryState> FinishAt(const Reservation& reservation, JobEnd end,
                                            const JobClose& close, std::string_view ended) = 0;

  // Starts the record of a job that holds no suffix (a write job; its kind is taken as write
  // whatever `job` says), stamped now; returns the ledger's number for it.
  virtual LedgerResult<std::int64_t> StartJob(const JobRecord& job) = 0;
  // Ends the record StartJob made, at `ended` (UTC, as NowUtc writes it); value: true. A job
  // that has already ended keeps its end (Ok, value false, nothing changes); a number the
  // ledger never gave out, or one of a MAC job, is StorageError with Fault::UnknownJob. Behind
  // a spool, an end the ledger fails to take is kept as Finish's is (Spooled, EndKept).
  virtual LedgerResult<bool> FinishJob(std::int64_t job, const JobClose& close,
                                       std::string_view ended) = 0;
  LedgerResult<bool> FinishJob(std::int64_t job, const JobClose& close) {
    return FinishJob(job, close, NowUtc());
  }

  // The job records `filter` selects, in the order the jobs started (by start time, then by
  // number), to `visit` as read; value: how many. A failure after some rows stops the listing
  // there, as ListEach's.
  virtual LedgerResult<std::int64_t> JobsEach(const JobFilter& filter,
                                              const RowVisitor<JobRow>& visit) = 0;
  // JobsEach's rows, all held.
  LedgerResult<std::vector<JobRow>> Jobs(const JobFilter& filter);
  // Every job of one board, in start order: with its MAC (MAC jobs) and its firmware's digest
  // (write jobs), to `visit` as read. An empty board has no history: none.
  LedgerResult<std::int64_t> BoardHistoryEach(std::string_view board,
                                              const RowVisitor<JobRow>& visit);
  // Those of the board's jobs that the rest of `within` selects (its board is not read).
  LedgerResult<std::int64_t> BoardHistoryEach(std::string_view board, const JobFilter& within,
                                              const RowVisitor<JobRow>& visit);
  // BoardHistoryEach's rows, all held.
  LedgerResult<std::vector<JobRow>> BoardHistory(std::string_view board);
  // What the ledger holds of `board` now (BoardState); through the board's index, however long
  // the history. An empty board: nothing.
  virtual LedgerResult<BoardState> Board(std::string_view board) {
    (void)board;
    return Failure{Status::NotAvailable, {}, {}};
  }
  // Jobs and first-pass yield (see DayStats) for each day and station, by day then station.
  virtual LedgerResult<std::vector<DayStats>> DailyStats() = 0;
  // The same for `first_day` ("2026-12-15") and the days after it: only their jobs are read.
  virtual LedgerResult<std::vector<DayStats>> DailyStatsFrom(std::string_view first_day);

  // Sends the job ends the spool keeps for this ledger (see above). A ledger without a spool
  // has nothing to send.
  virtual LedgerResult<SyncReport> Sync() { return {}; }

  // The whole check an ordinary open leaves out, reading everything the ledger holds: nullopt
  // when nothing is wrong, else the first finding (Fault::Damaged with the store's words,
  // Fault::SpanNotFree with the suffix). A failure when the check itself could not run; a
  // ledger without a check of its own says NotAvailable.
  virtual LedgerResult<std::optional<Why>> Check() {
    return LedgerResult<std::optional<Why>>{Status::NotAvailable, std::nullopt, {}, {}};
  }
};

// The suffix as a number (0x123456 for 12:34:56) and back.
std::uint32_t SuffixValue(const MacSuffix& suffix);
MacSuffix SuffixFromValue(std::uint32_t value);
// "12:00:00-12:0F:FF" (each field one or two hex digits); nullopt for anything else.
std::optional<Range> ParseRange(std::string_view text);

}  // namespace qm::ledger
