#include "ledger/sqlite_ledger.h"

#include <chrono>
#include <cstdio>
#include <mutex>

#include "feedback/texts.h"
#include "ledger/sqlite_db.h"

namespace qm::ledger {

namespace {

// suffixes: one row for each suffix of the range and each typed suffix outside it; `job` is the
// job that set its state. jobs: one row for each job, with the state and job its suffix had
// before (given back when the job sends nothing).
constexpr std::string_view kSchema = R"sql(
CREATE TABLE jobs (
  id INTEGER PRIMARY KEY,
  suffix INTEGER NOT NULL,
  port TEXT NOT NULL,
  host TEXT NOT NULL,
  user TEXT NOT NULL,
  started TEXT NOT NULL,
  ended TEXT,
  outcome TEXT,
  prior_state TEXT NOT NULL,
  prior_job INTEGER
);
CREATE TABLE suffixes (
  suffix INTEGER PRIMARY KEY CHECK (suffix BETWEEN 0 AND 16777215),
  state TEXT NOT NULL CHECK (state IN ('free', 'reserved', 'used', 'possibly written')),
  in_range INTEGER NOT NULL CHECK (in_range IN (0, 1)),
  job INTEGER REFERENCES jobs(id)
);
CREATE INDEX suffixes_free ON suffixes(in_range, state, suffix);
)sql";

constexpr std::string_view kEntryColumns =
    "s.suffix, s.state, s.in_range, j.port, j.host, j.user, j.started, j.ended, j.outcome";
constexpr std::string_view kEntryFrom = " FROM suffixes s LEFT JOIN jobs j ON j.id = s.job";

class SqliteLedger final : public Ledger {
 public:
  explicit SqliteLedger(std::unique_ptr<Database> db) : db_(std::move(db)) {}

  Outcome<Stats> SetRange(const Range& range) override;
  Outcome<std::vector<Entry>> List() override;
  Outcome<Stats> GetStats() override;
  Outcome<std::optional<Entry>> Find(const MacSuffix& suffix) override;
  Outcome<Entry> Release(const MacSuffix& suffix) override;
  Outcome<Reservation> ReserveNext(const JobInfo& job) override;
  Outcome<Reservation> RecordTyped(const MacSuffix& suffix, const JobInfo& job,
                                   bool allow_duplicate) override;
  Outcome<EntryState> FinishAt(const Reservation& reservation, JobEnd end, std::string_view outcome,
                               std::string_view ended) override;

 private:
  Failure Storage() const { return {Status::StorageError, db_->error(), std::nullopt}; }
  std::optional<Statement> Prepare(std::string_view sql) { return db_->Prepare(sql); }
  // The entry of one suffix; nullopt when absent or after a failure (db_->error() set).
  std::optional<Entry> ReadEntry(std::uint32_t suffix, bool& failed);
  Outcome<Stats> ReadStats();
  // Adds a job row for `suffix` and gives the suffix to it as reserved.
  Outcome<Reservation> Reserve(std::uint32_t suffix, const JobInfo& job,
                               std::string_view prior_state, std::optional<std::int64_t> prior_job,
                               bool insert_row);

  std::mutex mutex_;  // one connection, one transaction at a time
  std::unique_ptr<Database> db_;
};

Entry EntryFromRow(const Statement& row) {
  Entry entry;
  entry.suffix = SuffixFromValue(static_cast<std::uint32_t>(row.Int(0)));
  entry.state = StateFromName(row.Text(1)).value_or(EntryState::Reserved);
  entry.in_range = row.Int(2) != 0;
  entry.job = {row.Text(3), row.Text(4), row.Text(5)};
  entry.started = row.Text(6);
  entry.ended = row.Text(7);
  entry.outcome = row.Text(8);
  return entry;
}

std::optional<Entry> SqliteLedger::ReadEntry(std::uint32_t suffix, bool& failed) {
  auto select = Prepare(std::string("SELECT ")
                            .append(kEntryColumns)
                            .append(kEntryFrom)
                            .append(" WHERE s.suffix = ?1"));
  failed = !select;
  if (failed) return std::nullopt;
  select->Bind(1, suffix);
  if (select->Step()) return EntryFromRow(*select);
  failed = select->Failed();
  return std::nullopt;
}

Outcome<Stats> SqliteLedger::ReadStats() {
  auto select = Prepare(
      "SELECT (SELECT MIN(suffix) FROM suffixes WHERE in_range = 1),"
      " (SELECT MAX(suffix) FROM suffixes WHERE in_range = 1),"
      " (SELECT COUNT(*) FROM suffixes WHERE in_range = 1 AND state = 'free'),"
      " (SELECT COUNT(*) FROM suffixes WHERE state = 'reserved'),"
      " (SELECT COUNT(*) FROM suffixes WHERE state = 'used'),"
      " (SELECT COUNT(*) FROM suffixes WHERE state = 'possibly written')");
  if (!select || !select->Step()) return Storage();
  Stats stats;
  if (!select->IsNull(0))
    stats.range = Range{SuffixFromValue(static_cast<std::uint32_t>(select->Int(0))),
                        SuffixFromValue(static_cast<std::uint32_t>(select->Int(1)))};
  stats.free = select->Int(2);
  stats.reserved = select->Int(3);
  stats.used = select->Int(4);
  stats.possibly_written = select->Int(5);
  return {Status::Ok, stats, {}, {}};
}

Outcome<Stats> SqliteLedger::SetRange(const Range& range) {
  const std::uint32_t first = SuffixValue(range.first);
  const std::uint32_t last = SuffixValue(range.last);
  if (first > last) return Failure{Status::BadRange, {}, {}};
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  auto dropped = Prepare(
      "SELECT suffix FROM suffixes WHERE in_range = 1 AND state != 'free'"
      " AND (suffix < ?1 OR suffix > ?2) ORDER BY suffix LIMIT 1");
  if (!dropped) return Storage();
  dropped->Bind(1, first).Bind(2, last);
  if (dropped->Step()) {
    bool failed = false;
    auto entry = ReadEntry(static_cast<std::uint32_t>(dropped->Int(0)), failed);
    if (failed) return Storage();
    return Failure{Status::RangeDropsEntry, {}, entry};
  }
  if (dropped->Failed()) return Storage();
  // Suffixes leaving the range: forgotten when no job ever touched them.
  auto leave = Prepare(
      "UPDATE suffixes SET in_range = 0 WHERE in_range = 1 AND (suffix < ?1 OR suffix > ?2)");
  auto forget = Prepare("DELETE FROM suffixes WHERE in_range = 0 AND job IS NULL");
  auto add = Prepare(
      "WITH RECURSIVE n(v) AS (SELECT ?1 UNION ALL SELECT v + 1 FROM n WHERE v < ?2)"
      " INSERT OR IGNORE INTO suffixes(suffix, state, in_range) SELECT v, 'free', 1 FROM n");
  auto join = Prepare("UPDATE suffixes SET in_range = 1 WHERE suffix BETWEEN ?1 AND ?2");
  if (!leave || !forget || !add || !join) return Storage();
  leave->Bind(1, first).Bind(2, last);
  add->Bind(1, first).Bind(2, last);
  join->Bind(1, first).Bind(2, last);
  if (!leave->Run() || !forget->Run() || !add->Run() || !join->Run()) return Storage();
  Outcome<Stats> stats = ReadStats();
  if (!stats.ok() || !transaction.Commit()) return Storage();
  return stats;
}

Outcome<std::vector<Entry>> SqliteLedger::List() {
  std::lock_guard lock(mutex_);
  auto select = Prepare(std::string("SELECT ")
                            .append(kEntryColumns)
                            .append(kEntryFrom)
                            .append(" WHERE s.job IS NOT NULL ORDER BY s.suffix"));
  if (!select) return Storage();
  Outcome<std::vector<Entry>> entries;
  while (select->Step()) entries.value.push_back(EntryFromRow(*select));
  if (select->Failed()) return Storage();
  return entries;
}

Outcome<Stats> SqliteLedger::GetStats() {
  std::lock_guard lock(mutex_);
  return ReadStats();
}

Outcome<std::optional<Entry>> SqliteLedger::Find(const MacSuffix& suffix) {
  std::lock_guard lock(mutex_);
  bool failed = false;
  auto entry = ReadEntry(SuffixValue(suffix), failed);
  if (failed) return Storage();
  return {Status::Ok, entry, {}, {}};
}

Outcome<Entry> SqliteLedger::Release(const MacSuffix& suffix) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  bool failed = false;
  std::optional<Entry> entry = ReadEntry(SuffixValue(suffix), failed);
  if (failed) return Storage();
  if (!entry) return Failure{Status::NotInLedger, {}, {}};
  if (entry->state == EntryState::Used) return Failure{Status::StillUsed, {}, entry};
  auto update = Prepare("UPDATE suffixes SET state = 'free' WHERE suffix = ?1");
  if (!update) return Storage();
  update->Bind(1, SuffixValue(suffix));
  if (!update->Run() || !transaction.Commit()) return Storage();
  entry->state = EntryState::Free;
  return {Status::Ok, *entry, {}, {}};
}

Outcome<Reservation> SqliteLedger::Reserve(std::uint32_t suffix, const JobInfo& job,
                                           std::string_view prior_state,
                                           std::optional<std::int64_t> prior_job, bool insert_row) {
  auto insert_job = Prepare(
      "INSERT INTO jobs(suffix, port, host, user, started, prior_state, prior_job)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7) RETURNING id");
  if (!insert_job) return Storage();
  insert_job->Bind(1, suffix).Bind(2, job.port).Bind(3, job.host).Bind(4, job.user);
  insert_job->Bind(5, NowUtc()).Bind(6, prior_state);
  if (prior_job)
    insert_job->Bind(7, *prior_job);
  else
    insert_job->BindNull(7);
  if (!insert_job->Step()) return Storage();
  const std::int64_t id = insert_job->Int(0);
  if (!insert_job->Run()) return Storage();
  auto take = Prepare(insert_row ? "INSERT INTO suffixes(suffix, state, in_range, job)"
                                   " VALUES (?1, 'reserved', 0, ?2)"
                                 : "UPDATE suffixes SET state = 'reserved', job = ?2"
                                   " WHERE suffix = ?1");
  if (!take) return Storage();
  take->Bind(1, suffix).Bind(2, id);
  if (!take->Run()) return Storage();
  return {Status::Ok, Reservation{SuffixFromValue(suffix), id}, {}, {}};
}

Outcome<Reservation> SqliteLedger::ReserveNext(const JobInfo& job) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  auto lowest = Prepare(
      "SELECT suffix, job, (SELECT COUNT(*) FROM suffixes WHERE in_range = 1) FROM suffixes"
      " WHERE in_range = 1 AND state = 'free' ORDER BY suffix LIMIT 1");
  if (!lowest) return Storage();
  if (!lowest->Step()) {
    if (lowest->Failed()) return Storage();
    auto any = Prepare("SELECT 1 FROM suffixes WHERE in_range = 1 LIMIT 1");
    if (!any) return Storage();
    const bool has_range = any->Step();
    if (any->Failed()) return Storage();
    return Failure{has_range ? Status::Exhausted : Status::NoRange, {}, {}};
  }
  const auto suffix = static_cast<std::uint32_t>(lowest->Int(0));
  std::optional<std::int64_t> prior_job;
  if (!lowest->IsNull(1)) prior_job = lowest->Int(1);
  Outcome<Reservation> reserved = Reserve(suffix, job, "free", prior_job, false);
  if (reserved.ok() && !transaction.Commit()) return Storage();
  return reserved;
}

Outcome<Reservation> SqliteLedger::RecordTyped(const MacSuffix& suffix, const JobInfo& job,
                                               bool allow_duplicate) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  const std::uint32_t value = SuffixValue(suffix);
  auto current = Prepare("SELECT state, job FROM suffixes WHERE suffix = ?1");
  if (!current) return Storage();
  current->Bind(1, value);
  const bool known = current->Step();
  if (current->Failed()) return Storage();
  std::string prior_state = known ? current->Text(0) : "free";
  std::optional<std::int64_t> prior_job;
  if (known && !current->IsNull(1)) prior_job = current->Int(1);
  const std::optional<EntryState> state = StateFromName(prior_state);
  if (!allow_duplicate && state != EntryState::Free) {
    bool failed = false;
    auto entry = ReadEntry(value, failed);
    if (failed) return Storage();
    return Failure{
        state == EntryState::Reserved ? Status::AlreadyReserved : Status::AlreadyUsed, {}, entry};
  }
  Outcome<Reservation> reserved = Reserve(value, job, prior_state, prior_job, !known);
  if (reserved.ok() && !transaction.Commit()) return Storage();
  return reserved;
}

Outcome<EntryState> SqliteLedger::FinishAt(const Reservation& reservation, JobEnd end,
                                           std::string_view outcome, std::string_view ended_at) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  const std::uint32_t value = SuffixValue(reservation.suffix);
  auto ended = Prepare(
      "UPDATE jobs SET ended = ?2, outcome = ?3 WHERE id = ?1 AND ended IS NULL"
      " RETURNING prior_state, prior_job");
  if (!ended) return Storage();
  ended->Bind(1, reservation.job).Bind(2, ended_at).Bind(3, outcome);
  if (!ended->Step()) {
    if (ended->Failed()) return Storage();
    // Ended before: its end stands. Unknown: nothing to end.
    auto known = Prepare("SELECT 1 FROM jobs WHERE id = ?1");
    if (!known) return Storage();
    known->Bind(1, reservation.job);
    if (!known->Step()) {
      if (known->Failed()) return Storage();
      return Failure{Status::StorageError,
                     std::string(text::kLedgerUnknownJob) + std::to_string(reservation.job),
                     {}};
    }
    bool failed = false;
    const std::optional<Entry> entry = ReadEntry(value, failed);
    if (failed || !entry) return Storage();
    return {Status::Ok, entry->state, {}, {}};
  }
  const std::string prior_state = ended->Text(0);
  std::optional<std::int64_t> prior_job;
  if (!ended->IsNull(1)) prior_job = ended->Int(1);
  if (!ended->Run()) return Storage();

  std::optional<Statement> update;
  switch (end) {
    case JobEnd::Succeeded:
      update = Prepare("UPDATE suffixes SET state = 'used', job = ?2 WHERE suffix = ?1");
      break;
    case JobEnd::FailedAfterFirstRecord:
      // A suffix that another job wrote stays used.
      update = Prepare(
          "UPDATE suffixes SET state = 'possibly written', job = ?2"
          " WHERE suffix = ?1 AND state != 'used'");
      break;
    case JobEnd::FailedBeforeFirstRecord:
      // Back to the state before, while still held. A suffix that was free shows this job (its
      // last attempt); one that was not keeps the job that made it so.
      update = Prepare(
          "UPDATE suffixes SET state = ?3, job = ?4 WHERE suffix = ?1 AND job = ?2"
          " AND state = 'reserved'");
      break;
  }
  if (!update) return Storage();
  update->Bind(1, value).Bind(2, reservation.job);
  if (end == JobEnd::FailedBeforeFirstRecord) {
    update->Bind(3, prior_state);
    if (prior_state == StateName(EntryState::Free))
      update->Bind(4, reservation.job);
    else if (prior_job)
      update->Bind(4, *prior_job);
    else
      update->BindNull(4);
  }
  if (!update->Run()) return Storage();
  bool failed = false;
  const std::optional<Entry> entry = ReadEntry(value, failed);
  if (failed || !entry || !transaction.Commit()) return Storage();
  return {Status::Ok, entry->state, {}, {}};
}

}  // namespace

Outcome<std::unique_ptr<Ledger>> OpenSqliteLedger(const std::string& path) {
  auto db = std::make_unique<Database>(path, kBusyTimeoutMs);
  if (!db->ok()) return Failure{Status::CannotOpen, db->error(), {}};
  // A file that is not a database fails here, at its first read.
  auto version = db->Prepare("PRAGMA user_version");
  if (!version || !version->Step()) return Failure{Status::CannotOpen, db->error(), {}};
  if (version->Int(0) > kSqliteSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
  version->Reset();
  auto wal = db->Prepare("PRAGMA journal_mode = WAL");
  if (!wal || !wal->Step() || wal->Text(0) != "wal")
    return Failure{Status::CannotOpen, db->error(), {}};
  wal.reset();
  if (!db->Execute("PRAGMA foreign_keys = ON")) return Failure{Status::CannotOpen, db->error(), {}};
  {
    // Creates the schema once: the version is read again under the write lock.
    WriteTransaction transaction(*db);
    if (!transaction.begun() || !version->Step())
      return Failure{Status::StorageError, db->error(), {}};
    const std::int64_t found = version->Int(0);
    version.reset();
    if (found > kSqliteSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
    if (found == 0) {
      if (!db->Execute(kSchema) ||
          !db->Execute("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion)) ||
          !transaction.Commit())
        return Failure{Status::StorageError, db->error(), {}};
    }
  }
  return {Status::Ok, std::make_unique<SqliteLedger>(std::move(db)), {}, {}};
}

}  // namespace qm::ledger
