#include "ledger/sqlite_ledger.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "ledger/migration_probe.h"
#include "ledger/sqlite_db.h"

namespace qm::ledger {

namespace {

// jobs: one row for each job, a MAC job with its suffix and the state and job that suffix had
// before (given back when the job sends nothing), a write job without them; each with the
// job's record. suffixes: one row for each suffix a job has touched; `job` is the job that set
// its state, and a suffix of the range without a row is free. ledger_range: its one row holds
// the range (NULL before the first). free_spans: the free suffixes of the range as spans of
// consecutive suffixes, so that the lowest is found at once.
constexpr std::string_view kJobsColumns = R"sql((
  id INTEGER PRIMARY KEY,
  suffix INTEGER,
  port TEXT NOT NULL,
  host TEXT NOT NULL,
  user TEXT NOT NULL,
  started TEXT NOT NULL,
  ended TEXT,
  outcome TEXT,
  prior_state TEXT,
  prior_job INTEGER,
  kind TEXT NOT NULL DEFAULT 'mac' CHECK (kind IN ('write', 'mac')),
  board TEXT NOT NULL DEFAULT '',
  file TEXT NOT NULL DEFAULT '',
  image_size INTEGER,
  image_sha256 TEXT NOT NULL DEFAULT '',
  port_stable TEXT NOT NULL DEFAULT '',
  bit_rate INTEGER NOT NULL DEFAULT 0,
  tool_version TEXT NOT NULL DEFAULT '',
  code TEXT NOT NULL DEFAULT '',
  device_byte INTEGER CHECK (device_byte BETWEEN 0 AND 255),
  CHECK ((kind = 'mac') = (suffix IS NOT NULL AND prior_state IS NOT NULL))
);
)sql";
// Two statements in one string, which Execute accepts. The first index has the order in which Jobs
// sorts its rows.
constexpr std::string_view kJobsIndexes =
    "CREATE INDEX jobs_started ON jobs (started, id);"
    " CREATE INDEX jobs_board ON jobs (board, started, id)";
// The state names stand here, in the statements below and behind StateName and StateFromName, so a
// change to one has to reach all of them. 16777215 is 2^24 - 1, the largest value three bytes
// hold.
constexpr std::string_view kSuffixesTable = R"sql(
CREATE TABLE suffixes (
  suffix INTEGER PRIMARY KEY CHECK (suffix BETWEEN 0 AND 16777215),
  state TEXT NOT NULL CHECK (state IN ('free', 'reserved', 'used', 'possibly written')),
  job INTEGER REFERENCES jobs(id)
);
)sql";
// The check on `one` together with its primary key admits a single row. NULL bounds pass the other
// checks, because SQLite rejects a row only when a check is false, not when it is NULL; that is
// how "no range yet" is stored.
constexpr std::string_view kRangeTables = R"sql(
CREATE TABLE ledger_range (
  one INTEGER PRIMARY KEY CHECK (one = 1),
  low INTEGER CHECK (low BETWEEN 0 AND 16777215),
  high INTEGER CHECK (high BETWEEN low AND 16777215)
);
CREATE TABLE free_spans (
  low INTEGER PRIMARY KEY CHECK (low BETWEEN 0 AND 16777215),
  high INTEGER NOT NULL CHECK (high BETWEEN low AND 16777215)
);
)sql";

// From version 1, which kept a row for every suffix of the range (in_range set): the range
// moves to ledger_range, only the rows a job touched stay, and the free spans are made.
constexpr std::string_view kFromVersion1 = R"sql(
INSERT INTO ledger_range (one, low, high)
  SELECT 1, MIN(suffix), MAX(suffix) FROM suffixes WHERE in_range = 1;
CREATE TABLE suffixes_touched (
  suffix INTEGER PRIMARY KEY CHECK (suffix BETWEEN 0 AND 16777215),
  state TEXT NOT NULL CHECK (state IN ('free', 'reserved', 'used', 'possibly written')),
  job INTEGER REFERENCES jobs(id)
);
INSERT INTO suffixes_touched (suffix, state, job)
  SELECT suffix, state, job FROM suffixes WHERE job IS NOT NULL OR state != 'free';
DROP TABLE suffixes;
ALTER TABLE suffixes_touched RENAME TO suffixes;
)sql";

// The free spans of the range: the gaps between the suffixes in it that are not free.
constexpr std::string_view kFillSpans =
    "WITH r AS (SELECT low, high FROM ledger_range WHERE low IS NOT NULL),"
    " taken(v) AS (SELECT low - 1 FROM r UNION ALL SELECT s.suffix FROM suffixes s, r"
    "   WHERE s.state != 'free' AND s.suffix BETWEEN r.low AND r.high"
    "   UNION ALL SELECT high + 1 FROM r),"
    " gaps(low, high) AS (SELECT v + 1, LEAD(v) OVER (ORDER BY v) - 1 FROM taken)"
    " INSERT INTO free_spans (low, high) SELECT low, high FROM gaps WHERE high >= low";

// From versions 1 and 2, whose jobs were all MAC jobs and had no record beyond the station:
// the rows move to a table of this version's columns, the new fields empty.
constexpr std::string_view kCopyOldJobs =
    "INSERT INTO jobs_v3 (id, suffix, port, host, user, started, ended, outcome, prior_state,"
    " prior_job) SELECT id, suffix, port, host, user, started, ended, outcome, prior_state,"
    " prior_job FROM jobs";

// An earlier version kept no outcome code; a job that left its suffix used wrote it into a
// device, so it ended "ok". The others keep no code: how they failed is in their words alone.
constexpr std::string_view kOldJobsThatWrote =
    "UPDATE jobs SET code = 'ok' WHERE ended IS NOT NULL"
    " AND id IN (SELECT job FROM suffixes WHERE state = 'used')";

// Version 4: the counts of ledger stats and the days of DailyStats kept as the rows change, so
// that reading them costs the same however long the history. state_counts: the suffixes in
// each state but free (their rows), and under 'free' the suffixes of the free spans.
// day_stats: one row for each day and station that has a job other than the operator's word
// (see DayStats), made again from that day's jobs at that station whenever one of them starts
// (a row of none while it has no end), ends or changes (through jobs_host_started);
// 'marked_used' is kMarkedUsedCode.
constexpr std::string_view kCountTables = R"sql(
CREATE TABLE state_counts (
  state TEXT PRIMARY KEY CHECK (state IN ('free', 'reserved', 'used', 'possibly written')),
  n INTEGER NOT NULL
);
CREATE TABLE day_stats (
  day TEXT NOT NULL,
  host TEXT NOT NULL,
  jobs INTEGER NOT NULL,
  first_attempts INTEGER NOT NULL,
  first_passed INTEGER NOT NULL,
  PRIMARY KEY (day, host)
);
CREATE INDEX jobs_host_started ON jobs (host, started, id);
CREATE TRIGGER suffix_added AFTER INSERT ON suffixes WHEN NEW.state != 'free' BEGIN
  UPDATE state_counts SET n = n + 1 WHERE state = NEW.state;
END;
CREATE TRIGGER suffix_removed AFTER DELETE ON suffixes WHEN OLD.state != 'free' BEGIN
  UPDATE state_counts SET n = n - 1 WHERE state = OLD.state;
END;
CREATE TRIGGER suffix_changed AFTER UPDATE OF state ON suffixes WHEN OLD.state != NEW.state BEGIN
  UPDATE state_counts SET n = n - 1 WHERE state = OLD.state AND state != 'free';
  UPDATE state_counts SET n = n + 1 WHERE state = NEW.state AND state != 'free';
END;
CREATE TRIGGER span_added AFTER INSERT ON free_spans BEGIN
  UPDATE state_counts SET n = n + (NEW.high - NEW.low + 1) WHERE state = 'free';
END;
CREATE TRIGGER span_removed AFTER DELETE ON free_spans BEGIN
  UPDATE state_counts SET n = n - (OLD.high - OLD.low + 1) WHERE state = 'free';
END;
CREATE TRIGGER span_changed AFTER UPDATE ON free_spans BEGIN
  UPDATE state_counts SET n = n + (NEW.high - NEW.low) - (OLD.high - OLD.low) WHERE state = 'free';
END;
)sql";

// The triggers that keep day_stats: each makes the row of the day and station of the job's
// row as it is now (NEW) or was (OLD) again from that day's jobs there.
std::string DayTriggers() {
  auto recount = [](std::string_view row) {
    std::string sql(
        "  DELETE FROM day_stats WHERE day = substr(@.started, 1, 10) AND host = @.host;\n"
        "  INSERT INTO day_stats (day, host, jobs, first_attempts, first_passed)\n"
        "    SELECT substr(@.started, 1, 10), host, SUM(done), SUM(first AND done),\n"
        "      SUM(first AND done AND code = 'ok')\n"
        "    FROM (SELECT host, code, ended IS NOT NULL AS done, board = '' OR ROW_NUMBER()\n"
        "        OVER (PARTITION BY board ORDER BY started, id) = 1 AS first FROM jobs\n"
        "      WHERE host = @.host AND started >= substr(@.started, 1, 10)\n"
        "        AND started < substr(@.started, 1, 10) || 'U' AND code != 'marked_used')\n"
        "    GROUP BY host;\n");
    for (std::size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@', at))
      sql.replace(at, 1, row);
    return sql;
  };
  return std::string(
             "CREATE TRIGGER job_started AFTER INSERT ON jobs\n"
             "  WHEN NEW.ended IS NULL AND NEW.code != 'marked_used' BEGIN\n"
             "  INSERT OR IGNORE INTO day_stats VALUES (substr(NEW.started, 1, 10), NEW.host,"
             " 0, 0, 0);\nEND;\n"
             "CREATE TRIGGER job_added_ended AFTER INSERT ON jobs\n"
             "  WHEN NEW.ended IS NOT NULL OR NEW.code = 'marked_used' BEGIN\n") +
         recount("NEW") +
         "END;\n"
         "CREATE TRIGGER job_changed AFTER UPDATE OF ended, code, board, host, started ON jobs"
         " BEGIN\n" +
         recount("NEW") +
         "END;\n"
         "CREATE TRIGGER job_moved AFTER UPDATE OF host, started ON jobs\n"
         "  WHEN OLD.host != NEW.host OR substr(OLD.started, 1, 10) != substr(NEW.started, 1, 10)"
         " BEGIN\n" +
         recount("OLD") +
         "END;\n"
         "CREATE TRIGGER job_removed AFTER DELETE ON jobs BEGIN\n" +
         recount("OLD") + "END;\n";
}

// The counts and days as the rows are now: once, when the tables above are made.
constexpr std::string_view kFillCounts = R"sql(
INSERT INTO state_counts (state, n) SELECT 'free', COALESCE(SUM(high - low + 1), 0) FROM free_spans;
INSERT INTO state_counts (state, n)
  SELECT c.state, (SELECT COUNT(*) FROM suffixes s WHERE s.state = c.state)
  FROM (SELECT 'reserved' AS state UNION ALL SELECT 'used' UNION ALL SELECT 'possibly written') c;
INSERT INTO day_stats (day, host, jobs, first_attempts, first_passed)
  WITH j AS (SELECT substr(started, 1, 10) AS day, host, code, ended IS NOT NULL AS done,
      board = '' OR ROW_NUMBER() OVER (PARTITION BY substr(started, 1, 10), host, board
      ORDER BY started, id) = 1 AS first FROM jobs WHERE code != 'marked_used')
  SELECT day, host, SUM(done), SUM(first AND done), SUM(first AND done AND code = 'ok')
  FROM j GROUP BY day, host;
)sql";

// A job record's columns, in the order JobRowFrom reads them.
constexpr std::string_view kJobRowColumns =
    "id, kind, board, file, image_size, image_sha256, port, host, user, port_stable, bit_rate,"
    " tool_version, suffix, started, ended, code, device_byte, outcome";
// The numbers ?1 to ?15 follow this column list, while InsertJob binds them grouped by topic; a
// new column needs its place in both.
constexpr std::string_view kInsertJob =
    "INSERT INTO jobs (suffix, port, host, user, started, prior_state, prior_job, kind, board,"
    " file, image_size, image_sha256, port_stable, bit_rate, tool_version)"
    " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15) RETURNING id";

// EntryFromRow reads these columns by position. Without a range the comparison with r.low and
// r.high gives NULL, which COALESCE turns into 0: not in the range.
constexpr std::string_view kEntryColumns =
    "s.suffix, s.state, COALESCE(s.suffix BETWEEN r.low AND r.high, 0), j.port, j.host, j.user,"
    " j.started, j.ended, j.outcome";
// ledger_range is joined without a condition, which neither multiplies nor drops entries because
// the table holds exactly one row. The LEFT JOIN keeps a suffix whose job is NULL.
constexpr std::string_view kEntryFrom =
    " FROM suffixes s JOIN ledger_range r LEFT JOIN jobs j ON j.id = s.job";

// The range as numbers.
struct Bounds {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  // Both ends belong to the range, so low == high is a range of one suffix.
  bool Holds(std::uint32_t suffix) const { return low <= suffix && suffix <= high; }
};

class SqliteLedger final : public Ledger {
 public:
  explicit SqliteLedger(std::unique_ptr<Database> db) : db_(std::move(db)) {}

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
  // A read that met a damaged page fails as damaged, with SQLite's words: what it read is not
  // used.
  Failure Storage() const {
    Why why = db_->error();
    if (IsDamage(why)) why.fault = Fault::Damaged;
    return {Status::StorageError, why, std::nullopt};
  }
  LedgerResult<std::vector<DayStats>> Days(std::optional<std::string_view> first_day);
  std::optional<Statement> Prepare(std::string_view sql) { return db_->Prepare(sql); }
  // Steps `select` to its end, each row to `each` as it comes, until `each` says stop (false);
  // value: how many rows it took.
  template <typename Each>
  LedgerResult<std::int64_t> Visited(Statement& select, Each each) {
    std::int64_t rows = 0;
    for (bool wanted = true; wanted && select.Step(); ++rows) wanted = each(select);
    if (select.Failed()) return Storage();
    return {Status::Ok, rows, {}, {}};
  }
  // The entry of one suffix: its row, or a free entry for a suffix of the range no job touched;
  // nullopt when the ledger does not hold it, or after a failure (failed set).
  std::optional<Entry> ReadEntry(std::uint32_t suffix, bool& failed);
  LedgerResult<Stats> ReadStats();
  // The entry of a suffix the operator's word is about; NotInLedger when the ledger does not
  // hold it.
  LedgerResult<Entry> HeldEntry(std::uint32_t suffix);
  // The range into `range` (nullopt: none yet); false on failure.
  bool ReadRange(std::optional<Bounds>& range);
  // Keeps free_spans true to a suffix that stops being free (Take) or becomes free (Give);
  // both do nothing where there is nothing to do. False on failure.
  bool TakeFromSpans(std::uint32_t suffix);
  bool GiveToSpans(std::uint32_t suffix);
  // Adds a job row for `suffix` and gives the suffix to it as reserved.
  LedgerResult<Reservation> Reserve(std::uint32_t suffix, const JobRecord& job,
                                    std::string_view prior_state,
                                    std::optional<std::int64_t> prior_job, bool insert_row);
  // Adds a job's row: a MAC job's with its suffix and what the suffix was before, a write
  // job's without (suffix nullopt). The job's number, or nullopt on failure.
  std::optional<std::int64_t> InsertJob(const JobRecord& job, std::optional<std::uint32_t> suffix,
                                        std::string_view prior_state,
                                        std::optional<std::int64_t> prior_job);
  // Reserves the lowest free suffix of the range inside the caller's transaction.
  LedgerResult<Reservation> ReserveLowest(const JobRecord& job);

  std::mutex mutex_;  // one connection, one transaction at a time
  // Held by pointer so that the Database keeps its address when ownership moves in from
  // OpenSqliteLedger; a Statement refers to it by that address.
  std::unique_ptr<Database> db_;
};

// Reads a row laid out as kEntryColumns. NULL texts, such as the end of a job still running, come
// out as "". A state name that is not known counts as reserved, so the entry does not look free.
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

// Needs the single row of ledger_range: finding no row counts as a failure, while a row with NULL
// bounds is a success that leaves `range` empty.
bool SqliteLedger::ReadRange(std::optional<Bounds>& range) {
  auto select = Prepare("SELECT low, high FROM ledger_range");
  if (!select || !select->Step()) return false;
  range.reset();
  if (!select->IsNull(0))
    range = Bounds{static_cast<std::uint32_t>(select->Int(0)),
                   static_cast<std::uint32_t>(select->Int(1))};
  return true;
}

// nullopt has two meanings, so callers must look at `failed` before the result. For range 100 to
// 199, suffix 150 without a row gives a fresh in-range Entry, while 250 without a row gives
// nullopt with `failed` false.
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
  std::optional<Bounds> range;
  if (!failed) failed = !ReadRange(range);
  if (failed || !range || !range->Holds(suffix)) return std::nullopt;
  Entry untouched;
  untouched.suffix = SuffixFromValue(suffix);
  untouched.in_range = true;
  return untouched;
}

LedgerResult<Stats> SqliteLedger::ReadStats() {
  auto select = Prepare(
      "SELECT r.low, r.high, (SELECT n FROM state_counts WHERE state = 'free'),"
      " (SELECT n FROM state_counts WHERE state = 'reserved'),"
      " (SELECT n FROM state_counts WHERE state = 'used'),"
      " (SELECT n FROM state_counts WHERE state = 'possibly written') FROM ledger_range r");
  if (!select || !select->Step()) return Storage();
  Stats stats;
  if (!select->IsNull(0)) {
    stats.range = Range{SuffixFromValue(static_cast<std::uint32_t>(select->Int(0))),
                        SuffixFromValue(static_cast<std::uint32_t>(select->Int(1)))};
    stats.free = select->Int(2);
  }
  stats.reserved = select->Int(3);
  stats.used = select->Int(4);
  stats.possibly_written = select->Int(5);
  return {Status::Ok, stats, {}, {}};
}

// Looks for the last span starting at or below the suffix, the only one that can contain it, since
// spans do not overlap. Taking 15 from 10..20 leaves 10..14 and 16..20; taking 10 leaves 11..20;
// taking 10 from 10..10 leaves nothing.
bool SqliteLedger::TakeFromSpans(std::uint32_t suffix) {
  auto span = Prepare("SELECT low, high FROM free_spans WHERE low <= ?1 ORDER BY low DESC LIMIT 1");
  if (!span) return false;
  span->Bind(1, suffix);
  if (!span->Step()) return !span->Failed();
  const std::int64_t low = span->Int(0);
  const std::int64_t high = span->Int(1);
  // The span ends before the suffix, so the suffix is not free or lies outside the range: nothing
  // to take.
  if (high < suffix) return true;
  auto drop = Prepare("DELETE FROM free_spans WHERE low = ?1");
  auto add = Prepare("INSERT INTO free_spans (low, high) VALUES (?1, ?2)");
  if (!drop || !add) return false;
  // The old span goes first, because the left remainder is inserted under the same primary key,
  // low.
  drop->Bind(1, low);
  if (!drop->Run()) return false;
  if (low < suffix) {
    add->Bind(1, low).Bind(2, suffix - 1);
    if (!add->Run()) return false;
    // A statement that has run must be reset before SQLite accepts new parameters for it.
    add->Reset();
  }
  if (suffix < high) {
    add->Bind(1, suffix + 1).Bind(2, high);
    if (!add->Run()) return false;
  }
  return true;
}

// The reverse of TakeFromSpans. With spans 10..14 and 16..20, giving back 15 takes low = 10 from
// the span below and high = 20 from the one above, deletes both and inserts 10..20. Spans that
// touch are merged so that a run of free suffixes stays one row.
bool SqliteLedger::GiveToSpans(std::uint32_t suffix) {
  std::optional<Bounds> range;
  if (!ReadRange(range)) return false;
  // A suffix outside the range may become free, but it gets no span: otherwise ReserveLowest would
  // hand it out.
  if (!range || !range->Holds(suffix)) return true;
  // Joined with the span that ends just below and the one that starts just above.
  std::int64_t low = suffix;
  std::int64_t high = suffix;
  auto below =
      Prepare("SELECT low, high FROM free_spans WHERE low <= ?1 ORDER BY low DESC LIMIT 1");
  auto above = Prepare("SELECT high FROM free_spans WHERE low = ?1");
  auto drop = Prepare("DELETE FROM free_spans WHERE low = ?1");
  if (!below || !above || !drop) return false;
  below->Bind(1, suffix);
  if (below->Step()) {
    if (below->Int(1) >= suffix) return true;  // free already
    if (below->Int(1) == std::int64_t{suffix} - 1) {
      low = below->Int(0);
      drop->Bind(1, low);
      if (!drop->Run()) return false;
      drop->Reset();
    }
  } else if (below->Failed()) {
    return false;
  }
  // Above the highest suffix this looks for 16777216, which no row can hold, so no span is found
  // and `high` stays as it is.
  above->Bind(1, suffix + 1);
  if (above->Step()) {
    high = above->Int(0);
    drop->Bind(1, suffix + 1);
    if (!drop->Run()) return false;
  } else if (above->Failed()) {
    return false;
  }
  auto add = Prepare("INSERT INTO free_spans (low, high) VALUES (?1, ?2)");
  if (!add) return false;
  add->Bind(1, low).Bind(2, high);
  return add->Run();
}

// Replaces the range unless that would leave out a suffix of the old range that is not free.
// Changing 100..199 to 150..250 while 120 is used returns RangeDropsEntry with the entry of 120,
// the lowest such suffix, and changes nothing.
LedgerResult<Stats> SqliteLedger::SetRange(const Range& range) {
  const std::uint32_t first = SuffixValue(range.first);
  const std::uint32_t last = SuffixValue(range.last);
  if (first > last) return Failure{Status::BadRange, {}, {}};
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  std::optional<Bounds> old;
  if (!ReadRange(old)) return Storage();
  if (old) {
    auto dropped = Prepare(
        "SELECT suffix FROM suffixes WHERE state != 'free' AND suffix BETWEEN ?1 AND ?2"
        " AND (suffix < ?3 OR suffix > ?4) ORDER BY suffix LIMIT 1");
    if (!dropped) return Storage();
    // Only suffixes inside the old range are tested. One typed from outside it was never covered,
    // so it does not block the change.
    dropped->Bind(1, old->low).Bind(2, old->high).Bind(3, first).Bind(4, last);
    if (dropped->Step()) {
      bool failed = false;
      auto entry = ReadEntry(static_cast<std::uint32_t>(dropped->Int(0)), failed);
      if (failed) return Storage();
      return Failure{Status::RangeDropsEntry, {}, entry};
    }
    if (dropped->Failed()) return Storage();
  }
  auto set = Prepare("UPDATE ledger_range SET low = ?1, high = ?2");
  if (!set) return Storage();
  set->Bind(1, first).Bind(2, last);
  // The spans are made anew from the suffix states. For range 10..20 with 12 and 13 taken,
  // kFillSpans lines up 9, 12, 13 and 21; the gaps between neighbours are 10..11, 13..12 (empty,
  // dropped) and 14..20. The last value has no neighbour, so its high is NULL and it is dropped
  // too.
  if (!set->Run() || !db_->Execute("DELETE FROM free_spans") || !db_->Execute(kFillSpans))
    return Storage();
  // Read before the commit, so that the counts describe exactly this change and a failure to read
  // them still undoes it.
  LedgerResult<Stats> stats = ReadStats();
  if (!stats.ok() || !transaction.Commit()) return Storage();
  return stats;
}

LedgerResult<std::int64_t> SqliteLedger::ListEach(const RowVisitor<Entry>& visit) {
  std::lock_guard lock(mutex_);
  auto select = Prepare(std::string("SELECT ")
                            .append(kEntryColumns)
                            .append(kEntryFrom)
                            .append(" WHERE s.job IS NOT NULL ORDER BY s.suffix"));
  if (!select) return Storage();
  return Visited(*select, [&](const Statement& row) { return visit(EntryFromRow(row)); });
}

LedgerResult<Stats> SqliteLedger::GetStats() {
  std::lock_guard lock(mutex_);
  return ReadStats();
}

// A suffix the ledger does not hold is no error here: the status is Ok and the value is empty.
LedgerResult<std::optional<Entry>> SqliteLedger::Find(const MacSuffix& suffix) {
  std::lock_guard lock(mutex_);
  bool failed = false;
  auto entry = ReadEntry(SuffixValue(suffix), failed);
  if (failed) return Storage();
  return {Status::Ok, entry, {}, {}};
}

LedgerResult<Entry> SqliteLedger::HeldEntry(std::uint32_t suffix) {
  bool failed = false;
  std::optional<Entry> entry = ReadEntry(suffix, failed);
  if (failed) return Storage();
  if (!entry) return Failure{Status::NotInLedger, {}, {}};
  return {Status::Ok, *entry, {}, {}};
}

LedgerResult<Entry> SqliteLedger::Release(const MacSuffix& suffix, bool force) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  const std::uint32_t value = SuffixValue(suffix);
  LedgerResult<Entry> entry = HeldEntry(value);
  if (!entry.ok()) return entry;
  if (entry.value.state == EntryState::Used) return Failure{Status::StillUsed, {}, entry.value};
  if (entry.value.state == EntryState::Reserved && !force)
    return Failure{Status::StillReserved, {}, entry.value};
  if (entry.value.state == EntryState::Free) return entry;
  auto update = Prepare("UPDATE suffixes SET state = 'free' WHERE suffix = ?1");
  if (!update) return Storage();
  update->Bind(1, value);
  if (!update->Run() || !GiveToSpans(value) || !transaction.Commit()) return Storage();
  entry.value.state = EntryState::Free;
  return entry;
}

LedgerResult<Entry> SqliteLedger::MarkUsed(const MacSuffix& suffix, const JobInfo& by,
                                           std::string_view reason) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  const std::uint32_t value = SuffixValue(suffix);
  LedgerResult<Entry> entry = HeldEntry(value);
  if (!entry.ok() || entry.value.state == EntryState::Used) return entry;
  if (entry.value.state == EntryState::Free) return Failure{Status::StillFree, {}, entry.value};
  // The word's record, after the job that held the suffix.
  auto holder = Prepare(
      "SELECT s.state, s.job, COALESCE(j.board, '') FROM suffixes s LEFT JOIN jobs j"
      " ON j.id = s.job WHERE s.suffix = ?1");
  if (!holder) return Storage();
  holder->Bind(1, value);
  if (!holder->Step()) return Storage();
  const std::string prior_state = holder->Text(0);
  std::optional<std::int64_t> prior_job;
  if (!holder->IsNull(1)) prior_job = holder->Int(1);
  JobRecord word = MacJob(by);
  word.board = holder->Text(2);
  holder.reset();
  const std::optional<std::int64_t> id = InsertJob(word, value, prior_state, prior_job);
  auto ended = Prepare("UPDATE jobs SET ended = started, outcome = ?2, code = ?3 WHERE id = ?1");
  auto used = Prepare("UPDATE suffixes SET state = 'used', job = ?2 WHERE suffix = ?1");
  if (!id || !ended || !used) return Storage();
  ended->Bind(1, *id).Bind(2, reason).Bind(3, kMarkedUsedCode);
  used->Bind(1, value).Bind(2, *id);
  if (!ended->Run() || !used->Run()) return Storage();
  entry = HeldEntry(value);
  if (!entry.ok() || !transaction.Commit()) return Storage();
  return entry;
}

// The presence of `suffix` decides the kind, not job.kind, so that kind, suffix and prior_state
// agree as the check on the jobs table demands. The start time is taken here and not from the
// caller.
std::optional<std::int64_t> SqliteLedger::InsertJob(const JobRecord& job,
                                                    std::optional<std::uint32_t> suffix,
                                                    std::string_view prior_state,
                                                    std::optional<std::int64_t> prior_job) {
  auto insert = Prepare(kInsertJob);
  if (!insert) return std::nullopt;
  if (suffix) {
    insert->Bind(1, *suffix).Bind(6, prior_state);
  } else {
    insert->BindNull(1).BindNull(6);
  }
  insert->Bind(2, job.station.port).Bind(3, job.station.host).Bind(4, job.station.user);
  insert->Bind(5, NowUtc());
  if (prior_job)
    insert->Bind(7, *prior_job);
  else
    insert->BindNull(7);
  insert->Bind(8, KindName(suffix ? JobKind::Mac : JobKind::Write)).Bind(9, job.board);
  insert->Bind(10, job.file);
  if (job.image_size)
    insert->Bind(11, *job.image_size);
  else
    insert->BindNull(11);
  insert->Bind(12, job.image_sha256).Bind(13, job.port_stable).Bind(14, job.bit_rate);
  insert->Bind(15, job.tool_version);
  if (!insert->Step()) return std::nullopt;
  const std::int64_t id = insert->Int(0);
  // The row returned by RETURNING leaves the insert unfinished. Stepping it to its end brings out
  // a late failure and keeps the statement from holding up the commit.
  if (!insert->Run()) return std::nullopt;
  return id;
}

// Leaves the spans alone: the caller has already taken the suffix out of them. `insert_row` must
// say truly whether the suffix lacks a row, since an INSERT over an existing row fails on the
// primary key and an UPDATE without one changes nothing.
LedgerResult<Reservation> SqliteLedger::Reserve(std::uint32_t suffix, const JobRecord& job,
                                                std::string_view prior_state,
                                                std::optional<std::int64_t> prior_job,
                                                bool insert_row) {
  // The job comes first because the suffix row refers to its id, which the foreign key checks.
  const std::optional<std::int64_t> id = InsertJob(job, suffix, prior_state, prior_job);
  if (!id) return Storage();
  auto take = Prepare(insert_row ? "INSERT INTO suffixes(suffix, state, job)"
                                   " VALUES (?1, 'reserved', ?2)"
                                 : "UPDATE suffixes SET state = 'reserved', job = ?2"
                                   " WHERE suffix = ?1");
  if (!take) return Storage();
  take->Bind(1, suffix).Bind(2, *id);
  if (!take->Run()) return Storage();
  return {Status::Ok, Reservation{SuffixFromValue(suffix), *id}, {}, {}};
}

// The lowest free suffix is the low end of the first span, so no search through the suffixes is
// needed. With spans 10..11 and 15..15, three calls give 10, 11 and 15; a fourth finds no span.
LedgerResult<Reservation> SqliteLedger::ReserveLowest(const JobRecord& job) {
  auto lowest = Prepare("SELECT low, high FROM free_spans ORDER BY low LIMIT 1");
  if (!lowest) return Storage();
  if (!lowest->Step()) {
    if (lowest->Failed()) return Storage();
    std::optional<Bounds> range;
    if (!ReadRange(range)) return Storage();
    // No span left means Exhausted when a range is set and NoRange when none was ever set.
    return Failure{range ? Status::Exhausted : Status::NoRange, {}, {}};
  }
  const auto suffix = static_cast<std::uint32_t>(lowest->Int(0));
  // A span of one suffix is deleted; a longer one has its low end moved up, so 10..11 becomes
  // 11..11.
  const bool last_of_span = lowest->Int(1) == lowest->Int(0);
  // Ends the read of free_spans before the statement below changes that table.
  lowest.reset();
  auto shrink = Prepare(last_of_span ? "DELETE FROM free_spans WHERE low = ?1"
                                     : "UPDATE free_spans SET low = low + 1 WHERE low = ?1");
  auto current = Prepare("SELECT state, job FROM suffixes WHERE suffix = ?1");
  if (!shrink || !current) return Storage();
  shrink->Bind(1, suffix);
  current->Bind(1, suffix);
  if (!shrink->Run()) return Storage();
  const bool known = current->Step();
  if (current->Failed()) return Storage();
  // Spans and states disagree. Giving up here leaves the transaction uncommitted, which also
  // undoes the shrink, and the taken suffix is not handed out.
  if (known && current->Text(0) != StateName(EntryState::Free))
    return Failure{Status::StorageError, Why{Fault::SpanNotFree}, {}};
  std::optional<std::int64_t> prior_job;
  // A free suffix can still carry the number of its last job; the new job's row keeps it as
  // prior_job.
  if (known && !current->IsNull(1)) prior_job = current->Int(1);
  current.reset();
  return Reserve(suffix, job, "free", prior_job, !known);
}

LedgerResult<Reservation> SqliteLedger::ReserveNext(const JobRecord& job) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  LedgerResult<Reservation> reserved = ReserveLowest(job);
  // Without the commit, when either step failed, the transaction's destructor undoes the
  // reservation.
  if (reserved.ok() && !transaction.Commit()) return Storage();
  return reserved;
}

// Gives all jobs a suffix or none. ReserveLowest sees the spans already shrunk for the jobs
// before, so the suffixes differ and rise in the order of `jobs`. An empty list succeeds with an
// empty result.
LedgerResult<std::vector<Reservation>> SqliteLedger::ReserveNextMany(
    const std::vector<JobRecord>& jobs) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  LedgerResult<std::vector<Reservation>> reserved;
  for (const JobRecord& job : jobs) {
    LedgerResult<Reservation> one = ReserveLowest(job);
    if (!one.ok()) return Failure{one.status, one.detail, one.entry};  // all rolled back
    reserved.value.push_back(one.value);
  }
  if (!transaction.Commit()) return Storage();
  return reserved;
}

// Reserves a suffix chosen by the caller, in the range or not. With allow_duplicate it may be one
// already taken: if job 4 left it used and job 9 types it again, the suffix becomes reserved for
// job 9, and job 9's row keeps "used" and 4, so that FinishAt can put them back if nothing is
// sent.
LedgerResult<Reservation> SqliteLedger::RecordTyped(const MacSuffix& suffix, const JobRecord& job,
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
  // Any state other than free is refused here; "possibly written" is reported as AlreadyUsed,
  // since only a reserved suffix gives AlreadyReserved.
  if (!allow_duplicate && state != EntryState::Free) {
    bool failed = false;
    auto entry = ReadEntry(value, failed);
    if (failed) return Storage();
    return Failure{
        state == EntryState::Reserved ? Status::AlreadyReserved : Status::AlreadyUsed, {}, entry};
  }
  // Only a free suffix can lie in a span. For one outside the range this finds nothing to take and
  // succeeds.
  if (state == EntryState::Free && !TakeFromSpans(value)) return Storage();
  LedgerResult<Reservation> reserved = Reserve(value, job, prior_state, prior_job, !known);
  if (reserved.ok() && !transaction.Commit()) return Storage();
  return reserved;
}

// Ends the job and settles its suffix in one transaction. Repeating the call for an ended job
// changes nothing and returns Ok with the suffix's present state, which lets a caller send an end
// again when it does not know whether the first one arrived.
LedgerResult<EntryState> SqliteLedger::FinishAt(const Reservation& reservation, JobEnd end,
                                                const JobClose& close, std::string_view ended_at) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  const std::uint32_t value = SuffixValue(reservation.suffix);
  // The condition `ended IS NULL` makes this update the test as well: it returns a row only for
  // the call that really ends the job, with what the suffix was before.
  auto ended = Prepare(
      "UPDATE jobs SET ended = ?2, outcome = ?3, code = ?4, device_byte = ?5"
      " WHERE id = ?1 AND kind = 'mac' AND ended IS NULL RETURNING prior_state, prior_job");
  if (!ended) return Storage();
  ended->Bind(1, reservation.job).Bind(2, ended_at).Bind(3, close.text).Bind(4, close.code);
  if (close.device_byte)
    ended->Bind(5, std::int64_t{*close.device_byte});
  else
    ended->BindNull(5);
  if (!ended->Step()) {
    if (ended->Failed()) return Storage();
    // Ended before: its end stands. Unknown: nothing to end.
    auto known = Prepare("SELECT 1 FROM jobs WHERE id = ?1 AND kind = 'mac'");
    if (!known) return Storage();
    known->Bind(1, reservation.job);
    if (!known->Step()) {
      if (known->Failed()) return Storage();
      return Failure{Status::StorageError, Why{Fault::UnknownJob, {}, {}, reservation.job}, {}};
    }
    bool failed = false;
    const std::optional<Entry> entry = ReadEntry(value, failed);
    if (failed || !entry) return Storage();
    return {Status::Ok, entry->state, {}, {}};
  }
  // The columns are copied before Run, which steps past the row they belong to.
  const std::string prior_state = ended->Text(0);
  std::optional<std::int64_t> prior_job;
  if (!ended->IsNull(1)) prior_job = ended->Int(1);
  if (!ended->Run()) return Storage();

  std::optional<Statement> update;
  switch (end) {
    // Applies whoever holds the suffix now, even after a release, because the device has received
    // it.
    case JobEnd::Succeeded:
      update =
          Prepare("UPDATE suffixes SET state = 'used', job = ?2 WHERE suffix = ?1 RETURNING state");
      break;
    case JobEnd::FailedAfterFirstRecord:
      // A suffix that another job wrote stays used.
      update = Prepare(
          "UPDATE suffixes SET state = 'possibly written', job = ?2"
          " WHERE suffix = ?1 AND state != 'used' RETURNING state");
      break;
    case JobEnd::FailedBeforeFirstRecord:
      // Back to the state before, while still held. A suffix that was free shows this job (its
      // last attempt); one that was not keeps the job that made it so.
      update = Prepare(
          "UPDATE suffixes SET state = ?3, job = ?4 WHERE suffix = ?1 AND job = ?2"
          " AND state = 'reserved' RETURNING state");
      break;
  }
  if (!update) return Storage();
  update->Bind(1, value).Bind(2, reservation.job);
  // Two cases: job 7 took a free suffix, so the row becomes free with job 7; job 9 typed one that
  // job 4 had used, so it becomes used with job 4 again. A state without a known job gets NULL.
  if (end == JobEnd::FailedBeforeFirstRecord) {
    update->Bind(3, prior_state);
    if (prior_state == StateName(EntryState::Free))
      update->Bind(4, reservation.job);
    else if (prior_job)
      update->Bind(4, *prior_job);
    else
      update->BindNull(4);
  }
  // The suffix may have been free meanwhile (released): it leaves the spans when it stops
  // being free, and joins them when it is given back.
  const bool changed = update->Step();
  // No row without a failure means the conditions did not match, for example because the suffix
  // was released and reserved for another job meanwhile. It then stays as it is, though the job's
  // end is still recorded.
  if (update->Failed()) return Storage();
  const bool now_free = changed && update->Text(0) == StateName(EntryState::Free);
  if (changed && !update->Run()) return Storage();
  // Runs for every changed suffix, since both helpers do nothing when the spans already agree, as
  // with a reserved suffix that becomes used.
  if (changed && !(now_free ? GiveToSpans(value) : TakeFromSpans(value))) return Storage();
  bool failed = false;
  const std::optional<Entry> entry = ReadEntry(value, failed);
  if (failed || !entry || !transaction.Commit()) return Storage();
  // The state read back from the table, which can differ from what `end` suggests when the suffix
  // was not changed.
  return {Status::Ok, entry->state, {}, {}};
}

// Passing no suffix makes this a write job; neither suffixes nor free_spans are touched.
LedgerResult<std::int64_t> SqliteLedger::StartJob(const JobRecord& job) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  const std::optional<std::int64_t> id = InsertJob(job, std::nullopt, {}, std::nullopt);
  if (!id || !transaction.Commit()) return Storage();
  return {Status::Ok, *id, {}, {}};
}

// The value tells whether this call ended the job: true if it did, false if an earlier end stands.
// An unknown number, or that of a MAC job, is a StorageError with UnknownJob.
LedgerResult<bool> SqliteLedger::FinishJob(std::int64_t job, const JobClose& close,
                                           std::string_view ended) {
  std::lock_guard lock(mutex_);
  WriteTransaction transaction(*db_);
  if (!transaction.begun()) return Storage();
  auto end = Prepare(
      "UPDATE jobs SET ended = ?2, outcome = ?3, code = ?4, device_byte = ?5"
      " WHERE id = ?1 AND kind = 'write' AND ended IS NULL");
  auto known = Prepare("SELECT ended IS NULL FROM jobs WHERE id = ?1 AND kind = 'write'");
  if (!end || !known) return Storage();
  known->Bind(1, job);
  if (!known->Step()) {
    if (known->Failed()) return Storage();
    return Failure{Status::StorageError, Why{Fault::UnknownJob, {}, {}, job}, {}};
  }
  // The write lock is held from here to the update, so no other connection can end the job in
  // between.
  const bool running = known->Int(0) != 0;
  known.reset();
  if (!running) return {Status::Ok, false, {}, {}};  // its end stands
  end->Bind(1, job).Bind(2, ended).Bind(3, close.text).Bind(4, close.code);
  if (close.device_byte)
    end->Bind(5, std::int64_t{*close.device_byte});
  else
    end->BindNull(5);
  if (!end->Run() || !transaction.Commit()) return Storage();
  return {Status::Ok, true, {}, {}};
}

// Reads a row laid out as kJobRowColumns. A job still running has NULL in `ended`, which becomes
// ""; NULL in image size, suffix or device byte leaves the field unset, so that it differs from a
// stored 0.
JobRow JobRowFrom(const Statement& row) {
  JobRow job;
  job.id = row.Int(0);
  job.record.kind = KindFromName(row.Text(1)).value_or(JobKind::Mac);
  job.record.board = row.Text(2);
  job.record.file = row.Text(3);
  if (!row.IsNull(4)) job.record.image_size = row.Int(4);
  job.record.image_sha256 = row.Text(5);
  job.record.station = {row.Text(6), row.Text(7), row.Text(8)};
  job.record.port_stable = row.Text(9);
  job.record.bit_rate = row.Int(10);
  job.record.tool_version = row.Text(11);
  if (!row.IsNull(12)) job.mac = SuffixFromValue(static_cast<std::uint32_t>(row.Int(12)));
  job.started = row.Text(13);
  job.ended = row.Text(14);
  job.close.code = row.Text(15);
  if (!row.IsNull(16)) job.close.device_byte = static_cast<std::uint8_t>(row.Int(16));
  job.close.text = row.Text(17);
  return job;
}

LedgerResult<std::int64_t> SqliteLedger::JobsEach(const JobFilter& filter,
                                                  const RowVisitor<JobRow>& visit) {
  std::lock_guard lock(mutex_);
  // Only the fields that are set are compared (the others' parameters only stand in the
  // text), so that a board's jobs come through jobs_board and the jobs since a time through
  // jobs_started.
  auto select = Prepare(
      std::string("SELECT ")
          .append(kJobRowColumns)
          .append(" FROM jobs WHERE ")
          .append(filter.board.empty() ? "?1 IS NULL" : "board = ?1")
          .append(filter.port.empty() ? " AND ?2 IS NULL" : " AND (port = ?2 OR port_stable = ?2)")
          .append(filter.since.empty() ? " AND ?3 IS NULL" : " AND started >= ?3")
          .append(filter.code.empty() ? " AND ?4 IS NULL" : " AND code = ?4")
          .append(" ORDER BY started, id"));
  if (!select) return Storage();
  const std::string* fields[] = {&filter.board, &filter.port, &filter.since, &filter.code};
  for (int i = 0; i < 4; ++i) {
    if (fields[i]->empty())
      select->BindNull(i + 1);
    else
      select->Bind(i + 1, *fields[i]);
  }
  return Visited(*select, [&](const Statement& row) { return visit(JobRowFrom(row)); });
}

LedgerResult<std::vector<DayStats>> SqliteLedger::DailyStats() {
  return Days(std::nullopt);
}

LedgerResult<std::vector<DayStats>> SqliteLedger::DailyStatsFrom(std::string_view first_day) {
  return Days(first_day);
}

LedgerResult<std::vector<DayStats>> SqliteLedger::Days(std::optional<std::string_view> first_day) {
  std::lock_guard lock(mutex_);
  // From a day on: only its rows and the later ones are read.
  auto select = Prepare(std::string("SELECT day, host, jobs, first_attempts, first_passed"
                                    " FROM day_stats")
                            .append(first_day ? " WHERE day >= ?1" : "")
                            .append(" ORDER BY day, host"));
  if (!select) return Storage();
  if (first_day) select->Bind(1, *first_day);
  LedgerResult<std::vector<DayStats>> days;
  while (select->Step())
    days.value.push_back(
        {select->Text(0), select->Text(1), select->Int(2), select->Int(3), select->Int(4)});
  if (select->Failed()) return Storage();
  return days;
}

// The jobs table of this version in place of an older one's, its rows kept.
bool RebuildJobs(Database& db, const MigrationProbe& probe, int& step) {
  // Runs inside the transaction of the caller, which undoes a rebuild that stops half way.
  const std::string create = std::string("CREATE TABLE jobs_v3 ").append(kJobsColumns);
  // The order matters: the rows are copied before the old table is dropped, the drop frees the
  // name for the rename, and the indexes come last because they name `jobs`.
  for (const std::string_view statement :
       {std::string_view(create), kCopyOldJobs, std::string_view("DROP TABLE jobs"),
        std::string_view("ALTER TABLE jobs_v3 RENAME TO jobs"), kJobsIndexes}) {
    if (!db.Execute(statement)) return false;
    if (probe && !probe(++step)) return false;
  }
  return true;
}

// The old jobs that ended without a code get the one `outcomes` reads from their closing text:
// each text once, then every job that ended with it. False on failure.
bool CodesFromTexts(Database& db, const OutcomeReader& outcomes) {
  if (!outcomes) return true;
  auto texts = db.Prepare(
      "SELECT DISTINCT outcome FROM jobs WHERE code = '' AND ended IS NOT NULL"
      " AND outcome IS NOT NULL");
  if (!texts) return false;
  std::vector<std::string> found;
  while (texts->Step()) found.push_back(texts->Text(0));
  if (texts->Failed()) return false;
  texts.reset();
  auto name = db.Prepare(
      "UPDATE jobs SET code = ?1, device_byte = ?2 WHERE code = '' AND ended IS NOT NULL"
      " AND outcome = ?3");
  if (!name) return false;
  for (const std::string& text : found) {
    const std::optional<JobClose> read = outcomes(text);
    if (!read || read->code.empty()) continue;
    name->Bind(1, read->code).Bind(3, text);
    if (read->device_byte)
      name->Bind(2, std::int64_t{*read->device_byte});
    else
      name->BindNull(2);
    if (!name->Run()) return false;
    name->Reset();
  }
  return true;
}

// Brings a file of an older version up to this one, under the write lock. False on failure.
// Version 1 and 2 files get this version's jobs table; foreign keys are off meanwhile, so that
// the table the suffixes point to can be swapped. Every statement is shown to `probe`.
bool Migrate(Database& db, std::int64_t from, const MigrationProbe& probe,
             const OutcomeReader& outcomes) {
  int step = 0;
  auto run = [&](std::string_view sql) { return db.Execute(sql) && (!probe || probe(++step)); };
  if (from == 0 && !(run(std::string("CREATE TABLE jobs ").append(kJobsColumns)) &&
                     run(kJobsIndexes) && run(kSuffixesTable)))
    return false;
  if (from < 2 && !run(kRangeTables)) return false;
  if (from == 0 && !run("INSERT INTO ledger_range (one) VALUES (1)")) return false;
  if (from == 1 && !(run(kFromVersion1) && run(kFillSpans))) return false;
  if (from > 0 && from < 3 &&
      !(RebuildJobs(db, probe, step) && run(kOldJobsThatWrote) && CodesFromTexts(db, outcomes) &&
        (!probe || probe(++step))))
    return false;
  if (!(run(kCountTables) && run(DayTriggers()) && run(kFillCounts))) return false;
  return run("PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion));
}

// The file in WAL mode; false on failure. Switching a file of the old journal takes it whole
// for a moment: two programs that open it at once may each hold the read lock the other's
// switch must wait out, and SQLite then says "busy" at once instead of waiting. The one told
// so tries again, within the busy time-out.
bool SwitchToWal(Database& db, int busy_timeout_ms) {
  constexpr int kBusy = 5;  // SQLITE_BUSY, the primary result code
  constexpr auto kPause = std::chrono::milliseconds(20);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
  for (;;) {
    {
      auto wal = db.Prepare("PRAGMA journal_mode = WAL");
      if (wal && wal->Step()) return wal->Text(0) == "wal";
    }
    if ((db.error().number & 0xFF) != kBusy || std::chrono::steady_clock::now() >= until)
      return false;
    db.ClearError();
    std::this_thread::sleep_for(kPause);
  }
}

// SQLite's integrity check of the whole file (every page, every index against its table):
// nullopt when it says "ok", else its first finding. A check that failed on a damaged page
// found that. Sets `failed` when the check could not run for another reason.
std::optional<Why> Damage(Database& db, bool& failed) {
  failed = false;
  auto check = db.Prepare("PRAGMA integrity_check(1)");
  if (check && check->Step()) {
    const std::string found = check->Text(0);
    if (found == "ok") return std::nullopt;
    return Why{Fault::Damaged, {}, found};
  }
  if (IsDamage(db.error())) return Why{Fault::Damaged, {}, db.error().words};
  failed = true;
  return std::nullopt;
}

// A free span that holds a suffix that is not free: the lowest such suffix, or nullopt.
// Sets `failed` on failure.
std::optional<Why> SpanFault(Database& db, bool& failed) {
  auto taken = db.Prepare(
      "SELECT s.suffix FROM free_spans f JOIN suffixes s ON s.suffix BETWEEN f.low AND f.high"
      " WHERE s.state != 'free' ORDER BY s.suffix LIMIT 1");
  failed = !taken;
  if (failed) return std::nullopt;
  if (taken->Step()) return Why{Fault::SpanNotFree, {}, {}, taken->Int(0)};
  failed = taken->Failed();
  return std::nullopt;
}

LedgerResult<std::optional<Why>> SqliteLedger::Check() {
  std::lock_guard lock(mutex_);
  bool failed = false;
  std::optional<Why> found = Damage(*db_, failed);
  if (!failed && !found) found = SpanFault(*db_, failed);
  if (failed) return Storage();
  return {Status::Ok, found, {}, {}};
}

}  // namespace

LedgerResult<std::unique_ptr<Ledger>> OpenSqliteLedger(const std::string& path, int busy_timeout_ms,
                                                       const MigrationProbe& probe,
                                                       const OutcomeReader& outcomes) {
  auto db = std::make_unique<Database>(path, busy_timeout_ms);
  if (!db->ok()) return Failure{Status::CannotOpen, db->error(), {}};
  // A file that is not a database fails here, at its first read.
  auto version = db->Prepare("PRAGMA user_version");
  if (!version || !version->Step()) return Failure{Status::CannotOpen, db->error(), {}};
  if (version->Int(0) > kSqliteSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
  const bool current = version->Int(0) == kSqliteSchemaVersion;
  const std::int64_t version_found = version->Int(0);
  version->Reset();
  // An ordinary open reads no more than it needs: a damaged page fails the read that meets it
  // (Storage()), and `ledger check` reads them all. A file that is to be upgraded is checked
  // whole first, so that the upgrade never copies damage into the new tables.
  if (!current && version_found > 0) {
    bool failed = false;
    const std::optional<Why> damage = Damage(*db, failed);
    if (failed) return Failure{Status::CannotOpen, db->error(), {}};
    if (damage) return Failure{Status::CannotOpen, *damage, {}};
  }
  if (!SwitchToWal(*db, busy_timeout_ms)) return Failure{Status::CannotOpen, db->error(), {}};
  if (!current) {
    // Creates or upgrades the schema once: the version is read again under the write lock.
    WriteTransaction transaction(*db);
    if (!transaction.begun() || !version->Step())
      return Failure{Status::StorageError, db->error(), {}};
    const std::int64_t found = version->Int(0);
    version.reset();
    if (found > kSqliteSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
    if (found < kSqliteSchemaVersion &&
        (!Migrate(*db, found, probe, outcomes) || !transaction.Commit()))
      return Failure{Status::StorageError, db->error(), {}};
    // The rows version 1 kept for every free suffix leave their pages empty: the file gives
    // them back. Only a tidy-up: a file another process holds stays as big as it was.
    if (found == 1 && !db->Execute("VACUUM")) db->ClearError();
  }
  if (!db->Execute("PRAGMA foreign_keys = ON")) return Failure{Status::CannotOpen, db->error(), {}};
  return {Status::Ok, std::make_unique<SqliteLedger>(std::move(db)), {}, {}};
}

}  // namespace qm::ledger
