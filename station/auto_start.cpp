/*
 * Polls the ports in turn on one thread and moves each slot through a cycle: ForBoard, HandedOut
 * once a board answers, ForRemoval after Ended, and ForBoard again once the port falls silent. The
 * mutex guards the watches, which Ended and SetInService change from outside, but it is released
 * for port reads and callbacks. Slots count from 1 outside and from 0 in the vectors.
 */
#include "station/auto_start.h"

#include <array>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "boot/boot_protocol.h"
#include "serial/port_setup.h"

namespace qm::station {

bool BoardAnswers(const std::string& port, const PortOpener& open) {
  OpenedPort opened = OpenComPort(port, open);
  if (!opened) return false;
  InitComPort(*opened, wire::kBitRate, static_cast<int>(ReadTimeouts{}.constant.count()));
  const std::array<std::uint8_t, 1> sync{wire::kSync};
  opened->Write(sync);
  std::array<std::uint8_t, 1> reply{};
  const bool answered = opened->Read(reply) == 1;
  opened->Close();
  return answered;
}

namespace {

enum class Watch {
  ForBoard,    // looked at until a board answers
  HandedOut,   // BoardFound was told: its owner's until Ended
  ForRemoval,  // looked at until its board no longer answers
  Off,         // out of service
};

}  // namespace

struct AutoStart::State {
  std::vector<std::string> ports;
  PortOpener open;
  std::function<void(int, AutoEvent)> told;
  std::chrono::milliseconds period;
  std::mutex mutex;  // everything below
  std::condition_variable wake;
  std::vector<Watch> watches;
  bool stopping = false;
  std::thread thread;  // last: started once the rest is set

  void Run() {
    std::unique_lock lock(mutex);
    while (!stopping) {
      for (std::size_t i = 0; i < ports.size() && !stopping; ++i) {
        const Watch before = watches[i];
        if (before != Watch::ForBoard && before != Watch::ForRemoval) continue;
        // The look can block for a whole read, and Ended or SetInService must not have to wait for
        // it.
        lock.unlock();
        const bool answers = BoardAnswers(ports[i], open);
        lock.lock();
        // If SetInService turned the slot Off during the look, storing HandedOut below would undo
        // that.
        if (watches[i] != before) continue;  // changed while it was looked at: look again
        const int slot = static_cast<int>(i) + 1;
        if (before == Watch::ForBoard && answers) {
          // Set before the callback, because told may call Ended at once, which acts only on
          // HandedOut; the mutex is released for it too, as Ended locks it again.
          watches[i] = Watch::HandedOut;
          lock.unlock();
          told(slot, AutoEvent::BoardFound);
          lock.lock();
        } else if (before == Watch::ForRemoval && !answers) {
          watches[i] = Watch::ForBoard;
          lock.unlock();
          told(slot, AutoEvent::BoardGone);
          lock.lock();
        }
      }
      // The predicate lets the destructor end the pause early, while a spurious wake-up does not
      // shorten it.
      wake.wait_for(lock, period, [this] { return stopping; });
    }
  }
};

AutoStart::AutoStart(std::vector<std::string> ports, PortOpener open,
                     std::function<void(int slot, AutoEvent event)> told,
                     const std::vector<bool>& ran, std::chrono::milliseconds period)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.watches.assign(ports.size(), Watch::ForBoard);
  for (std::size_t i = 0; i < ran.size() && i < ports.size(); ++i)
    if (ran[i]) state.watches[i] = Watch::ForRemoval;
  state.ports = std::move(ports);
  state.open = std::move(open);
  state.told = std::move(told);
  state.period = period;
  // Started last, since Run reads the fields set above; State lives on the heap, so the captured
  // reference holds until the destructor has joined.
  state.thread = std::thread([&state] { state.Run(); });
}

AutoStart::~AutoStart() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  // Must not be reached from within told: the watcher's thread cannot join itself.
  state_->thread.join();
}

void AutoStart::Ended(int slot) {
  std::lock_guard lock(state_->mutex);
  if (slot < 1 || static_cast<std::size_t>(slot) > state_->watches.size()) return;
  Watch& watch = state_->watches[static_cast<std::size_t>(slot - 1)];
  // A slot switched Off during its job stays Off.
  if (watch == Watch::HandedOut) watch = Watch::ForRemoval;
}

void AutoStart::SetInService(int slot, bool in_service) {
  std::lock_guard lock(state_->mutex);
  if (slot < 1 || static_cast<std::size_t>(slot) > state_->watches.size()) return;
  Watch& watch = state_->watches[static_cast<std::size_t>(slot - 1)];
  // Putting a slot in service that is not Off changes nothing, so one handed out stays with its
  // owner.
  if (!in_service)
    watch = Watch::Off;
  else if (watch == Watch::Off)
    watch = Watch::ForBoard;
}

}  // namespace qm::station
