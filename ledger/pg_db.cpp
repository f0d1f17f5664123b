/*
 * Runs SQL on a PostgreSQL server through a libpq loaded at run time, with deadlines and stop
 * requests checked while it waits. Connect starts a session and polls it until it stands, then
 * makes it non-blocking; Run sends one statement, flushes it and collects its results. Both sit in
 * Wait between libpq's steps, and a Wait that fails has already dropped the connection. A failure
 * leaves its reason in error_, and lost_ tells whether the session went with it. PgTransaction
 * opens with BEGIN and rolls back when it goes, unless Commit was called.
 */
#include "ledger/pg_db.h"

#include <libpq-fe.h>

#include "ledger/pq_library.h"

#ifdef _WIN32
#include <winsock2.h>
// WSAPoll takes the same pollfd array, count and time-out in milliseconds, so Wait needs no code
// of its own for Windows.
#define poll WSAPoll
#else
#include <poll.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qm::ledger {

namespace {

// A silent server ends a call after these; the ledger's own locks are short.
constexpr const char* kConnectTimeoutSeconds = "10";
constexpr const char* kTcpUserTimeoutMs = "15000";

// The session's limits on the server: a statement, a lock wait (the limits' busy time), and a
// transaction left idle by a station that froze.
std::string SessionOptions(const LedgerLimits& limits) {
  return "-c statement_timeout=30s -c lock_timeout=" + std::to_string(limits.busy.count()) +
         "ms -c idle_in_transaction_session_timeout=60s";
}

// Null gives an empty line. Leading blanks are dropped and each run of blanks becomes one space:
// "FATAL:  no\n\tentry\n" becomes "FATAL: no entry".
std::string OneLine(const char* text) {
  std::string line = text ? text : "";
  while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
  std::string flat;  // libpq's line breaks and tabs, as single spaces
  for (char c : line) {
    const bool space = c == '\n' || c == '\t' || c == ' ';
    if (!space || (!flat.empty() && flat.back() != ' ')) flat += space ? ' ' : c;
  }
  return flat;
}

}  // namespace

// The deleter carries its own handle to libpq's functions, so a result can still be cleared after
// the connection that made it is gone.
void PgResult::Clear::operator()(pg_result* result) const {
  pq->PQclear(result);
}

PgResult::PgResult(pg_result* result, PqHandle pq) : result_(result, Clear{std::move(pq)}) {}

int PgResult::rows() const {
  return pq().PQntuples(result_.get());
}

bool PgResult::IsNull(int row, int column) const {
  return pq().PQgetisnull(result_.get(), row, column) != 0;
}

// NULL and an empty string both read as empty; IsNull tells them apart.
std::string PgResult::Text(int row, int column) const {
  if (IsNull(row, column)) return {};
  return pq().PQgetvalue(result_.get(), row, column);
}

// NULL reads as 0, and so does text that does not start with a number.
std::int64_t PgResult::Int(int row, int column) const {
  if (IsNull(row, column)) return 0;
  return std::strtoll(pq().PQgetvalue(result_.get(), row, column), nullptr, 10);
}

// In text format the server writes booleans as "t" and "f"; NULL reads as false.
bool PgResult::Bool(int row, int column) const {
  return Text(row, column) == "t";
}

// options_ is built from the member limits_, so limits_ must be declared before it in the class.
// When libpq cannot be loaded, pq_ and conn_ both stay null.
PgConnection::PgConnection(std::vector<UrlPart> parts, LedgerLimits limits)
    : parts_(std::move(parts)),
      limits_(std::move(limits)),
      options_(SessionOptions(limits_)),
      conn_(nullptr, nullptr) {
  PqLoad loaded = LoadPq();
  if (!loaded.functions) {
    error_ = Why{Fault::NoLibpq, {}, std::move(loaded.why)};
    return;
  }
  pq_ = std::move(loaded.functions);
  conn_ = {nullptr, pq_->PQfinish};
  Connect();
}

PgConnection::~PgConnection() = default;

bool PgConnection::ok() const {
  // conn_ is tested first because pq_ is null when libpq was not loaded.
  return conn_ && pq_->PQstatus(conn_.get()) == CONNECTION_OK;
}

// A stop already requested when a call begins does not end that call: it is left unarmed and runs
// to its answer or its deadline. Only a request that comes during the call interrupts it.
void PgConnection::ArmStop() {
  stop_armed_ = limits_.stop && !limits_.stop();
  stopped_ = false;
}

bool PgConnection::Connect() {
  ArmStop();
  lost_ = true;  // until the session stands
  login_refused_ = false;
  // The URL's parts first: the keywords after them override what they say about time-outs
  // (libpq takes a keyword's last value). The database name is a name, never expanded.
  const std::pair<const char*, const char*> ours[] = {
      {"connect_timeout", kConnectTimeoutSeconds},
      {"tcp_user_timeout", kTcpUserTimeoutMs},
      {"keepalives_idle", "10"},
      {"options", options_.c_str()},
      {"application_name", "qm5786"},
  };
  // These arrays only borrow the characters of parts_ and options_, and libpq finds their end by
  // the null pair pushed last.
  std::vector<const char*> keys, values;
  for (const UrlPart& part : parts_) {
    keys.push_back(part.first.c_str());
    values.push_back(part.second.c_str());
  }
  for (const auto& [key, value] : ours) {
    keys.push_back(key);
    values.push_back(value);
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  conn_.reset(pq_->PQconnectStartParams(keys.data(), values.data(), 0));
  if (!conn_) {
    error_ = Words("out of memory");
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + limits_.connect;
  // libpq asks that a fresh connection be treated as if the last poll had said WRITING, so the
  // socket is waited for before the first PQconnectPoll.
  for (PostgresPollingStatusType polled = PGRES_POLLING_WRITING;;) {
    if (pq_->PQstatus(conn_.get()) == CONNECTION_BAD || polled == PGRES_POLLING_FAILED) {
      error_ = Words(OneLine(pq_->PQerrorMessage(conn_.get())));
      // A password went and the server said no to it (not to the database named after it).
      login_refused_ = pq_->PQconnectionUsedPassword(conn_.get()) != 0 &&
                       error_.words.find("authentication failed") != std::string::npos;
      return false;
    }
    if (polled == PGRES_POLLING_OK) break;
    if (!Wait(polled == PGRES_POLLING_WRITING, deadline, limits_.connect)) return false;
    polled = pq_->PQconnectPoll(conn_.get());
  }
  // From here on sending no longer blocks inside libpq, so Run has to flush and wait by itself.
  if (pq_->PQsetnonblocking(conn_.get(), 1) != 0) {
    error_ = Words(OneLine(pq_->PQerrorMessage(conn_.get())));
    return false;
  }
  lost_ = false;
  return true;
}

// True once the socket is ready. On false, GiveUp has already reset conn_, so the caller must
// return without touching the connection. With 250 ms left and no stop, it polls for about 100,
// 100 and 50 ms.
bool PgConnection::Wait(bool write, std::chrono::steady_clock::time_point deadline,
                        std::chrono::milliseconds limit) {
  using namespace std::chrono;
  constexpr milliseconds kSlice{100};  // how often a stop request is looked at
  for (;;) {
    if (stop_armed_ && limits_.stop()) {
      GiveUp({Fault::CallStopped});
      stopped_ = true;
      return false;
    }
    // Rounded down to whole milliseconds, so less than one left counts as none.
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now());
    if (left <= milliseconds::zero()) {
      // The limit is told in whole seconds, rounded up: 1500 ms is reported as 2.
      GiveUp({Fault::NoAnswer, {}, {}, ceil<seconds>(limit).count()});
      return false;
    }
    const int socket = pq_->PQsocket(conn_.get());  // -1 when there is none
    if (socket < 0) {
      GiveUp(Words(OneLine(pq_->PQerrorMessage(conn_.get()))));
      return false;
    }
    pollfd polled{};
    polled.fd = socket;  // a SOCKET (unsigned) on Windows
    polled.events = write ? POLLOUT : POLLIN;
    const int ready = ::poll(&polled, 1, static_cast<int>(std::min(left, kSlice).count()));
    // Errors and hang-ups on the socket also count as ready; the caller's next libpq call finds
    // and words them.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      GiveUp(Words(std::strerror(errno)));
      return false;
    }
  }
}

void PgConnection::GiveUp(Why why) {
  error_ = std::move(why);
  lost_ = true;
  conn_.reset();  // the server sees the socket close and rolls back
}

// Refuses after a stop, because Connect would clear stopped_ through ArmStop and dial again
// against the request.
bool PgConnection::Reconnect() {
  return pq_ && !stopped_ && Connect();
}

// Needs conn_ still set, as it reads the connection's status and, without a result message, its
// error. A null `result` leaves sqlstate_ empty.
void PgConnection::Fail(pg_result* result) {
  const char* state = result ? pq_->PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  sqlstate_ = state ? state : "";
  const char* message = result ? pq_->PQresultErrorMessage(result) : nullptr;
  error_ = Words(OneLine(message && *message ? message : pq_->PQerrorMessage(conn_.get())));
  // Class 08: connection exceptions; 57P01-57P03: the server shut down or cannot accept.
  lost_ = pq_->PQstatus(conn_.get()) != CONNECTION_OK || sqlstate_.starts_with("08") ||
          sqlstate_ == "57P01" || sqlstate_ == "57P02" || sqlstate_ == "57P03";
}

// A parameter without a value is sent as SQL NULL. One deadline covers sending and answering
// together, not each wait.
std::optional<PgResult> PgConnection::Run(std::string_view sql,
                                          const std::vector<PgParam>& params) {
  lost_ = false;
  sqlstate_.clear();
  if (!ok()) {
    // After GiveUp conn_ is null, so the reason it stored in error_ is kept for the caller.
    if (conn_) error_ = Words(OneLine(pq_->PQerrorMessage(conn_.get())));
    if (error_.empty()) error_ = Words("no connection");
    lost_ = true;
    return std::nullopt;
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const PgParam& p : params) values.push_back(p ? p->c_str() : nullptr);
  const std::string statement(sql);
  ArmStop();
  const auto deadline = std::chrono::steady_clock::now() + limits_.call;
  // The server infers the parameter types, and values go as null-terminated text. The final 0 asks
  // for text results, which Text, Int and Bool rely on.
  if (!pq_->PQsendQueryParams(conn_.get(), statement.c_str(), static_cast<int>(values.size()),
                              nullptr, values.data(), nullptr, nullptr, 0)) {
    Fail(nullptr);
    return std::nullopt;
  }
  // Sent, then answered: wait for the socket rather than let libpq block.
  for (int flushed; (flushed = pq_->PQflush(conn_.get())) != 0;) {
    if (flushed < 0) {
      Fail(nullptr);
      return std::nullopt;
    }
    if (!Wait(true, deadline, limits_.call)) return std::nullopt;
    if (!pq_->PQconsumeInput(conn_.get())) {
      Fail(nullptr);
      return std::nullopt;
    }
  }
  // One statement gives one result; the first failure is the one to tell.
  std::unique_ptr<pg_result, PgResult::Clear> kept(nullptr, PgResult::Clear{pq_});
  // libpq accepts no new statement until PQgetResult has returned null, so the results are drained
  // even after a failure.
  for (;;) {
    while (pq_->PQisBusy(conn_.get())) {
      if (!Wait(false, deadline, limits_.call)) return std::nullopt;
      if (!pq_->PQconsumeInput(conn_.get())) {
        Fail(nullptr);
        return std::nullopt;
      }
    }
    pg_result* next = pq_->PQgetResult(conn_.get());
    if (!next) break;
    const ExecStatusType status = pq_->PQresultStatus(next);
    const bool good = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    const bool kept_good = kept && (pq_->PQresultStatus(kept.get()) == PGRES_COMMAND_OK ||
                                    pq_->PQresultStatus(kept.get()) == PGRES_TUPLES_OK);
    // A good result gives way to a later failure, but a failure is not replaced: good, failure A,
    // failure B leaves A. Results not kept are cleared at once.
    if (!kept || (kept_good && !good))
      kept.reset(next);
    else
      pq_->PQclear(next);
  }
  // No result at all counts as a failure, and Fail then takes the connection's own message.
  const ExecStatusType status = kept ? pq_->PQresultStatus(kept.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    Fail(kept.get());
    return std::nullopt;
  }
  return PgResult(kept.release(), pq_);
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
  // If BEGIN fails, begun_ is false and the destructor sends no ROLLBACK.
  begun_ = connection_.Execute("BEGIN");
}

// The error, its SQLSTATE and lost_ are put back after the ROLLBACK, so the caller still reads the
// failure that led here rather than the rollback's own outcome. On a dead connection nothing is
// sent.
void PgConnection::RollBack() {
  if (!ok()) return;
  Why error = error_;
  std::string sqlstate = sqlstate_;
  const bool lost = lost_;
  Execute("ROLLBACK");
  error_ = std::move(error);
  sqlstate_ = std::move(sqlstate);
  lost_ = lost;
}

PgTransaction::~PgTransaction() {
  if (begun_ && !done_) connection_.RollBack();
}

bool PgTransaction::Commit() {
  // Set before the COMMIT, so the destructor sends no ROLLBACK even when it fails. If the
  // connection drops during the call, false does not prove that the server did not commit.
  done_ = true;
  return connection_.Execute("COMMIT");
}

}  // namespace qm::ledger
