#include <signal.h>
#include <unistd.h>

#include <atomic>

#include "cli/terminal.h"
#include "serial/platform_port.h"

namespace qm::cli {

bool IsTerminal(std::FILE* stream) {
  return stream != nullptr && isatty(fileno(stream)) == 1;
}

namespace {

// The job's cancel request and open port (null while none is open), for the signal handler.
CancelToken g_cancel;
std::atomic<Port*> g_open_port{nullptr};
std::atomic<int> g_signals{0};
static_assert(std::atomic<Port*>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr int kCancelSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The first signal cancels the job, which then ends through its own clean-up. A second one
// ends the program at once, after giving the port back as it was found.
void OnSignal(int sig) {
  if (g_signals.fetch_add(1) == 0) {
    g_cancel.Request();
    return;
  }
  if (Port* port = g_open_port.load()) port->ReleaseInSignalHandler();
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

// A platform port that the signal handler can reach while it is open.
class TrackedPort : public Port {
 public:
  explicit TrackedPort(PortPtr port) : port_(std::move(port)) { g_open_port.store(port_.get()); }
  ~TrackedPort() override { Close(); }
  TrackedPort(const TrackedPort&) = delete;
  TrackedPort& operator=(const TrackedPort&) = delete;

  void SetDtrRts() override { port_->SetDtrRts(); }
  void Configure(int bit_rate, const ReadTimeouts& timeouts) override {
    port_->Configure(bit_rate, timeouts);
  }
  std::size_t Read(std::span<std::uint8_t> buffer) override { return port_->Read(buffer); }
  void Write(std::span<const std::uint8_t> bytes) override { port_->Write(bytes); }
  void Close() override {
    g_open_port.store(nullptr);  // before the descriptor goes
    port_->Close();
  }
  bool IsOpen() const override { return port_->IsOpen(); }
  std::chrono::nanoseconds Now() const override { return port_->Now(); }

 private:
  PortPtr port_;
};

}  // namespace

void PrepareConsole() {}

SignalledJob CancelOnSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : kCancelSignals) sigaddset(&action.sa_mask, sig);  // one at a time
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll wakes up and re-checks
  for (int sig : kCancelSignals) sigaction(sig, &action, nullptr);
  return {g_cancel, [](const std::string& name) -> PortPtr {
            PortPtr port = OpenPlatformPort(name);
            if (!port) return nullptr;
            return std::make_unique<TrackedPort>(std::move(port));
          }};
}

}  // namespace qm::cli
