#include "ledger/sqlite_ledger.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ledger/ledger_engine.h"
#include "ledger/ledger_sql.h"
#include "ledger/ledger_store.h"
#include "ledger/schema_upgrade.h"
#include "ledger/sqlite_db.h"

namespace qm::ledger {

namespace {

constexpr int kSqliteBusy = 5;  // SQLITE_BUSY, the primary result code of a busy file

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
  verified INTEGER CHECK (verified IN (0, 1)),
  device_total INTEGER CHECK (device_total BETWEEN 0 AND 4294967295),
  operator_id TEXT NOT NULL DEFAULT '',
  station_name TEXT NOT NULL DEFAULT '',
  slot INTEGER,
  erased INTEGER CHECK (erased BETWEEN 0 AND 3),
  written INTEGER CHECK (written BETWEEN 0 AND 3),
  erased_by INTEGER,
  with_firmware INTEGER NOT NULL DEFAULT 0 CHECK (with_firmware IN (0, 1)),
  CHECK ((kind = 'mac') = (suffix IS NOT NULL AND prior_state IS NOT NULL))
);
)sql";
constexpr std::string_view kJobsIndexes =
    "CREATE INDEX jobs_started ON jobs (started, id);"
    " CREATE INDEX jobs_board ON jobs (board, started, id)";
constexpr std::string_view kSuffixesTable = R"sql(
CREATE TABLE suffixes (
  suffix INTEGER PRIMARY KEY CHECK (suffix BETWEEN 0 AND 16777215),
  state TEXT NOT NULL CHECK (state IN ('free', 'reserved', 'used', 'possibly written')),
  job INTEGER REFERENCES jobs(id)
);
)sql";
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
// (see DayStats), kept by DayTriggers (made again through jobs_host_started where a change
// needs it); 'marked_used' is kMarkedUsedCode.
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

// The triggers that keep day_stats. A job's end (its row's `ended` set, its station, start and
// board as they were, neither code the operator's word) adds to its day's row: one job, and
// when it is its board's first of that day there (no board, or no other job of the board that
// started before it, found through jobs_board), a first attempt and, ended ok, one passed. A new
// row adds nothing but its day's row, unless a job of its board there started after it: that
// one may be first no longer. Anything else (a row removed, moved, a code changed after the
// end, a row started before a later one) makes the row of the day and station of the job's row
// as it is now (NEW) or was (OLD) again from that day's jobs there.
std::string DayTriggers() {
  auto with_row = [](std::string sql, std::string_view row) {
    for (std::size_t at = sql.find('@'); at != std::string::npos; at = sql.find('@', at))
      sql.replace(at, 1, row);
    return sql;
  };
  auto recount = [&](std::string_view row) {
    return with_row(
        "  DELETE FROM day_stats WHERE day = substr(@.started, 1, 10) AND host = @.host;\n"
        "  INSERT INTO day_stats (day, host, jobs, first_attempts, first_passed)\n"
        "    SELECT substr(@.started, 1, 10), host, SUM(done), SUM(first AND done),\n"
        "      SUM(first AND done AND code = 'ok')\n"
        "    FROM (SELECT host, code, ended IS NOT NULL AS done, board = '' OR ROW_NUMBER()\n"
        "        OVER (PARTITION BY board ORDER BY started, id) = 1 AS first FROM jobs\n"
        "      WHERE host = @.host AND started >= substr(@.started, 1, 10)\n"
        "        AND started < substr(@.started, 1, 10) || 'U' AND code != 'marked_used')\n"
        "    GROUP BY host;\n",
        row);
  };
  // Another counted job of NEW's board, station and day that started before NEW (`<`) or after:
  // through jobs_board (the unary + keeps the planner off jobs_host_started, which would read
  // the station's whole day).
  auto other_of_board = [](std::string_view order) {
    return std::string(
               "EXISTS (SELECT 1 FROM jobs j WHERE j.board = NEW.board"
               " AND j.started >= substr(NEW.started, 1, 10)"
               " AND j.started < substr(NEW.started, 1, 10) || 'U' AND (j.started, j.id) ") +
           std::string(order) +
           " (NEW.started, NEW.id) AND +j.host = NEW.host AND j.code != 'marked_used')";
  };
  const std::string first = "(NEW.board = '' OR NOT " + other_of_board("<") + ")";
  const std::string ended =
      "OLD.ended IS NULL AND NEW.ended IS NOT NULL AND OLD.host = NEW.host"
      " AND OLD.started = NEW.started AND OLD.board = NEW.board AND OLD.code != 'marked_used'"
      " AND NEW.code != 'marked_used'";
  const std::string later = "NEW.board != '' AND " + other_of_board(">");
  const std::string add =
      "  INSERT OR IGNORE INTO day_stats VALUES (substr(NEW.started, 1, 10), NEW.host, 0, 0, 0);\n"
      "  UPDATE day_stats SET jobs = jobs + 1, first_attempts = first_attempts + " +
      first + ",\n    first_passed = first_passed + (NEW.code = 'ok' AND " + first +
      ")\n  WHERE NEW.ended IS NOT NULL AND day = substr(NEW.started, 1, 10) AND host = "
      "NEW.host;\n";
  return "CREATE TRIGGER job_added AFTER INSERT ON jobs\n"
         "  WHEN NEW.code != 'marked_used' AND NOT (" +
         later + ") BEGIN\n" + add +
         "END;\n"
         "CREATE TRIGGER job_added_before AFTER INSERT ON jobs\n"
         "  WHEN NEW.code != 'marked_used' AND " +
         later + " BEGIN\n" + recount("NEW") +
         "END;\n"
         "CREATE TRIGGER job_ended AFTER UPDATE OF ended ON jobs WHEN " +
         ended + " BEGIN\n" + add +
         "END;\n"
         "CREATE TRIGGER job_changed AFTER UPDATE OF ended, code, board, host, started ON jobs\n"
         "  WHEN NOT (" +
         ended + ") BEGIN\n" + recount("NEW") +
         "END;\n"
         "CREATE TRIGGER job_moved AFTER UPDATE OF host, started ON jobs\n"
         "  WHEN OLD.host != NEW.host OR substr(OLD.started, 1, 10) != substr(NEW.started, 1, 10)"
         " BEGIN\n" +
         recount("OLD") +
         "END;\n"
         "CREATE TRIGGER job_removed AFTER DELETE ON jobs BEGIN\n" +
         recount("OLD") + "END;\n";
}

// The triggers of version 4, which made the day's row again at every job's end.
constexpr std::string_view kOldDayTriggers =
    "DROP TRIGGER IF EXISTS job_started; DROP TRIGGER IF EXISTS job_added_ended;"
    " DROP TRIGGER IF EXISTS job_changed; DROP TRIGGER IF EXISTS job_moved;"
    " DROP TRIGGER IF EXISTS job_removed";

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

// Version 6: whether a job's write was verified (NULL when not asked) and the device's total.
constexpr std::string_view kAddVerification =
    "ALTER TABLE jobs ADD COLUMN verified INTEGER CHECK (verified IN (0, 1));"
    " ALTER TABLE jobs ADD COLUMN device_total INTEGER"
    " CHECK (device_total BETWEEN 0 AND 4294967295)";

// Version 7: each job's operator, station's name and slot, the areas it erased and wrote and
// the job that erased what it wrote, whether a MAC job wrote the firmware first (the combined
// job, stored as a MAC job: with_firmware); each suffix's last release; the boards' bound suffixes
// (board_macs, see BoardState). A new file's jobs table has the jobs' columns already, and so
// has the one a version before 3 made again.
constexpr std::string_view kAddJobAreas =
    "ALTER TABLE jobs ADD COLUMN operator_id TEXT NOT NULL DEFAULT '';"
    " ALTER TABLE jobs ADD COLUMN station_name TEXT NOT NULL DEFAULT '';"
    " ALTER TABLE jobs ADD COLUMN slot INTEGER;"
    " ALTER TABLE jobs ADD COLUMN erased INTEGER CHECK (erased BETWEEN 0 AND 3);"
    " ALTER TABLE jobs ADD COLUMN written INTEGER CHECK (written BETWEEN 0 AND 3);"
    " ALTER TABLE jobs ADD COLUMN erased_by INTEGER;"
    " ALTER TABLE jobs ADD COLUMN with_firmware INTEGER NOT NULL DEFAULT 0"
    " CHECK (with_firmware IN (0, 1))";
constexpr std::string_view kBoardTables = R"sql(
ALTER TABLE suffixes ADD COLUMN released_at TEXT;
ALTER TABLE suffixes ADD COLUMN released_by TEXT;
ALTER TABLE suffixes ADD COLUMN release_reason TEXT;
CREATE TABLE board_macs (
  board TEXT PRIMARY KEY CHECK (board != ''),
  suffix INTEGER NOT NULL UNIQUE CHECK (suffix BETWEEN 0 AND 16777215),
  job INTEGER
);
)sql";

// A job record's columns, in the order the engine reads them.
constexpr std::string_view kJobRowColumns =
    "id, kind, board, file, image_size, image_sha256, port, host, user, port_stable, bit_rate,"
    " tool_version, suffix, started, ended, code, device_byte, outcome, verified, device_total,"
    " operator_id, station_name, slot, erased, written, erased_by, with_firmware";

constexpr std::string_view kEntryColumns =
    "s.suffix, s.state, COALESCE(s.suffix BETWEEN r.low AND r.high, 0), j.port, j.host, j.user,"
    " j.started, j.ended, j.outcome, COALESCE(b.board, ''), s.released_at, s.released_by,"
    " s.release_reason";
constexpr std::string_view kEntryFrom =
    " FROM suffixes s JOIN ledger_range r LEFT JOIN jobs j ON j.id = s.job"
    " LEFT JOIN board_macs b ON b.suffix = s.suffix";

std::string EntrySelect(std::string_view where) {
  return std::string("SELECT ").append(kEntryColumns).append(kEntryFrom).append(where);
}

std::string JobsSelect(unsigned fields) {
  return std::string("SELECT ")
      .append(kJobRowColumns)
      .append(" FROM jobs")
      .append(JobsWhere(fields))
      .append(" ORDER BY started, id");
}

// A statement ledger_sql.cpp words for every store, in this one's words: the tables under their own
// names, parameters as ?N.
std::string Shared(Sql sql) {
  return InDialect(SharedSql(sql), "", false);
}

// The engine's statements in SQLite's words. This file keeps no holds of its own: the job a
// suffix names is the one that holds it.
std::string SqlText(const Query& query) {
  switch (query.sql) {
    case Sql::RangeForWrite:  // the transaction holds the write lock already
      return "SELECT low, high FROM ledger_range";
    case Sql::Entry:
      return EntrySelect(" WHERE s.suffix = ?1");
    case Sql::Entries:
      return EntrySelect(" WHERE s.job IS NOT NULL ORDER BY s.suffix");
    case Sql::EndHold:
      return {};
    case Sql::InsertJob:
      return "INSERT INTO jobs (suffix, port, host, user, started, prior_state, prior_job, kind,"
             " board, file, image_size, image_sha256, port_stable, bit_rate, tool_version,"
             " operator_id, station_name, slot, with_firmware)"
             " VALUES (?1, ?2, ?3, ?4, strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), ?5, ?6, ?7, ?8,"
             " ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18) RETURNING id";
    case Sql::EndMacJob:
      return "UPDATE jobs SET ended = ?2, outcome = ?3, code = ?4, device_byte = ?5,"
             " bit_rate = COALESCE(NULLIF(?6, 0), bit_rate), verified = ?7, device_total = ?8,"
             " erased = ?9, written = ?10 WHERE id = ?1 AND kind = 'mac' AND ended IS NULL"
             " RETURNING prior_state, prior_job, board";
    case Sql::EndMarkedJob:
      return "UPDATE jobs SET ended = started, outcome = ?2, code = ?3 WHERE id = ?1";
    case Sql::Jobs:
      return JobsSelect(query.fields);
    case Sql::Days:
    case Sql::DaysFrom:
      return Shared(query.sql) + " ORDER BY day, host";
    default:
      return Shared(query.sql);
  }
}

// SQLite's integrity check of the whole file (every page, every index against its table):
// `found` nothing when it says "ok", else its first finding. A check that failed on a damaged
// page found that. False when the check could not run for another reason.
bool Damage(Database& db, std::optional<Why>& found) {
  found.reset();
  auto check = db.Prepare("PRAGMA integrity_check(1)");
  if (check && check->Step()) {
    const std::string said = check->Text(0);
    if (said != "ok") found = Why{Fault::Damaged, {}, said};
    return true;
  }
  if (!IsDamage(db.error())) return false;
  found = Why{Fault::Damaged, {}, db.error().words};
  return true;
}

// The ledger's file: its connection, its statements and its schema.
class SqliteStore final : public LedgerStore {
 public:
  explicit SqliteStore(std::unique_ptr<Database> db) : db_(std::move(db)) {}
  Database& db() { return *db_; }

  bool Begin() override { return transaction_.Begin(*db_); }
  bool Commit() override { return transaction_.Commit(); }
  void Rollback() override { transaction_.Rollback(); }

  std::unique_ptr<Rows> Run(const Query& query, const Params& params) override {
    const std::string sql = SqlText(query);
    auto rows = std::make_unique<HeldRows>();
    if (sql.empty()) return rows;
    std::optional<Statement> statement = Prepared(sql, params);
    if (!statement) return nullptr;
    while (statement->Step()) Read(*statement, *rows);
    if (statement->Failed()) return nullptr;
    return rows;
  }

  bool Each(const Query& query, const Params& params, const EachRow& each) override {
    std::optional<Statement> statement = Prepared(SqlText(query), params);
    if (!statement) return false;
    HeldRows row;
    for (bool wanted = true; wanted && statement->Step();) {
      row.Clear();
      Read(*statement, row);
      wanted = each(row, 0);
    }
    return !statement->Failed();
  }

  bool Execute(std::string_view sql) override { return db_->Execute(sql); }
  std::vector<std::string> Statements(SchemaStep step, std::int64_t from) override;

  // A read that met a damaged page fails as damaged, with SQLite's words: what it read is not
  // used.
  Failure Failed() const override {
    Why why = db_->error();
    if (IsDamage(why)) why.fault = Fault::Damaged;
    if (why.fault == Fault::None && (why.number & 0xFF) == kSqliteBusy) {
      why.fault = Fault::FileLockHeld;
      why.number = std::chrono::ceil<std::chrono::seconds>(db_->busy_timeout()).count();
    }
    return {Status::StorageError, why, std::nullopt};
  }
  bool CheckPages(std::optional<Why>& found) override { return Damage(*db_, found); }

 private:
  std::optional<Statement> Prepared(const std::string& sql, const Params& params) {
    std::optional<Statement> statement = db_->Prepare(sql);
    if (!statement) return std::nullopt;
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int index = static_cast<int>(i) + 1;
      if (const auto* number = std::get_if<std::int64_t>(&params[i]))
        statement->Bind(index, *number);
      else if (const auto* text = std::get_if<std::string>(&params[i]))
        statement->Bind(index, *text);
      else
        statement->BindNull(index);
    }
    return statement;
  }
  // The statement's row as it is now, added to `rows`.
  static void Read(const Statement& statement, HeldRows& rows) {
    const int columns = statement.Columns();
    rows.StartRow(columns);
    for (int column = 0; column < columns; ++column) {
      if (statement.IsNull(column))
        rows.AddNull();
      else if (statement.IsInteger(column))
        rows.Add(statement.Int(column));
      else
        rows.Add(statement.Text(column));
    }
  }

  std::unique_ptr<Database> db_;
  OpenTransaction<WriteTransaction> transaction_;
};

std::vector<std::string> SqliteStore::Statements(SchemaStep step, std::int64_t from) {
  switch (step) {
    case SchemaStep::Create:
      return {std::string("CREATE TABLE jobs ").append(kJobsColumns), std::string(kJobsIndexes),
              std::string(kSuffixesTable)};
    case SchemaStep::RangeTables:
      if (from == 0)
        return {std::string(kRangeTables), "INSERT INTO ledger_range (one) VALUES (1)"};
      return {std::string(kRangeTables)};
    case SchemaStep::FromVersion1:
      return {std::string(kFromVersion1)};
    case SchemaStep::FillSpans:
      // A new file has no range yet.
      if (from == 0) return {};
      return {Shared(Sql::FillSpans)};
    case SchemaStep::JobRecords:
      // A new file's jobs table has them already. An old one's is made again with this
      // version's columns, its rows kept; foreign keys are off meanwhile, so that the table
      // the suffixes point to can be swapped.
      if (from == 0) return {};
      return {std::string("CREATE TABLE jobs_v3 ").append(kJobsColumns),
              std::string(kCopyOldJobs),
              "DROP TABLE jobs",
              "ALTER TABLE jobs_v3 RENAME TO jobs",
              std::string(kJobsIndexes),
              std::string(kOldJobsThatWrote)};
    case SchemaStep::CountTables:
      return {std::string(kCountTables), std::string(kFillCounts)};
    case SchemaStep::DayCounting:
      return {std::string(kOldDayTriggers), DayTriggers()};
    case SchemaStep::Verification:
      // A new file's jobs table has them, and so has the one a version before 3 made again.
      if (from < 3) return {};
      return {std::string(kAddVerification)};
    case SchemaStep::Boards: {
      std::vector<std::string> statements;
      if (from >= 3) statements.emplace_back(kAddJobAreas);
      statements.emplace_back(kBoardTables);
      for (const std::string_view fill : kBoardsFill)
        statements.push_back(InDialect(fill, "", false));
      return statements;
    }
    case SchemaStep::Stamp:
      return {"PRAGMA user_version = " + std::to_string(kSqliteSchemaVersion)};
  }
  return {};
}

// The file in WAL mode; false on failure. Switching a file of the old journal takes it whole
// for a moment: two programs that open it at once may each hold the read lock the other's
// switch must wait out, and SQLite then says "busy" at once instead of waiting. The one told
// so tries again, within the busy time-out.
bool SwitchToWal(Database& db, int busy_timeout_ms) {
  constexpr auto kPause = std::chrono::milliseconds(20);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(busy_timeout_ms);
  for (;;) {
    {
      auto wal = db.Prepare("PRAGMA journal_mode = WAL");
      if (wal && wal->Step()) return wal->Text(0) == "wal";
    }
    if ((db.error().number & 0xFF) != kSqliteBusy || std::chrono::steady_clock::now() >= until)
      return false;
    db.ClearError();
    std::this_thread::sleep_for(kPause);
  }
}

}  // namespace

LedgerResult<std::unique_ptr<Ledger>> OpenSqliteLedger(const std::string& path, int busy_timeout_ms,
                                                       const MigrationProbe& probe,
                                                       const OutcomeReader& outcomes) {
  auto store = std::make_unique<SqliteStore>(std::make_unique<Database>(path, busy_timeout_ms));
  Database* db = &store->db();
  if (!db->ok()) return Failure{Status::CannotOpen, db->error(), {}};
  // A file that is not a database fails here, at its first read.
  auto version = db->Prepare("PRAGMA user_version");
  if (!version || !version->Step()) return Failure{Status::CannotOpen, db->error(), {}};
  if (version->Int(0) > kSqliteSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
  const bool current = version->Int(0) == kSqliteSchemaVersion;
  const std::int64_t version_found = version->Int(0);
  version->Reset();
  // An ordinary open reads no more than it needs: a damaged page fails the read that meets it
  // (Failed()), and `ledger check` reads them all. A file that is to be upgraded is checked
  // whole first, so that the upgrade never copies damage into the new tables.
  if (!current && version_found > 0) {
    std::optional<Why> damage;
    if (!Damage(*db, damage)) return Failure{Status::CannotOpen, db->error(), {}};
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
        (!UpgradeSchema(*store, found, probe, outcomes) || !transaction.Commit()))
      return Failure{Status::StorageError, db->error(), {}};
    // The rows version 1 kept for every free suffix leave their pages empty: the file gives
    // them back. Only a tidy-up: a file another process holds stays as big as it was.
    if (found == 1 && !db->Execute("VACUUM")) db->ClearError();
  }
  if (!db->Execute("PRAGMA foreign_keys = ON")) return Failure{Status::CannotOpen, db->error(), {}};
  return {Status::Ok, LedgerOver(std::move(store)), {}, {}};
}

}  // namespace qm::ledger
