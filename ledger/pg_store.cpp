#include "ledger/pg_ledger.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "ledger/ledger_engine.h"
#include "ledger/ledger_sql.h"
#include "ledger/ledger_store.h"
#include "ledger/pg_db.h"
#include "ledger/schema_upgrade.h"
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
// (see DayStats), kept by kDayCounting; count_day makes a day's row again from that day's jobs
// at that station (through jobs_host_started), under the range's lock, which every MAC job's
// write takes first, so that two ends at one station never count from each other's snapshot;
// 'marked_used' is kMarkedUsedCode. The new tables get the grants the suffixes have, so that
// other stations' roles keep working.
constexpr std::array<std::string_view, 9> kCountTables = {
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
    "DO $$ DECLARE g record; BEGIN"
    " FOR g IN SELECT grantee, privilege_type FROM information_schema.role_table_grants"
    "   WHERE table_schema = 'qm5786' AND table_name = 'suffixes' LOOP"
    "  EXECUTE format('GRANT %s ON qm5786.state_counts, qm5786.day_stats TO %s',"
    "   g.privilege_type,"
    "   CASE WHEN g.grantee = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(g.grantee) END);"
    " END LOOP; END $$",
};
// Version 5: day_stats kept as jobs end. A job's end (`ended` set, its station, start and board
// as they were, neither code the operator's word) adds to its day's row: one job, and when it
// is its board's first of that day there (no board, or no other job of the board that started
// before it to the second, then by id, found through jobs_board), a first attempt and, ended
// ok, one passed; read under the range's lock, as count_day. A new row adds nothing but its day's
// row, unless a job of its board there started after it (that one may be first no longer).
// Anything else (a row removed, moved, a code changed after the end, a row started before a
// later one) makes the day's row again with count_day, for the row as it was and as it is.
constexpr std::array<std::string_view, 3> kDayCounting = {
    "DROP TRIGGER IF EXISTS jobs_counted ON qm5786.jobs",
    "CREATE OR REPLACE FUNCTION qm5786.count_days() RETURNS trigger LANGUAGE plpgsql AS $$"
    " DECLARE d text; from_t timestamptz; at timestamptz; is_first boolean; BEGIN"
    " IF (TG_OP = 'INSERT' AND NEW.code <> 'marked_used') OR (TG_OP = 'UPDATE'"
    "   AND OLD.ended IS NULL AND NEW.ended IS NOT NULL AND OLD.host = NEW.host"
    "   AND OLD.started = NEW.started AND OLD.board = NEW.board"
    "   AND OLD.code <> 'marked_used' AND NEW.code <> 'marked_used') THEN"
    "  d := to_char(NEW.started AT TIME ZONE 'UTC', 'YYYY-MM-DD');"
    "  from_t := (d::date)::timestamp AT TIME ZONE 'UTC';"
    "  at := date_trunc('second', NEW.started);"
    "  IF TG_OP = 'UPDATE' OR NEW.board = '' OR NOT EXISTS (SELECT 1 FROM qm5786.jobs j"
    "    WHERE j.board = NEW.board AND j.started >= at AND j.started < from_t + interval '1 day'"
    "    AND (j.started >= at + interval '1 second' OR j.id > NEW.id) AND j.host = NEW.host"
    "    AND j.code <> 'marked_used') THEN"
    "   INSERT INTO qm5786.day_stats VALUES (d, NEW.host, 0, 0, 0) ON CONFLICT DO NOTHING;"
    "   IF NEW.ended IS NOT NULL THEN"
    "    PERFORM 1 FROM qm5786.ledger_range FOR UPDATE;"
    "    is_first := NEW.board = '' OR NOT EXISTS (SELECT 1 FROM qm5786.jobs j"
    "     WHERE j.board = NEW.board AND j.started >= from_t AND j.started < at + interval '1 "
    "second'"
    "     AND (j.started < at OR j.id < NEW.id) AND j.host = NEW.host"
    "     AND j.code <> 'marked_used');"
    "    UPDATE qm5786.day_stats SET jobs = jobs + 1, first_attempts = first_attempts + "
    "is_first::int,"
    "     first_passed = first_passed + (is_first AND NEW.code = 'ok')::int"
    "     WHERE day = d AND host = NEW.host;"
    "   END IF;"
    "   RETURN NULL;"
    "  END IF;"
    " END IF;"
    " IF TG_OP = 'INSERT' AND NEW.code = 'marked_used' THEN RETURN NULL; END IF;"
    " IF TG_OP IN ('UPDATE', 'DELETE') THEN PERFORM qm5786.count_day(OLD.host, OLD.started);"
    " END IF;"
    " IF TG_OP IN ('UPDATE', 'INSERT') THEN PERFORM qm5786.count_day(NEW.host, NEW.started);"
    " END IF;"
    " RETURN NULL; END $$",
    "CREATE TRIGGER jobs_counted AFTER INSERT OR UPDATE OF ended, code, board, host, started"
    " OR DELETE ON qm5786.jobs FOR EACH ROW EXECUTE FUNCTION qm5786.count_days()",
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
// An entry's bound board and last release, after kEntrySelect's columns; the joins they need.
constexpr const char* kEntryBoard =
    ", COALESCE(b.board, ''), s.released_at, s.released_by, s.release_reason";
constexpr const char* kEntryBoardFrom = " LEFT JOIN qm5786.board_macs b ON b.suffix = s.suffix";

// Version 6: whether a job's write was verified (NULL when not asked) and the device's total.
constexpr std::string_view kAddVerification =
    "ALTER TABLE qm5786.jobs ADD COLUMN verified boolean,"
    " ADD COLUMN device_total bigint CHECK (device_total BETWEEN 0 AND 4294967295)";

// A job record's columns, in the order the engine reads them; times as NowUtc writes them.
constexpr const char* kJobRowSelect =
    "SELECT id, kind, board, file, image_size, image_sha256, port, host, username, port_stable,"
    " bit_rate, tool_version, suffix,"
    " to_char(started AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'),"
    " to_char(ended AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), code, device_byte,"
    " outcome, verified, device_total, operator_id, station_name, slot, erased, written,"
    " erased_by, with_firmware FROM qm5786.jobs";
// Version 7: each job's operator, station's name and slot, the areas it erased and wrote and
// the job that erased what it wrote, whether a MAC job wrote the firmware first (the combined
// job, stored as a MAC job: with_firmware); each suffix's last release; the boards' bound suffixes
// (board_macs, see BoardState), with the grants the suffixes have.
constexpr std::array<std::string_view, 4> kBoardTables = {
    "ALTER TABLE qm5786.jobs ADD COLUMN operator_id text NOT NULL DEFAULT '',"
    " ADD COLUMN station_name text NOT NULL DEFAULT '', ADD COLUMN slot integer,"
    " ADD COLUMN erased integer CHECK (erased BETWEEN 0 AND 3),"
    " ADD COLUMN written integer CHECK (written BETWEEN 0 AND 3), ADD COLUMN erased_by bigint,"
    " ADD COLUMN with_firmware boolean NOT NULL DEFAULT false",
    "ALTER TABLE qm5786.suffixes ADD COLUMN released_at text, ADD COLUMN released_by text,"
    " ADD COLUMN release_reason text",
    "CREATE TABLE qm5786.board_macs (board text PRIMARY KEY CHECK (board <> ''),"
    " suffix integer NOT NULL UNIQUE CHECK (suffix BETWEEN 0 AND 16777215), job bigint)",
    "DO $$ DECLARE g record; BEGIN"
    " FOR g IN SELECT grantee, privilege_type FROM information_schema.role_table_grants"
    "   WHERE table_schema = 'qm5786' AND table_name = 'suffixes' LOOP"
    "  EXECUTE format('GRANT %s ON qm5786.board_macs TO %s',"
    "   g.privilege_type,"
    "   CASE WHEN g.grantee = 'PUBLIC' THEN 'PUBLIC' ELSE quote_ident(g.grantee) END);"
    " END LOOP; END $$",
};

// SQLSTATEs of a write that others kept from its turn: a lock held past the lock time-out
// (lock_not_available), a serialization or a deadlock lost.
constexpr std::string_view kLockNotAvailable = "55P03";
constexpr std::array<std::string_view, 2> kTurnLost = {"40001", "40P01"};

// A listing reads its rows from a cursor, this many at a time.
constexpr int kFetchRows = 500;

std::string EntrySelect(std::string_view where) {
  std::string select(kEntrySelect);
  // The board and release columns go before FROM, their join after the others.
  select.insert(select.find(" FROM qm5786.suffixes"), kEntryBoard);
  return select.append(kEntryBoardFrom).append(where);
}

// Started to the second, as a file's ledger keeps it: the same order on both.
std::string JobsSelect(unsigned fields) {
  return std::string(kJobRowSelect)
      .append(InDialect(JobsWhere(fields), "", true))
      .append(" ORDER BY date_trunc('second', started), id");
}

// A statement ledger_sql.cpp words for every store, in this one's words: the tables in the schema
// qm5786, parameters as $N.
std::string Shared(Sql sql) {
  return InDialect(SharedSql(sql), "qm5786.", true);
}

// The engine's statements in the server's words. A job `holds` its suffix from its claim until
// its end, the operator's word or another job's claim, and no two jobs hold one suffix.
// Times as NowUtc writes them; hosts in byte order (COLLATE "C"), as a file's ledger sorts
// them.
std::string SqlText(const Query& query) {
  switch (query.sql) {
    case Sql::RangeForWrite:
      // Every write locks the range's row first, so writes take their turns in the server's
      // queue.
      return "SELECT low, high FROM qm5786.ledger_range FOR UPDATE";
    case Sql::Entry:
      return EntrySelect(" WHERE s.suffix = $1");
    case Sql::Entries:
      return EntrySelect(" WHERE s.job IS NOT NULL ORDER BY s.suffix");
    case Sql::EndHold:
      return "UPDATE qm5786.jobs SET holds = false WHERE suffix = $1 AND holds";
    case Sql::InsertJob:
      return "INSERT INTO qm5786.jobs (suffix, port, host, username, started, prior_state,"
             " prior_job, holds, kind, board, file, image_size, image_sha256, port_stable,"
             " bit_rate, tool_version, operator_id, station_name, slot, with_firmware) VALUES ($1,"
             " $2, $3, $4, now(), $5, $6, $1::integer IS NOT NULL, $7, $8, $9, $10, $11, $12, $13,"
             " $14, $15, $16, $17, $18::integer::boolean) RETURNING id";
    case Sql::EndMacJob:
      return "UPDATE qm5786.jobs SET ended = $2::timestamptz, outcome = $3, code = $4,"
             " device_byte = $5, holds = false, bit_rate = COALESCE(NULLIF($6::bigint, 0), "
             "bit_rate), verified = $7::integer::boolean, device_total = $8::bigint,"
             " erased = $9::integer, written = $10::integer"
             " WHERE id = $1 AND kind = 'mac' AND ended IS NULL"
             " RETURNING prior_state, prior_job, board";
    case Sql::EndMarkedJob:
      return "UPDATE qm5786.jobs SET ended = started, outcome = $2, code = $3, holds = false"
             " WHERE id = $1";
    case Sql::Jobs:
      return JobsSelect(query.fields);
    case Sql::Days:
    case Sql::DaysFrom:
      return Shared(query.sql) + " ORDER BY day, host COLLATE \"C\"";
    default:
      return Shared(query.sql);
  }
}

std::vector<PgParam> PgParams(const Params& params) {
  std::vector<PgParam> values;
  values.reserve(params.size());
  for (const Value& param : params) {
    if (const auto* number = std::get_if<std::int64_t>(&param))
      values.emplace_back(std::to_string(*number));
    else if (const auto* text = std::get_if<std::string>(&param))
      values.emplace_back(*text);
    else
      values.emplace_back(std::nullopt);
  }
  return values;
}

// A statement's rows as libpq gave them.
class PgRows final : public Rows {
 public:
  explicit PgRows(PgResult result) : result_(std::move(result)) {}
  int size() const override { return result_.rows(); }
  bool IsNull(int row, int column) const override { return result_.IsNull(row, column); }
  std::int64_t Int(int row, int column) const override { return result_.Int(row, column); }
  std::string Text(int row, int column) const override { return result_.Text(row, column); }
  bool Bool(int row, int column) const override { return result_.Bool(row, column); }

 private:
  PgResult result_;
};

template <typename List>
std::vector<std::string> Texts(const List& statements) {
  return std::vector<std::string>(statements.begin(), statements.end());
}

// The ledger's server: its connection, its statements and its schema.
class PgStore final : public LedgerStore {
 public:
  PgStore(std::unique_ptr<PgConnection> db, std::string shown, std::chrono::milliseconds lock)
      : db_(std::move(db)), shown_(std::move(shown)), lock_wait_(lock) {}
  PgConnection& db() { return *db_; }

  bool Begin() override { return transaction_.Begin(*db_); }
  bool Commit() override { return transaction_.Commit(); }
  void Rollback() override { transaction_.Rollback(); }

  std::unique_ptr<Rows> Run(const Query& query, const Params& params) override {
    const std::string sql = SqlText(query);
    std::optional<PgResult> result = db_->Run(sql, PgParams(params));
    if (!result) return nullptr;
    return std::make_unique<PgRows>(std::move(*result));
  }

  // Through a cursor, kFetchRows rows at a time, in a transaction of its own.
  bool Each(const Query& query, const Params& params, const EachRow& each) override {
    PgTransaction transaction(*db_);
    if (!transaction.begun() ||
        !db_->Run("DECLARE listing NO SCROLL CURSOR FOR " + SqlText(query), PgParams(params)))
      return false;
    bool wanted = true;
    for (int fetched = kFetchRows; wanted && fetched == kFetchRows;) {
      std::optional<PgResult> result =
          db_->Run("FETCH " + std::to_string(kFetchRows) + " FROM listing");
      if (!result) return false;
      const PgRows rows(std::move(*result));
      fetched = rows.size();
      for (int row = 0; wanted && row < fetched; ++row) wanted = each(rows, row);
    }
    return transaction.Commit();
  }

  bool Execute(std::string_view sql) override { return db_->Execute(sql); }
  std::vector<std::string> Statements(SchemaStep step, std::int64_t from) override;

  // Unreachable when the connection went, StorageError otherwise.
  Failure Failed() const override {
    if (db_->lost()) return {Status::Unreachable, At(shown_, db_->error()), std::nullopt};
    if (db_->sqlstate() == kLockNotAvailable)
      return {
          Status::StorageError,
          Why{Fault::LockHeld, {}, {}, std::chrono::ceil<std::chrono::seconds>(lock_wait_).count()},
          std::nullopt};
    return {Status::StorageError, db_->error(), std::nullopt};
  }
  Contention LastContention() const override {
    const std::string& state = db_->sqlstate();
    if (state == kLockNotAvailable) return Contention::LockTimedOut;
    if (std::find(kTurnLost.begin(), kTurnLost.end(), state) != kTurnLost.end())
      return Contention::TurnLost;
    return Contention::None;
  }
  bool Reconnect() override { return db_->Reconnect(); }

 private:
  std::unique_ptr<PgConnection> db_;
  std::string shown_;                    // the URL without secrets, for messages
  std::chrono::milliseconds lock_wait_;  // the server's lock time-out
  OpenTransaction<PgTransaction> transaction_;
};

std::vector<std::string> PgStore::Statements(SchemaStep step, std::int64_t from) {
  (void)from;  // each step's statements are the same from every version that runs it
  switch (step) {
    case SchemaStep::Create:
      return Texts(kSchema);
    case SchemaStep::RangeTables:
      return Texts(kRangeTables);
    case SchemaStep::FromVersion1:
      return Texts(kFromVersion1);
    case SchemaStep::FillSpans:
      return {Shared(Sql::FillSpans)};
    case SchemaStep::JobRecords:
      return Texts(kJobRecords);
    case SchemaStep::CountTables: {
      std::vector<std::string> statements = Texts(kCountTables);
      statements.insert(statements.end(), kFillCounts.begin(), kFillCounts.end());
      return statements;
    }
    case SchemaStep::DayCounting:
      return Texts(kDayCounting);
    case SchemaStep::Verification:
      return {std::string(kAddVerification)};
    case SchemaStep::Boards: {
      std::vector<std::string> statements = Texts(kBoardTables);
      for (const std::string_view fill : kBoardsFill)
        statements.push_back(InDialect(fill, "qm5786.", true));
      return statements;
    }
    case SchemaStep::Stamp:
      return {"INSERT INTO qm5786.schema_version (version) VALUES (" +
              std::to_string(kPgSchemaVersion) + ")"};
  }
  return {};
}

// The schema's version, creating the schema when there is none and bringing an older one up to
// this program's, every statement shown to `probe`. nullopt on failure.
std::optional<int> EnsureSchema(PgStore& store, const MigrationProbe& probe,
                                const OutcomeReader& outcomes) {
  PgConnection& db = store.db();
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
    // An upgrade of a big ledger may take longer than one statement may.
    if (!db.Execute("SET LOCAL statement_timeout = 0") ||
        !UpgradeSchema(store, found, probe, outcomes))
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
  auto store = std::make_unique<PgStore>(std::move(db), shown, limits.busy);
  const std::optional<int> version = EnsureSchema(*store, probe, outcomes);
  if (!version) {
    const PgConnection& failed = store->db();
    if (failed.lost()) return Failure{Status::Unreachable, At(shown, failed.error()), {}};
    return Failure{Status::StorageError, failed.error(), {}};
  }
  if (*version > kPgSchemaVersion) return Failure{Status::NewerSchema, {}, {}};
  return {Status::Ok, LedgerOver(std::move(store)), {}, {}};
}

}  // namespace qm::ledger
