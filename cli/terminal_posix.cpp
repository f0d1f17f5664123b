#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>

#include "cli/terminal.h"
#include "serial/platform_port.h"

namespace qm::cli {

bool IsTerminal(std::FILE* stream) {
  return stream != nullptr && isatty(fileno(stream)) == 1;
}

std::size_t TerminalColumns(std::FILE* stream) {
  if (!IsTerminal(stream)) return 0;
  winsize size{};
  if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return 80;
}

namespace {

// Each job's cancel request and open port (null while none is open), for the signal handler.
std::array<CancelToken, kMaxJobs> g_cancel;
std::array<std::atomic<Port*>, kMaxJobs> g_open_port{};
std::atomic<int> g_signals{0};
static_assert(std::atomic<Port*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr int kCancelSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};

// The first signal cancels every job, which then ends through its own clean-up. A second one
// ends the program at once, after giving every open port back as it was found. The handler
// takes each port out of its slot first, so that the job's thread cannot close it meanwhile.
void OnSignal(int sig) {
  if (g_signals.fetch_add(1) == 0) {
    for (CancelToken& cancel : g_cancel) cancel.Request();
    return;
  }
  for (std::atomic<Port*>& slot : g_open_port)
    if (Port* port = slot.exchange(nullptr)) port->ReleaseInSignalHandler();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A platform port that the signal handler can reach, in its job's slot, while it is open.
class TrackedPort : public Port {
 public:
  TrackedPort(PortPtr port, std::size_t slot) : port_(std::move(port)), slot_(slot) {
    g_open_port[slot_].store(port_.get());
  }
  ~TrackedPort() override { Close(); }
  TrackedPort(const TrackedPort&) = delete;
  TrackedPort& operator=(const TrackedPort&) = delete;

  void SetDtrRts() override { port_->SetDtrRts(); }
  void Configure(int bit_rate, const ReadTimeouts& timeouts) override {
    port_->Configure(bit_rate, timeouts);
  }
  std::size_t Read(std::span<std::uint8_t> buffer) override { return port_->Read(buffer); }
  void Write(std::span<const std::uint8_t> bytes) override { port_->Write(bytes); }
  PortError Failure() const override { return port_->Failure(); }
  PortError RateFailure() const override { return port_->RateFailure(); }
  std::chrono::milliseconds HoldTime() const override { return port_->HoldTime(); }
  void Close() override {
    if (tracked_) {  // out of the slot before the descriptor goes
      tracked_ = false;
      if (g_open_port[slot_].exchange(nullptr) == nullptr) {
        // The handler took it on a second signal and is ending the program: leave it be.
        for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
      }
    }
    port_->Close();
  }
  bool IsOpen() const override { return port_->IsOpen(); }
  std::chrono::nanoseconds Now() const override { return port_->Now(); }

 private:
  PortPtr port_;
  std::size_t slot_;
  bool tracked_ = true;
};

}  // namespace

void PrepareConsole() {
  ::signal(SIGPIPE, SIG_IGN);
}

void CancelEveryJob() {
  for (CancelToken& cancel : g_cancel) cancel.Request();
}

SignalledJob CancelOnSignals(std::size_t job) {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kCancelSignals) sigaddset(&action.sa_mask, sig);  // one at a time
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll wakes up and re-checks
  for (int sig : kCancelSignals) sigaction(sig, &action, nullptr);
  return {g_cancel.at(job), [job](const std::string& name) -> OpenedPort {
            OpenedPort opened = OpenPlatformPort(name);
            if (!opened) return opened;
            return PortPtr(std::make_unique<TrackedPort>(std::move(opened.port), job));
          }};
}

void BlockCancelSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kCancelSignals) sigaddset(&set, sig);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

}  // namespace qm::cli
