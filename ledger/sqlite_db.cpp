/*
 * Opens a SQLite file, runs SQL on it and turns SQLite's result codes into booleans, with the
 * reason kept in the connection's single error slot. A Statement writes its failures into the
 * Database that prepared it, so that Database must outlive its use and stay in place. Values are
 * bound first, then Step or Run executes, and columns are read only while Step has just returned
 * true.
 */
#include "ledger/sqlite_db.h"

#include <sqlite3.h>

#include <climits>

#include "ledger/own_files.h"

namespace qm::ledger {

bool IsDamage(const Why& error) {
  // Extended codes carry the primary code in their low byte: 267 & 0xFF is 11, SQLITE_CORRUPT.
  const int primary = static_cast<int>(error.number & 0xFF);
  return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

void Database::Closer::operator()(sqlite3* db) const {
  sqlite3_close_v2(db);
}

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Database::Database(const std::string& path, int busy_timeout_ms) : busy_timeout_(busy_timeout_ms) {
  if (std::optional<Why> foreign = ForeignFileFault(path)) {
    error_ = std::move(*foreign);
    return;
  }
  sqlite3* raw = nullptr;
  // No link is followed, also one planted between the check above and this open.
  const int rc =
      sqlite3_open_v2(path.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  db_.reset(raw);  // closed even when the open failed
  if (rc != SQLITE_OK) {
    // Copied before the reset below, since the handle owns its message; without a handle only rc
    // tells why.
    error_ = Words(raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc));
    error_.number = raw ? sqlite3_extended_errcode(raw) : rc;
    db_.reset();
    return;
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, busy_timeout_ms);
}

bool Database::Fail() {
  error_ = Words(db_ ? sqlite3_errmsg(db_.get()) : "no database");
  error_.number = db_ ? sqlite3_extended_errcode(db_.get()) : 0;
  return false;
}

bool Database::Execute(std::string_view sql) {
  // The error slot still holds why the open failed.
  if (!db_) return false;
  // sqlite3_exec needs a terminating zero, which a view may lack.
  const std::string text(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
  error_ = Words(message ? message : sqlite3_errmsg(db_.get()));
  error_.number = sqlite3_extended_errcode(db_.get());
  sqlite3_free(message);
  return false;
}

std::optional<Statement> Database::Prepare(std::string_view sql) {
  if (!db_ || sql.size() > INT_MAX) return std::nullopt;
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    Fail();
    sqlite3_finalize(raw);
    return std::nullopt;
  }
  return Statement(*this, raw);
}

Statement& Statement::Bind(int index, std::int64_t value) {
  // Fail() returns false, so failed_ becomes true and stays so through later binds; a chain needs
  // only one check, at Step or Run.
  if (sqlite3_bind_int64(statement_.get(), index, value) != SQLITE_OK) failed_ = !db_->Fail();
  return *this;
}

Statement& Statement::Bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end before Step.
  if (sqlite3_bind_text64(statement_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT,
                          SQLITE_UTF8) != SQLITE_OK)
    failed_ = !db_->Fail();
  return *this;
}

Statement& Statement::BindNull(int index) {
  if (sqlite3_bind_null(statement_.get(), index) != SQLITE_OK) failed_ = !db_->Fail();
  return *this;
}

bool Statement::Step() {
  if (failed_) return false;
  const int rc = sqlite3_step(statement_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) failed_ = !db_->Fail();
  return false;
}

// After a RETURNING row has been read, this finishes the statement. Once Step has reached the end,
// another call would execute it again.
bool Statement::Run() {
  while (Step()) {
  }
  return !failed_;
}

void Statement::Reset() {
  // The result is ignored because it only repeats the last step's failure.
  sqlite3_reset(statement_.get());
  sqlite3_clear_bindings(statement_.get());
  failed_ = false;
}

std::int64_t Statement::Int(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

std::string Statement::Text(int column) const {
  // Fetched before the byte count, as this call may convert the value and change its length.
  const unsigned char* text = sqlite3_column_text(statement_.get(), column);
  if (!text) return {};
  return std::string(reinterpret_cast<const char*>(text),
                     static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column)));
}

bool Statement::IsNull(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL;
}

bool Statement::IsInteger(int column) const {
  return sqlite3_column_type(statement_.get(), column) == SQLITE_INTEGER;
}

int Statement::Columns() const {
  return sqlite3_column_count(statement_.get());
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) {
  begun_ = db_.Execute("BEGIN IMMEDIATE");
}

WriteTransaction::~WriteTransaction() {
  // Keeps the failure that led here as the connection's error.
  if (begun_ && !done_) sqlite3_exec(db_.db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

bool WriteTransaction::Commit() {
  if (!begun_ || done_) return false;
  // A failed COMMIT leaves done_ false, so the destructor still rolls back.
  done_ = db_.Execute("COMMIT");
  return done_;
}

}  // namespace qm::ledger
