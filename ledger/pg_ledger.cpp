#include "ledger/pg_ledger.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>
#include <thread>

#include "ledger/migration_probe.h"
#include "ledger/pg_db.h"
#include "ledger/server_url.h"

namespace qm::ledger {

namespace {

// jobs: one row for each job, with the state and job its suffix had before (given back when
// the job sends nothing); `holds` while the job holds its suffix as reserved, and no two jobs
// hold one suffix. suffixes: one row for each suffix a job has touched; `job` is the job that
// set its state, and a suffix of the range without a row is free. ledger_range: its one row
// holds the range (NULL before the first), and every write locks it first, so writes take
// their turns in the server's queue. free_spans: the free suffixes of the range as spans of
// consecutive suffixes, so that the lowest is found at once.
constexpr std::array<std::string_view, 5> kSchema = {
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
    " job bigint REFERENCES qm5786.jobs (id))",
};
constexpr std::array<std::string_view, 3> kRangeTables = {
    "CREATE TABLE qm5786.ledger_range ("
    " one boolean PRIMARY KEY DEFAULT true CHECK (one),"
    " low integer CHECK (low BETWEEN 0 AND 16777215),"
    " high integer CHECK (high BETWEEN low AND 16777215))",
    "CREATE TABLE qm5786.free_spans ("
    " low integer PRIMARY KEY CHECK (low BETWEEN 0 AND 16777215),"
    " high integer NOT NULL CHECK (high BETWEEN low AND 16777215))",
    "INSERT INTO qm5786.ledger_range (one) VALUES (true)",
};
// From version 1, which kept a row for every suffix of the range (in_range set): the range
// moves to ledger_range, only the rows a job touched stay, and the new tables get the grants
// the suffixes had, so that other stations' roles keep working.
constexpr std::array<std::string_view, 5> kFromVersion1 = {
    "LOCK TABLE qm5786.suffixes IN ACCESS EXCLUSIVE MODE",
    "UPDATE qm5786.ledger_range SET (low, high) = (SELECT min(suffix) FILTER (WHERE in_range),"
    " max(suffix) FILTER (WHERE in_range) FROM qm5786.suffixes)",
    "DELETE FROM qm5786.suffixes WHERE job IS NULL AND state = 'free'",
    "ALTER TABLE qm5786.suffixes DROP COLUMN in_range",
    "DO $$ DECLARE g record; BEGIN"
    " FOR g IN SELECT grantee, privilege_type FROM information_schema.role_table_grants"
    "   WHERE table_schema = 'qm5786' AND table_name = 'suffixes' LOOP"
    "  EXECUTE format('GRANT %s ON qm5786.ledger_range, qm5786.free_spans TO %s',"
    "   g.privilege_type,"
    "   CASE WHEN g.grantee = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(g.grantee) END);"
    " END LOOP; END $$",
};
// The free spans of the range: the gaps between the suffixes in it that are not free.
constexpr const char* kFillSpans =
    "WITH r AS (SELECT low, high FROM qm5786.ledger_range WHERE low IS NOT NULL),"
    " taken(v) AS (SELECT low - 1 FROM r UNION ALL SELECT s.suffix FROM qm5786.suffixes s, r"
    "   WHERE s.state <> 'free' AND s.suffix BETWEEN r.low AND r.high"
    "   UNION ALL SELECT high + 1 FROM r),"
    " gaps(low, high) AS (SELECT v + 1, lead(v) OVER (ORDER BY v) - 1 FROM taken)"
    " INSERT INTO qm5786.free_spans (low, high) SELECT low, high FROM gaps WHERE high >= low";
// From versions 1 and 2, whose jobs were all MAC jobs: every job gets a record, the old ones
// as MAC jobs with the new fields empty; a write job holds no suffix. An old job that left its
// suffix used wrote it into a device, so it ended "ok"; the others keep no code.
constexpr std::array<std::string_view, 4> kJobRecords = {
    "ALTER TABLE qm5786.jobs ALTER COLUMN suffix DROP NOT NULL,"
    " ALTER COLUMN prior_state DROP NOT NULL,"
    " ADD COLUMN kind text NOT NULL DEFAULT 'mac' CHECK (kind IN ('write', 'mac')),"
    " ADD COLUMN board text NOT NULL DEFAULT '', ADD COLUMN file text NOT NULL DEFAULT '',"
    " ADD COLUMN image_size bigint, ADD COLUMN image_sha256 text NOT NULL DEFAULT '',"
    " ADD COLUMN port_stable text NOT NULL DEFAULT '',"
    " ADD COLUMN bit_rate bigint NOT NULL DEFAULT 0,"
    " ADD COLUMN tool_version text NOT NULL DEFAULT '', ADD COLUMN code text NOT NULL DEFAULT '',"
    " ADD COLUMN device_byte integer CHECK (device_byte BETWEEN 0 AND 255),"
    " ADD CONSTRAINT jobs_kind_suffix"
    "  CHECK ((kind = 'mac') = (suffix IS NOT NULL AND prior_state IS NOT NULL))",
    "CREATE INDEX jobs_started ON qm5786.jobs (started, id)",
    "CREATE INDEX jobs_board ON qm5786.jobs (board, started, id)",
    "UPDATE qm5786.jobs j SET code = 'ok' FROM qm5786.suffixes s"
    " WHERE s.job = j.id AND s.state = 'used' AND j.ended IS NOT NULL",
};
// Version 4: the counts of ledger stats and the days of DailyStats kept as the rows change, so
// that reading them costs the same however long the history. state_counts: the suffixes in
// each state but free (their rows), and under 'free' the suffixes of the free spans.
// day_stats: one row for each day and station that has a job other than the operator's word
// (see DayStats), made again from that day's jobs at that station whenever one of them starts
// (a row of none while it has no end), ends or changes (through jobs_host_started);
// 'marked_used' is kMarkedUsedCode. The day's
// row is made again under the range's lock, which every MAC job's write takes first, so that
// two ends at one station never count from each other's snapshot. The new tables get the
// grants the suffixes have, so that other stations' roles keep working.
constexpr std::array<std::string_view, 11> kCountTables = {
    "CREATE TABLE qm5786.state_counts ("
    " state text PRIMARY KEY CHECK (state IN ('free', 'reserved', 'used', 'possibly written')),"
    " n bigint NOT NULL)",
    "CREATE TABLE qm5786.day_stats (day text NOT NULL, host text NOT NULL, jobs bigint NOT NULL,"
    " first_attempts bigint NOT NULL, first_passed bigint NOT NULL, PRIMARY KEY (day, host))",
    "CREATE INDEX jobs_host_started ON qm5786.jobs (host, started, id)",
    "CREATE FUNCTION qm5786.count_states() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.state <> 'free' THEN"
    "  UPDATE qm5786.state_counts SET n = n - 1 WHERE state = OLD.state; END IF;"
    " IF TG_OP IN ('UPDATE', 'INSERT') AND NEW.state <> 'free' THEN"
    "  UPDATE qm5786.state_counts SET n = n + 1 WHERE state = NEW.state; END IF;"
    " RETURN NULL; END $$",
    "CREATE TRIGGER suffixes_counted AFTER INSERT OR UPDATE OF state OR DELETE ON qm5786.suffixes"
    " FOR EACH ROW EXECUTE FUNCTION qm5786.count_states()",
    "CREATE FUNCTION qm5786.count_spans() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF TG_OP IN ('UPDATE', 'DELETE') THEN"
    "  UPDATE qm5786.state_counts SET n = n - (OLD.high - OLD.low + 1) WHERE state = 'free';"
    " END IF;"
    " IF TG_OP IN ('UPDATE', 'INSERT') THEN"
    "  UPDATE qm5786.state_counts SET n = n + (NEW.high - NEW.low + 1) WHERE state = 'free';"
    " END IF;"
    " RETURN NULL; END $$",
    "CREATE TRIGGER spans_counted AFTER INSERT OR UPDATE OR DELETE ON qm5786.free_spans"
    " FOR EACH ROW EXECUTE FUNCTION qm5786.count_spans()",
    "CREATE FUNCTION qm5786.count_day(at_host text, at timestamptz) RETURNS void"
    " LANGUAGE plpgsql AS $$ DECLARE"
    "  d text := to_char(at AT TIME ZONE 'UTC', 'YYYY-MM-DD');"
    "  from_t timestamptz := (d::date)::timestamp AT TIME ZONE 'UTC';"
    "  n bigint; done bigint; firsts bigint; passed bigint; BEGIN"
    " PERFORM 1 FROM qm5786.ledger_range FOR UPDATE;"
    " SELECT count(*), count(*) FILTER (WHERE j.done), count(*) FILTER (WHERE first AND j.done),"
    "   count(*) FILTER (WHERE first AND j.done AND code = 'ok') INTO n, done, firsts, passed"
    "  FROM (SELECT code, ended IS NOT NULL AS done, board = '' OR row_number() OVER"
    "    (PARTITION BY board ORDER BY date_trunc('second', started), id) = 1 AS first"
    "   FROM qm5786.jobs WHERE host = at_host AND started >= from_t"
    "    AND started < from_t + interval '1 day' AND code <> 'marked_used') j;"
    " IF n = 0 THEN DELETE FROM qm5786.day_stats WHERE day = d AND host = at_host;"
    " ELSE INSERT INTO qm5786.day_stats VALUES (d, at_host, done, firsts, passed)"
    "  ON CONFLICT (day, host) DO UPDATE SET jobs = EXCLUDED.jobs,"
    "   first_attempts = EXCLUDED.first_attempts, first_passed = EXCLUDED.first_passed;"
    " END IF; END $$",
    "CREATE FUNCTION qm5786.count_days() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
    " IF TG_OP = 'INSERT' AND NEW.ended IS NULL AND NEW.code <> 'marked_used' THEN"
    "  INSERT INTO qm5786.day_stats VALUES (to_char(NEW.started AT TIME ZONE 'UTC',"
    "   'YYYY-MM-DD'), NEW.host, 0, 0, 0) ON CONFLICT DO NOTHING;"
    "  RETURN NULL; END IF;"
    " IF TG_OP IN ('UPDATE', 'DELETE') THEN PERFORM qm5786.count_day(OLD.host, OLD.started);"
    " END IF;"
    " IF TG_OP IN ('UPDATE', 'INSERT') THEN PERFORM qm5786.count_day(NEW.host, NEW.started);"
    " END IF;"
    " RETURN NULL; END $$",
    "CREATE TRIGGER jobs_counted AFTER INSERT OR UPDATE OF ended, code, board, host, started"
    " OR DELETE ON qm5786.jobs FOR EACH ROW EXECUTE FUNCTION qm5786.count_days()",
    "DO $$ DECLARE g record; BEGIN"
    " FOR g IN SELECT grantee, privilege_type FROM information_schema.role_table_grants"
    "   WHERE table_schema = 'qm5786' AND table_name = 'suffixes' LOOP"
    "  EXECUTE format('GRANT %s ON qm5786.state_counts, qm5786.day_stats TO %s',"
    "   g.privilege_type,"
    "   CASE WHEN g.grantee = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(g.grantee) END);"
    " END LOOP; END $$",
};
// The counts and days as the rows are now: once, when the tables above are made.
constexpr std::array<std::string_view, 2> kFillCounts = {
    "INSERT INTO qm5786.state_counts (state, n)"
    " SELECT 'free', COALESCE(sum(high - low + 1), 0) FROM qm5786.free_spans"
    " UNION ALL SELECT c.state, (SELECT count(*) FROM qm5786.suffixes s WHERE s.state = c.state)"
    " FROM (VALUES ('reserved'), ('used'), ('possibly written')) c(state)",
    "INSERT INTO qm5786.day_stats (day, host, jobs, first_attempts, first_passed)"
    " WITH d AS (SELECT id, host, board, code, ended IS NOT NULL AS done,"
    "   date_trunc('second', started) AS at,"
    "   to_char(started AT TIME ZONE 'UTC', 'YYYY-MM-DD') AS day FROM qm5786.jobs"
    "   WHERE code <> 'marked_used'),"
    " j AS (SELECT day, host, code, done, board = '' OR row_number()"
    "   OVER (PARTITION BY day, host, board ORDER BY at, id) = 1 AS first FROM d)"
    " SELECT day, host, count(*) FILTER (WHERE done), count(*) FILTER (WHERE first AND done),"
    " count(*) FILTER (WHERE first AND done AND code = 'ok') FROM j GROUP BY day, host",
};
// Any number; taken while the schema is created or migrated, so two stations starting at once
// do it once.
constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(5786)";

// Times as the ledger shows them everywhere: UTC, "2026-12-15T14:03:07Z".
constexpr const char* kEntrySelect =
    "SELECT s.suffix, s.state, COALESCE(s.suffix BETWEEN r.low AND r.high, false), j.port,"
    " j.host, j.username,"
    " to_char(j.started AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " to_char(j.ended AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), j.outcome"
    " FROM qm5786.suffixes s CROSS JOIN qm5786.ledger_range r"
    " LEFT JOIN qm5786.jobs j ON j.id = s.job";

// A write that found the ledger locked past the server's lock time-out, or lost a deadlock
// or serialization to another, is tried again after these pauses; then it fails.
constexpr std::array<std::chrono::milliseconds, 5> kBackOff = {
    std::chrono::milliseconds(50), std::chrono::milliseconds(100), std::chrono::milliseconds(200),
    std::chrono::milliseconds(400), std::chrono::milliseconds(800)};
// SQLSTATEs of such a failure: lock_not_available, serialization_failure, deadlock_detected.
constexpr std::string_view kLockNotAvailable = "55P03";
constexpr std::array<std::string_view, 3> kTakeTurnAgain = {kLockNotAvailable, "40001", "40P01"};

// What a write does when another session held the lock past the lock time-out: waits again
// after each pause (a claim, the operator's change), or fails at once (a job's end, which the
// spool keeps: the device is done and its operator waits).
enum class LockWait { Again, Once };

// A listing reads its rows from a cursor, this many at a time.
constexpr int kFetchRows = 500;

// The range as numbers.
struct Bounds {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  bool Holds(std::uint32_t suffix) const { return low <= suffix && suffix <= high; }
};

std::string Num(std::int64_t value) {
  return std::to_string(value);
}

PgParam DeviceByte(const JobClose& close) {
  if (!close.device_byte) return std::nullopt;
  return Num(*close.device_byte);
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
  PgLedger(std::unique_ptr<PgConnection> db, std::string shown, std::chrono::milliseconds lock)
      : db_(std::move(db)), shown_(std::move(shown)), lock_wait_(lock) {}

  LedgerResult<Stats> SetRange(const Range& range) override;
  LedgerResult<std::int64_t> ListEach(const RowVisitor<Entry>& visit) override;
  LedgerResult<Stats> GetStats() override;
  LedgerResult<std::optional<Entry>> Find(const MacSuffix& suffix) override;
  LedgerResult<Entry> Release(const MacSuffix& suffix, bool force) override;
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
  LedgerResult<std::vector<DayStats>> DailyStats() override;
  LedgerResult<std::vector<DayStats>> DailyStatsFrom(std::string_view first_day) override;
  LedgerResult<std::optional<Why>> Check() override;

 private:
  LedgerResult<std::vector<DayStats>> Days(std::optional<std::string_view> first_day);
  // The last failure: Unreachable when the connection went, StorageError otherwise.
  Failure Storage() const {
    if (db_->lost()) return {Status::Unreachable, At(shown_, db_->error()), std::nullopt};
    if (db_->sqlstate() == kLockNotAvailable)
      return {
          Status::StorageError,
          Why{Fault::LockHeld, {}, {}, std::chrono::ceil<std::chrono::seconds>(lock_wait_).count()},
          std::nullopt};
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
  // Runs `select` through a cursor, kFetchRows rows at a time, giving each row to `each` as it
  // comes until `each` says stop (false); value: how many rows it took. Like Retried, once more on
  // a new connection when the connection was lost, but only before the first row (a row is never
  // given twice).
  template <typename Each>
  LedgerResult<std::int64_t> Fetched(const std::string& select, const std::vector<PgParam>& params,
                                     Each each) {
    std::lock_guard lock(mutex_);
    std::int64_t given = 0;
    auto listing = [&]() -> LedgerResult<std::int64_t> {
      PgTransaction transaction(*db_);
      if (!transaction.begun() ||
          !db_->Run("DECLARE listing NO SCROLL CURSOR FOR " + select, params))
        return Storage();
      bool wanted = true;
      for (int fetched = kFetchRows; wanted && fetched == kFetchRows;) {
        const auto rows = db_->Run("FETCH " + std::to_string(kFetchRows) + " FROM listing");
        if (!rows) return Storage();
        fetched = rows->rows();
        for (int row = 0; wanted && row < fetched; ++row, ++given) wanted = each(*rows, row);
      }
      if (!transaction.Commit()) return Storage();
      return {Status::Ok, given, {}, {}};
    };
    auto outcome = listing();
    if (outcome.status != Status::Unreachable || given > 0 || !db_->Reconnect()) return outcome;
    return listing();
  }
  // Runs one write transaction; while it fails only because others held the ledger (see
  // kTakeTurnAgain; a lock held past the time-out only with LockWait::Again), again after each
  // pause of kBackOff.
  template <typename Operation>
  auto InTurn(Operation operation) -> decltype(operation()) {
    return InTurn(LockWait::Again, operation);
  }
  template <typename Operation>
  auto InTurn(LockWait locked, Operation operation) -> decltype(operation()) {
    auto outcome = operation();
    for (const std::chrono::milliseconds pause : kBackOff) {
      const std::string& state = db_->sqlstate();
      if (outcome.status != Status::StorageError ||
          std::find(kTakeTurnAgain.begin(), kTakeTurnAgain.end(), state) == kTakeTurnAgain.end() ||
          (locked == LockWait::Once && state == kLockNotAvailable))
        break;
      std::this_thread::sleep_for(pause);
      outcome = operation();
    }
    return outcome;
  }
  // The range into `range` (nullopt: none yet), locking its row for this transaction when
  // `lock`; false on failure.
  bool ReadRange(std::optional<Bounds>& range, bool lock);
  std::optional<Entry> ReadEntry(std::uint32_t suffix, bool& failed);
  // The entry of a suffix the operator's word is about; NotInLedger when the ledger does not
  // hold it.
  LedgerResult<Entry> HeldEntry(std::uint32_t suffix);
  LedgerResult<Stats> ReadStats();
  // Keep free_spans true to a suffix that stops being free (Take) or becomes free (Give).
  bool TakeFromSpans(std::uint32_t suffix);
  bool GiveToSpans(std::uint32_t suffix, const std::optional<Bounds>& range);
  LedgerResult<Reservation> Reserve(std::uint32_t suffix, const JobRecord& job,
                                    std::string_view prior_state,
                                    std::optional<std::int64_t> prior_job);
  // Adds a job's row: a MAC job's with its suffix and what the suffix was before (it holds the
  // suffix), a write job's without (suffix nullopt). The job's number, or nullopt on failure.
  std::optional<std::int64_t> InsertJob(const JobRecord& job, std::optional<std::uint32_t> suffix,
                                        std::string_view prior_state,
                                        std::optional<std::int64_t> prior_job);
  // Reserves the lowest free suffix of the range inside the caller's transaction, which has
  // locked the range's row (`range`).
  LedgerResult<Reservation> ReserveLowest(const JobRecord& job, const std::optional<Bounds>& range);

  std::mutex mutex_;  // one connection, one transaction at a time
  std::unique_ptr<PgConnection> db_;
  std::string shown_;                    // the URL without secrets, for messages
  std::chrono::milliseconds lock_wait_;  // the server's lock time-out
};

bool PgLedger::ReadRange(std::optional<Bounds>& range, bool lock) {
  const auto rows = db_->Run(std::string("SELECT low, high FROM qm5786.ledger_range") +
                             (lock ? " FOR UPDATE" : ""));
  if (!rows || rows->rows() != 1) return false;
  range.reset();
  if (!rows->IsNull(0, 0))
    range = Bounds{static_cast<std::uint32_t>(rows->Int(0, 0)),
                   static_cast<std::uint32_t>(rows->Int(0, 1))};
  return true;
}

std::optional<Entry> PgLedger::ReadEntry(std::uint32_t suffix, bool& failed) {
  const auto rows = db_->Run(std::string(kEntrySelect) + " WHERE s.suffix = $1", {Num(suffix)});
  failed = !rows;
  if (failed) return std::nullopt;
  if (rows->rows() == 1) return EntryFromRow(*rows, 0);
  std::optional<Bounds> range;
  failed = !ReadRange(range, false);
  if (failed || !range || !range->Holds(suffix)) return std::nullopt;
  Entry untouched;
  untouched.suffix = SuffixFromValue(suffix);
  untouched.in_range = true;
  return untouched;
}

LedgerResult<Stats> PgLedger::ReadStats() {
  const auto rows = db_->Run(
      "SELECT r.low, r.high, c.free, c.reserved, c.used, c.possibly_written"
      " FROM qm5786.ledger_range r,"
      " (SELECT sum(n) FILTER (WHERE state = 'free') AS free,"
      "   sum(n) FILTER (WHERE state = 'reserved') AS reserved,"
      "   sum(n) FILTER (WHERE state = 'used') AS used,"
      "   sum(n) FILTER (WHERE state = 'possibly written') AS possibly_written"
      "   FROM qm5786.state_counts) c");
  if (!rows || rows->rows() != 1) return Storage();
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

bool PgLedger::TakeFromSpans(std::uint32_t suffix) {
  const auto span = db_->Run(
      "DELETE FROM qm5786.free_spans WHERE low = (SELECT low FROM qm5786.free_spans"
      "   WHERE low <= $1 ORDER BY low DESC LIMIT 1) AND high >= $1 RETURNING low, high",
      {Num(suffix)});
  if (!span) return false;
  if (span->rows() == 0) return true;
  const std::int64_t low = span->Int(0, 0);
  const std::int64_t high = span->Int(0, 1);
  if (low < suffix && !db_->Run("INSERT INTO qm5786.free_spans (low, high) VALUES ($1, $2)",
                                {Num(low), Num(std::int64_t{suffix} - 1)}))
    return false;
  return suffix >= high || db_->Run("INSERT INTO qm5786.free_spans (low, high) VALUES ($1, $2)",
                                    {Num(std::int64_t{suffix} + 1), Num(high)});
}

bool PgLedger::GiveToSpans(std::uint32_t suffix, const std::optional<Bounds>& range) {
  if (!range || !range->Holds(suffix)) return true;
  const std::string value = Num(suffix);
  const auto below = db_->Run(
      "SELECT low, high FROM qm5786.free_spans WHERE low <= $1 ORDER BY low DESC LIMIT 1", {value});
  if (!below) return false;
  std::int64_t low = suffix;
  std::int64_t high = suffix;
  // Joined with the span that ends just below and the one that starts just above.
  if (below->rows() == 1) {
    if (below->Int(0, 1) >= suffix) return true;  // free already
    if (below->Int(0, 1) == std::int64_t{suffix} - 1) {
      low = below->Int(0, 0);
      if (!db_->Run("DELETE FROM qm5786.free_spans WHERE low = $1", {Num(low)})) return false;
    }
  }
  const auto above = db_->Run("DELETE FROM qm5786.free_spans WHERE low = $1 RETURNING high",
                              {Num(std::int64_t{suffix} + 1)});
  if (!above) return false;
  if (above->rows() == 1) high = above->Int(0, 0);
  return db_
      ->Run("INSERT INTO qm5786.free_spans (low, high) VALUES ($1, $2)", {Num(low), Num(high)})
      .has_value();
}

LedgerResult<Stats> PgLedger::SetRange(const Range& range) {
  const std::uint32_t first = SuffixValue(range.first);
  const std::uint32_t last = SuffixValue(range.last);
  if (first > last) return Failure{Status::BadRange, {}, {}};
  return Retried([&] {
    return InTurn([&]() -> LedgerResult<Stats> {
      PgTransaction transaction(*db_);
      std::optional<Bounds> old;
      if (!transaction.begun() || !ReadRange(old, true)) return Storage();
      if (old) {
        const auto dropped = db_->Run(
            "SELECT suffix FROM qm5786.suffixes WHERE state <> 'free'"
            " AND suffix BETWEEN $1 AND $2 AND (suffix < $3 OR suffix > $4)"
            " ORDER BY suffix LIMIT 1",
            {Num(old->low), Num(old->high), Num(first), Num(last)});
        if (!dropped) return Storage();
        if (dropped->rows() == 1) {
          bool failed = false;
          auto entry = ReadEntry(static_cast<std::uint32_t>(dropped->Int(0, 0)), failed);
          if (failed) return Storage();
          return Failure{Status::RangeDropsEntry, {}, entry};
        }
      }
      if (!db_->Run("UPDATE qm5786.ledger_range SET low = $1, high = $2",
                    {Num(first), Num(last)}) ||
          !db_->Execute("DELETE FROM qm5786.free_spans") || !db_->Execute(kFillSpans))
        return Storage();
      LedgerResult<Stats> stats = ReadStats();
      if (!stats.ok()) return stats;
      if (!transaction.Commit()) return Storage();
      return stats;
    });
  });
}

LedgerResult<std::int64_t> PgLedger::ListEach(const RowVisitor<Entry>& visit) {
  return Fetched(std::string(kEntrySelect) + " WHERE s.job IS NOT NULL ORDER BY s.suffix", {},
                 [&](const PgResult& rows, int row) { return visit(EntryFromRow(rows, row)); });
}

LedgerResult<Stats> PgLedger::GetStats() {
  return Retried([&] { return ReadStats(); });
}

LedgerResult<std::optional<Entry>> PgLedger::Find(const MacSuffix& suffix) {
  return Retried([&]() -> LedgerResult<std::optional<Entry>> {
    bool failed = false;
    auto entry = ReadEntry(SuffixValue(suffix), failed);
    if (failed) return Storage();
    return {Status::Ok, entry, {}, {}};
  });
}

LedgerResult<Entry> PgLedger::HeldEntry(std::uint32_t suffix) {
  bool failed = false;
  std::optional<Entry> entry = ReadEntry(suffix, failed);
  if (failed) return Storage();
  if (!entry) return Failure{Status::NotInLedger, {}, {}};
  return {Status::Ok, *entry, {}, {}};
}

LedgerResult<Entry> PgLedger::Release(const MacSuffix& suffix, bool force) {
  const std::uint32_t value = SuffixValue(suffix);
  return Retried([&] {
    return InTurn([&]() -> LedgerResult<Entry> {
      PgTransaction transaction(*db_);
      std::optional<Bounds> range;
      if (!transaction.begun() || !ReadRange(range, true)) return Storage();
      LedgerResult<Entry> entry = HeldEntry(value);
      if (!entry.ok()) return entry;
      if (entry.value.state == EntryState::Used) return Failure{Status::StillUsed, {}, entry.value};
      if (entry.value.state == EntryState::Reserved && !force)
        return Failure{Status::StillReserved, {}, entry.value};
      if (entry.value.state == EntryState::Free) return entry;
      if (!db_->Run("UPDATE qm5786.suffixes SET state = 'free' WHERE suffix = $1", {Num(value)}) ||
          !db_->Run("UPDATE qm5786.jobs SET holds = false WHERE suffix = $1 AND holds",
                    {Num(value)}) ||
          !GiveToSpans(value, range) || !transaction.Commit())
        return Storage();
      entry.value.state = EntryState::Free;
      return entry;
    });
  });
}

LedgerResult<Entry> PgLedger::MarkUsed(const MacSuffix& suffix, const JobInfo& by,
                                       std::string_view reason) {
  const std::uint32_t value = SuffixValue(suffix);
  return Retried([&] {
    return InTurn([&]() -> LedgerResult<Entry> {
      PgTransaction transaction(*db_);
      std::optional<Bounds> range;
      if (!transaction.begun() || !ReadRange(range, true)) return Storage();
      LedgerResult<Entry> entry = HeldEntry(value);
      if (!entry.ok() || entry.value.state == EntryState::Used) return entry;
      if (entry.value.state == EntryState::Free) return Failure{Status::StillFree, {}, entry.value};
      // The word's record, after the job that held the suffix; that job holds it no longer.
      const auto holder = db_->Run(
          "SELECT s.state, s.job, COALESCE(j.board, '') FROM qm5786.suffixes s"
          " LEFT JOIN qm5786.jobs j ON j.id = s.job WHERE s.suffix = $1",
          {Num(value)});
      if (!holder || holder->rows() != 1) return Storage();
      std::optional<std::int64_t> prior_job;
      if (!holder->IsNull(0, 1)) prior_job = holder->Int(0, 1);
      JobRecord word = MacJob(by);
      word.board = holder->Text(0, 2);
      if (!db_->Run("UPDATE qm5786.jobs SET holds = false WHERE suffix = $1 AND holds",
                    {Num(value)}))
        return Storage();
      const std::optional<std::int64_t> id = InsertJob(word, value, holder->Text(0, 0), prior_job);
      if (!id ||
          !db_->Run("UPDATE qm5786.jobs SET ended = started, outcome = $2, code = $3,"
                    " holds = false WHERE id = $1",
                    {Num(*id), std::string(reason), std::string(kMarkedUsedCode)}) ||
          !db_->Run("UPDATE qm5786.suffixes SET state = 'used', job = $2 WHERE suffix = $1",
                    {Num(value), Num(*id)}))
        return Storage();
      entry = HeldEntry(value);
      if (!entry.ok() || !transaction.Commit()) return Storage();
      return entry;
    });
  });
}

std::optional<std::int64_t> PgLedger::InsertJob(const JobRecord& job,
                                                std::optional<std::uint32_t> suffix,
                                                std::string_view prior_state,
                                                std::optional<std::int64_t> prior_job) {
  const auto id = db_->Run(
      "INSERT INTO qm5786.jobs (suffix, port, host, username, started, prior_state, prior_job,"
      " holds, kind, board, file, image_size, image_sha256, port_stable, bit_rate, tool_version)"
      " VALUES ($1, $2, $3, $4, now(), $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15)"
      " RETURNING id",
      {suffix ? PgParam(Num(*suffix)) : std::nullopt, job.station.port, job.station.host,
       job.station.user, suffix ? PgParam(std::string(prior_state)) : std::nullopt,
       prior_job ? PgParam(Num(*prior_job)) : std::nullopt, suffix ? "true" : "false",
       std::string(KindName(suffix ? JobKind::Mac : JobKind::Write)), job.board, job.file,
       job.image_size ? PgParam(Num(*job.image_size)) : std::nullopt, job.image_sha256,
       job.port_stable, Num(job.bit_rate), job.tool_version});
  if (!id || id->rows() != 1) return std::nullopt;
  return id->Int(0, 0);
}

LedgerResult<Reservation> PgLedger::Reserve(std::uint32_t suffix, const JobRecord& job,
                                            std::string_view prior_state,
                                            std::optional<std::int64_t> prior_job) {
  const std::string value = Num(suffix);
  // A job that held the suffix (a typed duplicate takes it over) holds it no longer.
  if (!db_->Run("UPDATE qm5786.jobs SET holds = false WHERE suffix = $1 AND holds", {value}))
    return Storage();
  const std::optional<std::int64_t> job_id = InsertJob(job, suffix, prior_state, prior_job);
  if (!job_id) return Storage();
  if (!db_->Run("INSERT INTO qm5786.suffixes (suffix, state, job) VALUES ($1, 'reserved', $2)"
                " ON CONFLICT (suffix) DO UPDATE SET state = 'reserved', job = EXCLUDED.job",
                {value, Num(*job_id)}))
    return Storage();
  return {Status::Ok, Reservation{SuffixFromValue(suffix), *job_id}, {}, {}};
}

LedgerResult<Reservation> PgLedger::ReserveLowest(const JobRecord& job,
                                                  const std::optional<Bounds>& range) {
  const auto lowest = db_->Run("SELECT low, high FROM qm5786.free_spans ORDER BY low LIMIT 1");
  if (!lowest) return Storage();
  if (lowest->rows() == 0) return Failure{range ? Status::Exhausted : Status::NoRange, {}, {}};
  const auto suffix = static_cast<std::uint32_t>(lowest->Int(0, 0));
  const bool last_of_span = lowest->Int(0, 1) == lowest->Int(0, 0);
  if (!db_->Run(last_of_span ? "DELETE FROM qm5786.free_spans WHERE low = $1"
                             : "UPDATE qm5786.free_spans SET low = low + 1 WHERE low = $1",
                {Num(suffix)}))
    return Storage();
  const auto current =
      db_->Run("SELECT state, job FROM qm5786.suffixes WHERE suffix = $1", {Num(suffix)});
  if (!current) return Storage();
  std::optional<std::int64_t> prior_job;
  if (current->rows() == 1) {
    if (current->Text(0, 0) != StateName(EntryState::Free))
      return Failure{Status::StorageError, Why{Fault::SpanNotFree}, {}};
    if (!current->IsNull(0, 1)) prior_job = current->Int(0, 1);
  }
  return Reserve(suffix, job, "free", prior_job);
}

LedgerResult<Reservation> PgLedger::ReserveNext(const JobRecord& job) {
  return Retried([&] {
    return InTurn([&]() -> LedgerResult<Reservation> {
      // Other stations' writes go first while they hold the range's row: the free spans are
      // read only once it is this one's turn, so a free suffix is never missed.
      PgTransaction transaction(*db_);
      std::optional<Bounds> range;
      if (!transaction.begun() || !ReadRange(range, true)) return Storage();
      LedgerResult<Reservation> reserved = ReserveLowest(job, range);
      if (reserved.ok() && !transaction.Commit()) return Storage();
      return reserved;
    });
  });
}

LedgerResult<std::vector<Reservation>> PgLedger::ReserveNextMany(
    const std::vector<JobRecord>& jobs) {
  return Retried([&] {
    return InTurn([&]() -> LedgerResult<std::vector<Reservation>> {
      PgTransaction transaction(*db_);
      std::optional<Bounds> range;
      if (!transaction.begun() || !ReadRange(range, true)) return Storage();
      LedgerResult<std::vector<Reservation>> reserved;
      for (const JobRecord& job : jobs) {
        LedgerResult<Reservation> one = ReserveLowest(job, range);
        if (!one.ok()) return Failure{one.status, one.detail, one.entry};  // all rolled back
        reserved.value.push_back(one.value);
      }
      if (!transaction.Commit()) return Storage();
      return reserved;
    });
  });
}

LedgerResult<Reservation> PgLedger::RecordTyped(const MacSuffix& suffix, const JobRecord& job,
                                                bool allow_duplicate) {
  const std::uint32_t value = SuffixValue(suffix);
  return Retried([&] {
    return InTurn([&]() -> LedgerResult<Reservation> {
      PgTransaction transaction(*db_);
      std::optional<Bounds> range;
      if (!transaction.begun() || !ReadRange(range, true)) return Storage();
      const auto current =
          db_->Run("SELECT state, job FROM qm5786.suffixes WHERE suffix = $1", {Num(value)});
      if (!current) return Storage();
      const bool known = current->rows() == 1;
      const std::string prior_state = known ? current->Text(0, 0) : "free";
      std::optional<std::int64_t> prior_job;
      if (known && !current->IsNull(0, 1)) prior_job = current->Int(0, 1);
      const std::optional<EntryState> state = StateFromName(prior_state);
      // Anything but free (used, reserved, possibly written) may be in a device or on its way.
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
      LedgerResult<Reservation> reserved = Reserve(value, job, prior_state, prior_job);
      if (reserved.ok() && !transaction.Commit()) return Storage();
      return reserved;
    });
  });
}

LedgerResult<EntryState> PgLedger::FinishAt(const Reservation& reservation, JobEnd end,
                                            const JobClose& close, std::string_view ended_at) {
  const std::uint32_t value = SuffixValue(reservation.suffix);
  const std::string job = Num(reservation.job);
  return Retried([&] {
    return InTurn(LockWait::Once, [&]() -> LedgerResult<EntryState> {
      PgTransaction transaction(*db_);
      std::optional<Bounds> range;
      if (!transaction.begun() || !ReadRange(range, true)) return Storage();
      const auto ended = db_->Run(
          "UPDATE qm5786.jobs SET ended = $2::timestamptz, outcome = $3, code = $4,"
          " device_byte = $5, holds = false"
          " WHERE id = $1 AND kind = 'mac' AND ended IS NULL RETURNING prior_state, prior_job",
          {job, std::string(ended_at), close.text, close.code, DeviceByte(close)});
      if (!ended) return Storage();
      bool failed = false;
      if (ended->rows() == 0) {
        // Ended before: its end stands. Unknown: nothing to end.
        const auto known =
            db_->Run("SELECT 1 FROM qm5786.jobs WHERE id = $1 AND kind = 'mac'", {job});
        if (!known) return Storage();
        if (known->rows() == 0)
          return Failure{Status::StorageError, Why{Fault::UnknownJob, {}, {}, reservation.job}, {}};
        const std::optional<Entry> entry = ReadEntry(value, failed);
        if (failed || !entry) return Storage();
        return {Status::Ok, entry->state, {}, {}};
      }
      const std::string prior_state = ended->Text(0, 0);
      std::optional<std::int64_t> prior_job;
      if (!ended->IsNull(0, 1)) prior_job = ended->Int(0, 1);

      std::optional<PgResult> updated;
      switch (end) {
        case JobEnd::Succeeded:
          updated = db_->Run(
              "UPDATE qm5786.suffixes SET state = 'used', job = $2 WHERE suffix = $1"
              " RETURNING state",
              {Num(value), job});
          break;
        case JobEnd::FailedAfterFirstRecord:
          // A suffix that another job wrote stays used.
          updated = db_->Run(
              "UPDATE qm5786.suffixes SET state = 'possibly written', job = $2"
              " WHERE suffix = $1 AND state <> 'used' RETURNING state",
              {Num(value), job});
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
              " WHERE suffix = $1 AND job = $2 AND state = 'reserved' RETURNING state",
              {Num(value), job, prior_state, shown_job});
          break;
        }
      }
      if (!updated) return Storage();
      // The suffix may have been free meanwhile (released): it leaves the spans when it stops
      // being free, and joins them when it is given back.
      if (updated->rows() == 1 &&
          !(updated->Text(0, 0) == StateName(EntryState::Free) ? GiveToSpans(value, range)
                                                               : TakeFromSpans(value)))
        return Storage();
      const std::optional<Entry> entry = ReadEntry(value, failed);
      if (failed || !entry) return Storage();
      if (!transaction.Commit()) return Storage();
      return {Status::Ok, entry->state, {}, {}};
    });
  });
}

LedgerResult<std::int64_t> PgLedger::StartJob(const JobRecord& job) {
  return Retried([&]() -> LedgerResult<std::int64_t> {
    const std::optional<std::int64_t> id = InsertJob(job, std::nullopt, {}, std::nullopt);
    if (!id) return Storage();
    return {Status::Ok, *id, {}, {}};
  });
}

LedgerResult<bool> PgLedger::FinishJob(std::int64_t job, const JobClose& close,
                                       std::string_view ended) {
  return Retried([&]() -> LedgerResult<bool> {
    const auto end = db_->Run(
        "WITH known AS (SELECT id, ended IS NULL AS running FROM qm5786.jobs"
        "   WHERE id = $1 AND kind = 'write'),"
        " done AS (UPDATE qm5786.jobs j SET ended = $2::timestamptz, outcome = $3, code = $4,"
        "   device_byte = $5 FROM known WHERE j.id = known.id AND known.running RETURNING j.id)"
        " SELECT (SELECT count(*) FROM known), (SELECT count(*) FROM done)",
        {Num(job), std::string(ended), close.text, close.code, DeviceByte(close)});
    if (!end || end->rows() != 1) return Storage();
    if (end->Int(0, 0) == 0)
      return Failure{Status::StorageError, Why{Fault::UnknownJob, {}, {}, job}, {}};
    return {Status::Ok, end->Int(0, 1) == 1, {}, {}};
  });
}

// A job record's columns, in the order JobRowFrom reads them; times as NowUtc writes them.
constexpr const char* kJobRowSelect =
    "SELECT id, kind, board, file, image_size, image_sha256, port, host, username, port_stable,"
    " bit_rate, tool_version, suffix,"
    " to_char(started AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " to_char(ended AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), code, device_byte,"
    " outcome FROM qm5786.jobs";

JobRow JobRowFrom(const PgResult& rows, int row) {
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
  return job;
}

LedgerResult<std::int64_t> PgLedger::JobsEach(const JobFilter& filter,
                                              const RowVisitor<JobRow>& visit) {
  auto param = [](const std::string& field) {
    return field.empty() ? std::nullopt : PgParam(field);
  };
  // Started to the second, as a file's ledger keeps it: the same order on both. Only the fields
  // that are set are compared (the others' parameters only stand in the text), so that a
  // board's jobs come through jobs_board and the jobs since a time through jobs_started.
  return Fetched(std::string(kJobRowSelect)
                     .append(filter.board.empty() ? " WHERE $1::text IS NULL" : " WHERE board = $1")
                     .append(filter.port.empty() ? " AND $2::text IS NULL"
                                                 : " AND (port = $2 OR port_stable = $2)")
                     .append(filter.since.empty() ? " AND $3::timestamptz IS NULL"
                                                  : " AND started >= $3::timestamptz")
                     .append(filter.code.empty() ? " AND $4::text IS NULL" : " AND code = $4")
                     .append(" ORDER BY date_trunc('second', started), id"),
                 {param(filter.board), param(filter.port), param(filter.since), param(filter.code)},
                 [&](const PgResult& rows, int row) { return visit(JobRowFrom(rows, row)); });
}

LedgerResult<std::vector<DayStats>> PgLedger::DailyStats() {
  return Days(std::nullopt);
}

LedgerResult<std::vector<DayStats>> PgLedger::DailyStatsFrom(std::string_view first_day) {
  return Days(first_day);
}

LedgerResult<std::vector<DayStats>> PgLedger::Days(std::optional<std::string_view> first_day) {
  return Retried([&]() -> LedgerResult<std::vector<DayStats>> {
    // Hosts in byte order (COLLATE "C"), as a file's ledger sorts them. From a day on: only
    // its rows and the later ones are read.
    const auto rows = db_->Run(
        std::string("SELECT day, host, jobs, first_attempts, first_passed FROM qm5786.day_stats")
            .append(first_day ? " WHERE day >= $1" : " WHERE $1::text IS NULL")
            .append(" ORDER BY day, host COLLATE \"C\""),
        {first_day ? PgParam(std::string(*first_day)) : PgParam(std::nullopt)});
    if (!rows) return Storage();
    LedgerResult<std::vector<DayStats>> days;
    for (int row = 0; row < rows->rows(); ++row)
      days.value.push_back({rows->Text(row, 0), rows->Text(row, 1), rows->Int(row, 2),
                            rows->Int(row, 3), rows->Int(row, 4)});
    return days;
  });
}

LedgerResult<std::optional<Why>> PgLedger::Check() {
  return Retried([&]() -> LedgerResult<std::optional<Why>> {
    // The server keeps its own pages; the check reads every span against the suffixes.
    const auto taken = db_->Run(
        "SELECT s.suffix FROM qm5786.free_spans f JOIN qm5786.suffixes s"
        " ON s.suffix BETWEEN f.low AND f.high WHERE s.state <> 'free' ORDER BY s.suffix LIMIT 1");
    if (!taken) return Storage();
    if (taken->rows() > 0)
      return {Status::Ok, Why{Fault::SpanNotFree, {}, {}, taken->Int(0, 0)}, {}, {}};
    return {Status::Ok, std::nullopt, {}, {}};
  });
}

// The old jobs that ended without a code get the one `outcomes` reads from their closing text:
// each text once, then every job that ended with it. False on failure.
bool CodesFromTexts(PgConnection& db, const OutcomeReader& outcomes) {
  if (!outcomes) return true;
  const auto texts = db.Run(
      "SELECT DISTINCT outcome FROM qm5786.jobs WHERE code = '' AND ended IS NOT NULL"
      " AND outcome IS NOT NULL");
  if (!texts) return false;
  for (int row = 0; row < texts->rows(); ++row) {
    const std::string text = texts->Text(row, 0);
    const std::optional<JobClose> read = outcomes(text);
    if (!read || read->code.empty()) continue;
    if (!db.Run("UPDATE qm5786.jobs SET code = $1, device_byte = $2 WHERE code = ''"
                " AND ended IS NOT NULL AND outcome = $3",
                {read->code, DeviceByte(*read), text}))
      return false;
  }
  return true;
}

// The schema's version, creating the schema when there is none and bringing an older one up to
// this program's, every statement shown to `probe`. nullopt on failure.
std::optional<int> EnsureSchema(PgConnection& db, const MigrationProbe& probe,
                                const OutcomeReader& outcomes) {
  const auto present = db.Run("SELECT to_regclass('qm5786.schema_version') IS NOT NULL");
  if (!present) return std::nullopt;
  if (present->Bool(0, 0)) {
    const auto version = db.Run("SELECT max(version) FROM qm5786.schema_version");
    if (!version) return std::nullopt;
    if (version->Int(0, 0) >= kPgSchemaVersion) return static_cast<int>(version->Int(0, 0));
  }
  PgTransaction transaction(db);
  if (!transaction.begun() || !db.Execute(kSchemaLock)) return std::nullopt;
  // Looked at again under the lock: another station may have just created or upgraded it.
  const auto again = db.Run("SELECT to_regclass('qm5786.schema_version') IS NOT NULL");
  if (!again) return std::nullopt;
  std::int64_t found = 0;
  if (again->Bool(0, 0)) {
    const auto version = db.Run("SELECT max(version) FROM qm5786.schema_version");
    if (!version) return std::nullopt;
    found = version->Int(0, 0);
  }
  if (found < kPgSchemaVersion) {
    int step = 0;
    auto run = [&](std::string_view statement) {
      return db.Execute(statement) && (!probe || probe(++step));
    };
    auto run_all = [&](const auto& statements) {
      for (std::string_view statement : statements)
        if (!run(statement)) return false;
      return true;
    };
    // An upgrade of a big ledger may take longer than one statement may.
    if (!db.Execute("SET LOCAL statement_timeout = 0")) return std::nullopt;
    if (found == 0 && !run_all(kSchema)) return std::nullopt;
    if (found < 2 && !run_all(kRangeTables)) return std::nullopt;
    if (found == 1 && !run_all(kFromVersion1)) return std::nullopt;
    if (found < 2 && !run(kFillSpans)) return std::nullopt;
    if ((found < 3 && !run_all(kJobRecords)) ||
        (found > 0 && found < 3 && !(CodesFromTexts(db, outcomes) && (!probe || probe(++step)))) ||
        !run_all(kCountTables) || !run_all(kFillCounts) ||
        !db.Run("INSERT INTO qm5786.schema_version (version) VALUES ($1)", {Num(kPgSchemaVersion)}))
      return std::nullopt;
  }
  const auto version = db.Run("SELECT max(version) FROM qm5786.schema_version");
  if (!version || !transaction.Commit()) return std::nullopt;
  if (found == 1) {
    // The rows version 1 kept for every free suffix are gone: their space is given back now
    // rather than by the server's own vacuum later, so that counting stays quick. Only a
    // tidy-up, whatever comes of it.
    if (db.Execute("SET statement_timeout = 0")) db.Execute("VACUUM qm5786.suffixes");
    db.Execute("RESET statement_timeout");
  }
  return static_cast<int>(version->Int(0, 0));
}

}  // namespace

LedgerResult<std::unique_ptr<Ledger>> OpenPgLedger(const std::string& url,
                                                   const LedgerLimits& limits,
                                                   const MigrationProbe& probe,
                                                   const OutcomeReader& outcomes) {
  ServerUrl read = ReadServerUrl(url);
  if (read.fault == UrlFault::Password)
    return Failure{Status::CannotOpen, Why{Fault::UrlPassword}, {}};
  if (!read.ok())
    return Failure{
        Status::CannotOpen,
        Why{Fault::UrlUnreadable, {}, read.parameter, static_cast<std::int64_t>(read.fault)},
        {}};
  const std::string shown = read.shown;
  // libpq's words below quote only the parts it was given, which `shown` holds too.
  auto db = std::make_unique<PgConnection>(std::move(read.parts), limits);
  if (!db->ok()) {
    if (db->login_refused())
      return Failure{Status::CannotOpen, Why{Fault::LoginRefused, {}, db->error().words}, {}};
    Why why = At(shown, db->error());
    if (why.words.find("no password supplied") != std::string::npos) why.fault = Fault::NoPassword;
    return Failure{Status::Unreachable, why, {}};
  }
  const std::optional<int> version = EnsureSchema(*db, probe, outcomes);
  if (!version) {
    if (db->lost()) return Failure{Status::Unreachable, At(shown, db->error()), {}};
    return Failure{Status::StorageError, db->error(), {}};
  }
  if (*version > kPgSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
  return {Status::Ok, std::make_unique<PgLedger>(std::move(db), shown, limits.busy), {}, {}};
}

}  // namespace qm::ledger
