// One libpq connection for the ledger: parameterised statements with text values, results as
// values, and for every failure whether the server went away (lost) or the statement failed.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/ledger_fault.h"
#include "ledger/ledger_limits.h"
#include "ledger/server_url.h"

struct pg_conn;
struct pg_result;

namespace qm::ledger {

struct PqFunctions;  // pq_library.h
using PqHandle = std::shared_ptr<const PqFunctions>;

// The rows of one statement, as text. It holds libpq open while it lives.
class PgResult {
 public:
  PgResult(pg_result* result, PqHandle pq);
  int rows() const;
  bool IsNull(int row, int column) const;
  std::string Text(int row, int column) const;  // "" for NULL
  std::int64_t Int(int row, int column) const;  // 0 for NULL
  bool Bool(int row, int column) const;         // a boolean column: "t"

  struct Clear {
    PqHandle pq;
    void operator()(pg_result* result) const;
  };

 private:
  const PqFunctions& pq() const { return *result_.get_deleter().pq; }
  std::unique_ptr<pg_result, Clear> result_;
};

// A statement's parameter: text, or NULL for nullopt.
using PgParam = std::optional<std::string>;

class PgConnection {
 public:
  // Loads libpq (pq_library.h) and connects with libpq's keywords and values as ReadServerUrl read
  // them from the ledger's URL (server_url.h: no password among them; libpq takes it from
  // ~/.pgpass, PGPASSWORD or a service file). Every call waits on the socket itself, within
  // `limits`: a silent or frozen server, or a stop request, ends the call as a lost connection; a
  // lock another session holds past limits.busy fails the statement (SQLSTATE 55P03). ok() false:
  // error() says why (Fault::NoLibpq when libpq cannot be loaded; the connection then never
  // connects).
  PgConnection(std::vector<UrlPart> parts, LedgerLimits limits);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  bool ok() const;
  // Why the last call failed: the server's or libpq's words (one line), no answer in time, or
  // a stop.
  const Why& error() const { return error_; }
  // The last failure came from the connection (server stopped, socket closed), not from the
  // statement.
  bool lost() const { return lost_; }
  // The last failure's SQLSTATE ("" when the server gave none).
  const std::string& sqlstate() const { return sqlstate_; }
  // The last connect failed at the login: the server took a password and refused it.
  bool login_refused() const { return login_refused_; }

  // Connects again after the connection was lost; false when the server is still out of reach,
  // or at once when the last call was stopped.
  bool Reconnect();

  // Runs one statement; nullopt on failure (error(), lost(), sqlstate() set).
  std::optional<PgResult> Run(std::string_view sql, const std::vector<PgParam>& params = {});
  bool Execute(std::string_view sql) { return Run(sql).has_value(); }
  // Rolls back the transaction a failed statement left open, keeping that failure's facts
  // (error(), lost(), sqlstate()) for the caller to read.
  void RollBack();

 private:
  void Fail(pg_result* result);
  // Starts a session and waits for it within the connect limit; false: error() set.
  bool Connect();
  // Waits until the socket can be read (or written); false after the deadline or a stop, with
  // error() set and the connection dropped.
  bool Wait(bool write, std::chrono::steady_clock::time_point deadline,
            std::chrono::milliseconds limit);
  // Drops the connection after a call gave up: `why` becomes the error.
  void GiveUp(Why why);
  // A call heeds a stop that comes while it runs: one asked before it began (the job's cancel,
  // say, before its end is recorded) does not stop it.
  void ArmStop();

  std::vector<UrlPart> parts_;
  LedgerLimits limits_;
  std::string options_;  // the session's time-outs on the server
  // Null when libpq could not be loaded. Declared before conn_: the session is finished before
  // the library is let go.
  PqHandle pq_;
  std::unique_ptr<pg_conn, void (*)(pg_conn*)> conn_;
  bool login_refused_ = false;
  bool stop_armed_ = false;
  bool stopped_ = false;  // the last call ended at a stop
  Why error_;
  std::string sqlstate_;
  bool lost_ = false;
};

// BEGIN now, ROLLBACK (RollBack) at the end of the scope unless Commit succeeded.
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
