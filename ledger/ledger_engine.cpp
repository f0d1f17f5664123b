#include "ledger/ledger_engine.h"

#include <array>
#include <chrono>
#include <mutex>
#include <thread>

namespace qm::ledger {

namespace {

// A write that others kept from its turn is tried again after these pauses; then it fails.
constexpr std::array<std::chrono::milliseconds, 5> kBackOff = {
    std::chrono::milliseconds(50), std::chrono::milliseconds(100), std::chrono::milliseconds(200),
    std::chrono::milliseconds(400), std::chrono::milliseconds(800)};

// What a write does when another held the ledger past the lock time-out: waits again after
// each pause (a claim, the operator's change), or fails at once (a job's end, which the spool
// keeps: the device is done and its operator waits).
enum class LockWait { Again, Once };

// The range as numbers.
struct Bounds {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  bool Holds(std::uint32_t suffix) const { return low <= suffix && suffix <= high; }
};

Value Number(std::int64_t value) {
  return value;
}

Value Text(std::string_view text) {
  return std::string(text);
}

Value DeviceByte(const JobClose& close) {
  return Maybe(close.device_byte);
}

Value Verified(const JobClose& close) {
  if (!close.verified) return {};
  return std::int64_t{*close.verified ? 1 : 0};
}

Entry EntryFromRow(const Rows& rows, int row) {
  Entry entry;
  entry.suffix = SuffixFromValue(static_cast<std::uint32_t>(rows.Int(row, 0)));
  entry.state = StateFromName(rows.Text(row, 1)).value_or(EntryState::Reserved);
  entry.in_range = rows.Bool(row, 2);
  entry.job = {rows.Text(row, 3), rows.Text(row, 4), rows.Text(row, 5)};
  entry.started = rows.Text(row, 6);
  entry.ended = rows.Text(row, 7);
  entry.outcome = rows.Text(row, 8);
  entry.board = rows.Text(row, 9);
  entry.released = {rows.Text(row, 10), rows.Text(row, 11), rows.Text(row, 12)};
  return entry;
}

JobRow JobRowFrom(const Rows& rows, int row) {
  JobRow job;
  job.id = rows.Int(row, 0);
  job.record.kind = KindFromName(rows.Text(row, 1)).value_or(JobKind::Mac);
  job.record.board = rows.Text(row, 2);
  job.record.file = rows.Text(row, 3);
  if (!rows.IsNull(row, 4)) job.record.image_size = rows.Int(row, 4);
  job.record.image_sha256 = rows.Text(row, 5);
  job.record.station = {rows.Text(row, 6), rows.Text(row, 7), rows.Text(row, 8)};
  job.record.port_stable = rows.Text(row, 9);
  job.record.bit_rate = rows.Int(row, 10);
  job.record.tool_version = rows.Text(row, 11);
  if (!rows.IsNull(row, 12))
    job.mac = SuffixFromValue(static_cast<std::uint32_t>(rows.Int(row, 12)));
  job.started = rows.Text(row, 13);
  job.ended = rows.Text(row, 14);
  job.close.code = rows.Text(row, 15);
  if (!rows.IsNull(row, 16)) job.close.device_byte = static_cast<std::uint8_t>(rows.Int(row, 16));
  job.close.text = rows.Text(row, 17);
  if (!rows.IsNull(row, 18)) job.close.verified = rows.Bool(row, 18);
  if (!rows.IsNull(row, 19)) job.close.device_total = static_cast<std::uint32_t>(rows.Int(row, 19));
  job.record.operator_id = rows.Text(row, 20);
  job.record.station_name = rows.Text(row, 21);
  if (!rows.IsNull(row, 22)) job.record.slot = static_cast<int>(rows.Int(row, 22));
  job.close.erased = AreasOf(rows.Int(row, 23));
  job.close.written = AreasOf(rows.Int(row, 24));
  if (!rows.IsNull(row, 25)) job.erased_by = rows.Int(row, 25);
  // A combined job holds a MAC as a MAC job does; the firmware it wrote first makes it one.
  if (job.record.kind == JobKind::Mac && rows.Bool(row, 26)) job.record.kind = JobKind::WriteMac;
  return job;
}

// Begun on construction, rolled back at the end of the scope unless Commit succeeded.
class Transaction {
 public:
  explicit Transaction(LedgerStore& store) : store_(store), begun_(store.Begin()) {}
  ~Transaction() {
    if (begun_ && !done_) store_.Rollback();
  }
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  bool begun() const { return begun_; }
  bool Commit() {
    done_ = true;
    return store_.Commit();
  }

 private:
  LedgerStore& store_;
  bool begun_;
  bool done_ = false;
};

class LedgerEngine final : public Ledger {
 public:
  explicit LedgerEngine(std::unique_ptr<LedgerStore> store) : store_(std::move(store)) {}

  LedgerResult<Stats> SetRange(const Range& range) override;
  LedgerResult<std::int64_t> ListEach(const RowVisitor<Entry>& visit) override;
  LedgerResult<Stats> GetStats() override;
  LedgerResult<std::optional<Entry>> Find(const MacSuffix& suffix) override;
  using Ledger::Release;
  LedgerResult<Entry> Release(const MacSuffix& suffix, bool force,
                              const ReleaseWord& word) override;
  LedgerResult<Entry> MarkUsed(const MacSuffix& suffix, const JobInfo& by,
                               std::string_view reason) override;
  using Ledger::FinishAt;
  using Ledger::RecordTyped;
  using Ledger::ReserveNext;
  using Ledger::ReserveNextMany;
  LedgerResult<Reservation> ReserveNext(const JobRecord& job) override;
  LedgerResult<std::vector<Reservation>> ReserveNextMany(
      const std::vector<JobRecord>& jobs) override;
  LedgerResult<Reservation> RecordTyped(const MacSuffix& suffix, const JobRecord& job,
                                        bool allow_duplicate) override;
  LedgerResult<EntryState> FinishAt(const Reservation& reservation, JobEnd end,
                                    const JobClose& close, std::string_view ended) override;
  LedgerResult<std::int64_t> StartJob(const JobRecord& job) override;
  LedgerResult<bool> FinishJob(std::int64_t job, const JobClose& close,
                               std::string_view ended) override;
  LedgerResult<std::int64_t> JobsEach(const JobFilter& filter,
                                      const RowVisitor<JobRow>& visit) override;
  LedgerResult<BoardState> Board(std::string_view board) override;
  LedgerResult<std::vector<DayStats>> DailyStats() override;
  LedgerResult<std::vector<DayStats>> DailyStatsFrom(std::string_view first_day) override;
  LedgerResult<std::optional<Why>> Check() override;

 private:
  Failure Storage() const { return store_->Failed(); }
  std::unique_ptr<Rows> Run(const Query& query, const Params& params = {}) {
    return store_->Run(query, params);
  }
  // Runs one operation under the lock; when the store was out of reach, once more on a new
  // connection.
  template <typename Operation>
  auto Retried(Operation operation) -> decltype(operation()) {
    std::lock_guard lock(mutex_);
    auto outcome = operation();
    if (outcome.status != Status::Unreachable || !store_->Reconnect()) return outcome;
    return operation();
  }
  // Runs a listing under the lock, each row to `each` as it comes until `each` says stop
  // (false); value: how many rows it took. Like Retried, once more on a new connection when the
  // store was out of reach, but only before the first row (a row is never given twice).
  template <typename Each>
  LedgerResult<std::int64_t> Fetched(const Query& query, const Params& params, Each each) {
    std::lock_guard lock(mutex_);
    std::int64_t given = 0;
    auto listing = [&]() -> LedgerResult<std::int64_t> {
      if (!store_->Each(query, params, [&](const Rows& rows, int row) {
            ++given;
            return each(rows, row);
          }))
        return Storage();
      return {Status::Ok, given, {}, {}};
    };
    auto outcome = listing();
    if (outcome.status != Status::Unreachable || given > 0 || !store_->Reconnect()) return outcome;
    return listing();
  }
  // Runs one write transaction; while it fails only because others held the ledger (a lock
  // held past the time-out only with LockWait::Again), again after each pause of kBackOff.
  template <typename Operation>
  auto InTurn(LockWait locked, Operation operation) -> decltype(operation()) {
    auto outcome = operation();
    for (const std::chrono::milliseconds pause : kBackOff) {
      const Contention contention = store_->LastContention();
      if (outcome.status != Status::StorageError || contention == Contention::None ||
          (locked == LockWait::Once && contention == Contention::LockTimedOut))
        break;
      std::this_thread::sleep_for(pause);
      outcome = operation();
    }
    return outcome;
  }
  // One write transaction, in turn and once more on a new connection, that has read the range
  // for its write: operation(transaction, range).
  template <typename Operation>
  auto WithRange(LockWait locked, Operation operation)
      -> decltype(operation(std::declval<Transaction&>(), std::optional<Bounds>())) {
    using Outcome = decltype(operation(std::declval<Transaction&>(), std::optional<Bounds>()));
    return Retried([&] {
      return InTurn(locked, [&]() -> Outcome {
        Transaction transaction(*store_);
        std::optional<Bounds> range;
        if (!transaction.begun() || !ReadRange(range, true)) return Storage();
        return operation(transaction, range);
      });
    });
  }

  // The range into `range` (nullopt: none yet), taking the range's turn when `for_write`;
  // false on failure.
  bool ReadRange(std::optional<Bounds>& range, bool for_write);
  // The entry of one suffix: its row, or a free entry for a suffix of the range no job touched;
  // nullopt when the ledger does not hold it, or after a failure (failed set).
  std::optional<Entry> ReadEntry(std::uint32_t suffix, bool& failed);
  // The entry of a suffix the operator's word is about; NotInLedger when the ledger does not
  // hold it.
  LedgerResult<Entry> HeldEntry(std::uint32_t suffix);
  LedgerResult<Stats> ReadStats();
  // Keep the free spans true to a suffix that stops being free (Take) or becomes free (Give);
  // both do nothing where there is nothing to do. False on failure.
  bool TakeFromSpans(std::uint32_t suffix);
  bool GiveToSpans(std::uint32_t suffix, const std::optional<Bounds>& range);
  // Adds a job's row: a MAC job's with its suffix and what the suffix was before (it holds the
  // suffix), a write job's without (suffix nullopt). The job's number, or nullopt on failure.
  std::optional<std::int64_t> InsertJob(const JobRecord& job, std::optional<std::uint32_t> suffix,
                                        std::string_view prior_state,
                                        std::optional<std::int64_t> prior_job);
  // Adds a job row for `suffix` and gives the suffix to it as reserved (`known`: the suffix has
  // a row already).
  LedgerResult<Reservation> Reserve(std::uint32_t suffix, const JobRecord& job,
                                    std::string_view prior_state,
                                    std::optional<std::int64_t> prior_job, bool known);
  // Reserves the lowest free suffix of the range inside the caller's transaction, which has
  // read the range (`range`) for its write.
  LedgerResult<Reservation> ReserveLowest(const JobRecord& job, const std::optional<Bounds>& range);
  // A MAC job's claim inside the caller's transaction: for a bound board its own suffix (or
  // BoardPassed), else the lowest free one, the board bound to it.
  LedgerResult<Reservation> ReserveForBoard(const JobRecord& job,
                                            const std::optional<Bounds>& range);
  // The board's bound suffix as the transaction reads it: nullopt when none; false on failure.
  struct Bound {
    std::uint32_t suffix = 0;
    std::string state;
    std::optional<std::int64_t> job;
    bool passed = false;
  };
  bool ReadBound(const std::string& board, std::optional<Bound>& bound);
  // The job for `bound`'s board takes its suffix again, the job that held it holding it no
  // longer (BoardPassed for a board that passed, without rework).
  LedgerResult<Reservation> ReserveBound(const Bound& bound, const JobRecord& job);
  // After a job's end: the board's earlier content its erase took (MarkErased), and a suffix
  // given back free bound to no board. False on failure.
  bool AfterEnd(std::int64_t job, const std::string& board, const JobClose& close);
  bool Unbound(std::uint32_t suffix) { return Run(Sql::Unbind, {Number(suffix)}) != nullptr; }
  LedgerResult<std::vector<DayStats>> Days(std::optional<std::string_view> first_day);

  std::mutex mutex_;  // one store, one operation at a time
  std::unique_ptr<LedgerStore> store_;
};

bool LedgerEngine::ReadRange(std::optional<Bounds>& range, bool for_write) {
  const auto rows = Run(for_write ? Sql::RangeForWrite : Sql::Range);
  if (!rows || rows->size() != 1) return false;
  range.reset();
  if (!rows->IsNull(0, 0))
    range = Bounds{static_cast<std::uint32_t>(rows->Int(0, 0)),
                   static_cast<std::uint32_t>(rows->Int(0, 1))};
  return true;
}

std::optional<Entry> LedgerEngine::ReadEntry(std::uint32_t suffix, bool& failed) {
  const auto rows = Run(Sql::Entry, {Number(suffix)});
  failed = !rows;
  if (failed) return std::nullopt;
  if (rows->size() == 1) return EntryFromRow(*rows, 0);
  std::optional<Bounds> range;
  failed = !ReadRange(range, false);
  if (failed || !range || !range->Holds(suffix)) return std::nullopt;
  Entry untouched;
  untouched.suffix = SuffixFromValue(suffix);
  untouched.in_range = true;
  return untouched;
}

LedgerResult<Entry> LedgerEngine::HeldEntry(std::uint32_t suffix) {
  bool failed = false;
  std::optional<Entry> entry = ReadEntry(suffix, failed);
  if (failed) return Storage();
  if (!entry) return Failure{Status::NotInLedger, {}, {}};
  return {Status::Ok, *entry, {}, {}};
}

LedgerResult<Stats> LedgerEngine::ReadStats() {
  const auto rows = Run(Sql::Stats);
  if (!rows || rows->size() != 1) return Storage();
  Stats stats;
  if (!rows->IsNull(0, 0)) {
    stats.range = Range{SuffixFromValue(static_cast<std::uint32_t>(rows->Int(0, 0))),
                        SuffixFromValue(static_cast<std::uint32_t>(rows->Int(0, 1)))};
    stats.free = rows->Int(0, 2);
  }
  stats.reserved = rows->Int(0, 3);
  stats.used = rows->Int(0, 4);
  stats.possibly_written = rows->Int(0, 5);
  return {Status::Ok, stats, {}, {}};
}

bool LedgerEngine::TakeFromSpans(std::uint32_t suffix) {
  const auto span = Run(Sql::TakeSpan, {Number(suffix)});
  if (!span) return false;
  if (span->empty()) return true;
  const std::int64_t low = span->Int(0, 0);
  const std::int64_t high = span->Int(0, 1);
  if (low < suffix && !Run(Sql::AddSpan, {low, std::int64_t{suffix} - 1})) return false;
  return suffix >= high || Run(Sql::AddSpan, {std::int64_t{suffix} + 1, high}) != nullptr;
}

bool LedgerEngine::GiveToSpans(std::uint32_t suffix, const std::optional<Bounds>& range) {
  if (!range || !range->Holds(suffix)) return true;
  const auto below = Run(Sql::SpanAtOrBelow, {Number(suffix)});
  if (!below) return false;
  std::int64_t low = suffix;
  std::int64_t high = suffix;
  // Joined with the span that ends just below and the one that starts just above.
  if (below->size() == 1) {
    if (below->Int(0, 1) >= suffix) return true;  // free already
    if (below->Int(0, 1) == std::int64_t{suffix} - 1) {
      low = below->Int(0, 0);
      if (!Run(Sql::DropSpan, {low})) return false;
    }
  }
  const auto above = Run(Sql::DropSpan, {std::int64_t{suffix} + 1});
  if (!above) return false;
  if (above->size() == 1) high = above->Int(0, 0);
  return Run(Sql::AddSpan, {low, high}) != nullptr;
}

LedgerResult<Stats> LedgerEngine::SetRange(const Range& range) {
  const std::uint32_t first = SuffixValue(range.first);
  const std::uint32_t last = SuffixValue(range.last);
  if (first > last) return Failure{Status::BadRange, {}, {}};
  return WithRange(
      LockWait::Again,
      [&](Transaction& transaction, const std::optional<Bounds>& old) -> LedgerResult<Stats> {
        if (old) {
          const auto dropped = Run(Sql::FirstDropped, {Number(old->low), Number(old->high),
                                                       Number(first), Number(last)});
          if (!dropped) return Storage();
          if (dropped->size() == 1) {
            bool failed = false;
            auto entry = ReadEntry(static_cast<std::uint32_t>(dropped->Int(0, 0)), failed);
            if (failed) return Storage();
            return Failure{Status::RangeDropsEntry, {}, entry};
          }
        }
        if (!Run(Sql::SetRange, {Number(first), Number(last)}) || !Run(Sql::ClearSpans) ||
            !Run(Sql::FillSpans))
          return Storage();
        LedgerResult<Stats> stats = ReadStats();
        if (!stats.ok()) return stats;
        if (!transaction.Commit()) return Storage();
        return stats;
      });
}

LedgerResult<std::int64_t> LedgerEngine::ListEach(const RowVisitor<Entry>& visit) {
  return Fetched(Sql::Entries, {},
                 [&](const Rows& rows, int row) { return visit(EntryFromRow(rows, row)); });
}

LedgerResult<Stats> LedgerEngine::GetStats() {
  return Retried([&] { return ReadStats(); });
}

LedgerResult<std::optional<Entry>> LedgerEngine::Find(const MacSuffix& suffix) {
  return Retried([&]() -> LedgerResult<std::optional<Entry>> {
    bool failed = false;
    auto entry = ReadEntry(SuffixValue(suffix), failed);
    if (failed) return Storage();
    return {Status::Ok, entry, {}, {}};
  });
}

LedgerResult<Entry> LedgerEngine::Release(const MacSuffix& suffix, bool force,
                                          const ReleaseWord& word) {
  const std::uint32_t value = SuffixValue(suffix);
  return WithRange(
      LockWait::Again,
      [&](Transaction& transaction, const std::optional<Bounds>& range) -> LedgerResult<Entry> {
        LedgerResult<Entry> entry = HeldEntry(value);
        if (!entry.ok()) return entry;
        if (entry.value.state == EntryState::Used)
          return Failure{Status::StillUsed, {}, entry.value};
        if (entry.value.state == EntryState::Reserved && !force)
          return Failure{Status::StillReserved, {}, entry.value};
        if (entry.value.state == EntryState::Free) return entry;
        // Free, it is no board's any more: the next job of that board gets another.
        const std::string at = word.at.empty() ? NowUtc() : word.at;
        if (!Run(Sql::SetFree, {Number(value)}) || !Run(Sql::EndHold, {Number(value)}) ||
            !Run(Sql::Unbind, {Number(value)}) ||
            !Run(Sql::SetReleased, {Number(value), Text(at), word.by, word.reason}) ||
            !GiveToSpans(value, range) || !transaction.Commit())
          return Storage();
        entry.value.state = EntryState::Free;
        entry.value.board.clear();
        entry.value.released = {at, word.by, word.reason};
        return entry;
      });
}

LedgerResult<Entry> LedgerEngine::MarkUsed(const MacSuffix& suffix, const JobInfo& by,
                                           std::string_view reason) {
  const std::uint32_t value = SuffixValue(suffix);
  return WithRange(
      LockWait::Again,
      [&](Transaction& transaction, const std::optional<Bounds>&) -> LedgerResult<Entry> {
        LedgerResult<Entry> entry = HeldEntry(value);
        if (!entry.ok() || entry.value.state == EntryState::Used) return entry;
        if (entry.value.state == EntryState::Free)
          return Failure{Status::StillFree, {}, entry.value};
        // The word's record, after the job that held the suffix; that job holds it no longer.
        const auto holder = Run(Sql::Holder, {Number(value)});
        if (!holder || holder->size() != 1) return Storage();
        std::optional<std::int64_t> prior_job;
        if (!holder->IsNull(0, 1)) prior_job = holder->Int(0, 1);
        JobRecord word = MacJob(by);
        word.board = holder->Text(0, 2);
        if (!Run(Sql::EndHold, {Number(value)})) return Storage();
        const std::optional<std::int64_t> id =
            InsertJob(word, value, holder->Text(0, 0), prior_job);
        if (!id || !Run(Sql::EndMarkedJob, {*id, Text(reason), Text(kMarkedUsedCode)}) ||
            !Run(Sql::SetUsed, {Number(value), *id}))
          return Storage();
        entry = HeldEntry(value);
        if (!entry.ok() || !transaction.Commit()) return Storage();
        return entry;
      });
}

std::optional<std::int64_t> LedgerEngine::InsertJob(const JobRecord& job,
                                                    std::optional<std::uint32_t> suffix,
                                                    std::string_view prior_state,
                                                    std::optional<std::int64_t> prior_job) {
  const auto id = Run(Sql::InsertJob,
                      {Maybe(suffix), job.station.port, job.station.host, job.station.user,
                       suffix ? Text(prior_state) : Value{}, Maybe(prior_job),
                       Text(KindName(suffix ? JobKind::Mac : JobKind::Write)), job.board, job.file,
                       Maybe(job.image_size), job.image_sha256, job.port_stable, job.bit_rate,
                       job.tool_version, job.operator_id, job.station_name, Maybe(job.slot),
                       Number(suffix && job.kind == JobKind::WriteMac ? 1 : 0)});
  if (!id || id->size() != 1) return std::nullopt;
  return id->Int(0, 0);
}

LedgerResult<Reservation> LedgerEngine::Reserve(std::uint32_t suffix, const JobRecord& job,
                                                std::string_view prior_state,
                                                std::optional<std::int64_t> prior_job, bool known) {
  // A job that held the suffix (a typed duplicate takes it over) holds it no longer.
  if (!Run(Sql::EndHold, {Number(suffix)})) return Storage();
  const std::optional<std::int64_t> id = InsertJob(job, suffix, prior_state, prior_job);
  if (!id || !Run(known ? Sql::SetReserved : Sql::AddReserved, {Number(suffix), *id}))
    return Storage();
  return {Status::Ok, Reservation{SuffixFromValue(suffix), *id}, {}, {}};
}

LedgerResult<Reservation> LedgerEngine::ReserveLowest(const JobRecord& job,
                                                      const std::optional<Bounds>& range) {
  const auto lowest = Run(Sql::FirstSpan);
  if (!lowest) return Storage();
  if (lowest->empty()) return Failure{range ? Status::Exhausted : Status::NoRange, {}, {}};
  const auto suffix = static_cast<std::uint32_t>(lowest->Int(0, 0));
  const bool last_of_span = lowest->Int(0, 1) == lowest->Int(0, 0);
  if (!Run(last_of_span ? Sql::DropSpan : Sql::ShrinkSpan, {Number(suffix)})) return Storage();
  const auto current = Run(Sql::SuffixState, {Number(suffix)});
  if (!current) return Storage();
  const bool known = current->size() == 1;
  std::optional<std::int64_t> prior_job;
  if (known) {
    if (current->Text(0, 0) != StateName(EntryState::Free))
      return Failure{Status::StorageError, Why{Fault::SpanNotFree}, {}};
    if (!current->IsNull(0, 1)) prior_job = current->Int(0, 1);
  }
  return Reserve(suffix, job, StateName(EntryState::Free), prior_job, known);
}

bool LedgerEngine::ReadBound(const std::string& board, std::optional<Bound>& bound) {
  bound.reset();
  if (board.empty()) return true;
  const auto rows = Run(Sql::BoardMac, {board});
  if (!rows) return false;
  if (rows->empty()) return true;
  Bound found;
  found.suffix = static_cast<std::uint32_t>(rows->Int(0, 0));
  found.state = rows->Text(0, 1);
  if (!rows->IsNull(0, 2)) found.job = rows->Int(0, 2);
  found.passed = rows->Bool(0, 3);
  bound = found;
  return true;
}

LedgerResult<Reservation> LedgerEngine::ReserveBound(const Bound& bound, const JobRecord& job) {
  // Held by a job now (or a dead one): never two devices on one MAC, as for a typed one.
  const bool held = bound.state == StateName(EntryState::Reserved);
  if (held || (bound.passed && !job.rework)) {
    bool failed = false;
    std::optional<Entry> entry = ReadEntry(bound.suffix, failed);
    if (failed) return Storage();
    return Failure{held ? Status::AlreadyReserved : Status::BoardPassed, {}, entry};
  }
  // Never free while bound; should it be, it leaves the spans as a claimed one does.
  if (bound.state == StateName(EntryState::Free) && !TakeFromSpans(bound.suffix)) return Storage();
  return Reserve(bound.suffix, job, bound.state, bound.job, true);
}

LedgerResult<Reservation> LedgerEngine::ReserveForBoard(const JobRecord& job,
                                                        const std::optional<Bounds>& range) {
  std::optional<Bound> bound;
  if (!ReadBound(job.board, bound)) return Storage();
  if (bound) return ReserveBound(*bound, job);
  LedgerResult<Reservation> reserved = ReserveLowest(job, range);
  if (reserved.ok() && !job.board.empty() &&
      !Run(Sql::BindBoard,
           {job.board, Number(SuffixValue(reserved.value.suffix)), reserved.value.job}))
    return Storage();
  return reserved;
}

LedgerResult<Reservation> LedgerEngine::ReserveNext(const JobRecord& job) {
  return WithRange(LockWait::Again,
                   [&](Transaction& transaction,
                       const std::optional<Bounds>& range) -> LedgerResult<Reservation> {
                     // Others' writes go first while they hold the range's turn: the free spans are
                     // read only once it is this one's, so a free suffix is never missed.
                     LedgerResult<Reservation> reserved = ReserveForBoard(job, range);
                     if (reserved.ok() && !transaction.Commit()) return Storage();
                     return reserved;
                   });
}

LedgerResult<std::vector<Reservation>> LedgerEngine::ReserveNextMany(
    const std::vector<JobRecord>& jobs) {
  return WithRange(
      LockWait::Again,
      [&](Transaction& transaction,
          const std::optional<Bounds>& range) -> LedgerResult<std::vector<Reservation>> {
        LedgerResult<std::vector<Reservation>> reserved;
        for (const JobRecord& job : jobs) {
          LedgerResult<Reservation> one = ReserveForBoard(job, range);
          if (!one.ok()) return Failure{one.status, one.detail, one.entry};  // all rolled back
          reserved.value.push_back(one.value);
        }
        if (!transaction.Commit()) return Storage();
        return reserved;
      });
}

LedgerResult<Reservation> LedgerEngine::RecordTyped(const MacSuffix& suffix, const JobRecord& job,
                                                    bool allow_duplicate) {
  const std::uint32_t value = SuffixValue(suffix);
  return WithRange(
      LockWait::Again,
      [&](Transaction& transaction, const std::optional<Bounds>&) -> LedgerResult<Reservation> {
        // A board's own suffix goes to it again, whatever its state; a board keeps the suffix it
        // was first given, and no suffix is given to a second board.
        std::optional<Bound> bound;
        if (!ReadBound(job.board, bound)) return Storage();
        if (bound && bound->suffix == value) {
          LedgerResult<Reservation> reserved = ReserveBound(*bound, job);
          if (reserved.ok() && !transaction.Commit()) return Storage();
          return reserved;
        }
        const auto owner = Run(Sql::MacBoard, {Number(value)});
        if (!owner) return Storage();
        const bool owned = !owner->empty();
        // A job without a board keeps the rules below.
        if (!allow_duplicate &&
            (bound || (owned && !job.board.empty() && owner->Text(0, 0) != job.board))) {
          bool failed = false;
          auto entry = ReadEntry(bound ? bound->suffix : value, failed);
          if (failed) return Storage();
          return Failure{bound ? Status::BoardHasMac : Status::BoundElsewhere, {}, entry};
        }
        const auto current = Run(Sql::SuffixState, {Number(value)});
        if (!current) return Storage();
        const bool known = current->size() == 1;
        const std::string prior_state =
            known ? current->Text(0, 0) : std::string(StateName(EntryState::Free));
        std::optional<std::int64_t> prior_job;
        if (known && !current->IsNull(0, 1)) prior_job = current->Int(0, 1);
        const std::optional<EntryState> state = StateFromName(prior_state);
        // Anything but free (used, reserved, possibly written) may be in a device or
        // on its way.
        if (!allow_duplicate && state != EntryState::Free) {
          bool failed = false;
          auto entry = ReadEntry(value, failed);
          if (failed) return Storage();
          return Failure{
              state == EntryState::Reserved ? Status::AlreadyReserved : Status::AlreadyUsed,
              {},
              entry};
        }
        if (state == EntryState::Free && !TakeFromSpans(value)) return Storage();
        LedgerResult<Reservation> reserved = Reserve(value, job, prior_state, prior_job, known);
        if (!reserved.ok()) return reserved;
        if (!job.board.empty() && !bound && !owned &&
            !Run(Sql::BindBoard, {job.board, Number(value), reserved.value.job}))
          return Storage();
        if (!transaction.Commit()) return Storage();
        return reserved;
      });
}

LedgerResult<EntryState> LedgerEngine::FinishAt(const Reservation& reservation, JobEnd end,
                                                const JobClose& close, std::string_view ended_at) {
  const std::uint32_t value = SuffixValue(reservation.suffix);
  const std::int64_t job = reservation.job;
  return WithRange(
      LockWait::Once,
      [&](Transaction& transaction,
          const std::optional<Bounds>& range) -> LedgerResult<EntryState> {
        const auto ended =
            Run(Sql::EndMacJob, {job, Text(ended_at), close.text, close.code, DeviceByte(close),
                                 close.bit_rate, Verified(close), Maybe(close.device_total),
                                 AreaBits(close.erased), AreaBits(close.written)});
        if (!ended) return Storage();
        bool failed = false;
        if (ended->empty()) {
          // Ended before: its end stands. Unknown: nothing to end.
          const auto known = Run(Sql::MacJobKnown, {job});
          if (!known) return Storage();
          if (known->empty())
            return Failure{Status::StorageError, Why{Fault::UnknownJob, {}, {}, job}, {}};
          const std::optional<Entry> entry = ReadEntry(value, failed);
          if (failed || !entry) return Storage();
          return {Status::Ok, entry->state, {}, {}};
        }
        const std::string prior_state = ended->Text(0, 0);
        std::optional<std::int64_t> prior_job;
        if (!ended->IsNull(0, 1)) prior_job = ended->Int(0, 1);

        std::unique_ptr<Rows> updated;
        switch (end) {
          case JobEnd::Succeeded:
            updated = Run(Sql::SetUsed, {Number(value), job});
            break;
          case JobEnd::FailedAfterFirstRecord:
            // A suffix that another job wrote stays used.
            updated = Run(Sql::SetPossiblyWritten, {Number(value), job});
            break;
          case JobEnd::FailedBeforeFirstRecord: {
            // Back to the state before, while still held. A suffix that was free shows this job
            // (its last attempt); one that was not keeps the job that made it so.
            Value shown_job;
            if (prior_state == StateName(EntryState::Free))
              shown_job = job;
            else if (prior_job)
              shown_job = *prior_job;
            updated = Run(Sql::GiveBack, {Number(value), job, prior_state, shown_job});
            break;
          }
        }
        if (!updated) return Storage();
        // The suffix may have been free meanwhile (released): it leaves the spans when it stops
        // being free, and joins them when it is given back, bound to no board.
        const bool given_back =
            updated->size() == 1 && updated->Text(0, 0) == StateName(EntryState::Free);
        if (updated->size() == 1 &&
            !(given_back ? GiveToSpans(value, range) && Unbound(value) : TakeFromSpans(value)))
          return Storage();
        if (!AfterEnd(job, ended->Text(0, 2), close)) return Storage();
        const std::optional<Entry> entry = ReadEntry(value, failed);
        if (failed || !entry || !transaction.Commit()) return Storage();
        return {Status::Ok, entry->state, {}, {}};
      });
}

LedgerResult<std::int64_t> LedgerEngine::StartJob(const JobRecord& job) {
  return Retried([&]() -> LedgerResult<std::int64_t> {
    Transaction transaction(*store_);
    if (!transaction.begun()) return Storage();
    const std::optional<std::int64_t> id = InsertJob(job, std::nullopt, {}, std::nullopt);
    if (!id || !transaction.Commit()) return Storage();
    return {Status::Ok, *id, {}, {}};
  });
}

LedgerResult<bool> LedgerEngine::FinishJob(std::int64_t job, const JobClose& close,
                                           std::string_view ended) {
  return Retried([&]() -> LedgerResult<bool> {
    Transaction transaction(*store_);
    if (!transaction.begun()) return Storage();
    const auto known = Run(Sql::WriteJobState, {job});
    if (!known) return Storage();
    if (known->empty())
      return Failure{Status::StorageError, Why{Fault::UnknownJob, {}, {}, job}, {}};
    if (!known->Bool(0, 0)) return {Status::Ok, false, {}, {}};  // its end stands
    const auto done =
        Run(Sql::EndWriteJob, {job, Text(ended), close.text, close.code, DeviceByte(close),
                               close.bit_rate, Verified(close), Maybe(close.device_total),
                               AreaBits(close.erased), AreaBits(close.written)});
    if (!done || (done->size() == 1 && !AfterEnd(job, done->Text(0, 1), close)) ||
        !transaction.Commit())
      return Storage();
    return {Status::Ok, done->size() == 1, {}, {}};
  });
}

bool LedgerEngine::AfterEnd(std::int64_t job, const std::string& board, const JobClose& close) {
  if (board.empty() || !close.erased.any()) return true;
  return Run(Sql::MarkErased, {job, board, AreaBits(close.erased)}) != nullptr;
}

LedgerResult<BoardState> LedgerEngine::Board(std::string_view board) {
  return Retried([&]() -> LedgerResult<BoardState> {
    LedgerResult<BoardState> state;
    std::optional<Bound> bound;
    if (!ReadBound(std::string(board), bound)) return Storage();
    if (!bound) return state;
    bool failed = false;
    state.value.mac = ReadEntry(bound->suffix, failed);
    if (failed) return Storage();
    state.value.passed = bound->passed;
    return state;
  });
}

LedgerResult<std::int64_t> LedgerEngine::JobsEach(const JobFilter& filter,
                                                  const RowVisitor<JobRow>& visit) {
  unsigned fields = 0;
  Params params;
  const std::pair<const std::string*, JobField> compared[] = {
      {&filter.board, kByBoard}, {&filter.port, kByPort},   {&filter.since, kBySince},
      {&filter.code, kByCode},   {&filter.until, kByUntil}, {&filter.host, kByHost}};
  for (const auto& [field, bit] : compared) {
    if (field->empty()) {
      params.emplace_back();
    } else {
      fields |= bit;
      params.emplace_back(*field);
    }
  }
  return Fetched(Query(Sql::Jobs, fields), params,
                 [&](const Rows& rows, int row) { return visit(JobRowFrom(rows, row)); });
}

LedgerResult<std::vector<DayStats>> LedgerEngine::DailyStats() {
  return Days(std::nullopt);
}

LedgerResult<std::vector<DayStats>> LedgerEngine::DailyStatsFrom(std::string_view first_day) {
  return Days(first_day);
}

LedgerResult<std::vector<DayStats>> LedgerEngine::Days(std::optional<std::string_view> first_day) {
  return Retried([&]() -> LedgerResult<std::vector<DayStats>> {
    // From a day on: only its rows and the later ones are read.
    const auto rows = first_day ? Run(Sql::DaysFrom, {Text(*first_day)}) : Run(Sql::Days);
    if (!rows) return Storage();
    LedgerResult<std::vector<DayStats>> days;
    for (int row = 0; row < rows->size(); ++row)
      days.value.push_back({rows->Text(row, 0), rows->Text(row, 1), rows->Int(row, 2),
                            rows->Int(row, 3), rows->Int(row, 4)});
    return days;
  });
}

LedgerResult<std::optional<Why>> LedgerEngine::Check() {
  return Retried([&]() -> LedgerResult<std::optional<Why>> {
    std::optional<Why> found;
    if (!store_->CheckPages(found)) return Storage();
    if (found) return {Status::Ok, found, {}, {}};
    // Every span against the suffixes.
    const auto taken = Run(Sql::SpanNotFree);
    if (!taken) return Storage();
    if (!taken->empty()) found = Why{Fault::SpanNotFree, {}, {}, taken->Int(0, 0)};
    return {Status::Ok, found, {}, {}};
  });
}

}  // namespace

std::unique_ptr<Ledger> LedgerOver(std::unique_ptr<LedgerStore> store) {
  return std::make_unique<LedgerEngine>(std::move(store));
}

}  // namespace qm::ledger
