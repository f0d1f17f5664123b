// A SlotObserver that hands every event to another observer on a Qt object's thread: each call
// copies its arguments into a queued call onto `context` and returns at once, so the slots'
// threads never wait for the window. The events of one slot keep their order. Events still
// queued when `context` is destroyed are dropped with it.
#pragma once

#include "station/station.h"

class QObject;

namespace qm::station_ui {

class QueuedSlotObserver : public station::SlotObserver {
 public:
  // `target` is told on `context`'s thread and must live as long as `context`.
  QueuedSlotObserver(QObject& context, station::SlotObserver& target);

  void OnSlotStarted(int slot, const std::string& board) override;
  void OnSlotMac(int slot, const MacSuffix& mac) override;
  void OnSlotPhase(int slot, const PhaseEvent& event) override;
  void OnSlotBytes(int slot, std::int64_t sent, std::int64_t total) override;
  void OnSlotDeviceCode(int slot, const std::string& code) override;
  void OnSlotFinished(int slot, const station::SlotResult& result) override;
  void OnSlotEndSent(int slot, bool mac_given_back) override;
  void OnToday(const std::optional<ledger::DayStats>& today) override;
  void OnStock(const std::optional<std::int64_t>& free) override;
  void OnHookFailed(const station::HookFailure& failure) override;

 private:
  QObject& context_;
  station::SlotObserver& target_;
};

}  // namespace qm::station_ui
