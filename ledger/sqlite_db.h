// A thin RAII layer over the SQLite C interface: a connection, prepared statements with bound
// parameters, and a write transaction. Nothing here throws; every call says whether it worked
// and the connection keeps SQLite's own words for the last failure.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/ledger_fault.h"

struct sqlite3;
struct sqlite3_stmt;

namespace qm::ledger {

class Statement;

// True for SQLite's failure of a read that met a damaged page or a file that is no database
// (SQLITE_CORRUPT, SQLITE_NOTADB): `error` as Database::error() gives it.
bool IsDamage(const Why& error);

class Database {
 public:
  // Opens (creating when missing) the database file at path, with a busy time-out: a write
  // that finds another connection writing waits up to busy_timeout_ms before it fails. A file
  // that is a link, another user's or writable by others is refused (own_files.h).
  // Check ok() afterwards; error() says why it failed.
  Database(const std::string& path, int busy_timeout_ms);

  bool ok() const { return db_ != nullptr; }
  // How long a write waits for another connection's before it fails.
  std::chrono::milliseconds busy_timeout() const { return busy_timeout_; }
  // Why the last call failed: SQLite's message, or why the file was refused (empty after
  // success).
  const Why& error() const { return error_; }

  // Runs SQL that takes no parameters and returns no rows (one or more statements).
  bool Execute(std::string_view sql);
  // Prepares one statement; nullopt after a failure.
  std::optional<Statement> Prepare(std::string_view sql);

  // Records the connection's last error; returns false for the caller to pass on.
  bool Fail();
  void ClearError() { error_ = {}; }

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Closer> db_;
  std::chrono::milliseconds busy_timeout_;
  Why error_;

  friend class Statement;
  friend class WriteTransaction;
};

// One prepared statement. Parameters are numbered from 1, result columns from 0.
class Statement {
 public:
  Statement& Bind(int index, std::int64_t value);
  Statement& Bind(int index, std::string_view text);
  Statement& BindNull(int index);

  // Runs one step: true and a row to read (Row()), or false at the end or after a failure
  // (Failed() tells them apart).
  bool Step();
  bool Failed() const { return failed_; }
  // Runs the statement to its end, ignoring rows; false after a failure.
  bool Run();
  // Rewinds to run again with new parameters.
  void Reset();

  int Columns() const;  // of the statement's rows
  std::int64_t Int(int column) const;
  std::string Text(int column) const;  // "" for NULL
  bool IsNull(int column) const;
  bool IsInteger(int column) const;  // the row's value there is an integer

 private:
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  Statement(Database& db, sqlite3_stmt* statement) : db_(&db), statement_(statement) {}
  Database* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
  bool failed_ = false;

  friend class Database;
};

// BEGIN IMMEDIATE on construction: the write lock is taken at once (waiting up to the busy
// time-out), so that what the transaction reads stays true until it commits. Rolled back on
// destruction unless Commit() succeeded.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& db);
  ~WriteTransaction();
  WriteTransaction(const WriteTransaction&) = delete;
  WriteTransaction& operator=(const WriteTransaction&) = delete;

  bool begun() const { return begun_; }
  bool Commit();

 private:
  Database& db_;
  bool begun_ = false;
  bool done_ = false;
};

}  // namespace qm::ledger
