#include "station/station_ledger.h"

#include <utility>

namespace qm::station {

StationLedger::StationLedger(LedgerOpener open, std::function<bool()> stop)
    : open_(std::move(open)), stop_(std::move(stop)) {}

StationLedger::Use StationLedger::Get() {
  std::shared_ptr<const MacLedger> kept;
  {
    std::lock_guard lock(mutex_);
    kept = kept_;
  }
  if (kept) return {kept, kept->ledger->Sync()};
  ledger::LedgerLimits limits;
  limits.stop = stop_;
  auto opened = std::make_shared<const MacLedger>(open_(limits));
  if (opened->ledger) {
    std::lock_guard lock(mutex_);
    kept_ = opened;
  }
  return {opened, opened->synced};
}

void StationLedger::Forget(const std::shared_ptr<const MacLedger>& book) {
  std::lock_guard lock(mutex_);
  if (kept_ == book) kept_.reset();
}

}  // namespace qm::station
