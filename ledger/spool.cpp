#include "ledger/spool.h"

#include <filesystem>
#include <system_error>

#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "ledger/sqlite_ledger.h"

namespace qm::ledger {

namespace {

constexpr std::string_view kSpoolSchema = R"sql(
CREATE TABLE IF NOT EXISTS job_ends (
  id INTEGER PRIMARY KEY,
  ledger TEXT NOT NULL,
  job INTEGER NOT NULL,
  suffix INTEGER NOT NULL,
  end_kind TEXT NOT NULL CHECK (end_kind IN ('succeeded', 'failed before', 'failed after')),
  outcome TEXT NOT NULL,
  ended TEXT NOT NULL,
  UNIQUE (ledger, job)
);
)sql";

constexpr std::string_view kEndNames[] = {"succeeded", "failed before", "failed after"};

std::string_view EndName(JobEnd end) {
  return kEndNames[static_cast<std::size_t>(end)];
}
JobEnd EndFromName(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kEndNames); ++i)
    if (kEndNames[i] == name) return static_cast<JobEnd>(i);
  return JobEnd::FailedAfterFirstRecord;  // the careful reading
}

// The spool file, opened for one call. ok() false: error() says why.
class SpoolFile {
 public:
  explicit SpoolFile(const std::string& path) : path_(path), db_(path, kBusyTimeoutMs) {
    if (db_.ok() && !db_.Execute("PRAGMA journal_mode = WAL")) return;
    if (db_.ok()) created_ = db_.Execute(kSpoolSchema);
  }
  bool ok() const { return db_.ok() && created_; }
  Database& db() { return db_; }
  // The last failure, with the file's path.
  Why error() const { return At(path_, db_.error()); }

 private:
  std::string path_;
  Database db_;
  bool created_ = false;
};

class SpoolingLedger final : public Ledger {
 public:
  SpoolingLedger(std::unique_ptr<Ledger> server, std::string spool, std::string key)
      : server_(std::move(server)), spool_(std::move(spool)), key_(std::move(key)) {}

  LedgerResult<Stats> SetRange(const Range& range) override { return server_->SetRange(range); }
  LedgerResult<std::vector<Entry>> List() override { return server_->List(); }
  LedgerResult<Stats> GetStats() override { return server_->GetStats(); }
  LedgerResult<std::optional<Entry>> Find(const MacSuffix& suffix) override {
    return server_->Find(suffix);
  }
  LedgerResult<Entry> Release(const MacSuffix& suffix, bool force) override {
    return server_->Release(suffix, force);
  }
  LedgerResult<Reservation> ReserveNext(const JobInfo& job) override {
    return server_->ReserveNext(job);
  }
  LedgerResult<Reservation> RecordTyped(const MacSuffix& suffix, const JobInfo& job,
                                        bool allow_duplicate) override {
    return server_->RecordTyped(suffix, job, allow_duplicate);
  }
  LedgerResult<EntryState> FinishAt(const Reservation& reservation, JobEnd end,
                                    std::string_view outcome, std::string_view ended) override;
  LedgerResult<SyncReport> Sync() override;

 private:
  // Keeps one end; why not, or nullopt when it was kept.
  std::optional<Why> Keep(const Reservation& reservation, JobEnd end, std::string_view outcome,
                          std::string_view ended);

  std::unique_ptr<Ledger> server_;
  std::string spool_;
  std::string key_;
};

std::optional<Why> SpoolingLedger::Keep(const Reservation& reservation, JobEnd end,
                                        std::string_view outcome, std::string_view ended) {
  if (spool_.empty()) return Why{Fault::NoSpoolPlace};
  if (std::optional<Why> no_folder =
          EnsureOwnFolder(std::filesystem::path(spool_).parent_path().string()))
    return no_folder;
  SpoolFile file(spool_);
  if (!file.ok()) return file.error();
  auto insert = file.db().Prepare(
      "INSERT OR IGNORE INTO job_ends (ledger, job, suffix, end_kind, outcome, ended)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!insert) return file.error();
  insert->Bind(1, key_).Bind(2, reservation.job).Bind(3, SuffixValue(reservation.suffix));
  insert->Bind(4, EndName(end)).Bind(5, outcome).Bind(6, ended);
  if (!insert->Run()) return file.error();
  return std::nullopt;
}

LedgerResult<EntryState> SpoolingLedger::FinishAt(const Reservation& reservation, JobEnd end,
                                                  std::string_view outcome,
                                                  std::string_view ended) {
  LedgerResult<EntryState> finished = server_->FinishAt(reservation, end, outcome, ended);
  if (finished.ok()) return finished;
  std::optional<Why> failed = Keep(reservation, end, outcome, ended);
  // The server's own failure is not repeated when it only went away.
  Detail detail = finished.status == Status::Unreachable && !failed ? Detail{} : finished.detail;
  if (!failed) {
    detail.spool = spool_;
    return Failure{
        finished.status == Status::Unreachable ? Status::Spooled : Status::EndKept, detail, {}};
  }
  detail.lost = LostEnd{reservation.suffix, reservation.job, std::string(outcome), *failed};
  return Failure{Status::StorageError, detail, {}};
}

LedgerResult<SyncReport> SpoolingLedger::Sync() {
  LedgerResult<SyncReport> report;
  report.value.spool = spool_;
  std::error_code missing;
  if (spool_.empty() || !std::filesystem::exists(spool_, missing)) return report;
  SpoolFile file(spool_);
  if (!file.ok()) return Failure{Status::StorageError, file.error(), {}};
  struct Kept {
    std::int64_t id;
    Reservation reservation;
    JobEnd end;
    std::string outcome;
    std::string ended;
  };
  std::vector<Kept> kept;
  {
    auto select = file.db().Prepare(
        "SELECT id, job, suffix, end_kind, outcome, ended FROM job_ends WHERE ledger = ?1"
        " ORDER BY id");
    if (!select) return Failure{Status::StorageError, file.error(), {}};
    select->Bind(1, key_);
    while (select->Step())
      kept.push_back({select->Int(0),
                      {SuffixFromValue(static_cast<std::uint32_t>(select->Int(2))), select->Int(1)},
                      EndFromName(select->Text(3)),
                      select->Text(4),
                      select->Text(5)});
    if (select->Failed()) return Failure{Status::StorageError, file.error(), {}};
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Kept& end = kept[i];
    const LedgerResult<EntryState> sent =
        server_->FinishAt(end.reservation, end.end, end.outcome, end.ended);
    if (sent.status == Status::Unreachable) {
      report.status = Status::Unreachable;
      report.detail = sent.detail;
      report.value.left += static_cast<int>(kept.size() - i);
      return report;
    }
    if (!sent.ok()) {  // kept for the operator to look at; the others go on
      report.status = Status::StorageError;
      report.detail = sent.detail;
      ++report.value.left;
      continue;
    }
    auto remove = file.db().Prepare("DELETE FROM job_ends WHERE id = ?1");
    if (!remove || !remove->Bind(1, end.id).Run())
      return Failure{Status::StorageError, file.error(), {}};
    ++report.value.sent;
  }
  return report;
}

}  // namespace

std::string DefaultSpoolPath() {
  const std::string ledger = DefaultLedgerPath();
  if (ledger.empty()) return {};
  return (std::filesystem::path(ledger).parent_path() / "spool.sqlite").string();
}

std::optional<int> KeptEnds(const std::string& spool_path, const std::string& key) {
  std::error_code missing;
  if (spool_path.empty() || !std::filesystem::exists(spool_path, missing)) return 0;
  SpoolFile file(spool_path);
  if (!file.ok()) return std::nullopt;
  auto count = file.db().Prepare("SELECT COUNT(*) FROM job_ends WHERE ledger = ?1");
  if (!count) return std::nullopt;
  count->Bind(1, key);
  if (!count->Step()) return std::nullopt;
  return static_cast<int>(count->Int(0));
}

std::unique_ptr<Ledger> WithSpool(std::unique_ptr<Ledger> server, std::string spool_path,
                                  std::string key) {
  return std::make_unique<SpoolingLedger>(std::move(server), std::move(spool_path), std::move(key));
}

}  // namespace qm::ledger
