// A job's end that the ledger fails to take is never lost: a write lock held past the wait, a
// full disk, or a server that stops answering (frozen, or the call stopped by a signal) keep
// it in the station's spool, and the next Sync sends it. The ends of one round wait for a
// frozen server together; a claim waits again for a lock held past the server's time-out.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "ledger/ledger.h"
#include "ledger/open_ledger.h"
#include "ledger/spool.h"
#include "ledger/sqlite_db.h"
#include "tests/test_util.h"
#ifdef QM_TEST_POSTGRESQL
#include "ledger/pg_db.h"
#include "ledger/server_url.h"
#include "tests/pg_server.h"
#endif

namespace qm::ledger {
namespace {

using namespace std::chrono_literals;
using test::TempDir;

// The station's data folder (and so its spool) in `dir` for the life of the object.
class StationData {
 public:
  explicit StationData(const TempDir& dir) {
    if (const char* was = std::getenv("XDG_DATA_HOME")) before_ = was;
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  }
  ~StationData() {
    if (before_)
      setenv("XDG_DATA_HOME", before_->c_str(), 1);
    else
      unsetenv("XDG_DATA_HOME");
  }

 private:
  std::optional<std::string> before_;
};

const JobInfo kJob{"/dev/ttyUSB0", "bench", "operator"};

// The kept end reaches the ledger at the next Sync: the suffix is used, with the job's time.
void ExpectSentLater(Ledger& ledger, const Reservation& held) {
  const LedgerResult<SyncReport> synced = ledger.Sync();
  EXPECT_TRUE(synced.ok()) << RefusalText(synced);
  EXPECT_EQ(synced.value.sent, 1);
  EXPECT_EQ(synced.value.left, 0);
  const LedgerResult<std::optional<Entry>> found = ledger.Find(held.suffix);
  ASSERT_TRUE(found.ok() && found.value);
  EXPECT_EQ(found.value->state, EntryState::Used);
  EXPECT_EQ(found.value->ended, "2026-01-02T03:04:05Z");
}

// The ledger file `file`, its writes waiting `busy` for another's lock, with the range
// 00:00:00-00:00:0F; null, and the test fails, when it does not open.
std::unique_ptr<Ledger> OpenFileLedger(const std::string& file, std::chrono::milliseconds busy) {
  LedgerLimits limits;
  limits.busy = busy;
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file, limits);
  EXPECT_TRUE(opened.ok()) << RefusalText(opened);
  if (!opened.ok()) return nullptr;
  EXPECT_TRUE(opened.value->SetRange(ParseRange("00:00:00-00:00:0F").value()).ok());
  return std::move(opened.value);
}

TEST(FinishKept, AFileLockedPastTheWaitKeepsTheEndInTheSpool) {
  TempDir dir;
  StationData station(dir);
  const std::string file = (dir.path() / "ledger.sqlite").string();
  const std::unique_ptr<Ledger> opened = OpenFileLedger(file, 300ms);
  ASSERT_TRUE(opened);
  Ledger& ledger = *opened;
  const LedgerResult<Reservation> held = ledger.ReserveNext(kJob);
  ASSERT_TRUE(held.ok());
  {
    Database other(file, 0);
    ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE")) << other.error().words;
    const LedgerResult<EntryState> kept =
        ledger.FinishAt(held.value, JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z");
    EXPECT_EQ(kept.status, Status::EndKept);
    EXPECT_TRUE(EndNotRecorded(kept.status));
    EXPECT_NE(DetailText(kept.detail).find("locked"), std::string::npos) << DetailText(kept.detail);
    EXPECT_NE(DetailText(kept.detail).find(DefaultSpoolPath()), std::string::npos)
        << DetailText(kept.detail);
    // The same as facts: the file's lock held past the wait (300 ms, told in whole seconds),
    // and the spool that keeps the end.
    EXPECT_EQ(kept.detail.why.fault, Fault::FileLockHeld);
    EXPECT_EQ(kept.detail.why.number, 1);
    EXPECT_EQ(kept.detail.spool, DefaultSpoolPath());
    // A claim meanwhile is refused, and says what held it up and what to do.
    const LedgerResult<Reservation> refused = ledger.ReserveNext(kJob);
    EXPECT_EQ(refused.status, Status::StorageError);
    EXPECT_EQ(refused.detail.why.fault, Fault::FileLockHeld);
    EXPECT_EQ(RefusalText(refused),
              std::string(text::kLedgerStorageError) + std::string(text::kLedgerFileLockHeld) +
                  "1" + std::string(text::kLedgerFileLockHeldTail) + " (database is locked)");
    EXPECT_EQ(KeptForLocation(file).value_or(KeptForServer{}).ends, 1);
    ASSERT_TRUE(other.Execute("ROLLBACK"));
  }
  // The same file named another way is the same ledger to the spool.
  EXPECT_EQ(KeptForLocation((dir.path() / "." / "ledger.sqlite").string())->ends, 1);
  ExpectSentLater(ledger, held.value);
}

// A round's ends on a file another writer holds: they wait for its lock together and are kept
// together; a Sync while it is still held stops at the first end that waited, keeping all of
// them for later, and sends them once the file is free.
TEST(FinishKept, EndsOnALockedFileWaitTogetherAndASyncWaitsOnce) {
  TempDir dir;
  StationData station(dir);
  const std::string file = (dir.path() / "ledger.sqlite").string();
  constexpr auto kBusy = 2s;
  const std::unique_ptr<Ledger> opened = OpenFileLedger(file, kBusy);
  ASSERT_TRUE(opened);
  Ledger& ledger = *opened;
  constexpr std::size_t kPorts = 4;
  const LedgerResult<std::vector<Reservation>> held =
      ledger.ReserveNextMany(std::vector<JobInfo>(kPorts, kJob));
  ASSERT_TRUE(held.ok() && held.value.size() == kPorts) << RefusalText(held);
  Database other(file, 0);
  ASSERT_TRUE(other.Execute("BEGIN IMMEDIATE")) << other.error().words;
  auto t0 = std::chrono::steady_clock::now();
  {
    std::vector<std::jthread> ports;
    for (std::size_t i = 0; i < kPorts; ++i)
      ports.emplace_back([&, i] {
        EXPECT_EQ(ledger.FinishAt(held.value[i], JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z")
                      .status,
                  Status::EndKept);
      });
  }
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2 * kBusy);  // not one wait per end
  t0 = std::chrono::steady_clock::now();
  const LedgerResult<SyncReport> waited = ledger.Sync();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 2 * kBusy);
  EXPECT_EQ(waited.status, Status::StorageError);
  EXPECT_EQ(waited.value.sent, 0);
  EXPECT_EQ(waited.value.left, static_cast<int>(kPorts));
  ASSERT_TRUE(other.Execute("ROLLBACK"));
  const LedgerResult<SyncReport> synced = ledger.Sync();
  EXPECT_TRUE(synced.ok()) << RefusalText(synced);
  EXPECT_EQ(synced.value.sent, static_cast<int>(kPorts));
  EXPECT_EQ(ledger.GetStats().value.used, static_cast<std::int64_t>(kPorts));
}

// A small file system that fills up: needs root (mount); skipped without it.
TEST(FinishKept, AFullDiskUnderTheFileKeepsTheEndInTheSpool) {
  TempDir dir;
  StationData station(dir);
  const std::filesystem::path small = dir.path() / "small";
  std::filesystem::create_directories(small);
  if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=512k") != 0)
    GTEST_SKIP() << "cannot mount a small tmpfs here (not root)";
  struct Unmount {
    std::filesystem::path at;
    ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
  } unmount{small};
  const std::string file = (small / "ledger.sqlite").string();
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(file);
  ASSERT_TRUE(opened.ok()) << RefusalText(opened);
  Ledger& ledger = *opened.value;
  ASSERT_TRUE(ledger.SetRange(ParseRange("00:00:00-00:00:01").value()).ok());
  const LedgerResult<Reservation> held = ledger.ReserveNext(kJob);
  ASSERT_TRUE(held.ok());
  {
    std::ofstream filler(small / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size()) && filler.flush()) {
    }
  }
  const LedgerResult<EntryState> kept =
      ledger.FinishAt(held.value, JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z");
  EXPECT_EQ(kept.status, Status::EndKept) << RefusalText(kept);
  EXPECT_NE(DetailText(kept.detail).find("full"), std::string::npos) << DetailText(kept.detail);
  std::filesystem::remove(small / "filler");
  ExpectSentLater(ledger, held.value);
}

#ifdef QM_TEST_POSTGRESQL
// A "server" that takes connections on its Unix socket and never says a word.
class SilentServer {
 public:
  explicit SilentServer(const std::filesystem::path& folder) : folder_(folder) {
    const std::string path = (folder / ".s.PGSQL.5432").string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return;
    path.copy(address.sun_path, path.size());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd_, 4) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SilentServer() {
    if (client_ >= 0) ::close(client_);
    if (fd_ >= 0) ::close(fd_);
  }
  bool ok() const { return fd_ >= 0; }
  // postgresql://qm@<folder>/ledger
  std::string url() const {
    std::string encoded;
    for (char c : folder_.string()) encoded += c == '/' ? std::string("%2F") : std::string(1, c);
    return "postgresql://qm@" + encoded + "/ledger";
  }
  // Waits (up to 60 s) for a client to connect; true when one did.
  bool AwaitClient() {
    pollfd polled{fd_, POLLIN, 0};
    if (::poll(&polled, 1, 60'000) != 1) return false;
    client_ = ::accept(fd_, nullptr, nullptr);
    return client_ >= 0;
  }

 private:
  std::filesystem::path folder_;
  int fd_ = -1;
  int client_ = -1;
};

// The command waits on a server that does not answer; SIGTERM ends the wait at once, long
// before the 10 s a connection may take, and the command says so.
TEST(FinishKept, ASignalEndsACommandThatWaitsOnASilentServer) {
  TempDir dir;
  SilentServer server(dir.path());
  ASSERT_TRUE(server.ok());
  const std::string out = (dir.path() / "out").string();
  const std::string err = (dir.path() / "err").string();
  test::Child cli({QM_CLI, "--ledger", server.url(), "ledger", "stats"}, out, err);
  ASSERT_TRUE(server.AwaitClient());
  const auto t0 = std::chrono::steady_clock::now();
  cli.Signal(SIGTERM);
  EXPECT_EQ(cli.Wait(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 8s);
  EXPECT_NE(test::ReadFile(err).find("stopped while waiting for the server"), std::string::npos)
      << test::ReadFile(err);
}

// Every process of a private server stopped (SIGSTOP) while alive, started again at the end.
class Frozen {
 public:
  explicit Frozen(const test::PgServer& server) {
    std::ifstream pid_file(server.dir() / "data" / "postmaster.pid");
    pid_t postmaster = 0;
    pid_file >> postmaster;
    if (postmaster <= 0) return;
    pids_.push_back(postmaster);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      std::ifstream stat(entry.path() / "stat");
      std::string pid, name, state;
      pid_t parent = 0;
      if (stat >> pid >> name >> state >> parent && parent == postmaster)
        pids_.push_back(std::stoi(pid));
    }
    for (pid_t pid : pids_) ::kill(pid, SIGSTOP);
  }
  ~Frozen() {
    for (pid_t pid : pids_) ::kill(pid, SIGCONT);
  }
  bool frozen() const { return !pids_.empty(); }

 private:
  std::vector<pid_t> pids_;
};

// A private server in `dir` (its password in PGPASSWORD) and a ledger on it whose calls wait
// within `limits`; the test fails when either is missing.
struct PrivateLedger {
  std::optional<test::PgServer> server;
  std::unique_ptr<Ledger> ledger;
};
PrivateLedger OpenPrivateLedger(const TempDir& dir, const LedgerLimits& limits) {
  PrivateLedger opened{test::PgServer::StartPrivate(dir.path() / "pg"), nullptr};
  if (!opened.server) return opened;
  setenv("PGPASSWORD", opened.server->password().c_str(), 1);
  LedgerResult<std::unique_ptr<Ledger>> ledger = OpenLedger(opened.server->url(), limits);
  EXPECT_TRUE(ledger.ok()) << RefusalText(ledger);
  opened.ledger = std::move(ledger.value);
  return opened;
}

TEST(FinishKept, AFrozenServerEndsTheCallAtItsLimitOrAtAStop) {
  TempDir dir;
  StationData station(dir);
  LedgerLimits quick;
  quick.connect = quick.call = 2s;
  PrivateLedger opened = OpenPrivateLedger(dir, quick);
  ASSERT_TRUE(opened.server && opened.ledger);
  std::optional<test::PgServer>& server = opened.server;
  Ledger& ledger = *opened.ledger;
  std::atomic<bool> stop = false;
  LedgerResult<std::unique_ptr<Ledger>> patient = OpenLedger(
      server->url(), {.connect = 120s, .call = 120s, .stop = [&] { return stop.load(); }});
  ASSERT_TRUE(patient.ok()) << RefusalText(patient);
  ASSERT_TRUE(ledger.SetRange(ParseRange("00:00:00-00:00:03").value()).ok());
  const LedgerResult<Reservation> first = ledger.ReserveNext(kJob);
  const LedgerResult<Reservation> second = ledger.ReserveNext(kJob);
  ASSERT_TRUE(first.ok() && second.ok());
  {
    Frozen frozen(*server);
    ASSERT_TRUE(frozen.frozen());
    // At the limit: the call, and the one try to connect again, give up (2 s + 2 s).
    auto t0 = std::chrono::steady_clock::now();
    const LedgerResult<EntryState> kept =
        ledger.FinishAt(first.value, JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z");
    EXPECT_EQ(kept.status, Status::Spooled) << RefusalText(kept);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 30s);
    // A stop that comes during the call ends it long before its limit.
    t0 = std::chrono::steady_clock::now();
    std::jthread stopper([&] {
      std::this_thread::sleep_for(500ms);
      stop = true;
    });
    EXPECT_EQ(
        patient.value->FinishAt(second.value, JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z")
            .status,
        Status::Spooled);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 60s);
  }
  stop = false;
  const LedgerResult<SyncReport> synced = ledger.Sync();
  EXPECT_TRUE(synced.ok()) << RefusalText(synced);
  EXPECT_EQ(synced.value.sent, 2);
  const LedgerResult<Stats> stats = ledger.GetStats();
  EXPECT_EQ(stats.value.used, 2);
}

// The ends of a round of jobs, all at once on a frozen server: each waits for the server while
// the first one does, and all reach the spool together when it gives up (its call's limit and
// one try to connect again), not one after the other.
TEST(FinishKept, TheEndsOfARoundWaitForAFrozenServerTogether) {
  TempDir dir;
  StationData station(dir);
  LedgerLimits quick;
  quick.connect = quick.call = 3s;
  const auto bound = quick.call + quick.connect;  // one end's wait for a frozen server
  PrivateLedger opened = OpenPrivateLedger(dir, quick);
  ASSERT_TRUE(opened.server && opened.ledger);
  const test::PgServer& server = *opened.server;
  Ledger& ledger = *opened.ledger;
  ASSERT_TRUE(ledger.SetRange(ParseRange("00:00:00-00:00:0F").value()).ok());
  constexpr std::size_t kPorts = 6;
  const LedgerResult<std::vector<Reservation>> held =
      ledger.ReserveNextMany(std::vector<JobInfo>(kPorts, kJob));
  ASSERT_TRUE(held.ok() && held.value.size() == kPorts) << RefusalText(held);
  {
    Frozen frozen(server);
    ASSERT_TRUE(frozen.frozen());
    std::vector<LedgerResult<EntryState>> ends(kPorts);
    std::vector<std::chrono::steady_clock::duration> took(kPorts);
    const auto t0 = std::chrono::steady_clock::now();
    {
      std::vector<std::jthread> ports;
      for (std::size_t i = 0; i < kPorts; ++i)
        ports.emplace_back([&, i] {
          ends[i] =
              ledger.FinishAt(held.value[i], JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z");
          took[i] = std::chrono::steady_clock::now() - t0;
        });
    }
    for (const LedgerResult<EntryState>& end : ends)
      EXPECT_EQ(end.status, Status::Spooled) << RefusalText(end);
    const auto [first, last] = std::minmax_element(took.begin(), took.end());
    // One after the other, each end after the first would wait another try to connect.
    EXPECT_LT(*last, 2 * bound);
    EXPECT_LT(*last - *first, quick.call);
    EXPECT_EQ(KeptForLocation(server.url()).value_or(KeptForServer{}).ends,
              static_cast<int>(kPorts));
  }
  const LedgerResult<SyncReport> synced = ledger.Sync();
  EXPECT_TRUE(synced.ok()) << RefusalText(synced);
  EXPECT_EQ(synced.value.sent, static_cast<int>(kPorts));
  EXPECT_EQ(ledger.GetStats().value.used, static_cast<std::int64_t>(kPorts));
}

// Another session holds the ledger's range row (as `SELECT ... FOR UPDATE` in psql does): a
// claim that waits past the lock time-out waits again after a pause, and gets its MAC once the
// session lets go; held all along, the claim is refused after its last try in the ledger's own
// words.
TEST(FinishKept, AClaimWaitsAgainForALockHeldPastTheTimeOutThenRefusesInItsOwnWords) {
  TempDir dir;
  StationData station(dir);
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("ledger_claim_locked");
  setenv("PGPASSWORD", server->password().c_str(), 1);
  LedgerLimits short_lock;
  short_lock.busy = 1s;
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url, short_lock);
  ASSERT_TRUE(opened.ok()) << RefusalText(opened);
  Ledger& ledger = *opened.value;
  ASSERT_TRUE(ledger.SetRange(ParseRange("00:00:00-00:00:01").value()).ok());
  PgConnection holder(ReadServerUrl(url).parts, {});
  PgConnection watcher(ReadServerUrl(url).parts, {});
  ASSERT_TRUE(holder.ok() && watcher.ok()) << holder.error().words << watcher.error().words;
  const auto hold = [&] {
    return holder.Execute("BEGIN") &&
           holder.Execute("SELECT 1 FROM qm5786.ledger_range FOR UPDATE");
  };
  // When the statement of a session that waits for a lock in this database began; empty while
  // none waits.
  const auto waiting_since = [&] {
    const std::optional<PgResult> rows = watcher.Run(
        "SELECT query_start FROM pg_stat_activity WHERE datname = current_database()"
        " AND wait_event_type = 'Lock'");
    return rows && rows->rows() == 1 ? rows->Text(0, 0) : std::string();
  };
  const auto await = [](const auto& ready) {
    for (auto end = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(10ms))
      if (ready()) return true;
    return false;
  };

  ASSERT_TRUE(hold()) << holder.error().words;
  LedgerResult<Reservation> claimed;
  {
    std::jthread claim([&] { claimed = ledger.ReserveNext(kJob); });
    std::string first;
    ASSERT_TRUE(await([&] { return !(first = waiting_since()).empty(); }));
    // Its time-out came, and it waits again with a new statement.
    ASSERT_TRUE(await([&] {
      const std::string now = waiting_since();
      return !now.empty() && now != first;
    }));
    ASSERT_TRUE(holder.Execute("ROLLBACK"));
  }
  ASSERT_TRUE(claimed.ok()) << RefusalText(claimed);
  EXPECT_EQ(FormatMacSuffix(claimed.value.suffix), "00:00:00");

  ASSERT_TRUE(hold()) << holder.error().words;
  const auto t0 = std::chrono::steady_clock::now();
  const LedgerResult<Reservation> refused = ledger.ReserveNext(kJob);
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 2 * short_lock.busy);  // it tried again
  EXPECT_EQ(refused.status, Status::StorageError);
  EXPECT_EQ(refused.detail.why.fault, Fault::LockHeld);
  EXPECT_EQ(RefusalText(refused), std::string(text::kLedgerStorageError) +
                                      std::string(text::kLedgerLockHeld) + "1" +
                                      std::string(text::kLedgerLockHeldTail));
  ASSERT_TRUE(holder.Execute("ROLLBACK"));
  EXPECT_EQ(ledger.GetStats().value.reserved, 1);  // the refused claim took nothing
}

// Another session holds the suffix's row past the server's lock time-out (15 s) as the job
// ends: the server refuses the end, and it is kept for the next Sync.
TEST(FinishKept, ARowLockedPastTheServersLockTimeOutKeepsTheEndInTheSpool) {
  TempDir dir;
  StationData station(dir);
  const std::optional<test::PgServer> server = test::PgServer::Shared();
  ASSERT_TRUE(server);
  const std::string url = server->FreshDatabase("ledger_finish_locked");
  setenv("PGPASSWORD", server->password().c_str(), 1);
  LedgerResult<std::unique_ptr<Ledger>> opened = OpenLedger(url);
  ASSERT_TRUE(opened.ok()) << RefusalText(opened);
  Ledger& ledger = *opened.value;
  ASSERT_TRUE(ledger.SetRange(ParseRange("00:00:00-00:00:01").value()).ok());
  const LedgerResult<Reservation> held = ledger.ReserveNext(kJob);
  ASSERT_TRUE(held.ok());
  {
    test::Child locker({"/usr/lib/postgresql/15/bin/psql", "-X", "-q", "-w", "-d", url, "-c",
                        "BEGIN; SELECT 1 FROM qm5786.jobs FOR UPDATE; SELECT pg_sleep(40);"},
                       (dir.path() / "out").string(), (dir.path() / "err").string(),
                       {"PGPASSWORD=" + server->password()});
    bool locking = false;
    for (int waited = 0; waited < 60'000 && !locking; waited += 50) {
      locking = server->Sql(
                    "SELECT count(*) FROM pg_locks l JOIN pg_class c ON c.oid = l.relation"
                    " WHERE c.relname = 'jobs' AND l.mode = 'RowShareLock'",
                    url) != "0";
      if (!locking) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(locking) << test::ReadFile((dir.path() / "err").string());
    const LedgerResult<EntryState> kept =
        ledger.FinishAt(held.value, JobEnd::Succeeded, "done", "2026-01-02T03:04:05Z");
    EXPECT_EQ(kept.status, Status::EndKept) << RefusalText(kept);
    EXPECT_NE(DetailText(kept.detail).find("lock"), std::string::npos) << DetailText(kept.detail);
    locker.Signal(SIGTERM);
    locker.Wait();
  }
  server->Sql(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE query LIKE '%pg_sleep(40)%'"
      " AND pid <> pg_backend_pid()",
      url);
  ExpectSentLater(ledger, held.value);
}
#endif

}  // namespace
}  // namespace qm::ledger
