// The operating system's requests that the station end, brought to the window's thread.
//
// POSIX: SIGTERM, SIGHUP, SIGINT and SIGQUIT (stop_requests_posix.cpp). Windows: Ctrl+C,
// Ctrl+Break and the closing of the console window (stop_requests_windows.cpp).
#pragma once

#include <functional>
#include <memory>

class QObject;

namespace qm::station_app {

// While it lives, the first request to end the program calls `stop` on `owner`'s thread (the
// application's), with the exit status the program ends with once it has stopped: 128 plus
// the signal's number on POSIX, STATUS_CONTROL_C_EXIT on Windows. Later requests are taken as
// that same one: the station ends each running slot through its job, so that each end is
// recorded, and a second signal does not cut that short (SIGKILL does). Make one, on the
// application's thread, with an owner that outlives it.
class StopRequests {
 public:
  StopRequests(QObject& owner, std::function<void(int status)> stop);
  ~StopRequests();  // back to the system's default handling
  StopRequests(const StopRequests&) = delete;
  StopRequests& operator=(const StopRequests&) = delete;

 private:
  struct Watch;
  std::unique_ptr<Watch> watch_;
};

}  // namespace qm::station_app
