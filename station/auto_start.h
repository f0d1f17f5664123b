// The station's auto mode (`auto = yes`): it finds its boards itself. Each slot in service is
// watched on its port: once a board answers there, the slot is handed to its owner to start
// (BoardFound); after its job (Ended) the slot waits for that board to be taken away, its port
// no longer answering (BoardGone), and only then looks for the next board. An operator only
// places boards.
//
// A board answers when its port opens and the synchronisation byte the jobs begin with (0x00)
// brings any byte back within one read (10 + 1,000 ms); a port that does not open, or a silent
// one, has no board. Each port is looked at about every `period`, one after another on a thread
// of the watcher's own, and never while its slot is handed out: a slot's job and its watch
// never share the port.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "serial/port.h"

namespace qm::station {

enum class AutoEvent {
  BoardFound,  // a board answers on the slot's port: the slot is its owner's until Ended
  BoardGone,   // the slot's last board was taken away: it looks for the next one
};

// Whether a board answers on `port` now (see above). Blocks for the read at most.
bool BoardAnswers(const std::string& port, const PortOpener& open);

class AutoStart {
 public:
  // Watches the slots of `ports` (slot k + 1 on ports[k]), every slot in service. `told` hears
  // each event on the watcher's thread, with the slot (1-based). The slots `ran` holds true for
  // (slot k + 1 at ran[k]) had their board's job before: they wait for it to be taken away.
  AutoStart(std::vector<std::string> ports, PortOpener open,
            std::function<void(int slot, AutoEvent event)> told, const std::vector<bool>& ran = {},
            std::chrono::milliseconds period = std::chrono::milliseconds(500));
  ~AutoStart();  // stops the watch and waits for the port it is looking at
  AutoStart(const AutoStart&) = delete;
  AutoStart& operator=(const AutoStart&) = delete;

  // The slot handed out by BoardFound has ended (its job ended, or its owner did not start
  // it): it waits for its board to be taken away.
  void Ended(int slot);
  // A slot out of service is not watched; put back, it looks for a board.
  void SetInService(int slot, bool in_service);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qm::station
