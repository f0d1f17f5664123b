#include "station_ui/queued_slot_observer.h"

#include <QMetaObject>
#include <QObject>
#include <utility>

namespace qm::station_ui {
namespace {

template <typename Call>
void Queue(QObject& context, Call call) {
  // The connection type is given because the default would run a call made on the context's own
  // thread at once, ahead of events already queued.
  QMetaObject::invokeMethod(&context, std::move(call), Qt::QueuedConnection);
}

}  // namespace

QueuedSlotObserver::QueuedSlotObserver(QObject& context, station::SlotObserver& target)
    : context_(context), target_(target) {}

void QueuedSlotObserver::OnSlotStarted(int slot, const std::string& board) {
  // Captures the target itself and not `this`, so a queued call does not need this observer to be
  // alive when it runs. The board is copied because the caller's string may be gone by then.
  Queue(context_, [&target = target_, slot, board] { target.OnSlotStarted(slot, board); });
}

void QueuedSlotObserver::OnSlotMac(int slot, const MacSuffix& mac) {
  Queue(context_, [&target = target_, slot, mac] { target.OnSlotMac(slot, mac); });
}

void QueuedSlotObserver::OnSlotPhase(int slot, const PhaseEvent& event) {
  Queue(context_, [&target = target_, slot, event] { target.OnSlotPhase(slot, event); });
}

void QueuedSlotObserver::OnSlotBytes(int slot, std::int64_t sent, std::int64_t total) {
  Queue(context_,
        [&target = target_, slot, sent, total] { target.OnSlotBytes(slot, sent, total); });
}

void QueuedSlotObserver::OnSlotDeviceCode(int slot, const std::string& code) {
  Queue(context_, [&target = target_, slot, code] { target.OnSlotDeviceCode(slot, code); });
}

void QueuedSlotObserver::OnSlotFinished(int slot, const station::SlotResult& result) {
  Queue(context_, [&target = target_, slot, result] { target.OnSlotFinished(slot, result); });
}

void QueuedSlotObserver::OnSlotEndSent(int slot, bool mac_given_back) {
  Queue(context_,
        [&target = target_, slot, mac_given_back] { target.OnSlotEndSent(slot, mac_given_back); });
}

void QueuedSlotObserver::OnToday(const std::optional<ledger::DayStats>& today) {
  Queue(context_, [&target = target_, today] { target.OnToday(today); });
}

void QueuedSlotObserver::OnStock(const std::optional<std::int64_t>& free) {
  Queue(context_, [&target = target_, free] { target.OnStock(free); });
}

void QueuedSlotObserver::OnHookFailed(const station::HookFailure& failure) {
  Queue(context_, [&target = target_, failure] { target.OnHookFailed(failure); });
}

}  // namespace qm::station_ui
