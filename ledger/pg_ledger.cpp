#include "ledger/pg_ledger.h"

#include <array>
#include <mutex>

#include "feedback/texts.h"
#include "ledger/pg_db.h"
#include "ledger/server_url.h"

namespace qm::ledger {

namespace {

// suffixes: one row for each suffix of the range and each typed suffix outside it; `job` is
// the job that set its state. jobs: one row for each job, with the state and job its suffix
// had before (given back when the job sends nothing); `holds` while the job holds its suffix
// as reserved, and no two jobs hold one suffix.
constexpr std::array<std::string_view, 6> kSchema = {
    "CREATE SCHEMA IF NOT EXISTS qm5786",
    "CREATE TABLE qm5786.schema_version (version integer NOT NULL)",
    "CREATE TABLE qm5786.jobs ("
    " id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,"
    " suffix integer NOT NULL CHECK (suffix BETWEEN 0 AND 16777215),"
    " port text NOT NULL, host text NOT NULL, username text NOT NULL,"
    " started timestamptz NOT NULL, ended timestamptz, outcome text,"
    " prior_state text NOT NULL, prior_job bigint,"
    " holds boolean NOT NULL DEFAULT true)",
    "CREATE UNIQUE INDEX jobs_one_holder ON qm5786.jobs (suffix) WHERE holds",
    "CREATE TABLE qm5786.suffixes ("
    " suffix integer PRIMARY KEY CHECK (suffix BETWEEN 0 AND 16777215),"
    " state text NOT NULL CHECK (state IN ('free', 'reserved', 'used', 'possibly written')),"
    " in_range boolean NOT NULL,"
    " job bigint REFERENCES qm5786.jobs (id))",
    "CREATE INDEX suffixes_free ON qm5786.suffixes (in_range, state, suffix)",
};
// Any number; taken while the schema is created or migrated, so two stations starting at once
// do it once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(5786)";

// Times as the ledger shows them everywhere: UTC, "2026-12-15T14:03:07Z".
constexpr const char* kEntrySelect =
    "SELECT s.suffix, s.state, s.in_range, j.port, j.host, j.username,"
    " to_char(j.started AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " to_char(j.ended AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), j.outcome"
    " FROM qm5786.suffixes s LEFT JOIN qm5786.jobs j ON j.id = s.job";

// When a reservation finds every free row held by other stations' transactions, it asks again
// this often before it calls the range exhausted.
constexpr int kReserveAttempts = 50;

std::string Num(std::int64_t value) {
  return std::to_string(value);
}

Entry EntryFromRow(const PgResult& rows, int row) {
  Entry entry;
  entry.suffix = SuffixFromValue(static_cast<std::uint32_t>(rows.Int(row, 0)));
  entry.state = StateFromName(rows.Text(row, 1)).value_or(EntryState::Reserved);
  entry.in_range = rows.Bool(row, 2);
  entry.job = {rows.Text(row, 3), rows.Text(row, 4), rows.Text(row, 5)};
  entry.started = rows.Text(row, 6);
  entry.ended = rows.Text(row, 7);
  entry.outcome = rows.Text(row, 8);
  return entry;
}

class PgLedger final : public Ledger {
 public:
  PgLedger(std::unique_ptr<PgConnection> db, std::string shown)
      : db_(std::move(db)), shown_(std::move(shown)) {}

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
  // The last failure: Unreachable when the connection went, StorageError otherwise.
  Failure Storage() const {
    if (db_->lost()) return {Status::Unreachable, shown_ + ": " + db_->error(), std::nullopt};
    return {Status::StorageError, db_->error(), std::nullopt};
  }
  // Runs one operation under the lock; when the connection was lost, once more on a new one.
  template <typename Operation>
  auto Retried(Operation operation) -> decltype(operation()) {
    std::lock_guard lock(mutex_);
    auto outcome = operation();
    if (outcome.status != Status::Unreachable || !db_->Reconnect()) return outcome;
    return operation();
  }
  std::optional<Entry> ReadEntry(std::uint32_t suffix, bool lock, bool& failed);
  Outcome<Stats> ReadStats();
  Outcome<Reservation> Reserve(std::uint32_t suffix, const JobInfo& job,
                               std::string_view prior_state, std::optional<std::int64_t> prior_job);

  std::mutex mutex_;  // one connection, one transaction at a time
  std::unique_ptr<PgConnection> db_;
  std::string shown_;  // the URL without secrets, for messages
};

std::optional<Entry> PgLedger::ReadEntry(std::uint32_t suffix, bool lock, bool& failed) {
  const auto rows = db_->Run(
      std::string(kEntrySelect) + " WHERE s.suffix = $1" + (lock ? " FOR UPDATE OF s" : ""),
      {Num(suffix)});
  failed = !rows;
  if (failed || rows->rows() == 0) return std::nullopt;
  return EntryFromRow(*rows, 0);
}

Outcome<Stats> PgLedger::ReadStats() {
  const auto rows = db_->Run(
      "SELECT min(suffix) FILTER (WHERE in_range), max(suffix) FILTER (WHERE in_range),"
      " count(*) FILTER (WHERE in_range AND state = 'free'),"
      " count(*) FILTER (WHERE state = 'reserved'), count(*) FILTER (WHERE state = 'used'),"
      " count(*) FILTER (WHERE state = 'possibly written') FROM qm5786.suffixes");
  if (!rows || rows->rows() != 1) return Storage();
  Stats stats;
  if (!rows->IsNull(0, 0))
    stats.range = Range{SuffixFromValue(static_cast<std::uint32_t>(rows->Int(0, 0))),
                        SuffixFromValue(static_cast<std::uint32_t>(rows->Int(0, 1)))};
  stats.free = rows->Int(0, 2);
  stats.reserved = rows->Int(0, 3);
  stats.used = rows->Int(0, 4);
  stats.possibly_written = rows->Int(0, 5);
  return {Status::Ok, stats, {}, {}};
}

Outcome<Stats> PgLedger::SetRange(const Range& range) {
  const std::uint32_t first = SuffixValue(range.first);
  const std::uint32_t last = SuffixValue(range.last);
  if (first > last) return Failure{Status::BadRange, {}, {}};
  return Retried([&]() -> Outcome<Stats> {
    PgTransaction transaction(*db_);
    // Reservations wait while the range changes; reading goes on.
    if (!transaction.begun() || !db_->Execute("LOCK TABLE qm5786.suffixes IN EXCLUSIVE MODE"))
      return Storage();
    const std::vector<PgParam> bounds = {Num(first), Num(last)};
    const auto dropped = db_->Run(
        "SELECT suffix FROM qm5786.suffixes WHERE in_range AND state <> 'free'"
        " AND (suffix < $1 OR suffix > $2) ORDER BY suffix LIMIT 1",
        bounds);
    if (!dropped) return Storage();
    if (dropped->rows() == 1) {
      bool failed = false;
      auto entry = ReadEntry(static_cast<std::uint32_t>(dropped->Int(0, 0)), false, failed);
      if (failed) return Storage();
      return Failure{Status::RangeDropsEntry, {}, entry};
    }
    // Suffixes leaving the range: forgotten when no job ever touched them.
    if (!db_->Run("UPDATE qm5786.suffixes SET in_range = false"
                  " WHERE in_range AND (suffix < $1 OR suffix > $2)",
                  bounds) ||
        !db_->Execute("DELETE FROM qm5786.suffixes WHERE NOT in_range AND job IS NULL") ||
        !db_->Run("INSERT INTO qm5786.suffixes (suffix, state, in_range)"
                  " SELECT g, 'free', true FROM generate_series($1::integer, $2::integer) g"
                  " ON CONFLICT (suffix) DO NOTHING",
                  bounds) ||
        !db_->Run("UPDATE qm5786.suffixes SET in_range = true"
                  " WHERE suffix BETWEEN $1 AND $2 AND NOT in_range",
                  bounds))
      return Storage();
    Outcome<Stats> stats = ReadStats();
    if (!stats.ok()) return stats;
    if (!transaction.Commit()) return Storage();
    return stats;
  });
}

Outcome<std::vector<Entry>> PgLedger::List() {
  return Retried([&]() -> Outcome<std::vector<Entry>> {
    const auto rows =
        db_->Run(std::string(kEntrySelect) + " WHERE s.job IS NOT NULL ORDER BY s.suffix");
    if (!rows) return Storage();
    Outcome<std::vector<Entry>> entries;
    for (int row = 0; row < rows->rows(); ++row) entries.value.push_back(EntryFromRow(*rows, row));
    return entries;
  });
}

Outcome<Stats> PgLedger::GetStats() {
  return Retried([&] { return ReadStats(); });
}

Outcome<std::optional<Entry>> PgLedger::Find(const MacSuffix& suffix) {
  return Retried([&]() -> Outcome<std::optional<Entry>> {
    bool failed = false;
    auto entry = ReadEntry(SuffixValue(suffix), false, failed);
    if (failed) return Storage();
    return {Status::Ok, entry, {}, {}};
  });
}

Outcome<Entry> PgLedger::Release(const MacSuffix& suffix) {
  const std::string value = Num(SuffixValue(suffix));
  return Retried([&]() -> Outcome<Entry> {
    PgTransaction transaction(*db_);
    if (!transaction.begun()) return Storage();
    bool failed = false;
    std::optional<Entry> entry = ReadEntry(SuffixValue(suffix), true, failed);
    if (failed) return Storage();
    if (!entry) return Failure{Status::NotInLedger, {}, {}};
    if (entry->state == EntryState::Used) return Failure{Status::StillUsed, {}, entry};
    if (!db_->Run("UPDATE qm5786.suffixes SET state = 'free' WHERE suffix = $1", {value}) ||
        !db_->Run("UPDATE qm5786.jobs SET holds = false WHERE suffix = $1 AND holds", {value}) ||
        !transaction.Commit())
      return Storage();
    entry->state = EntryState::Free;
    return {Status::Ok, *entry, {}, {}};
  });
}

Outcome<Reservation> PgLedger::Reserve(std::uint32_t suffix, const JobInfo& job,
                                       std::string_view prior_state,
                                       std::optional<std::int64_t> prior_job) {
  const std::string value = Num(suffix);
  // A job that held the suffix (a typed duplicate takes it over) holds it no longer.
  if (!db_->Run("UPDATE qm5786.jobs SET holds = false WHERE suffix = $1 AND holds", {value}))
    return Storage();
  const auto id = db_->Run(
      "INSERT INTO qm5786.jobs (suffix, port, host, username, started, prior_state, prior_job)"
      " VALUES ($1, $2, $3, $4, now(), $5, $6) RETURNING id",
      {value, job.port, job.host, job.user, std::string(prior_state),
       prior_job ? PgParam(Num(*prior_job)) : std::nullopt});
  if (!id || id->rows() != 1) return Storage();
  const std::int64_t job_id = id->Int(0, 0);
  if (!db_->Run("UPDATE qm5786.suffixes SET state = 'reserved', job = $2 WHERE suffix = $1",
                {value, Num(job_id)}))
    return Storage();
  return {Status::Ok, Reservation{SuffixFromValue(suffix), job_id}, {}, {}};
}

Outcome<Reservation> PgLedger::ReserveNext(const JobInfo& job) {
  return Retried([&]() -> Outcome<Reservation> {
    for (int attempt = 0; attempt < kReserveAttempts; ++attempt) {
      // One statement: the lowest free row that no other transaction holds is locked, a job
      // is written for it, and the row becomes that job's.
      const auto taken = db_->Run(
          "WITH pick AS (SELECT suffix, job FROM qm5786.suffixes"
          "   WHERE in_range AND state = 'free' ORDER BY suffix LIMIT 1 FOR UPDATE SKIP LOCKED),"
          " taken AS (INSERT INTO qm5786.jobs"
          "   (suffix, port, host, username, started, prior_state, prior_job)"
          "   SELECT suffix, $1, $2, $3, now(), 'free', job FROM pick RETURNING id, suffix)"
          " UPDATE qm5786.suffixes s SET state = 'reserved', job = taken.id FROM taken"
          " WHERE s.suffix = taken.suffix RETURNING s.suffix, taken.id",
          {job.port, job.host, job.user});
      if (!taken) return Storage();
      if (taken->rows() == 1)
        return {Status::Ok,
                Reservation{SuffixFromValue(static_cast<std::uint32_t>(taken->Int(0, 0))),
                            taken->Int(0, 1)},
                {},
                {}};
      const auto left = db_->Run(
          "SELECT count(*), count(*) FILTER (WHERE state = 'free')"
          " FROM qm5786.suffixes WHERE in_range");
      if (!left) return Storage();
      if (left->Int(0, 0) == 0) return Failure{Status::NoRange, {}, {}};
      if (left->Int(0, 1) == 0) return Failure{Status::Exhausted, {}, {}};
      // Free rows remain, held for a moment by other stations: ask again.
    }
    return Failure{Status::Exhausted, {}, {}};
  });
}

Outcome<Reservation> PgLedger::RecordTyped(const MacSuffix& suffix, const JobInfo& job,
                                           bool allow_duplicate) {
  const std::uint32_t value = SuffixValue(suffix);
  return Retried([&]() -> Outcome<Reservation> {
    PgTransaction transaction(*db_);
    if (!transaction.begun()) return Storage();
    // A suffix the ledger never held gets its row first (gone again when the job is refused),
    // so that the row lock below orders every station typing it.
    if (!db_->Run("INSERT INTO qm5786.suffixes (suffix, state, in_range)"
                  " VALUES ($1, 'free', false) ON CONFLICT (suffix) DO NOTHING",
                  {Num(value)}))
      return Storage();
    const auto current = db_->Run(
        "SELECT state, job FROM qm5786.suffixes WHERE suffix = $1 FOR UPDATE", {Num(value)});
    if (!current || current->rows() != 1) return Storage();
    const std::string prior_state = current->Text(0, 0);
    std::optional<std::int64_t> prior_job;
    if (!current->IsNull(0, 1)) prior_job = current->Int(0, 1);
    const std::optional<EntryState> state = StateFromName(prior_state);
    if (!allow_duplicate && state != EntryState::Free) {
      bool failed = false;
      auto entry = ReadEntry(value, false, failed);
      if (failed) return Storage();
      return Failure{
          state == EntryState::Reserved ? Status::AlreadyReserved : Status::AlreadyUsed, {}, entry};
    }
    Outcome<Reservation> reserved = Reserve(value, job, prior_state, prior_job);
    if (reserved.ok() && !transaction.Commit()) return Storage();
    return reserved;
  });
}

Outcome<EntryState> PgLedger::FinishAt(const Reservation& reservation, JobEnd end,
                                       std::string_view outcome, std::string_view ended_at) {
  const std::uint32_t value = SuffixValue(reservation.suffix);
  const std::string job = Num(reservation.job);
  return Retried([&]() -> Outcome<EntryState> {
    PgTransaction transaction(*db_);
    if (!transaction.begun()) return Storage();
    const auto ended = db_->Run(
        "UPDATE qm5786.jobs SET ended = $2::timestamptz, outcome = $3, holds = false"
        " WHERE id = $1 AND ended IS NULL RETURNING prior_state, prior_job",
        {job, std::string(ended_at), std::string(outcome)});
    if (!ended) return Storage();
    bool failed = false;
    if (ended->rows() == 0) {
      // Ended before: its end stands. Unknown: nothing to end.
      const auto known = db_->Run("SELECT 1 FROM qm5786.jobs WHERE id = $1", {job});
      if (!known) return Storage();
      if (known->rows() == 0)
        return Failure{Status::StorageError, std::string(text::kLedgerUnknownJob) + job, {}};
      const std::optional<Entry> entry = ReadEntry(value, false, failed);
      if (failed || !entry) return Storage();
      return {Status::Ok, entry->state, {}, {}};
    }
    const std::string prior_state = ended->Text(0, 0);
    std::optional<std::int64_t> prior_job;
    if (!ended->IsNull(0, 1)) prior_job = ended->Int(0, 1);

    bool updated = false;
    switch (end) {
      case JobEnd::Succeeded:
        updated = db_->Run("UPDATE qm5786.suffixes SET state = 'used', job = $2 WHERE suffix = $1",
                           {Num(value), job})
                      .has_value();
        break;
      case JobEnd::FailedAfterFirstRecord:
        // A suffix that another job wrote stays used.
        updated = db_->Run(
                         "UPDATE qm5786.suffixes SET state = 'possibly written', job = $2"
                         " WHERE suffix = $1 AND state <> 'used'",
                         {Num(value), job})
                      .has_value();
        break;
      case JobEnd::FailedBeforeFirstRecord: {
        // Back to the state before, while still held. A suffix that was free shows this job
        // (its last attempt); one that was not keeps the job that made it so.
        PgParam shown_job = std::nullopt;
        if (prior_state == StateName(EntryState::Free))
          shown_job = job;
        else if (prior_job)
          shown_job = Num(*prior_job);
        updated = db_->Run(
                         "UPDATE qm5786.suffixes SET state = $3, job = $4"
                         " WHERE suffix = $1 AND job = $2 AND state = 'reserved'",
                         {Num(value), job, prior_state, shown_job})
                      .has_value();
        break;
      }
    }
    if (!updated) return Storage();
    const std::optional<Entry> entry = ReadEntry(value, false, failed);
    if (failed || !entry) return Storage();
    if (!transaction.Commit()) return Storage();
    return {Status::Ok, entry->state, {}, {}};
  });
}

// The schema's version, creating the schema when there is none. nullopt on failure.
std::optional<int> EnsureSchema(PgConnection& db) {
  const auto present = db.Run("SELECT to_regclass('qm5786.schema_version') IS NOT NULL");
  if (!present) return std::nullopt;
  if (present->Bool(0, 0)) {
    const auto version = db.Run("SELECT max(version) FROM qm5786.schema_version");
    if (!version) return std::nullopt;
    if (version->Int(0, 0) >= kPgSchemaVersion) return static_cast<int>(version->Int(0, 0));
  }
  PgTransaction transaction(db);
  if (!transaction.begun() || !db.Execute(kSchemaLock)) return std::nullopt;
  // Looked at again under the lock: another station may have just created it.
  const auto again = db.Run("SELECT to_regclass('qm5786.schema_version') IS NOT NULL");
  if (!again) return std::nullopt;
  if (!again->Bool(0, 0)) {
    for (std::string_view statement : kSchema)
      if (!db.Execute(statement)) return std::nullopt;
    if (!db.Run("INSERT INTO qm5786.schema_version (version) VALUES ($1)", {Num(kPgSchemaVersion)}))
      return std::nullopt;
  }
  // Later versions migrate here, one step at a time, from the version found.
  const auto version = db.Run("SELECT max(version) FROM qm5786.schema_version");
  if (!version || !transaction.Commit()) return std::nullopt;
  return static_cast<int>(version->Int(0, 0));
}

}  // namespace

Outcome<std::unique_ptr<Ledger>> OpenPgLedger(const std::string& url) {
  const std::string shown = RedactedUrl(url);
  if (UrlHasPassword(url))
    return Failure{Status::CannotOpen, std::string(text::kLedgerUrlPassword), {}};
  auto db = std::make_unique<PgConnection>(url);
  if (!db->ok()) {
    std::string why = shown + ": " + db->error();
    if (db->error().find("no password supplied") != std::string::npos)
      why += text::kLedgerPasswordHint;
    return Failure{Status::Unreachable, why, {}};
  }
  const std::optional<int> version = EnsureSchema(*db);
  if (!version) {
    if (db->lost()) return Failure{Status::Unreachable, shown + ": " + db->error(), {}};
    return Failure{Status::StorageError, db->error(), {}};
  }
  if (*version > kPgSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
  return {Status::Ok, std::make_unique<PgLedger>(std::move(db), shown), {}, {}};
}

}  // namespace qm::ledger
