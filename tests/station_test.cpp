// The station's slots against virtual devices on pseudo-terminals: write slots side by side with
// one faulty device, MAC slots claiming their MACs in slot order and Start calls in call order
// (a slot cancelled while it waits for its turn sending nothing), a ledger that refuses MAC
// slots before anything is sent, a pulled adapter, a cancel, and a station that goes while its
// slots run; a MAC given back is not the slot's, and an end kept in the spool is told when a
// later Sync sent it; the ends of a round that come while a refresh of the day's line runs are
// one refresh after it, on the ledger already open, which the station opens again only after it
// failed. Every wait follows the slots' events, with a generous bound.
#include "station/station.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "ledger/open_ledger.h"
#include "ledger/sqlite_db.h"
#include "serial/platform_port.h"
#include "station/auto_start.h"
#include "station/local_day.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm::station {
namespace {

namespace fs = std::filesystem;
using test::SimProcess;
using test::TempDir;
// A limit and not a pause: a wait returns as soon as its condition holds, so the full minute is
// spent only when a test is about to fail.
constexpr auto kBound = std::chrono::seconds(60);

// Every event of every slot, and a way to wait for one.
struct Recorder : SlotObserver {
  void OnSlotStarted(int slot, const std::string& board) override {
    Add([&] { started_[slot].push_back(board); });
  }
  void OnSlotMac(int slot, const MacSuffix& mac) override {
    Add([&] { macs_[slot] = mac; });
  }
  void OnSlotPhase(int slot, const PhaseEvent& event) override {
    Add([&] { phases_[slot].push_back(event.phase); });
  }
  void OnSlotBytes(int slot, std::int64_t sent, std::int64_t) override {
    Add([&] { sent_[slot] = sent; });
  }
  void OnSlotDeviceCode(int, const std::string&) override {}
  void OnSlotFinished(int slot, const SlotResult& result) override {
    if (on_finished) on_finished();
    Add([&] {
      if (results_.contains(slot)) ++twice_;
      results_[slot] = result;
    });
  }
  void OnSlotEndSent(int slot, bool mac_given_back) override {
    Add([&] { end_sent_[slot].push_back(mac_given_back); });
  }
  void OnToday(const std::optional<ledger::DayStats>& today) override {
    Add([&] { today_.push_back(today); });
  }

  // Waits until `ready` holds of the recorder (under its lock); false after kBound.
  template <typename Ready>
  bool Await(Ready ready) {
    // `ready` runs with the mutex held, so it must read the fields directly. Calling results() or
    // another of the locking readers from it would lock the same mutex twice.
    std::unique_lock lock(mutex_);
    // The condition is tested before the first sleep, so an event that came before the wait is not
    // missed.
    return changed_.wait_for(lock, kBound, [&] { return ready(*this); });
  }
  // Counts distinct slots, not finish events: a slot that runs again leaves the size as it was.
  bool AwaitFinished(std::size_t count) {
    return Await([count](const Recorder& r) { return r.results_.size() >= count; });
  }
  // Looks for the slot first, since at() throws for a slot that has not reported any bytes yet.
  bool AwaitBytes(int slot) {
    return Await(
        [slot](const Recorder& r) { return r.sent_.contains(slot) && r.sent_.at(slot) > 0; });
  }
  // Returns a copy, as do the readers below, so a test can look through it while other slots are
  // still reporting.
  std::map<int, SlotResult> results() {
    std::lock_guard lock(mutex_);
    return results_;
  }
  std::map<int, MacSuffix> macs() {
    std::lock_guard lock(mutex_);
    return macs_;
  }
  int twice() {
    std::lock_guard lock(mutex_);
    return twice_;
  }
  std::map<int, std::vector<std::string>> started() {
    std::lock_guard lock(mutex_);
    return started_;
  }
  std::vector<std::optional<ledger::DayStats>> today() {
    std::lock_guard lock(mutex_);
    return today_;
  }

  // The way each recorded event gets in: the change is made under the lock and the waiters are
  // woken after its release, so they do not wake only to block on it. Each wait has a condition of
  // its own, hence notify_all.
  template <typename Change>
  void Add(Change change) {
    {
      std::lock_guard lock(mutex_);
      change();
    }
    changed_.notify_all();
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<int, std::vector<std::string>> started_;
  std::map<int, MacSuffix> macs_;
  std::map<int, std::vector<JobPhase>> phases_;
  std::map<int, std::int64_t> sent_;
  std::map<int, SlotResult> results_;
  std::vector<std::optional<ledger::DayStats>> today_;
  std::map<int, std::vector<bool>> end_sent_;  // each OnSlotEndSent's mac_given_back
  int twice_ = 0;
  std::function<void()> on_finished;  // called first, as the window asks for the day's line
};

// Writes the three bytes as two-digit upper-case hex, the form the range is given in: 0x12, 0x00,
// 0x0F become "12:00:0F".
std::string MacText(const MacSuffix& mac) {
  // Three pairs of digits, two colons and the closing zero: 6 + 2 + 1 = 9.
  char text[9];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X", mac.bytes[0], mac.bytes[1], mac.bytes[2]);
  return text;
}

// A station's folders of its own (its spool, its settings) and a ledger file with a range.
class StationTest : public ::testing::Test {
 protected:
  // Points the data and config folders into the test's own directory before any station is built,
  // so a run does not touch those of the user.
  StationTest()
      : data_("XDG_DATA_HOME", (dir_.path() / "data").string()),
        config_("XDG_CONFIG_HOME", (dir_.path() / "config").string()),
        no_env_("QM5786_LEDGER", std::nullopt) {}

  // Returns the path, not the open ledger, so each station opens the file itself. The checks are
  // EXPECT with an early return because ASSERT cannot be used in a function that returns a value.
  std::string MakeLedger() {
    auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Create);
    EXPECT_TRUE(opened.ok());
    if (!opened.ok()) return ledger_;
    // 00 to 0F gives 16 suffixes, more than a test here claims; the first one handed out is
    // 12:00:00.
    EXPECT_TRUE(opened.value->SetRange(*ledger::ParseRange("12:00:00-12:00:0F")).ok());
    return ledger_;
  }

  // Reads the jobs back through an opening of its own. Refuse makes a missing ledger fail the test
  // instead of being created empty.
  std::vector<ledger::JobRow> Rows() {
    auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Refuse);
    EXPECT_TRUE(opened.ok());
    if (!opened.ok()) return {};
    auto jobs = opened.value->Jobs({});
    EXPECT_TRUE(jobs.ok());
    return jobs.value;
  }

  // A device answering at once; `extra` adds faults or a slow programming.
  std::unique_ptr<SimProcess> Sim(const std::string& name, std::vector<std::string> extra = {}) {
    // The boot dump and the transcript are named after the device, and tests find them again by
    // that name, so the names within one test must differ.
    std::vector<std::string> args = {"--no-announce",
                                     "--erase-ms",
                                     "0",
                                     "--dump-user-boot-mat",
                                     (dir_.path() / (name + ".boot")).string(),
                                     "--transcript",
                                     (dir_.path() / (name + ".txt")).string()};
    args.insert(args.end(), extra.begin(), extra.end());
    // Pacing is switched off unless the test asks for slow programming; with both options the
    // delay it relies on could be lost.
    if (std::find(extra.begin(), extra.end(), "--program-ms") == extra.end())
      args.push_back("--no-pace");
    return std::make_unique<SimProcess>(args);
  }

  // Ports go in by the order of `sims`, so sims[0] is slot 1 and sims[1] is slot 2.
  StationSettings WriteSettings(const std::vector<std::unique_ptr<SimProcess>>& sims,
                                std::size_t bytes) {
    StationSettings settings;
    for (const auto& sim : sims) settings.ports.push_back(sim->port());
    settings.job = StationJob::Write;
    // The image is really written to disk, because a write job needs a file that exists.
    settings.file = dir_.Write("fw.bin", test::RandomBytes(bytes, 7));
    settings.fast = true;
    return settings;
  }

  // The MAC job on every device, fast.
  static StationSettings MacSettings(const std::vector<std::unique_ptr<SimProcess>>& sims) {
    // No file is set: this job runs without one.
    StationSettings settings;
    for (const auto& sim : sims) settings.ports.push_back(sim->port());
    settings.job = StationJob::Mac;
    settings.fast = true;
    return settings;
  }

  // Has to stay the first member. Members are built in the order they are declared, and the
  // variables and ledger_ below all take their paths from it.
  TempDir dir_;
  test::ScopedVariable data_;
  test::ScopedVariable config_;
  test::ScopedVariable no_env_;
  std::string ledger_ = (dir_.path() / "ledger.sqlite").string();
};

// What the station did with its ledger: how often it opened one, how many reads of the days
// began and how many ran at once at most. While `hold`, a read of the days waits; while
// `failing`, it fails as a ledger gone bad does.
struct LedgerUse {
  std::mutex mutex;
  std::condition_variable changed;
  int opened = 0;
  int reads = 0;
  int reading = 0;
  int most_at_once = 0;
  bool hold = false;
  bool failing = false;

  void Hold(bool on) {
    {
      std::lock_guard lock(mutex);
      hold = on;
    }
    changed.notify_all();
  }
  bool AwaitReads(int count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return reads >= count; });
  }
};

// A file ledger whose reads of the days are counted, and wait while the test holds them.
class CountedLedger final : public ledger::Ledger {
 public:
  CountedLedger(std::unique_ptr<ledger::Ledger> behind, std::shared_ptr<LedgerUse> use)
      : behind_(std::move(behind)), use_(std::move(use)) {}
  using Ledger::FinishAt;
  using Ledger::RecordTyped;
  using Ledger::ReserveNext;
  using Ledger::ReserveNextMany;
  ledger::LedgerResult<ledger::Stats> SetRange(const ledger::Range& range) override {
    return behind_->SetRange(range);
  }
  ledger::LedgerResult<std::int64_t> ListEach(
      const ledger::RowVisitor<ledger::Entry>& visit) override {
    return behind_->ListEach(visit);
  }
  ledger::LedgerResult<ledger::Stats> GetStats() override { return behind_->GetStats(); }
  ledger::LedgerResult<std::optional<ledger::Entry>> Find(const MacSuffix& s) override {
    return behind_->Find(s);
  }
  using ledger::Ledger::Release;
  ledger::LedgerResult<ledger::Entry> Release(const MacSuffix& s, bool force,
                                              const ledger::ReleaseWord& word) override {
    return behind_->Release(s, force, word);
  }
  ledger::LedgerResult<ledger::BoardState> Board(std::string_view board) override {
    return behind_->Board(board);
  }
  ledger::LedgerResult<ledger::Entry> MarkUsed(const MacSuffix& s, const ledger::JobInfo& by,
                                               std::string_view reason) override {
    return behind_->MarkUsed(s, by, reason);
  }
  ledger::LedgerResult<ledger::Reservation> ReserveNext(const ledger::JobRecord& job) override {
    return behind_->ReserveNext(job);
  }
  ledger::LedgerResult<std::vector<ledger::Reservation>> ReserveNextMany(
      const std::vector<ledger::JobRecord>& jobs) override {
    return behind_->ReserveNextMany(jobs);
  }
  ledger::LedgerResult<ledger::Reservation> RecordTyped(const MacSuffix& s,
                                                        const ledger::JobRecord& job,
                                                        bool again) override {
    return behind_->RecordTyped(s, job, again);
  }
  ledger::LedgerResult<ledger::EntryState> FinishAt(const ledger::Reservation& r,
                                                    ledger::JobEnd end,
                                                    const ledger::JobClose& close,
                                                    std::string_view ended) override {
    return behind_->FinishAt(r, end, close, ended);
  }
  ledger::LedgerResult<std::int64_t> StartJob(const ledger::JobRecord& job) override {
    return behind_->StartJob(job);
  }
  ledger::LedgerResult<bool> FinishJob(std::int64_t job, const ledger::JobClose& close,
                                       std::string_view ended) override {
    return behind_->FinishJob(job, close, ended);
  }
  ledger::LedgerResult<std::vector<ledger::DayStats>> DailyStats() override {
    return behind_->DailyStats();
  }
  // The day's line is read from the day's job records.
  ledger::LedgerResult<std::int64_t> JobsEach(
      const ledger::JobFilter& f, const ledger::RowVisitor<ledger::JobRow>& visit) override {
    {
      std::unique_lock lock(use_->mutex);
      ++use_->reads;
      use_->most_at_once = std::max(use_->most_at_once, ++use_->reading);
      use_->changed.notify_all();
      use_->changed.wait(lock, [this] { return !use_->hold; });
      if (use_->failing) {
        --use_->reading;
        return ledger::Failure{ledger::Status::StorageError, {}, {}};
      }
    }
    auto jobs = behind_->JobsEach(f, visit);
    std::lock_guard lock(use_->mutex);
    --use_->reading;
    return jobs;
  }
  ledger::LedgerResult<ledger::SyncReport> Sync() override { return behind_->Sync(); }

 private:
  std::unique_ptr<ledger::Ledger> behind_;
  std::shared_ptr<LedgerUse> use_;
};

// Opens the file ledger `ledger` as the station does, counted and held by `use`.
LedgerOpener CountedOpener(const std::string& ledger, const std::shared_ptr<LedgerUse>& use) {
  return [ledger, use](const ledger::LedgerLimits& limits) {
    JobLedger job_ledger = LocateJobLedger(LedgerChoice{ledger});
    OpenJobLedger(job_ledger, limits);
    if (job_ledger.ledger)
      job_ledger.ledger = std::make_unique<CountedLedger>(std::move(job_ledger.ledger), use);
    std::lock_guard lock(use->mutex);
    ++use->opened;
    return job_ledger;
  };
}

// The ends of sixteen slots, each asking for the day's line, while the first refresh waits for
// the ledger: one refresh after it, on the ledger the first refresh opened and the slots' start
// used as well, and its line counts every end. No refresh runs beside another, and neither the
// start nor an end opens the ledger again.
TEST_F(StationTest, EndsWhileARefreshWaitsAreOneRefreshAfterItOnTheLedgerAlreadyOpen) {
  const std::string ledger = MakeLedger();
  auto use = std::make_shared<LedgerUse>();
  const LedgerOpener open_ledger = CountedOpener(ledger, use);
  constexpr int kSlots = 16;
  StationSettings settings;
  for (int slot = 1; slot <= kSlots; ++slot)
    settings.ports.push_back((dir_.path() / ("no-such-port-" + std::to_string(slot))).string());
  settings.job = StationJob::Write;
  settings.file = dir_.Write("fw.bin", test::RandomBytes(700, 7));
  std::vector<SlotStart> starts;
  for (int slot = 1; slot <= kSlots; ++slot) starts.push_back({slot, "B-" + std::to_string(slot)});
  Recorder recorder;
  {
    Station station(settings, open_ledger, OpenPlatformPort, recorder);
    // Let go of the reads however the test leaves, before the station waits for its refreshes.
    struct LetGo {
      LedgerUse& use;
      ~LetGo() { use.Hold(false); }
    } let_go{*use};
    use->Hold(true);
    station.RefreshToday();
    ASSERT_TRUE(use->AwaitReads(1));
    recorder.on_finished = [&station] { station.RefreshToday(); };
    station.Start(starts);
    ASSERT_TRUE(recorder.AwaitFinished(kSlots));
    {
      std::lock_guard lock(use->mutex);
      EXPECT_EQ(use->reads, 1);  // the first refresh still waits; none began beside it
    }
    use->Hold(false);
    ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.today_.size() == 2; }));
  }  // the station waited for any refresh still asked for
  for (const auto& [slot, r] : recorder.results()) {
    EXPECT_EQ(r.end, SlotEnd::Failed) << slot;
    EXPECT_EQ(r.code, "port_unusable") << slot;
  }
  std::lock_guard lock(use->mutex);
  EXPECT_EQ(use->reads, 2);
  EXPECT_EQ(use->most_at_once, 1);
  EXPECT_EQ(use->opened, 1);  // the first refresh's, kept for the start
  const std::vector<std::optional<ledger::DayStats>> today = recorder.today();
  ASSERT_EQ(today.size(), 2u);
  ASSERT_TRUE(today.back());
  EXPECT_EQ(today.back()->jobs, kSlots);
  EXPECT_EQ(today.back()->first_attempts, kSlots);
  EXPECT_EQ(today.back()->first_passed, 0);
}

// The station opens its ledger once and keeps it for every start and refresh after; once a call
// to it fails, the next need opens it again, and keeps that one.
TEST_F(StationTest, TheLedgerIsOpenedOnceAndAgainOnlyAfterItFailed) {
  const std::string ledger = MakeLedger();
  auto use = std::make_shared<LedgerUse>();
  const LedgerOpener open_ledger = CountedOpener(ledger, use);
  const auto opened = [&use] {
    std::lock_guard lock(use->mutex);
    return use->opened;
  };
  StationSettings settings;
  settings.ports = {(dir_.path() / "no-such-port").string()};
  settings.job = StationJob::Write;
  settings.file = dir_.Write("fw.bin", test::RandomBytes(700, 7));
  Recorder recorder;
  Station station(settings, open_ledger, OpenPlatformPort, recorder);
  const auto run = [&](int jobs) {
    station.Start({{1, "L-" + std::to_string(jobs)}});
    ASSERT_TRUE(recorder.Await([jobs](const Recorder& r) { return r.twice_ == jobs - 1; }));
    ASSERT_TRUE(recorder.AwaitFinished(1));
  };
  const auto refresh = [&](std::size_t count) {
    station.RefreshToday();
    ASSERT_TRUE(recorder.Await([count](const Recorder& r) { return r.today_.size() == count; }));
  };
  run(1);
  run(2);
  refresh(1);
  EXPECT_EQ(opened(), 1);
  ASSERT_TRUE(recorder.today().back());
  EXPECT_EQ(recorder.today().back()->jobs, 2);

  {
    std::lock_guard lock(use->mutex);
    use->failing = true;
  }
  refresh(2);
  EXPECT_EQ(recorder.today().back(), std::nullopt);
  EXPECT_EQ(opened(), 1);  // the failure itself opens nothing
  {
    std::lock_guard lock(use->mutex);
    use->failing = false;
  }
  run(3);
  EXPECT_EQ(opened(), 2);  // the next need opened it again
  refresh(3);
  EXPECT_EQ(opened(), 2);
  ASSERT_TRUE(recorder.today().back());
  EXPECT_EQ(recorder.today().back()->jobs, 3);
  for (const auto& [slot, r] : recorder.results()) EXPECT_EQ(r.code, "port_unusable") << slot;
}

// TZ set for the test's time, tzset's view of it made again on the way out.
class ScopedZone {
 public:
  explicit ScopedZone(const std::string& zone)
      : zone_(std::make_unique<test::ScopedVariable>("TZ", zone)) {
    tzset();
  }
  ~ScopedZone() {
    zone_.reset();  // TZ as it was, then tzset's view of it
    tzset();
  }

 private:
  std::unique_ptr<test::ScopedVariable> zone_;
};

std::time_t UtcSeconds(int year, int month, int day, int hour, int minute) {
  std::tm parts{};
  parts.tm_year = year - 1900;
  parts.tm_mon = month - 1;
  parts.tm_mday = day;
  parts.tm_hour = hour;
  parts.tm_min = minute;
  return timegm(&parts);
}

// The operator's day begins at local midnight, whatever UTC day that falls in.
TEST(LocalDay, BeginsAtLocalMidnight) {
  const struct {
    const char* zone;
    const char* start;
    const char* date;
  } cases[] = {
      {"UTC0", "2026-12-15T00:00:00Z", "2026-12-15"},
      {"QQQ-14", "2026-12-15T10:00:00Z", "2026-12-16"},  // 14 hours ahead: tomorrow already
      {"XXX12", "2026-12-14T12:00:00Z", "2026-12-14"},   // 12 hours behind: still yesterday
  };
  const std::time_t now = UtcSeconds(2026, 12, 15, 11, 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.zone);
    const ScopedZone zone(c.zone);
    EXPECT_EQ(LocalDayStart(now), c.start);
    EXPECT_EQ(LocalDate(now), c.date);
  }
}

// Today's line counts the jobs of the local day: not a job of the same UTC day that started
// before local midnight, nor another station's; the board's first job of the local day is its
// first attempt, although it had one the UTC day before.
TEST_F(StationTest, TodaysLineCountsTheOperatorsLocalDay) {
  const ScopedZone zone("QQQ-14");  // local midnight is 10:00 UTC
  const std::string path = MakeLedger();
  const std::string host = qm::EscapedStation("").host;
  struct Job {
    const char* board;
    const char* host;
    const char* started;
    const char* code;
  };
  const Job jobs[] = {
      {"L-1", host.c_str(), "2026-12-15T09:59:00Z", "ok"},  // yesterday, local
      {"L-1", host.c_str(), "2026-12-15T10:01:00Z", "no_answer"},
      {"L-1", host.c_str(), "2026-12-15T10:02:00Z", "ok"},
      {"L-2", host.c_str(), "2026-12-15T10:03:00Z", "ok"},
      {"L-3", "elsewhere", "2026-12-15T10:04:00Z", "ok"},
  };
  {
    auto opened = ledger::OpenLedger(path, ledger::IfMissing::Refuse);
    ASSERT_TRUE(opened.ok());
    for (const Job& job : jobs) {
      ledger::JobRecord record;
      record.board = job.board;
      record.station = {"/dev/ttyQM1", job.host, "op"};
      const auto started = opened.value->StartJob(record);
      ASSERT_TRUE(started.ok());
      ledger::JobClose close;
      close.code = job.code;
      ASSERT_TRUE(opened.value->FinishJob(started.value, close).ok());
    }
  }
  ledger::Database db(path, 5000);
  ASSERT_TRUE(db.ok());
  for (std::size_t i = 0; i < std::size(jobs); ++i) {
    auto moved = db.Prepare("UPDATE jobs SET started = ?1 WHERE id = ?2");
    ASSERT_TRUE(moved);
    ASSERT_TRUE(moved->Bind(1, std::string_view(jobs[i].started))
                    .Bind(2, static_cast<std::int64_t>(i + 1))
                    .Run());
  }
  auto opened = ledger::OpenLedger(path, ledger::IfMissing::Refuse);
  ASSERT_TRUE(opened.ok());
  const auto today = LocalDayAt(*opened.value, host, UtcSeconds(2026, 12, 15, 12, 0));
  ASSERT_TRUE(today.ok());
  ASSERT_TRUE(today.value);
  EXPECT_EQ(today.value->day, "2026-12-16");
  EXPECT_EQ(today.value->jobs, 3);
  EXPECT_EQ(today.value->first_attempts, 2);
  EXPECT_EQ(today.value->first_passed, 1);
  const auto next_day = LocalDayAt(*opened.value, host, UtcSeconds(2026, 12, 16, 10, 30));
  ASSERT_TRUE(next_day.ok());
  EXPECT_EQ(next_day.value, std::nullopt);
}

// A script that appends its arguments to `log`, one line per call, each argument followed by |.
std::string RecordingScript(const TempDir& dir, const std::string& name, const fs::path& log,
                            const std::string& then = "") {
  const std::string path =
      dir.Write(name, "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done >> '" +
                          log.string() + "'\necho >> '" + log.string() + "'\n" + then);
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

// The lines of `path` once it has `count` of them; what it has after kBound otherwise.
std::vector<std::string> AwaitLines(const fs::path& path, std::size_t count) {
  std::vector<std::string> lines;
  const auto until = std::chrono::steady_clock::now() + kBound;
  do {
    lines.clear();
    std::istringstream in(test::ReadFile(path.string()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < until);
  return lines;
}

TEST(CommandWords, SplitAtBlanksWithQuotedWordsWholeAndNothingElseSpecial) {
  using Words = std::optional<std::vector<std::string>>;
  const struct {
    const char* command;
    Words words;
  } cases[] = {
      {"/usr/bin/light green", Words{{"/usr/bin/light", "green"}}},
      {"  \"/opt/my tools/light\"\t'a b'  c\"d e\"f ",
       Words{{"/opt/my tools/light", "a b", "cd ef"}}},
      {"/bin/light $(reboot); echo `id` > /tmp/x",
       Words{{"/bin/light", "$(reboot);", "echo", "`id`", ">", "/tmp/x"}}},
      {"/bin/light ''", Words{{"/bin/light", ""}}},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"/bin/light \"open", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(CommandWords(c.command), c.words);
  }
}

// Each hook runs its own command with the slot, board and code as three arguments whatever they
// hold; one that fails, cannot start or outlives its bound is told, and Run never waits for it.
TEST(HookRunner, RunsEachCommandWithoutAShellAndTellsEveryFailure) {
  const TempDir dir;
  const fs::path log = dir.path() / "calls";
  const std::string light = RecordingScript(dir, "light", log);
  const std::string failing = RecordingScript(dir, "failing", log, "exit 3\n");
  const std::string hanging = RecordingScript(dir, "hanging", log, "sleep 60\n");
  std::mutex mutex;
  std::condition_variable told;
  std::vector<HookFailure> failures;
  const auto failed = [&](const HookFailure& failure) {
    std::lock_guard lock(mutex);
    failures.push_back(failure);
    told.notify_all();
  };
  const auto await_failures = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return told.wait_for(lock, kBound, [&] { return failures.size() >= count; });
  };
  const auto start = std::chrono::steady_clock::now();
  {
    HookRunner runner({"'" + light + "' pass", "'" + failing + "'", hanging}, failed,
                      std::chrono::milliseconds(2000));
    runner.Run(HookEvent::Pass, 3, "B 1; rm -rf $HOME", "ok");
    EXPECT_EQ(AwaitLines(log, 1), std::vector<std::string>{"pass|3|B 1; rm -rf $HOME|ok|"});
    runner.Run(HookEvent::Fail, 4, "", "no_answer");
    ASSERT_TRUE(await_failures(1));
    runner.Run(HookEvent::Empty, 5, "B-5", "ledger");
    {
      std::lock_guard lock(mutex);
      EXPECT_EQ(failures.size(), 1u);  // the hanging one is still running: Run did not wait
    }
    ASSERT_TRUE(await_failures(2));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(50));
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0].slot, 4);
  EXPECT_EQ(failures[0].event, HookEvent::Fail);
  EXPECT_EQ(failures[0].run.end, ProcessEnd::Exited);
  EXPECT_EQ(failures[0].run.exit_code, 3);
  EXPECT_EQ(failures[1].slot, 5);
  EXPECT_EQ(failures[1].run.end, ProcessEnd::Killed);
  EXPECT_EQ(AwaitLines(log, 3), (std::vector<std::string>{"pass|3|B 1; rm -rf $HOME|ok|",
                                                          "4||no_answer|", "5|B-5|ledger|"}));

  HookRunner absent({(dir.path() / "absent").string(), "", ""}, failed);
  absent.Run(HookEvent::Pass, 1, "B-1", "ok");
  absent.Run(HookEvent::Fail, 1, "B-1", "no_answer");  // no command: nothing runs
  ASSERT_TRUE(await_failures(3));
  std::lock_guard lock(mutex);
  EXPECT_EQ(failures.size(), 3u);
  EXPECT_EQ(failures[2].run.end, ProcessEnd::NotStarted);
  EXPECT_FALSE(failures[2].run.why.empty());
}

// The station's hooks follow its slots: a pass, a fail, and a MAC slot refused because the
// range had no free MAC left, each with its slot, board and outcome code.
TEST_F(StationTest, TheHooksFollowAPassAFailAndAnEmptyRange) {
  {
    auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Create);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.value->SetRange(*ledger::ParseRange("12:00:00-12:00:01")).ok());
  }
  const fs::path log = dir_.path() / "lights";
  const std::string light = RecordingScript(dir_, "light", log);
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(Sim("h1"));
  sims.push_back(Sim("h2", {"--fault", "e6-none"}));
  sims.push_back(Sim("h3"));
  StationSettings settings = MacSettings(sims);
  settings.hooks = {light + " pass", light + " fail", light + " empty"};
  Recorder recorder;
  Station station(settings, LedgerChoice{ledger_}, OpenPlatformPort, recorder);
  station.Start({{1, "H-1"}, {2, "H-2"}, {3, "H-3"}});
  ASSERT_TRUE(recorder.AwaitFinished(3));
  const std::map<int, SlotResult> results = recorder.results();
  ASSERT_EQ(results.at(2).end, SlotEnd::Failed);
  ASSERT_TRUE(results.at(3).refusal);
  EXPECT_TRUE(results.at(3).refusal->exhausted);
  std::vector<std::string> lines = AwaitLines(log, 3);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines,
            (std::vector<std::string>{"empty|3|H-3|ledger|",
                                      "fail|2|H-2|" + results.at(2).code + "|", "pass|1|H-1|ok|"}));
}

// Auto mode on virtual devices that appear on a slot's port and go: a slot starts by itself once
// its board answers, and not again while that board stays; once it was taken away, the next
// board placed starts it again. A silent port has no board.
TEST_F(StationTest, AutoModeStartsEachBoardPlacedOnceAndWaitsForItToBeTakenAway) {
  const std::string path = MakeLedger();
  const std::string link = (dir_.path() / "fixture1").string();
  std::vector<std::unique_ptr<SimProcess>> silent;
  silent.push_back(Sim("quiet", {"--fault", "silent"}));
  EXPECT_FALSE(BoardAnswers(silent[0]->port(), OpenPlatformPort));
  EXPECT_FALSE(BoardAnswers(link, OpenPlatformPort));  // nothing there yet

  StationSettings settings;
  settings.ports = {link, silent[0]->port()};
  settings.job = StationJob::Mac;
  settings.fast = true;
  settings.auto_start = true;
  Recorder recorder;
  Station station(settings, LedgerChoice{path}, OpenPlatformPort, recorder);
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, AutoEvent>> events;
  AutoStart watch(
      settings.ports, OpenPlatformPort,
      [&](int slot, AutoEvent event) {
        if (event == AutoEvent::BoardFound) station.Start({{slot, ""}});
        std::lock_guard lock(mutex);
        events.emplace_back(slot, event);
        changed.notify_all();
      },
      {}, std::chrono::milliseconds(50));
  const auto await_events = [&](std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, kBound, [&] { return events.size() >= count; });
  };

  auto board = std::make_unique<SimProcess>(
      std::vector<std::string>{"--no-announce", "--no-pace", "--erase-ms", "0", "--link", link,
                               "--transcript", (dir_.path() / "board1.txt").string()});
  ASSERT_TRUE(recorder.AwaitFinished(1));
  EXPECT_EQ(recorder.results().at(1).end, SlotEnd::Passed) << recorder.results().at(1).code;
  watch.Ended(1);
  // The board stays: its port is looked at (a session of the synchronisation byte alone, no
  // job's), and nothing starts.
  const std::string transcript = (dir_.path() / "board1.txt").string();
  const auto until = std::chrono::steady_clock::now() + kBound;
  for (;;) {
    // The job's session ends with the first close after its "boot start"; a look ends with the
    // next.
    const std::string seen = test::ReadFile(transcript);
    const std::size_t job = seen.rfind("boot start");
    const std::size_t closed = job == std::string::npos ? job : seen.find("port closed", job);
    if (closed != std::string::npos && seen.find("port closed", closed + 1) != std::string::npos)
      break;
    ASSERT_LT(std::chrono::steady_clock::now(), until) << seen;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  board->Stop();
  ASSERT_TRUE(await_events(2));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, (std::vector<std::pair<int, AutoEvent>>{{1, AutoEvent::BoardFound},
                                                              {1, AutoEvent::BoardGone}}));
  }
  EXPECT_EQ(recorder.twice(), 0);
  board = std::make_unique<SimProcess>(
      std::vector<std::string>{"--no-announce", "--no-pace", "--erase-ms", "0", "--link", link});
  ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.twice_ == 1; }));
  EXPECT_EQ(recorder.results().at(1).end, SlotEnd::Passed);
  ASSERT_TRUE(await_events(3));
  {
    std::lock_guard lock(mutex);
    EXPECT_EQ(events, (std::vector<std::pair<int, AutoEvent>>{{1, AutoEvent::BoardFound},
                                                              {1, AutoEvent::BoardGone},
                                                              {1, AutoEvent::BoardFound}}));
  }
  EXPECT_FALSE(recorder.results().contains(2));  // the silent port never started its slot
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(StationTest, ThreeWriteSlotsAtOnceOneDeviceFaulty) {
  const std::string ledger = MakeLedger();
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(Sim("a"));
  sims.push_back(Sim("b", {"--fault", "record-error=2:11"}));
  sims.push_back(Sim("c"));
  Recorder recorder;
  {
    Station station(WriteSettings(sims, 600), LedgerChoice{ledger}, OpenPlatformPort, recorder);
    station.Start({{1, "B-1"}, {2, "B-2"}, {3, "B-3"}, {4, "nowhere"}});
    ASSERT_TRUE(recorder.AwaitFinished(3));
    EXPECT_FALSE(station.AnyRunning());
  }
  const std::map<int, SlotResult> results = recorder.results();
  ASSERT_EQ(results.size(), 3u);
  for (int slot : {1, 3}) {
    SCOPED_TRACE(slot);
    const SlotResult& r = results.at(slot);
    EXPECT_EQ(r.end, SlotEnd::Passed);
    EXPECT_EQ(r.code, "ok");
    EXPECT_EQ(r.device_byte, std::nullopt);
    ASSERT_TRUE(r.closing);
    EXPECT_EQ(r.closing->outcome, Result(Outcome::Done));
    EXPECT_FALSE(r.step);
    EXPECT_EQ(r.notice, "");
    EXPECT_TRUE(r.first_attempt);
    EXPECT_GT(r.elapsed.count(), 0);
  }
  const SlotResult& failed = results.at(2);
  EXPECT_EQ(failed.end, SlotEnd::Failed);
  EXPECT_EQ(failed.board, "B-2");
  EXPECT_EQ(failed.code, "record_error");
  EXPECT_EQ(failed.device_byte, std::optional<std::uint8_t>(0x11));
  ASSERT_TRUE(failed.step);
  EXPECT_EQ(failed.step->outcome, Result(Outcome::RecordRefused, 0x11));
  ASSERT_TRUE(failed.closing);
  EXPECT_EQ(failed.closing->outcome, Result(Outcome::RecordRefused, 0x11));
  EXPECT_EQ(recorder.twice(), 0);

  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 3u);
  std::map<std::string, std::string> code_of;
  for (const ledger::JobRow& row : rows) {
    EXPECT_EQ(row.record.kind, ledger::JobKind::Write);
    code_of[row.record.board] = row.close.code;
  }
  EXPECT_EQ(code_of, (std::map<std::string, std::string>{
                         {"B-1", "ok"}, {"B-2", "record_error"}, {"B-3", "ok"}}));
}

TEST_F(StationTest, AWriteSlotWhoseLedgerCannotBeOpenedRunsWithTheWarning) {
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(Sim("u"));
  Recorder recorder;
  Station station(WriteSettings(sims, 300), LedgerChoice{(dir_.path() / "absent.sqlite").string()},
                  OpenPlatformPort, recorder);
  station.Start({{1, "U-1"}});
  ASSERT_TRUE(recorder.AwaitFinished(1));
  const SlotResult r = recorder.results().at(1);
  EXPECT_EQ(r.end, SlotEnd::Passed) << r.code;
  EXPECT_EQ(r.notice, "");  // the job told nothing: the window words the verdict's note
  ASSERT_TRUE(r.unrecorded);
  EXPECT_EQ(r.unrecorded->reason, LedgerReason::NotOpened);
  EXPECT_NE(r.unrecorded->words.find("absent.sqlite"), std::string::npos) << r.unrecorded->words;
  EXPECT_FALSE(fs::exists(dir_.path() / "absent.sqlite"));
}

TEST_F(StationTest, MacSlotsClaimTheirMacsInSlotOrder) {
  const std::string ledger = MakeLedger();
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (const char* name : {"m1", "m2", "m3"}) sims.push_back(Sim(name));
  const StationSettings settings = MacSettings(sims);
  Recorder recorder;
  Station station(settings, LedgerChoice{ledger}, OpenPlatformPort, recorder);
  station.Start({{3, "M-3"}, {1, "M-1"}, {2, "M-2"}});  // listed out of order
  ASSERT_TRUE(recorder.AwaitFinished(3));

  const std::map<int, SlotResult> results = recorder.results();
  const std::map<int, MacSuffix> macs = recorder.macs();
  const std::vector<std::string> expected = {"12:00:00", "12:00:01", "12:00:02"};
  for (int slot = 1; slot <= 3; ++slot) {
    SCOPED_TRACE(slot);
    const SlotResult& r = results.at(slot);
    EXPECT_EQ(r.end, SlotEnd::Passed) << r.code;
    ASSERT_TRUE(r.mac);
    EXPECT_EQ(MacText(*r.mac), expected[static_cast<std::size_t>(slot - 1)]);
    ASSERT_TRUE(macs.contains(slot));
    EXPECT_EQ(MacText(macs.at(slot)), MacText(*r.mac));
    // The device holds the MAC its slot was given.
    const std::string dump =
        test::AwaitFileSize((dir_.path() / ("m" + std::to_string(slot) + ".boot")).string(), 8192);
    ASSERT_GE(dump.size(), 10u);
    MacSuffix held;
    for (std::size_t i = 0; i < 3; ++i) held.bytes[i] = static_cast<std::uint8_t>(dump[7 + i]);
    EXPECT_EQ(held, *r.mac);
  }
  std::map<std::string, std::string> mac_of;
  for (const ledger::JobRow& row : Rows()) {
    EXPECT_EQ(row.record.kind, ledger::JobKind::Mac);
    EXPECT_EQ(row.close.code, "ok");
    mac_of[row.record.board] = row.mac ? MacText(*row.mac) : "-";
  }
  EXPECT_EQ(mac_of, (std::map<std::string, std::string>{
                        {"M-1", expected[0]}, {"M-2", expected[1]}, {"M-3", expected[2]}}));

  // The same board again is refused untouched: it passed, with its MAC. Started as a rework,
  // it runs again on that MAC; it is not its first attempt, and the day's line counts it so.
  station.Start({{1, "M-1"}});
  ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.twice_ == 1; }));
  const SlotResult refused = recorder.results().at(1);
  EXPECT_EQ(refused.end, SlotEnd::Refused);
  ASSERT_TRUE(refused.refusal);
  EXPECT_TRUE(refused.refusal->board_passed);
  EXPECT_NE(refused.refusal->words.find("AA:5C:2E:" + expected[0]), std::string::npos)
      << refused.refusal->words;
  station.Start({{1, "M-1", true}});
  ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.twice_ == 2; }));
  const SlotResult again = recorder.results().at(1);
  EXPECT_EQ(again.end, SlotEnd::Passed) << again.code;
  ASSERT_TRUE(again.mac);
  EXPECT_EQ(MacText(*again.mac), expected[0]);
  EXPECT_FALSE(again.first_attempt);
  StationCounters counters;
  for (const auto& [slot, result] : results) counters.Add(result);
  counters.Add(again);
  EXPECT_EQ(counters.passed, 4);
  EXPECT_EQ(counters.first_attempts, 3);
  EXPECT_DOUBLE_EQ(counters.Yield(), 1.0);
  station.RefreshToday();
  ASSERT_TRUE(recorder.Await([](const Recorder& r) { return !r.today_.empty(); }));
  const std::optional<ledger::DayStats> today = recorder.today().front();
  ASSERT_TRUE(today);
  EXPECT_EQ(today->jobs, 4);
  EXPECT_EQ(today->first_attempts, 3);
  EXPECT_EQ(today->first_passed, 3);
}

TEST_F(StationTest, StartCallsOfMacSlotsClaimInCallOrder) {
  const std::string ledger = MakeLedger();
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (const char* name : {"o1", "o2", "o3"}) sims.push_back(Sim(name));
  const StationSettings settings = MacSettings(sims);
  Recorder recorder;
  Station station(settings, LedgerChoice{ledger}, OpenPlatformPort, recorder);
  for (int slot : {3, 1, 2}) station.Start({{slot, "O-" + std::to_string(slot)}});
  ASSERT_TRUE(recorder.AwaitFinished(3));

  const std::map<int, std::string> expected = {{3, "12:00:00"}, {1, "12:00:01"}, {2, "12:00:02"}};
  const std::map<int, MacSuffix> macs = recorder.macs();
  for (const auto& [slot, r] : recorder.results()) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(r.end, SlotEnd::Passed) << r.code;
    ASSERT_TRUE(r.mac);
    EXPECT_EQ(MacText(*r.mac), expected.at(slot));
    ASSERT_TRUE(macs.contains(slot));
    EXPECT_EQ(MacText(macs.at(slot)), expected.at(slot));
  }
  std::map<std::string, std::string> mac_of;
  for (const ledger::JobRow& row : Rows())
    mac_of[row.record.board] = row.mac ? MacText(*row.mac) : "-";
  EXPECT_EQ(mac_of,
            (std::map<std::string, std::string>{
                {"O-1", expected.at(1)}, {"O-2", expected.at(2)}, {"O-3", expected.at(3)}}));
}

TEST_F(StationTest, ASlotCancelledWhileWaitingForItsTurnSendsNothingAndTheOthersClaimInOrder) {
  const std::string ledger = MakeLedger();
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (const char* name : {"w1", "w2", "w3"}) sims.push_back(Sim(name));
  const StationSettings settings = MacSettings(sims);
  Recorder recorder;
  // Another writer holds the ledger: the first start's claim waits for it, holding its turn.
  ledger::Database holder(ledger, 1000);
  ASSERT_TRUE(holder.ok());
  ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE"));
  Station station(settings, LedgerChoice{ledger}, OpenPlatformPort, recorder);
  for (int slot : {3, 1, 2}) station.Start({{slot, "W-" + std::to_string(slot)}});
  station.Cancel(1);
  ASSERT_TRUE(recorder.AwaitFinished(1));
  {
    const std::map<int, SlotResult> results = recorder.results();
    ASSERT_TRUE(results.contains(1));
    const SlotResult& r = results.at(1);
    EXPECT_EQ(r.end, SlotEnd::Failed);
    EXPECT_EQ(r.code, "cancelled");
    EXPECT_EQ(r.board, "W-1");
    EXPECT_FALSE(r.mac);
    EXPECT_TRUE(recorder.macs().empty());  // slot 3 still holds the turn
    EXPECT_FALSE(station.Running(1));
    EXPECT_TRUE(station.Running(2));
    EXPECT_TRUE(station.Running(3));
  }
  ASSERT_TRUE(holder.Execute("ROLLBACK"));
  ASSERT_TRUE(recorder.AwaitFinished(3));

  const std::map<int, std::string> expected = {{3, "12:00:00"}, {2, "12:00:01"}};
  const std::map<int, SlotResult> results = recorder.results();
  for (const auto& [slot, mac] : expected) {
    SCOPED_TRACE(slot);
    const SlotResult& r = results.at(slot);
    EXPECT_EQ(r.end, SlotEnd::Passed) << r.code;
    ASSERT_TRUE(r.mac);
    EXPECT_EQ(MacText(*r.mac), mac);
  }
  EXPECT_FALSE(recorder.macs().contains(1));
  std::set<std::string> boards;
  for (const ledger::JobRow& row : Rows()) boards.insert(row.record.board);
  EXPECT_EQ(boards, (std::set<std::string>{"W-2", "W-3"}));
  EXPECT_EQ(sims[0]->Stop(), 0);
  EXPECT_EQ(test::ReadFile((dir_.path() / "w1.txt").string()), "");
}

// Four slots and two free MACs: slots 1 and 2 get them in slot order, 3 and 4 are refused
// untouched with how many were free for how many; a refusal tried no board, so the counters
// count two passes and no fail, and a board refused is on its first attempt when it comes back.
TEST_F(StationTest, FewerFreeMacsThanSlotsGoToTheFirstSlotsAndARefusalIsNoFail) {
  {
    auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Create);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.value->SetRange(*ledger::ParseRange("12:00:00-12:00:01")).ok());
  }
  std::vector<std::unique_ptr<SimProcess>> sims;
  for (const char* name : {"f1", "f2", "f3", "f4"}) sims.push_back(Sim(name));
  Recorder recorder;
  Station station(MacSettings(sims), LedgerChoice{ledger_}, OpenPlatformPort, recorder);
  station.Start({{4, "F-4"}, {3, "F-3"}, {2, "F-2"}, {1, "F-1"}});
  ASSERT_TRUE(recorder.AwaitFinished(4));

  const std::map<int, SlotResult> results = recorder.results();
  const std::map<int, std::string> passed = {{1, "12:00:00"}, {2, "12:00:01"}};
  for (const auto& [slot, mac] : passed) {
    SCOPED_TRACE(slot);
    const SlotResult& r = results.at(slot);
    EXPECT_EQ(r.end, SlotEnd::Passed) << r.code;
    ASSERT_TRUE(r.mac);
    EXPECT_EQ(MacText(*r.mac), mac);
  }
  for (int slot : {3, 4}) {
    SCOPED_TRACE(slot);
    const SlotResult& r = results.at(slot);
    EXPECT_EQ(r.end, SlotEnd::Refused);
    EXPECT_EQ(r.code, "ledger");
    ASSERT_TRUE(r.refusal);
    EXPECT_TRUE(r.refusal->no_mac);
    EXPECT_EQ(r.refusal->words, ledger_ + ": " + ledger::FewerFreeText(2, 4));
    EXPECT_FALSE(r.mac);
    EXPECT_FALSE(recorder.macs().contains(slot));
    EXPECT_EQ(sims[static_cast<std::size_t>(slot - 1)]->Stop(), 0);
    EXPECT_EQ(test::ReadFile((dir_.path() / ("f" + std::to_string(slot) + ".txt")).string()), "");
  }
  StationCounters counters;
  for (const auto& [slot, r] : results) counters.Add(r);
  EXPECT_EQ(counters.passed, 2);
  EXPECT_EQ(counters.failed, 0);
  EXPECT_EQ(counters.first_attempts, 2);
  EXPECT_DOUBLE_EQ(counters.Yield(), 1.0);
  EXPECT_EQ(Rows().size(), 2u);  // no record of a refused slot

  // More MACs, and the refused board comes back on a slot that passed: its first attempt.
  {
    auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Refuse);
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened.value->SetRange(*ledger::ParseRange("12:00:00-12:00:02")).ok());
  }
  station.Start({{1, "F-3"}});
  ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.twice_ == 1; }));
  const SlotResult again = recorder.results().at(1);
  EXPECT_EQ(again.end, SlotEnd::Passed) << again.code;
  EXPECT_TRUE(again.first_attempt);
}

TEST_F(StationTest, MacSlotsWithoutAUsableLedgerAreRefusedAndNothingIsSent) {
  struct Case {
    std::string name;
    LedgerChoice choice;
    LedgerReason reason;  // the refusal's
  };
  const std::vector<Case> cases = {
      {"absent", {(dir_.path() / "absent.sqlite").string()}, LedgerReason::NotOpened},
      {"none", {"", true}, LedgerReason::NoneChosen},  // the settings were read
      // Refused as given, before any settings file was looked at.
      {"unreadable", {"host=/tmp password=S3CR3T"}, LedgerReason::BadSettings},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<SimProcess>> sims;
    sims.push_back(Sim(c.name + "-1"));
    sims.push_back(Sim(c.name + "-2"));
    StationSettings settings;
    settings.ports = {sims[0]->port(), sims[1]->port()};
    settings.job = StationJob::Mac;
    Recorder recorder;
    {
      Station station(settings, c.choice, OpenPlatformPort, recorder);
      station.Start({{1, "X-1"}, {2, "X-2"}});
      ASSERT_TRUE(recorder.AwaitFinished(2));
    }
    for (const auto& [slot, r] : recorder.results()) {
      EXPECT_EQ(r.end, SlotEnd::Refused);
      EXPECT_EQ(r.code, "ledger");
      ASSERT_TRUE(r.refusal);
      EXPECT_EQ(r.refusal->reason, c.reason);
      EXPECT_FALSE(r.refusal->no_mac);
      EXPECT_FALSE(r.refusal->words.empty());  // the ledger's own words
      EXPECT_EQ(r.refusal->words.find("S3CR3T"), std::string::npos) << r.refusal->words;
      EXPECT_FALSE(r.closing);
      EXPECT_FALSE(r.step);
      EXPECT_FALSE(r.mac);
    }
    EXPECT_TRUE(recorder.macs().empty());
    EXPECT_EQ(recorder.started().size(), 2u);
    {
      Station station(settings, c.choice, OpenPlatformPort, recorder);
      station.RefreshToday();
      ASSERT_TRUE(recorder.Await([](const Recorder& r) { return !r.today_.empty(); }));
    }
    EXPECT_EQ(recorder.today(), std::vector<std::optional<ledger::DayStats>>{std::nullopt});
    for (std::size_t i = 0; i < sims.size(); ++i) {
      EXPECT_EQ(sims[i]->Stop(), 0);
      const fs::path transcript = dir_.path() / (c.name + "-" + std::to_string(i + 1) + ".txt");
      EXPECT_EQ(test::ReadFile(transcript.string()), "");
    }
  }
  EXPECT_FALSE(fs::exists(dir_.path() / "absent.sqlite"));
}

TEST_F(StationTest, AnEndKeptInTheSpoolIsToldSentOnceTheLedgerTakesIt) {
  const std::string ledger = MakeLedger();
  struct Case {
    StationJob job;
    std::optional<std::string> mac;  // the MAC the ended slot shows while its end is kept
    std::string_view notice;         // the notice's first words
    LedgerNotice said;               // what it says, for the window to word
    bool given_back;                 // OnSlotEndSent's word
  };
  const Case cases[] = {
      {StationJob::Mac, "12:00:00", text::kLedgerEndKept, LedgerNotice::EndKept, true},
      {StationJob::Write, std::nullopt, text::kWriteNotRecorded, LedgerNotice::WriteNotRecorded,
       false},
  };
  const std::string firmware = dir_.Write("fw.bin", test::RandomBytes(700, 7));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.job == StationJob::Mac ? "mac" : "write");
    StationSettings settings;
    settings.ports = {(dir_.path() / "no-such-port").string()};
    settings.job = c.job;
    settings.file = firmware;
    // The port is tried once the job's record has begun, only when the test lets it, and does
    // not open: the job sends nothing.
    std::mutex mutex;
    std::condition_variable changed;
    bool trying = false;
    bool go = false;
    const PortOpener open = [&](const std::string& name) {
      std::unique_lock lock(mutex);
      trying = true;
      changed.notify_all();
      changed.wait(lock, [&] { return go; });
      return OpenPlatformPort(name);
    };
    Recorder recorder;
    Station station(settings, LedgerChoice{ledger}, open, recorder);
    station.Start({{1, "K-1"}});
    {
      std::unique_lock lock(mutex);
      ASSERT_TRUE(changed.wait_for(lock, kBound, [&] { return trying; }));
    }
    // Another writer holds the ledger past the job's end: the end waits in the spool.
    ledger::Database holder(ledger, 1000);
    ASSERT_TRUE(holder.ok());
    ASSERT_TRUE(holder.Execute("BEGIN EXCLUSIVE"));
    {
      std::lock_guard lock(mutex);
      go = true;
    }
    changed.notify_all();
    ASSERT_TRUE(recorder.AwaitFinished(1));
    const SlotResult kept = recorder.results().at(1);
    EXPECT_EQ(kept.code, "port_unusable");
    EXPECT_TRUE(kept.end_kept);
    EXPECT_TRUE(kept.notice.starts_with(c.notice)) << kept.notice;
    EXPECT_EQ(kept.notice_said, c.said);
    EXPECT_FALSE(kept.notice_words.empty());  // why the ledger did not take it
    EXPECT_NE(kept.notice.find(kept.notice_words), std::string::npos) << kept.notice;
    EXPECT_EQ(kept.mac ? std::optional<std::string>(MacText(*kept.mac)) : std::nullopt, c.mac);
    ASSERT_TRUE(holder.Execute("ROLLBACK"));
    {
      std::lock_guard lock(recorder.mutex_);
      EXPECT_TRUE(recorder.end_sent_.empty());
    }

    // The next opening of the ledger sends the end: the slot is told, once. Each refresh tells
    // what its Sync sent before its day's line.
    station.RefreshToday();
    ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.today_.size() == 1; }));
    station.RefreshToday();
    ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.today_.size() == 2; }));
    {
      std::lock_guard lock(recorder.mutex_);
      EXPECT_EQ(recorder.end_sent_[1], std::vector<bool>{c.given_back});
    }
    const std::vector<ledger::JobRow> rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back().record.board, "K-1");
    EXPECT_EQ(rows.back().close.code, "port_unusable");
  }
  // The MAC went back to the free ones with its end.
  auto opened = ledger::OpenLedger(ledger, ledger::IfMissing::Refuse);
  ASSERT_TRUE(opened.ok());
  const auto entry = opened.value->Find(*ParseMacArgument("12:00:00"));
  ASSERT_TRUE(entry.ok() && entry.value);
  EXPECT_EQ(entry.value->state, ledger::EntryState::Free);
}

// The write + MAC job: each slot its MAC in slot order and the file in the same session; a
// device that refuses the second selection fails its slot with its own code, keeps the firmware
// and gives its MAC back. Both records keep the file and its digest beside the MAC.
TEST_F(StationTest, WriteAndMacSlotsGetTheFileAndTheirMacInOneSession) {
  const std::string ledger = MakeLedger();
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(Sim("w1", {"--dump-user-mat", (dir_.path() / "w1.user").string()}));
  sims.push_back(Sim("w2", {"--fault", "second-select-refuse", "--dump-user-mat",
                            (dir_.path() / "w2.user").string()}));
  StationSettings settings = WriteSettings(sims, 700);
  settings.job = StationJob::WriteMac;
  const std::string image = test::ReadFile(settings.file);
  Recorder recorder;
  Station station(settings, LedgerChoice{ledger}, OpenPlatformPort, recorder);
  station.Start({{1, "W-1"}, {2, "W-2"}});
  ASSERT_TRUE(recorder.AwaitFinished(2));

  const std::map<int, SlotResult> results = recorder.results();
  EXPECT_EQ(results.at(1).end, SlotEnd::Passed) << results.at(1).code;
  ASSERT_TRUE(results.at(1).mac);
  EXPECT_EQ(MacText(*results.at(1).mac), "12:00:00");
  EXPECT_EQ(results.at(2).end, SlotEnd::Failed);
  EXPECT_EQ(results.at(2).code, "second_area_refused");
  EXPECT_FALSE(results.at(2).mac);  // given back: no byte of it went out
  for (const char* name : {"w1", "w2"})
    EXPECT_EQ(test::AwaitFileSize((dir_.path() / (std::string(name) + ".user")).string(), 524288)
                  .substr(0, 700),
              image)
        << name;
  const std::string boot = test::AwaitFileSize((dir_.path() / "w1.boot").string(), 8192);
  EXPECT_EQ(boot.substr(4, 6), std::string("\xAA\x5C\x2E\x12\x00\x00", 6));

  std::map<std::string, std::string> code_of;
  for (const ledger::JobRow& row : Rows()) {
    EXPECT_EQ(row.record.file, settings.file);
    EXPECT_EQ(row.record.image_size, 700);
    EXPECT_FALSE(row.record.image_sha256.empty());
    EXPECT_TRUE(row.mac);
    code_of[row.record.board] = row.close.code;
  }
  EXPECT_EQ(code_of,
            (std::map<std::string, std::string>{{"W-1", "ok"}, {"W-2", "second_area_refused"}}));
}

TEST_F(StationTest, AMacGivenBackAtTheJobsEndIsNotTheSlotsAnyMore) {
  const std::string ledger = MakeLedger();
  StationSettings settings;
  settings.ports = {(dir_.path() / "no-such-port").string()};
  settings.job = StationJob::Mac;
  Recorder recorder;
  Station station(settings, LedgerChoice{ledger}, OpenPlatformPort, recorder);
  station.Start({{1, "G-1"}});
  ASSERT_TRUE(recorder.AwaitFinished(1));
  const SlotResult r = recorder.results().at(1);
  EXPECT_EQ(r.end, SlotEnd::Failed);
  EXPECT_EQ(r.code, "port_unusable");
  EXPECT_FALSE(r.end_kept);
  EXPECT_FALSE(r.mac);
  ASSERT_TRUE(recorder.macs().contains(1));  // it was claimed, then given back
  EXPECT_EQ(MacText(recorder.macs().at(1)), "12:00:00");
}

TEST_F(StationTest, APulledAdapterFailsItsSlotAloneAndTheOthersPass) {
  const std::string ledger = MakeLedger();
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(Sim("p1"));
  sims.push_back(Sim("p2", {"--program-ms", "40"}));  // slow: pulled while it programs
  sims.push_back(Sim("p3"));
  Recorder recorder;
  Station station(WriteSettings(sims, 64 * 1024), LedgerChoice{ledger}, OpenPlatformPort, recorder);
  station.Start({{1, "P-1"}, {2, "P-2"}, {3, "P-3"}});
  ASSERT_TRUE(recorder.AwaitBytes(2));
  ASSERT_EQ(::kill(sims[1]->pid(), SIGKILL), 0);
  ASSERT_TRUE(recorder.AwaitFinished(3));
  const std::map<int, SlotResult> results = recorder.results();
  EXPECT_EQ(results.at(1).end, SlotEnd::Passed) << results.at(1).code;
  EXPECT_EQ(results.at(3).end, SlotEnd::Passed) << results.at(3).code;
  const SlotResult& pulled = results.at(2);
  EXPECT_EQ(pulled.end, SlotEnd::Failed);
  EXPECT_EQ(pulled.code, "port_gone");
  ASSERT_TRUE(pulled.step);
  EXPECT_EQ(pulled.step->outcome.outcome, Outcome::PortGone);
  EXPECT_FALSE(station.AnyRunning());
}

// A MAC slot on a port that never falls quiet: told in its own words with its own code, in the
// slot's result and the ledger's record, and its MAC goes back to the ledger (nothing was sent).
TEST_F(StationTest, AMacSlotOnAPortThatNeverFallsQuietFailsWithItsOwnCodeAndGivesItsMacBack) {
  const std::string ledger = MakeLedger();
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(Sim("q1", {"--fault", "chatter"}));
  sims.push_back(Sim("q2"));
  Recorder recorder;
  // The default drain listens for a second: the fast one's 10 ms on a pseudo-terminal would end
  // whenever a loaded machine holds the virtual device up for longer, and the set-up would then
  // meet its bytes instead.
  StationSettings settings = MacSettings(sims);
  settings.fast = false;
  Station station(settings, LedgerChoice{ledger}, OpenPlatformPort, recorder);
  station.Start({{1, "Q-1"}, {2, "Q-2"}});
  ASSERT_TRUE(recorder.AwaitFinished(2));
  const SlotResult talking = recorder.results().at(1);
  EXPECT_EQ(talking.end, SlotEnd::Failed);
  EXPECT_EQ(talking.code, "port_chatter");
  ASSERT_TRUE(talking.step);
  EXPECT_EQ(talking.step->outcome.outcome, Outcome::PortChatters);
  EXPECT_EQ(talking.step->port, sims[0]->port());
  ASSERT_TRUE(talking.closing);
  EXPECT_EQ(MessageCode(*talking.closing), "mac_aborted");
  EXPECT_EQ(recorder.results().at(2).end, SlotEnd::Passed);
  std::map<std::string, std::string> code_of;
  for (const ledger::JobRow& row : Rows()) code_of[row.record.board] = row.close.code;
  EXPECT_EQ(code_of, (std::map<std::string, std::string>{{"Q-1", "port_chatter"}, {"Q-2", "ok"}}));

  // Slot 1 took the lowest MAC and gave it back: the next board gets it.
  station.Start({{2, "Q-3"}});
  ASSERT_TRUE(recorder.Await([](const Recorder& r) { return r.twice_ == 1; }));
  ASSERT_TRUE(recorder.results().at(2).mac);
  EXPECT_EQ(MacText(*recorder.results().at(2).mac), "12:00:00");
}

// All three devices are slow and the image is large, so the slots are still at work when the
// cancel and the end of the station reach them.
TEST_F(StationTest, CancelEndsOneSlotAndTheStationGoingEndsTheRest) {
  std::vector<std::unique_ptr<SimProcess>> sims;
  sims.push_back(Sim("c1", {"--program-ms", "40"}));
  sims.push_back(Sim("c2", {"--program-ms", "40"}));
  sims.push_back(Sim("c3", {"--program-ms", "40"}));
  Recorder recorder;
  {
    // No ledger is chosen, which a write job allows; the recorder is declared outside the block
    // because the station reports to it until it is gone.
    Station station(WriteSettings(sims, 64 * 1024), LedgerChoice{"", true}, OpenPlatformPort,
                    recorder);
    station.Start({{1, ""}, {2, ""}, {3, ""}});
    // Each slot must have begun to send before anything is cancelled, or the test would only show
    // a cancel before the work.
    for (int slot : {1, 2, 3}) ASSERT_TRUE(recorder.AwaitBytes(slot));
    station.Start({{2, "again"}});  // running: left alone
    station.Cancel(2);
    ASSERT_TRUE(recorder.AwaitFinished(1));
    // One finish is expected so far, so the first key of the map is the slot that was cancelled.
    EXPECT_EQ(recorder.results().begin()->first, 2);
    EXPECT_FALSE(station.Running(2));
    EXPECT_TRUE(station.Running(1));
    EXPECT_TRUE(station.Running(3));
  }  // slots 1 and 3 still programming
  // Read without a wait: the station's destructor has to end its slots and deliver their finishes
  // before it returns.
  const std::map<int, SlotResult> results = recorder.results();
  ASSERT_EQ(results.size(), 3u);
  for (const auto& [slot, r] : results) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(r.end, SlotEnd::Failed);
    // Slots ended by the station going carry the same code as the one cancelled by hand.
    EXPECT_EQ(r.code, "cancelled");
    EXPECT_EQ(r.board, "");
  }
  // A single start with the first, empty board: the call made while slot 2 was running neither
  // restarted it nor was kept for later.
  EXPECT_EQ(recorder.started().at(2), std::vector<std::string>{""});
  // Every port was given back: each opens again at once.
  for (const auto& sim : sims) {
    // The devices are still running here, so a port that does not open points to a slot that has
    // not let go of it.
    const OpenedPort again = OpenPlatformPort(sim->port());
    EXPECT_TRUE(again) << sim->port();
  }
}

}  // namespace
}  // namespace qm::station
