#include "station/station_ledger.h"

#include <utility>

namespace qm::station {

StationLedger::StationLedger(LedgerOpener open, std::function<bool()> stop)
    : open_(std::move(open)), stop_(std::move(stop)) {}

StationLedger::Use StationLedger::Get() {
  std::shared_ptr<const JobLedger> kept;
  {
    std::lock_guard lock(mutex_);
    kept = kept_;
  }
  if (kept) return {kept, kept->ledger->Sync()};
  ledger::LedgerLimits limits;
  limits.stop = stop_;
  auto opened = std::make_shared<const JobLedger>(open_(limits));
  if (opened->ledger) {
    std::lock_guard lock(mutex_);
    kept_ = opened;
  }
  return {opened, opened->synced};
}

void StationLedger::Forget(const std::shared_ptr<const JobLedger>& job_ledger) {
  std::lock_guard lock(mutex_);
  if (kept_ == job_ledger) kept_.reset();
}

}  // namespace qm::station
