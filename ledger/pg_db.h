// One libpq connection for the ledger: parameterised statements with text values, results as
// values, and for every failure whether the server went away (lost) or the statement failed.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace qm::ledger {

// The rows of one statement, as text.
class PgResult {
 public:
  explicit PgResult(pg_result* result);
  int rows() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;  // "" for NULL
  std::int64_t Int(int row, int column) const;  // 0 for NULL
  bool Bool(int row, int column) const;         // a boolean column: "t"

 private:
  struct Clear {
    void operator()(pg_result* result) const;
  };
  std::unique_ptr<pg_result, Clear> result_;
};

// A statement's parameter: text, or NULL for nullopt.
using PgParam = std::optional<std::string>;

class PgConnection {
 public:
  // Connects to a libpq URI that holds no password (libpq takes it from ~/.pgpass, PGPASSWORD
  // or a service file), with time-outs so that a silent server ends a call instead of hanging
  // it. ok() false: error() says why.
  explicit PgConnection(const std::string& uri);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  bool ok() const;
  // The last failure in the server's or libpq's words, one line.
  const std::string& error() const { return error_; }
  // The last failure came from the connection (server stopped, socket closed), not from the
  // statement.
  bool lost() const { return lost_; }
  // The last failure's SQLSTATE ("" when the server gave none).
  const std::string& sqlstate() const { return sqlstate_; }

  // Connects again after the connection was lost; false when the server is still out of reach.
  bool Reconnect();

  // Runs one statement; nullopt on failure (error(), lost(), sqlstate() set).
  std::optional<PgResult> Run(std::string_view sql, const std::vector<PgParam>& params = {});
  bool Execute(std::string_view sql) { return Run(sql).has_value(); }

 private:
  void Fail(pg_result* result);

  std::unique_ptr<pg_conn, void (*)(pg_conn*)> conn_;
  std::string error_;
  std::string sqlstate_;
  bool lost_ = false;
};

// BEGIN now, ROLLBACK at the end of the scope unless Commit succeeded.
class PgTransaction {
 public:
  explicit PgTransaction(PgConnection& connection);
  ~PgTransaction();
  PgTransaction(const PgTransaction&) = delete;
  PgTransaction& operator=(const PgTransaction&) = delete;
  bool begun() const { return begun_; }
  bool Commit();

 private:
  PgConnection& connection_;
  bool begun_ = false;
  bool done_ = false;
};

}  // namespace qm::ledger
