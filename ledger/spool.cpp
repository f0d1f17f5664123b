#include "ledger/spool.h"

#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "ledger/sqlite_ledger.h"

namespace qm::ledger {

namespace {

// job_ends: the ends of MAC jobs, with their suffix and how they ended for it; write_ends: the
// ends of jobs that hold no suffix; each with the bit rate the job ran at (0: not known at its
// end) and what its verification found (verified 1 or 0, NULL when not asked; the device's
// total). A spool from before job records has job_ends without the outcome code and device byte,
// one from before the rates at the end has no bit_rate, and one from before verification neither
// verified nor device_total, and one from before the areas neither erased nor written (the area
// bits, AreaBits): they are added on its first open here, empty for the ends it keeps, which are
// sent as they are.
constexpr std::string_view kSpoolSchema = R"sql(
CREATE TABLE IF NOT EXISTS job_ends (
  id INTEGER PRIMARY KEY,
  ledger TEXT NOT NULL,
  job INTEGER NOT NULL,
  suffix INTEGER NOT NULL,
  end_kind TEXT NOT NULL CHECK (end_kind IN ('succeeded', 'failed before', 'failed after')),
  outcome TEXT NOT NULL,
  ended TEXT NOT NULL,
  code TEXT NOT NULL DEFAULT '',
  device_byte INTEGER,
  bit_rate INTEGER NOT NULL DEFAULT 0,
  verified INTEGER,
  device_total INTEGER,
  erased INTEGER NOT NULL DEFAULT 0,
  written INTEGER NOT NULL DEFAULT 0,
  UNIQUE (ledger, job)
);
CREATE TABLE IF NOT EXISTS write_ends (
  id INTEGER PRIMARY KEY,
  ledger TEXT NOT NULL,
  job INTEGER NOT NULL,
  code TEXT NOT NULL,
  device_byte INTEGER,
  outcome TEXT NOT NULL,
  ended TEXT NOT NULL,
  bit_rate INTEGER NOT NULL DEFAULT 0,
  verified INTEGER,
  device_total INTEGER,
  erased INTEGER NOT NULL DEFAULT 0,
  written INTEGER NOT NULL DEFAULT 0,
  UNIQUE (ledger, job)
);
)sql";
// The columns an older spool lacks, each added where its table has it not.
struct AddedColumn {
  std::string_view table;
  std::string_view name;
  std::string_view definition;
};
constexpr AddedColumn kAddedColumns[] = {
    {"job_ends", "code", "TEXT NOT NULL DEFAULT ''"},
    {"job_ends", "device_byte", "INTEGER"},
    {"job_ends", "bit_rate", "INTEGER NOT NULL DEFAULT 0"},
    {"write_ends", "bit_rate", "INTEGER NOT NULL DEFAULT 0"},
    {"job_ends", "verified", "INTEGER"},
    {"job_ends", "device_total", "INTEGER"},
    {"write_ends", "verified", "INTEGER"},
    {"write_ends", "device_total", "INTEGER"},
    {"job_ends", "erased", "INTEGER NOT NULL DEFAULT 0"},
    {"job_ends", "written", "INTEGER NOT NULL DEFAULT 0"},
    {"write_ends", "erased", "INTEGER NOT NULL DEFAULT 0"},
    {"write_ends", "written", "INTEGER NOT NULL DEFAULT 0"},
};

// Indexed by the value of JobEnd, so the order must follow that enum. The texts must also match
// the CHECK of job_ends.
constexpr std::string_view kEndNames[] = {"succeeded", "failed before", "failed after"};

std::string_view EndName(JobEnd end) {
  return kEndNames[static_cast<std::size_t>(end)];
}
JobEnd EndFromName(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kEndNames); ++i)
    if (kEndNames[i] == name) return static_cast<JobEnd>(i);
  return JobEnd::FailedAfterFirstRecord;  // the careful reading
}

// A failure that came of waiting for the ledger: its server away or silent, or a lock another
// held past the time-out (a server's, or a file's busy one).
bool GaveUpWaiting(Status status, const Detail& detail) {
  if (status == Status::Unreachable) return true;
  return status == Status::StorageError &&
         (detail.why.fault == Fault::LockHeld || detail.why.fault == Fault::FileLockHeld ||
          (detail.why.fault == Fault::None && (detail.why.number & 0xFF) == SQLITE_BUSY));
}

// The spool file, opened for one call. ok() false: error() says why.
class SpoolFile {
 public:
  explicit SpoolFile(const std::string& path) : path_(path), db_(path, kBusyTimeoutMs) {
    if (db_.ok() && !db_.Execute("PRAGMA journal_mode = WAL")) return;
    if (db_.ok()) created_ = db_.Execute(kSpoolSchema) && AddColumns();
  }
  bool ok() const { return db_.ok() && created_; }
  Database& db() { return db_; }
  // The last failure, with the file's path.
  Why error() const { return At(path_, db_.error()); }

 private:
  // The columns of kAddedColumns, where an older spool has them not.
  bool AddColumns() {
    for (const AddedColumn& column : kAddedColumns) {
      const std::optional<bool> had = Has(column);
      if (!had) return false;
      if (*had) continue;
      WriteTransaction transaction(db_);
      if (!transaction.begun()) return false;
      const std::optional<bool> again = Has(column);  // another process may have added it
      if (!again) return false;
      if (!*again && !(db_.Execute(std::string("ALTER TABLE ")
                                       .append(column.table)
                                       .append(" ADD COLUMN ")
                                       .append(column.name)
                                       .append(" ")
                                       .append(column.definition)) &&
                       transaction.Commit()))
        return false;
    }
    return true;
  }
  // Whether the spool has `column`; nullopt when that could not be read.
  std::optional<bool> Has(const AddedColumn& column) {
    auto has = db_.Prepare("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2");
    if (!has) return std::nullopt;
    has->Bind(1, column.table).Bind(2, column.name);
    if (has->Step()) return true;
    if (has->Failed()) return std::nullopt;
    return false;
  }

  std::string path_;
  Database db_;
  bool created_ = false;
};

class SpoolingLedger final : public Ledger {
 public:
  SpoolingLedger(std::unique_ptr<Ledger> server, std::string spool, std::string key,
                 OutcomeReader outcomes)
      : server_(std::move(server)),
        spool_(std::move(spool)),
        key_(std::move(key)),
        outcomes_(std::move(outcomes)) {}

  LedgerResult<Stats> SetRange(const Range& range) override { return server_->SetRange(range); }
  LedgerResult<std::int64_t> ListEach(const RowVisitor<Entry>& visit) override {
    return server_->ListEach(visit);
  }
  LedgerResult<Stats> GetStats() override { return server_->GetStats(); }
  LedgerResult<std::optional<Entry>> Find(const MacSuffix& suffix) override {
    return server_->Find(suffix);
  }
  using Ledger::Release;
  LedgerResult<Entry> Release(const MacSuffix& suffix, bool force,
                              const ReleaseWord& word) override {
    return server_->Release(suffix, force, word);
  }
  LedgerResult<BoardState> Board(std::string_view board) override { return server_->Board(board); }
  LedgerResult<Entry> MarkUsed(const MacSuffix& suffix, const JobInfo& by,
                               std::string_view reason) override {
    return server_->MarkUsed(suffix, by, reason);
  }
  using Ledger::FinishAt;
  using Ledger::RecordTyped;
  using Ledger::ReserveNext;
  using Ledger::ReserveNextMany;
  LedgerResult<Reservation> ReserveNext(const JobRecord& job) override {
    return server_->ReserveNext(job);
  }
  LedgerResult<std::vector<Reservation>> ReserveNextMany(
      const std::vector<JobRecord>& jobs) override {
    return server_->ReserveNextMany(jobs);
  }
  LedgerResult<Reservation> RecordTyped(const MacSuffix& suffix, const JobRecord& job,
                                        bool allow_duplicate) override {
    return server_->RecordTyped(suffix, job, allow_duplicate);
  }
  LedgerResult<EntryState> FinishAt(const Reservation& reservation, JobEnd end,
                                    const JobClose& close, std::string_view ended) override;
  LedgerResult<std::int64_t> StartJob(const JobRecord& job) override {
    return server_->StartJob(job);
  }
  LedgerResult<bool> FinishJob(std::int64_t job, const JobClose& close,
                               std::string_view ended) override;
  LedgerResult<std::int64_t> JobsEach(const JobFilter& filter,
                                      const RowVisitor<JobRow>& visit) override {
    return server_->JobsEach(filter, visit);
  }
  LedgerResult<std::vector<DayStats>> DailyStats() override { return server_->DailyStats(); }
  LedgerResult<std::vector<DayStats>> DailyStatsFrom(std::string_view first_day) override {
    return server_->DailyStatsFrom(first_day);
  }
  LedgerResult<SyncReport> Sync() override;
  LedgerResult<std::optional<Why>> Check() override { return server_->Check(); }

 private:
  // Keeps one end (a MAC job's with its reservation, a write job's with none); why not, or
  // nullopt when it was kept.
  std::optional<Why> Keep(std::int64_t job, const std::optional<Reservation>& reservation,
                          JobEnd end, const JobClose& close, std::string_view ended);
  // What a failed end becomes: Spooled or EndKept once kept, StorageError (with the end to
  // record by hand) when not.
  Failure Kept(const Failure& failed, std::optional<Why> not_kept, std::optional<MacSuffix> suffix,
               std::int64_t job, const std::string& text, bool in_device) const;

  // Sends one job's end to the ledger (`send`), one end at a time. An end that waited for its
  // turn while the end before it gave up waiting for the ledger (GaveUpWaiting) fails as that
  // one did, at once: the ends of one round wait for the ledger together, within one bound,
  // and go to the spool together.
  template <typename T, typename Send>
  LedgerResult<T> SendEnd(const Send& send) {
    const auto asked = std::chrono::steady_clock::now();
    std::lock_guard lock(ends_);
    if (gave_up_ && gave_up_->at >= asked) return Failure{gave_up_->status, gave_up_->detail, {}};
    LedgerResult<T> sent = send();
    if (!sent.ok() && GaveUpWaiting(sent.status, sent.detail))
      gave_up_ = GaveUp{std::chrono::steady_clock::now(), sent.status, sent.detail};
    return sent;
  }

  std::unique_ptr<Ledger> server_;
  std::string spool_;
  std::string key_;
  // The last end that gave up waiting for the ledger: when, and how it failed.
  struct GaveUp {
    std::chrono::steady_clock::time_point at;
    Status status;
    Detail detail;
  };
  std::mutex ends_;  // one end at a time; guards gave_up_
  std::optional<GaveUp> gave_up_;
  std::mutex keeping_;      // one Keep at a time
  OutcomeReader outcomes_;  // for the ends of an older spool, kept without their code
};

std::optional<Why> SpoolingLedger::Keep(std::int64_t job,
                                        const std::optional<Reservation>& reservation, JobEnd end,
                                        const JobClose& close, std::string_view ended) {
  if (spool_.empty()) return Why{Fault::NoSpoolPlace};
  // The ends of a round come at once; a spool that is new to them takes one at a time (its
  // journal mode and tables are set by the first).
  std::lock_guard lock(keeping_);
  if (std::optional<Why> no_folder =
          EnsureOwnFolder(std::filesystem::path(spool_).parent_path().string()))
    return no_folder;
  SpoolFile file(spool_);
  if (!file.ok()) return file.error();
  auto insert = file.db().Prepare(
      reservation
          ? "INSERT OR IGNORE INTO job_ends (ledger, job, suffix, end_kind, outcome, ended, code,"
            " device_byte, bit_rate, verified, device_total, erased, written)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)"
          : "INSERT OR IGNORE INTO write_ends (ledger, job, outcome, ended, code, device_byte,"
            " bit_rate, verified, device_total, erased, written)"
            " VALUES (?1, ?2, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
  if (!insert) return file.error();
  insert->Bind(1, key_).Bind(2, job);
  if (reservation) insert->Bind(3, SuffixValue(reservation->suffix)).Bind(4, EndName(end));
  insert->Bind(5, close.text).Bind(6, ended).Bind(7, close.code);
  if (close.device_byte)
    insert->Bind(8, std::int64_t{*close.device_byte});
  else
    insert->BindNull(8);
  insert->Bind(9, close.bit_rate);
  if (close.verified)
    insert->Bind(10, std::int64_t{*close.verified ? 1 : 0});
  else
    insert->BindNull(10);
  if (close.device_total)
    insert->Bind(11, std::int64_t{*close.device_total});
  else
    insert->BindNull(11);
  insert->Bind(12, AreaBits(close.erased)).Bind(13, AreaBits(close.written));
  if (!insert->Run()) return file.error();
  return std::nullopt;
}

Failure SpoolingLedger::Kept(const Failure& failed, std::optional<Why> not_kept,
                             std::optional<MacSuffix> suffix, std::int64_t job,
                             const std::string& text, bool in_device) const {
  // The server's own failure is not repeated when it only went away.
  Detail detail = failed.status == Status::Unreachable && !not_kept ? Detail{} : failed.detail;
  if (!not_kept) {
    detail.spool = spool_;
    return {failed.status == Status::Unreachable ? Status::Spooled : Status::EndKept, detail, {}};
  }
  detail.lost = LostEnd{suffix, job, text, *not_kept, in_device};
  return {Status::StorageError, detail, {}};
}

LedgerResult<EntryState> SpoolingLedger::FinishAt(const Reservation& reservation, JobEnd end,
                                                  const JobClose& close, std::string_view ended) {
  LedgerResult<EntryState> finished =
      SendEnd<EntryState>([&] { return server_->FinishAt(reservation, end, close, ended); });
  if (finished.ok()) return finished;
  std::optional<Why> not_kept = Keep(reservation.job, reservation, end, close, ended);
  return Kept({finished.status, finished.detail, {}}, std::move(not_kept), reservation.suffix,
              reservation.job, close.text, end != JobEnd::FailedBeforeFirstRecord);
}

LedgerResult<bool> SpoolingLedger::FinishJob(std::int64_t job, const JobClose& close,
                                             std::string_view ended) {
  LedgerResult<bool> finished =
      SendEnd<bool>([&] { return server_->FinishJob(job, close, ended); });
  if (finished.ok()) return finished;
  std::optional<Why> not_kept = Keep(job, std::nullopt, JobEnd::Succeeded, close, ended);
  return Kept({finished.status, finished.detail, {}}, std::move(not_kept), std::nullopt, job,
              close.text, false);
}

LedgerResult<SyncReport> SpoolingLedger::Sync() {
  LedgerResult<SyncReport> report;
  report.value.spool = spool_;
  std::error_code missing;
  if (spool_.empty() || !std::filesystem::exists(spool_, missing)) return report;
  SpoolFile file(spool_);
  if (!file.ok()) return Failure{Status::StorageError, file.error(), {}};
  struct Kept {
    std::string table;
    std::int64_t id;
    std::optional<Reservation> reservation;  // none: a write job's end
    std::int64_t job;
    JobEnd end;
    JobClose close;
    std::string ended;
  };
  std::vector<Kept> kept;
  for (const std::string_view table : {"job_ends", "write_ends"}) {
    const bool mac = table == "job_ends";
    auto select =
        file.db().Prepare(std::string("SELECT id, job, code, device_byte, outcome, ended, bit_rate,"
                                      " verified, device_total, erased, written")
                              .append(mac ? ", suffix, end_kind" : "")
                              .append(" FROM ")
                              .append(table)
                              .append(" WHERE ledger = ?1 ORDER BY id"));
    if (!select) return Failure{Status::StorageError, file.error(), {}};
    select->Bind(1, key_);
    while (select->Step()) {
      Kept end{std::string(table), select->Int(0),    std::nullopt,
               select->Int(1),     JobEnd::Succeeded, {},
               select->Text(5)};
      end.close.code = select->Text(2);
      if (!select->IsNull(3)) end.close.device_byte = static_cast<std::uint8_t>(select->Int(3));
      end.close.text = select->Text(4);
      end.close.bit_rate = select->Int(6);
      if (!select->IsNull(7)) end.close.verified = select->Int(7) != 0;
      if (!select->IsNull(8)) end.close.device_total = static_cast<std::uint32_t>(select->Int(8));
      end.close.erased = AreasOf(select->Int(9));
      end.close.written = AreasOf(select->Int(10));
      if (end.close.code.empty() && outcomes_)
        if (const std::optional<JobClose> read = outcomes_(end.close.text)) {
          end.close.code = read->code;
          end.close.device_byte = read->device_byte;
        }
      if (mac) {
        end.reservation =
            Reservation{SuffixFromValue(static_cast<std::uint32_t>(select->Int(11))), end.job};
        end.end = EndFromName(select->Text(12));
      }
      kept.push_back(std::move(end));
    }
    if (select->Failed()) return Failure{Status::StorageError, file.error(), {}};
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Kept& end = kept[i];
    Status status = Status::Ok;
    Detail detail;
    if (end.reservation) {
      const LedgerResult<EntryState> sent =
          server_->FinishAt(*end.reservation, end.end, end.close, end.ended);
      status = sent.status;
      detail = sent.detail;
    } else {
      const LedgerResult<bool> sent = server_->FinishJob(end.job, end.close, end.ended);
      status = sent.status;
      detail = sent.detail;
    }
    if (GaveUpWaiting(status, detail)) {  // the others would wait as long: they stay for later
      report.status = status;
      report.detail = detail;
      report.value.left += static_cast<int>(kept.size() - i);
      return report;
    }
    if (status != Status::Ok) {  // kept for the operator to look at; the others go on
      report.status = Status::StorageError;
      report.detail = detail;
      ++report.value.left;
      continue;
    }
    auto remove = file.db().Prepare("DELETE FROM " + end.table + " WHERE id = ?1");
    if (!remove || !remove->Bind(1, end.id).Run())
      return Failure{Status::StorageError, file.error(), {}};
    ++report.value.sent;
  }
  return report;
}

}  // namespace

// A default ledger at /a/ledger.sqlite gives /a/spool.sqlite. Without a default ledger path the
// result is empty, which WithSpool accepts as no spool.
std::string DefaultSpoolPath() {
  const std::string ledger = DefaultLedgerPath();
  if (ledger.empty()) return {};
  return (std::filesystem::path(ledger).parent_path() / "spool.sqlite").string();
}

// No file counts as 0, while nullopt means the spool could not be read, so callers can tell
// "nothing waiting" from "unknown". Opening an older spool here upgrades its tables, even though
// only a count is wanted.
std::optional<int> KeptEnds(const std::string& spool_path, const std::string& key) {
  std::error_code missing;
  if (spool_path.empty() || !std::filesystem::exists(spool_path, missing)) return 0;
  SpoolFile file(spool_path);
  if (!file.ok()) return std::nullopt;
  auto count = file.db().Prepare(
      "SELECT (SELECT COUNT(*) FROM job_ends WHERE ledger = ?1)"
      " + (SELECT COUNT(*) FROM write_ends WHERE ledger = ?1)");
  if (!count) return std::nullopt;
  count->Bind(1, key);
  // A SELECT of counts gives one row even for empty tables, so no row here means an error.
  if (!count->Step()) return std::nullopt;
  return static_cast<int>(count->Int(0));
}

std::unique_ptr<Ledger> WithSpool(std::unique_ptr<Ledger> server, std::string spool_path,
                                  std::string key, OutcomeReader outcomes) {
  return std::make_unique<SpoolingLedger>(std::move(server), std::move(spool_path), std::move(key),
                                          std::move(outcomes));
}

}  // namespace qm::ledger
