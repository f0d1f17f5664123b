// The station's CPU time per job: rounds of MAC jobs, one on each port given (virtual devices),
// run by the station's core as its window runs them: every slot's end asks for today's line
// again (RefreshToday), and a round is over when every slot has ended and the refresh after the
// last end has told today's count. The time is the whole process's, every thread's (getrusage),
// from a round's start to its end; the first round is a warm-up. Prints the best round's CPU
// seconds per job.
// Usage: station_round LEDGER ROUNDS PORT...
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "job/mac_session.h"
#include "serial/platform_port.h"
#include "station/station.h"

namespace {

using namespace qm;
using namespace qm::station;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Counts the ends and keeps the last word on today; each end asks for a refresh.
class Rounds : public SlotObserver {
 public:
  void Attach(Station& station) { station_ = &station; }

  void OnSlotStarted(int, const std::string&) override {}
  void OnSlotMac(int, const MacSuffix&) override {}
  void OnSlotPhase(int, const PhaseEvent&) override {}
  void OnSlotBytes(int, std::int64_t, std::int64_t) override {}
  void OnSlotDeviceCode(int, const std::string&) override {}
  void OnSlotEndSent(int, bool) override {}
  void OnSlotFinished(int slot, const SlotResult& result) override {
    {
      std::lock_guard lock(mutex_);
      ++ended_;
      if (result.end != SlotEnd::Passed)
        failures_.push_back("slot " + std::to_string(slot) + ": " + result.code +
                            (result.refusal ? " " + result.refusal->words : ""));
    }
    station_->RefreshToday();
    changed_.notify_all();
  }
  void OnToday(const std::optional<ledger::DayStats>& today) override {
    {
      std::lock_guard lock(mutex_);
      today_jobs_ = today ? today->jobs : 0;
      ++todays_;
    }
    changed_.notify_all();
  }

  // Waits until `ended` slots have ended and today's count has reached `jobs`; false after
  // `bound` or when a slot did not pass (failures() says which).
  bool Await(int ended, std::int64_t jobs, std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    const bool done = changed_.wait_for(lock, bound, [&] {
      return !failures_.empty() || (ended_ >= ended && today_jobs_ >= jobs);
    });
    return done && failures_.empty();
  }
  // Waits for the first word on today; its count.
  std::optional<std::int64_t> AwaitToday(std::chrono::seconds bound) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, bound, [&] { return todays_ > 0; })) return std::nullopt;
    return today_jobs_;
  }
  std::vector<std::string> failures() const {
    std::lock_guard lock(mutex_);
    return failures_;
  }

 private:
  Station* station_ = nullptr;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int ended_ = 0;
  int todays_ = 0;
  std::int64_t today_jobs_ = 0;
  std::vector<std::string> failures_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: station_round LEDGER ROUNDS PORT...\n");
    return 2;
  }
  const std::string ledger = argv[1];
  const int rounds = std::atoi(argv[2]);
  StationSettings settings;
  for (int i = 3; i < argc; ++i) settings.ports.emplace_back(argv[i]);
  settings.job = StationJob::Mac;
  settings.bit_rate = 38400;
  settings.fast = true;
  const int slots = static_cast<int>(settings.ports.size());
  constexpr std::chrono::seconds kBound{300};

  Rounds observer;
  Station station(settings, LedgerChoice{ledger}, OpenPlatformPort, observer);
  observer.Attach(station);
  station.RefreshToday();
  const std::optional<std::int64_t> before = observer.AwaitToday(kBound);
  if (!before) {
    std::fprintf(stderr, "station_round: no word on today from the ledger\n");
    return 1;
  }
  double best = 0;
  for (int round = 0; round <= rounds; ++round) {
    std::vector<SlotStart> starts;
    for (int slot = 1; slot <= slots; ++slot)
      starts.push_back({slot, "R" + std::to_string(round) + "-" + std::to_string(slot)});
    const double cpu_before = CpuSeconds();
    station.Start(starts);
    if (!observer.Await(slots * (round + 1), *before + std::int64_t{slots} * (round + 1), kBound)) {
      for (const std::string& failure : observer.failures())
        std::fprintf(stderr, "station_round: %s\n", failure.c_str());
      std::fprintf(stderr, "station_round: round %d did not end as it should\n", round);
      return 1;
    }
    const double per_job = (CpuSeconds() - cpu_before) / slots;
    if (round == 1 || (round > 1 && per_job < best)) best = per_job;  // round 0 warms up
    // A slot is told ended just before its thread lets go of it: the next round waits for that.
    const auto until = std::chrono::steady_clock::now() + kBound;
    while (station.AnyRunning() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::printf("%.6f\n", best);
  return 0;
}
