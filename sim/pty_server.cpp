#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "serial/virtual_ports.h"
#include "sim/device.h"

namespace qm::sim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kByteTime = std::chrono::nanoseconds(1'041'667);  // 10 bits at 9,600 bit/s
constexpr int kIdlePollMs = 20;

// Time since the server started: transcripts read from 0.
Time Now() {
  static const Clock::time_point start = Clock::now();
  return Clock::now() - start;
}

// A new pseudo-terminal in raw mode; returns the master descriptor (or -1) and its path.
int OpenTerminal(std::string& path) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return -1;
  if (grantpt(master) != 0 || unlockpt(master) != 0) {
    close(master);
    return -1;
  }
  path = ptsname(master);
  int slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (slave >= 0) {
    termios tio{};
    tcgetattr(slave, &tio);
    cfmakeraw(&tio);
    tcsetattr(slave, TCSANOW, &tio);
    close(slave);
  }
  return master;
}

void ReplaceLink(const std::string& link, const std::string& target) {
  if (link.empty()) return;
  std::error_code ec;
  std::filesystem::remove(link, ec);
  std::filesystem::create_symlink(target, link, ec);
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

class Server {
 public:
  Server(const ServerOptions& options, const std::function<void(const std::string&)>& on_terminal)
      : options_(options),
        on_terminal_(on_terminal),
        device_(options.faults, Timing(options.pace)) {
    if (options_.announce && EnsureVirtualPortDir())
      announcement_ = VirtualPortDir() + "/qm5786sim-" + std::to_string(getpid());
  }

  ~Server() {
    std::error_code ec;
    if (!announcement_.empty()) std::filesystem::remove(announcement_, ec);
    if (!options_.link.empty()) std::filesystem::remove(options_.link, ec);
    if (master_ >= 0) close(master_);
  }

  bool Open() {
    if (master_ >= 0) close(master_);
    master_ = OpenTerminal(path_);
    if (master_ < 0) return false;
    ReplaceLink(options_.link, path_);
    ReplaceLink(announcement_, path_);
    on_terminal_(path_);
    return true;
  }

  int Run(const std::atomic<bool>& stop) {
    if (!Open()) return 1;
    while (!stop.load()) {
      SendDue();
      if (device_.hung_up()) {
        EndSession();
        if (options_.once || !Open()) break;
        continue;
      }
      int timeout = kIdlePollMs;
      if (!device_.output().empty()) {
        auto wait = device_.output().front().at - Now();
        timeout = static_cast<int>(std::clamp<long long>(
            std::chrono::ceil<std::chrono::milliseconds>(wait).count(), 0, kIdlePollMs));
      }
      pollfd p{master_, POLLIN, 0};
      int r = poll(&p, 1, timeout);
      if (r < 0) continue;  // interrupted: check stop
      if (p.revents & POLLIN) {
        std::uint8_t buf[512];
        ssize_t k = read(master_, buf, sizeof buf);
        for (ssize_t i = 0; i < k; ++i) {
          Time now = Now();
          Time arrival = std::max(now, last_arrival_ + ByteTime());
          device_.Receive(buf[i], arrival);
          last_arrival_ = arrival;
          in_session_ = true;
        }
        if (k > 0) continue;
      }
      if (p.revents & POLLHUP) {
        // No host has the terminal open (a pseudo-terminal's master sees a hang-up then).
        if (in_session_) {
          EndSession();
          if (options_.once) break;
        }
        poll(nullptr, 0, kIdlePollMs);
      }
    }
    if (in_session_) EndSession();
    return 0;
  }

 private:
  static DeviceTiming Timing(bool pace) {
    DeviceTiming t;
    if (pace) t.byte_time = kByteTime;
    return t;
  }
  Time ByteTime() const { return options_.pace ? Time(kByteTime) : Time{0}; }

  void SendDue() {
    auto& q = device_.output();
    Time now = Now();
    while (!q.empty() && q.front().at <= now) {
      std::uint8_t b = q.front().value;
      if (write(master_, &b, 1) != 1) break;
      q.pop_front();
    }
  }

  void EndSession() {
    device_.PowerCycle(Now());
    in_session_ = false;
    WriteFile(options_.dump_user_mat, device_.user_mat());
    WriteFile(options_.dump_user_boot_mat, device_.user_boot_mat());
    if (!options_.transcript.empty()) {
      std::ofstream out(options_.transcript, std::ios::trunc);
      device_.WriteTranscript(out);
    }
  }

  const ServerOptions& options_;
  const std::function<void(const std::string&)>& on_terminal_;
  Device device_;
  int master_ = -1;
  std::string path_;
  std::string announcement_;
  bool in_session_ = false;
  Time last_arrival_{0};
};

}  // namespace

int RunServer(const ServerOptions& options, const std::atomic<bool>& stop,
              const std::function<void(const std::string&)>& on_terminal) {
  Server server(options, on_terminal);
  return server.Run(stop);
}

}  // namespace qm::sim
