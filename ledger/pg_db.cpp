#include "ledger/pg_db.h"

#include <libpq-fe.h>

#include <cstdlib>

namespace qm::ledger {

namespace {

// A silent server ends a call after these; the ledger's own locks are short.
constexpr const char* kConnectTimeoutSeconds = "10";
constexpr const char* kTcpUserTimeoutMs = "15000";
constexpr const char* kSessionOptions =
    "-c statement_timeout=30s -c lock_timeout=15s -c idle_in_transaction_session_timeout=60s";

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

void PgResult::Clear::operator()(pg_result* result) const {
  PQclear(result);
}

PgResult::PgResult(pg_result* result) : result_(result) {}

int PgResult::rows() const {
  return PQntuples(result_.get());
}

bool PgResult::IsNull(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}

std::string PgResult::Text(int row, int column) const {
  if (IsNull(row, column)) return {};
  return PQgetvalue(result_.get(), row, column);
}

std::int64_t PgResult::Int(int row, int column) const {
  if (IsNull(row, column)) return 0;
  return std::strtoll(PQgetvalue(result_.get(), row, column), nullptr, 10);
}

bool PgResult::Bool(int row, int column) const {
  return Text(row, column) == "t";
}

PgConnection::PgConnection(const std::string& uri) : conn_(nullptr, PQfinish) {
  // The URI first: the keywords after it override what it says about time-outs.
  const char* keys[] = {"dbname",
                        "connect_timeout",
                        "tcp_user_timeout",
                        "keepalives_idle",
                        "options",
                        "application_name",
                        nullptr};
  const char* values[] = {uri.c_str(), kConnectTimeoutSeconds, kTcpUserTimeoutMs,
                          "10",        kSessionOptions,        "qm5786",
                          nullptr};
  conn_.reset(PQconnectdbParams(keys, values, 1));
  if (!conn_) {
    error_ = "out of memory";
    lost_ = true;
  } else if (PQstatus(conn_.get()) != CONNECTION_OK) {
    error_ = OneLine(PQerrorMessage(conn_.get()));
    lost_ = true;
  }
}

PgConnection::~PgConnection() = default;

bool PgConnection::ok() const {
  return conn_ && PQstatus(conn_.get()) == CONNECTION_OK;
}

bool PgConnection::Reconnect() {
  if (!conn_) return false;
  PQreset(conn_.get());
  if (PQstatus(conn_.get()) == CONNECTION_OK) return true;
  error_ = OneLine(PQerrorMessage(conn_.get()));
  lost_ = true;
  return false;
}

void PgConnection::Fail(pg_result* result) {
  const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  sqlstate_ = state ? state : "";
  const char* message = result ? PQresultErrorMessage(result) : nullptr;
  error_ = OneLine(message && *message ? message : PQerrorMessage(conn_.get()));
  // Class 08: connection exceptions; 57P01-57P03: the server shut down or cannot accept.
  lost_ = PQstatus(conn_.get()) != CONNECTION_OK || sqlstate_.starts_with("08") ||
          sqlstate_ == "57P01" || sqlstate_ == "57P02" || sqlstate_ == "57P03";
}

std::optional<PgResult> PgConnection::Run(std::string_view sql,
                                          const std::vector<PgParam>& params) {
  lost_ = false;
  sqlstate_.clear();
  if (!ok()) {
    error_ = conn_ ? OneLine(PQerrorMessage(conn_.get())) : "no connection";
    lost_ = true;
    return std::nullopt;
  }
  std::vector<const char*> values;
  values.reserve(params.size());
  for (const PgParam& p : params) values.push_back(p ? p->c_str() : nullptr);
  const std::string statement(sql);
  pg_result* result = PQexecParams(conn_.get(), statement.c_str(), static_cast<int>(values.size()),
                                   nullptr, values.data(), nullptr, nullptr, 0);
  const ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
    Fail(result);
    PQclear(result);
    return std::nullopt;
  }
  return PgResult(result);
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
  begun_ = connection_.Execute("BEGIN");
}

PgTransaction::~PgTransaction() {
  if (begun_ && !done_ && connection_.ok()) connection_.Execute("ROLLBACK");
}

bool PgTransaction::Commit() {
  done_ = true;
  return connection_.Execute("COMMIT");
}

}  // namespace qm::ledger
