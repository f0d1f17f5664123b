// What the ledger's engine (ledger_engine.h) needs of a back end: a write transaction, the
// engine's statements by name in the back end's SQL, their rows, and the back end's failure in
// the ledger's terms. A store keeps its connection, its schema text and its dialect; every
// decision about suffixes, jobs and spans is the engine's. A store is used by one thread at a
// time (the engine's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "ledger/ledger.h"

namespace qm::ledger {

// A statement's parameter or a row's cell: NULL, a number or a text.
using Value = std::variant<std::monostate, std::int64_t, std::string>;
using Params = std::vector<Value>;

// NULL for nullopt.
template <typename T>
Value Maybe(const std::optional<T>& value) {
  if (!value) return {};
  if constexpr (std::is_integral_v<T>)
    return std::int64_t{*value};
  else
    return std::string(*value);
}

// The rows of one statement; rows and columns from 0.
class Rows {
 public:
  virtual ~Rows() = default;
  virtual int size() const = 0;
  bool empty() const { return size() == 0; }
  virtual bool IsNull(int row, int column) const = 0;
  virtual std::int64_t Int(int row, int column) const = 0;  // 0 for NULL
  virtual std::string Text(int row, int column) const = 0;  // "" for NULL
  virtual bool Bool(int row, int column) const = 0;         // a boolean column
};

// Rows held as values, for a store that reads them one cell at a time: a row of `columns`
// cells, each added in turn.
class HeldRows final : public Rows {
 public:
  int size() const override { return rows_; }
  bool IsNull(int row, int column) const override;
  std::int64_t Int(int row, int column) const override;
  std::string Text(int row, int column) const override;
  bool Bool(int row, int column) const override;  // a number other than 0

  void Clear();
  void StartRow(int columns);
  void AddNull() { cells_.emplace_back(std::in_place_index<0>); }
  void Add(std::int64_t number) { cells_.emplace_back(std::in_place_index<1>, number); }
  void Add(std::string text) { cells_.emplace_back(std::in_place_index<2>, std::move(text)); }

 private:
  const Value& Cell(int row, int column) const;
  std::vector<Value> cells_;
  int columns_ = 0;
  int rows_ = 0;
};

// The engine's statements. Parameters from 1 as listed; the columns each returns.
enum class Sql {
  Range,          // -> low, high (NULL before the first range): its one row
  RangeForWrite,  // Range, taking the range's turn for this transaction where writes queue on it
  SetRange,       // 1 low, 2 high
  Entry,          // 1 suffix -> an entry (see below) of a suffix a job touched
  Entries,        // -> every entry of a suffix a job touched, in suffix order
  Stats,          // -> low, high, free, reserved, used, possibly written
  FirstDropped,   // 1 old low, 2 old high, 3 new low, 4 new high -> the lowest suffix not free
                  // of the old range outside the new one
  SuffixState,    // 1 suffix -> state, job
  Holder,         // 1 suffix -> state, job, the board of that job ('' for none)
  AddReserved,    // 1 suffix, 2 job: a new suffix row, reserved
  SetReserved,    // 1 suffix, 2 job
  SetFree,        // 1 suffix
  SetUsed,        // 1 suffix, 2 job -> state
  SetPossiblyWritten,  // 1 suffix, 2 job: unless used -> state
  GiveBack,            // 1 suffix, 2 job, 3 state, 4 job shown: while job 2 holds it reserved
                       // -> state
  EndHold,             // 1 suffix: the job that holds it holds it no longer (where kept)
  InsertJob,      // 1 suffix, 2 port, 3 host, 4 user, 5 prior state, 6 prior job, 7 kind, 8 board,
                  // 9 file, 10 image size, 11 image SHA-256, 12 stable port, 13 bit rate, 14 tool's
                  // version, 15 operator, 16 station's name, 17 slot, 18 with firmware (1: the
                  // combined job); started now -> id
  EndMacJob,      // 1 id, 2 ended, 3 outcome, 4 code, 5 device byte, 6 bit rate (0: as it
                  // started), 7 verified (1, 0, NULL), 8 device total, 9 erased, 10 written (area
                  // bits, AreaBits): a MAC job still running -> prior state, prior job, board
  EndMarkedJob,   // 1 id, 2 outcome, 3 code: ended when it started
  MacJobKnown,    // 1 id -> a row when the ledger holds that MAC job
  WriteJobState,  // 1 id -> running (a boolean) of that write job
  EndWriteJob,    // 1 id, 2 ended, 3 outcome, 4 code, 5 device byte, 6 bit rate (0: as it
                  // started), 7 verified (1, 0, NULL), 8 device total, 9 erased, 10 written:
                  // while running -> id, board
  MarkErased,     // 1 job, 2 its board, 3 the areas it erased: the board's earlier jobs that
                  // wrote one of them and were not erased yet name it as their erased_by
  BoardMac,       // 1 board -> suffix, state, job that set it, passed (a boolean; see BoardState)
  MacBoard,       // 1 suffix -> the board bound to it
  BindBoard,      // 1 board, 2 suffix, 3 the job that claimed it
  Unbind,         // 1 suffix: no board is bound to it
  SetReleased,    // 1 suffix, 2 when, 3 by, 4 reason
  Jobs,           // 1 board, 2 port, 3 since, 4 code, 5 until, 6 host (Query::fields) -> a job
                  // row (see below)
  Days,           // -> day, host, jobs, first attempts, first passed; by day, then host bytes
  DaysFrom,       // 1 first day -> Days's columns
  FirstSpan,      // -> low, high of the lowest free span
  SpanAtOrBelow,  // 1 suffix -> low, high of the highest span starting at or below it
  TakeSpan,       // 1 suffix: the span holding it leaves -> its low, high
  DropSpan,       // 1 low -> high of the span that started there
  ShrinkSpan,     // 1 low: the span starts one higher
  AddSpan,        // 1 low, 2 high
  ClearSpans,     //
  FillSpans,      // the free spans of the range, made from the suffixes
  SpanNotFree,    // -> the lowest suffix that a free span holds and is not free
  OldOutcomes,    // -> each closing text of an ended job without a code, once
  NameOutcome,    // 1 code, 2 device byte, 3 closing text: for ended jobs without a code
};
// An entry's columns: suffix, state, in range (a boolean), port, host, user, started, ended,
// outcome, bound board ('' for none), released at, released by, release reason. A job row's:
// id, kind, board, file, image size, image SHA-256, port, host, user, stable port, bit rate,
// tool's version, suffix, started, ended, code, device byte, outcome, verified (a boolean, NULL
// when not asked), device total, operator, station's name, slot, erased, written (area bits,
// NULL when not known), erased by, with firmware (a boolean). Times as NowUtc writes them.

// Which of Sql::Jobs's fields are compared; the others' parameters are NULL and only stand in
// the text, so that a board's jobs come through its index, a station's through its (host,
// start) index and the jobs of a span of time through the index on start times.
enum JobField : unsigned {
  kByBoard = 1,
  kByPort = 2,
  kBySince = 4,
  kByCode = 8,
  kByUntil = 16,
  kByHost = 32
};

struct Query {
  Query(Sql name) : sql(name) {}  // NOLINT: converts implicitly on purpose
  Query(Sql name, unsigned compared) : sql(name), fields(compared) {}
  Sql sql;
  unsigned fields = 0;  // Sql::Jobs: JobField bits
};

// The steps of a schema upgrade, in the order they run; the engine's upgrade (schema_upgrade.h)
// picks those the old version needs and asks the store for their statements.
enum class SchemaStep {
  Create,        // no ledger yet: the first tables
  RangeTables,   // from version 1 or none: the range and its free spans
  FromVersion1,  // version 1's row for every suffix becomes the range
  FillSpans,     // the free spans, where there are rows to make them from
  JobRecords,    // from a version before 3: every job's record
  CountTables,   // from a version before 4: the counts and days kept as the rows change, filled
  DayCounting,   // from a version before 5: the triggers that keep the days (any older ones go)
  Verification,  // from a version before 6: each job's verified and device total
  Boards,        // from a version before 7: the boards' bound suffixes, each job's areas,
                 // operator, station's name and slot, each suffix's last release
  Stamp,         // the version this program writes
};

// Why a write failed when others held the ledger: a lock past its time-out, or a turn lost
// to another transaction (a deadlock, a serialization).
enum class Contention { None, LockTimedOut, TurnLost };

// A store's write transaction from the engine's Begin to its Commit or Rollback: the
// connection's own scoped transaction (`Scope`: begun(), Commit(), rolled back when it ends
// uncommitted).
template <typename Scope>
class OpenTransaction {
 public:
  template <typename Connection>
  bool Begin(Connection& connection) {
    scope_.emplace(connection);
    if (scope_->begun()) return true;
    scope_.reset();
    return false;
  }
  bool Commit() {
    const bool done = scope_ && scope_->Commit();
    scope_.reset();  // rolled back when the commit failed and left it open
    return done;
  }
  void Rollback() { scope_.reset(); }

 private:
  std::optional<Scope> scope_;
};

class LedgerStore {
 public:
  virtual ~LedgerStore() = default;

  // A write transaction: Begin, then Commit; Rollback ends one that failed, keeping that
  // failure for Failed(). False on failure.
  virtual bool Begin() = 0;
  virtual bool Commit() = 0;
  virtual void Rollback() = 0;

  // Runs one of the engine's statements to its end; its rows, or null on failure. A statement
  // the store keeps no data for runs as none (no rows).
  virtual std::unique_ptr<Rows> Run(const Query& query, const Params& params = {}) = 0;
  // Runs a listing, each row to `each` as it is read (a batch at a time at most held) until
  // `each` says stop (false). False on failure.
  using EachRow = std::function<bool(const Rows& rows, int row)>;
  virtual bool Each(const Query& query, const Params& params, const EachRow& each) = 0;
  // Runs schema text (an upgrade's statements); false on failure.
  virtual bool Execute(std::string_view sql) = 0;
  // The statements of an upgrade's step from version `from`, in order; none where the step
  // has nothing to do in this store.
  virtual std::vector<std::string> Statements(SchemaStep step, std::int64_t from) = 0;

  // The last failure in the ledger's terms (StorageError, Unreachable, Fault::Damaged, ...).
  virtual Failure Failed() const = 0;
  // What the last failure was about, for the engine's turn-taking.
  virtual Contention LastContention() const { return Contention::None; }
  // Connects again after Failed() said Unreachable; false when that is not to be had.
  virtual bool Reconnect() { return false; }
  // The store's own check of what it keeps beyond the ledger's rows (every page of a file):
  // `found` its first finding. False when the check could not run.
  virtual bool CheckPages(std::optional<Why>& found) {
    found.reset();
    return true;
  }
};

}  // namespace qm::ledger
