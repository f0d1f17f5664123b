#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <utility>

#include "station_app/stop_requests.h"

namespace qm::station_app {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The write end of the watch's pipe, for the handler; -1 while none watches.
std::atomic<int> g_wake{-1};
static_assert(std::atomic<int>::is_always_lock_free);

// Any thread may take the signal: the handler only writes its number into the pipe, which
// the application's thread reads.
void OnStopSignal(int sig) {
  const int saved = errno;
  const auto number = static_cast<unsigned char>(sig);
  if (const int fd = g_wake.load(); fd >= 0) (void)!::write(fd, &number, 1);
  errno = saved;
}

}  // namespace

struct StopRequests::Watch {
  int read_end = -1;
  int write_end = -1;
  bool asked = false;
  std::unique_ptr<QSocketNotifier> notifier;
};

StopRequests::StopRequests(QObject& owner, std::function<void(int status)> stop)
    : watch_(std::make_unique<Watch>()) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;  // the system's default, then
  watch_->read_end = ends[0];
  watch_->write_end = ends[1];
  watch_->notifier = std::make_unique<QSocketNotifier>(ends[0], QSocketNotifier::Read);
  Watch* watch = watch_.get();
  QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, &owner,
                   [watch, stop = std::move(stop)] {
                     unsigned char number = 0;
                     int first = 0;
                     while (::read(watch->read_end, &number, 1) == 1)
                       if (first == 0) first = number;
                     if (first == 0 || watch->asked) return;
                     watch->asked = true;
                     stop(128 + first);
                   });
  g_wake.store(ends[1]);
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the slots' threads go on with their calls
  for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
}

StopRequests::~StopRequests() {
  if (watch_->write_end < 0) return;
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  for (int sig : kStopSignals) sigaction(sig, &action, nullptr);
  g_wake.store(-1);
  watch_->notifier.reset();
  ::close(watch_->write_end);
  ::close(watch_->read_end);
}

}  // namespace qm::station_app
