#include "sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <fstream>
#include <vector>

#include "boot/boot_protocol.h"
#include "serial/line_speed.h"
#include "serial/terminal_rule.h"
#include "serial/virtual_ports.h"
#include "sim/device.h"
#include "sim/paced_line.h"
#include "sim/wire_report.h"

namespace qm::sim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kIdlePoll = std::chrono::milliseconds(20);

// Time since the server started: transcripts read from 0.
Time Now() {
  static const Clock::time_point start = Clock::now();
  return Clock::now() - start;
}

// The target of a symbolic link of this user, or "" when `path` is anything else.
std::string OwnLinkTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode) || st.st_uid != ::geteuid())
    return {};
  std::string target(PATH_MAX, '\0');
  ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
  if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
  target.resize(static_cast<std::size_t>(n));
  return target;
}

void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  if (path.empty()) return;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Raw mode at 9,600 bit/s, the rate of a device after power-on: a host that never sets a rate
// talks at it.
void MakeRaw(int fd) {
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return;
  cfmakeraw(&tio);
  cfsetispeed(&tio, B9600);
  cfsetospeed(&tio, B9600);
  tcsetattr(fd, TCSANOW, &tio);
}

// A new pseudo-terminal in raw mode with our own descriptor on its slave side, and an inotify
// watch on the slave's node for hosts opening and closing it.
class Terminal {
 public:
  enum class Event { HostOpened, HostClosed, Unknown };

  Terminal() = default;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  ~Terminal() { Close(); }

  // Returns "" or what failed.
  std::string Open() {
    Close();
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
      return Fail("cannot create a pseudo-terminal");
    path_ = ptsname(master_);
    slave_ = ::open(path_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (slave_ < 0) return Fail("cannot open " + path_);
    // Our own open above comes before the watch: only hosts are counted.
    events_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (events_ < 0 || inotify_add_watch(events_, path_.c_str(), IN_OPEN | IN_CLOSE) < 0)
      return Fail("cannot watch " + path_ + " for hosts (inotify)");
    MakeRaw(slave_);
    return {};
  }

  void Close() {
    for (int* fd : {&events_, &slave_, &master_}) {
      if (*fd >= 0) ::close(*fd);
      *fd = -1;
    }
  }

  // The rate the host set on its side of the line (a terminal has one set of line settings,
  // shared by every descriptor on it), as the kernel keeps it: a rate set exactly too.
  int HostBitRate() const { return LineSpeed(slave_); }

  int master() const { return master_; }
  int events() const { return events_; }
  const std::string& path() const { return path_; }

  // Hosts' opens and closes since the last call, in order.
  std::vector<Event> TakeEvents() {
    std::vector<Event> out;
    alignas(inotify_event) char buf[4096];
    for (;;) {
      ssize_t n = ::read(events_, buf, sizeof buf);
      if (n <= 0) return out;
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
        if (e->mask & IN_Q_OVERFLOW)
          out.push_back(Event::Unknown);
        else if (e->mask & IN_OPEN)
          out.push_back(Event::HostOpened);
        else if (e->mask & IN_CLOSE)
          out.push_back(Event::HostClosed);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
  }

  // Undoes what a departed host left on the line: its exclusive flag, its line settings and
  // the replies it did not read (a real port forgets them when it is closed).
  void Reset() {
    ::ioctl(slave_, TIOCNXCL);
    MakeRaw(slave_);
    DropReplies();
  }

  void DropReplies() { tcflush(slave_, TCIFLUSH); }

  // True while a host holds the line exclusively (TIOCEXCL).
  bool Exclusive() const {
    int exclusive = 0;
    return ::ioctl(slave_, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
  }

 private:
  std::string Fail(const std::string& what) {
    std::string why = what + ": " + std::strerror(errno);
    Close();
    return why;
  }

  int master_ = -1;
  int slave_ = -1;
  int events_ = -1;
  std::string path_;
};

class Server {
 public:
  Server(const ServerOptions& options, const std::function<void(const std::string&)>& on_terminal,
         const std::function<void(const std::string&)>& on_warning)
      : options_(options),
        on_terminal_(on_terminal),
        on_warning_(on_warning),
        device_(options.faults, Timing(options)) {
    if (!options_.announce) return;
    if (EnsureVirtualPortDir())
      announcement_ = VirtualPortAnnouncement(getpid());
    else
      on_warning_("not announced in the port list: " + VirtualPortDir() +
                  " is not a folder of this user closed to others");
  }

  ~Server() {
    RemoveLinkIfOurs(announcement_, terminal_.path());
    if (link_placed_) RemoveLinkIfOurs(options_.link, terminal_.path());
  }

  // A new terminal, with the links pointing at it.
  bool Open(std::string& error) {
    std::string old_path = terminal_.path();
    if (std::string why = terminal_.Open(); !why.empty()) {
      error = why;
      return false;
    }
    hosts_ = 0;
    line_exclusive_ = false;
    if (!options_.link.empty() && (link_placed_ || old_path.empty())) {
      std::string why;
      link_placed_ = PlaceLink(options_.link, terminal_.path(), why, old_path);
      if (!link_placed_) {
        if (old_path.empty()) {
          error = why;
          return false;
        }
        on_warning_(why + "; the link is no longer kept up to date");
      }
    }
    if (!announcement_.empty()) {
      std::string why;
      if (!PlaceLink(announcement_, terminal_.path(), why, old_path)) {
        on_warning_(why + "; not announced in the port list");
        announcement_.clear();
      }
    }
    on_terminal_(terminal_.path());
    return true;
  }

  int Run(const std::atomic<bool>& stop, std::string& error) {
    if (!Open(error)) return 1;
    while (!stop.load()) {
      const bool blocked = !SendDue();
      // After the bytes due went out, so that a device that talks queues its next byte at once
      // and the line never pauses.
      if (hosts_ > 0) device_.Talk(Now());
      if (device_.hung_up()) {
        EndSession();
        if (options_.once) break;
        if (!Open(error)) return 1;
        continue;
      }
      // Wakes when the next reply byte is due, to the nanosecond: a paced reply is not held
      // back to the next whole millisecond.
      Time timeout = kIdlePoll;
      if (!blocked && !device_.output().empty())
        timeout = std::clamp<Time>(device_.output().front().at - Now(), Time{0}, kIdlePoll);
      const auto seconds = std::chrono::floor<std::chrono::seconds>(timeout);
      const timespec until{static_cast<time_t>(seconds.count()),
                           static_cast<long>((timeout - seconds).count())};
      pollfd p[2] = {{terminal_.master(), static_cast<short>(POLLIN | (blocked ? POLLOUT : 0)), 0},
                     {terminal_.events(), POLLIN, 0}};
      line_exclusive_ = terminal_.Exclusive();  // as it was before the events that ppoll brings
      if (ppoll(p, 2, &until, nullptr) < 0) continue;  // interrupted: check stop
      if ((p[1].revents & POLLIN) && !HandleHostEvents()) break;
      if (p[0].revents & POLLIN) ReadHost();
    }
    if (in_session_) EndSession();
    return 0;
  }

 private:
  static DeviceTiming Timing(const ServerOptions& options) {
    DeviceTiming t;
    if (options.pace) t.byte_time = kByteTime9600;
    if (options.program_time) t.program_time = *options.program_time;
    return t;
  }
  // Feeds what the host sent to the device: one buffer, or all there is. The host's rate is
  // looked at as the bytes are taken, promptly after they were written (a pseudo-terminal
  // keeps no time of its own): bytes sent before the host changed its rate and taken after
  // would count at the new rate, which a host that waits for a reply before switching never
  // meets.
  void ReadHost(bool all = false) {
    std::uint8_t buf[512];
    ssize_t k;
    while ((k = ::read(terminal_.master(), buf, sizeof buf)) > 0) {
      const int host_rate = terminal_.HostBitRate();
      device_.SetHostBitRate(host_rate);
      const Time byte_time =
          options_.pace && host_rate > 0 ? ByteTimeAt(kByteTime9600, host_rate) : Time{0};
      // Sent no later than taken: each byte arrives a byte-time after it began, never earlier
      // than it could have on the line.
      const Time taken = Now();
      for (ssize_t i = 0; i < k; ++i) device_.Receive(buf[i], from_host_.Arrival(taken, byte_time));
      in_session_ = true;
      if (!all) return;
    }
  }

  // Returns false when a session ended and the server is to stop (once).
  bool HandleHostEvents() {
    const auto events = terminal_.TakeEvents();
    for (std::size_t i = 0; i < events.size(); ++i) {
      const bool another_follows =
          std::find(events.begin() + static_cast<std::ptrdiff_t>(i) + 1, events.end(),
                    Terminal::Event::HostOpened) != events.end();
      switch (events[i]) {
        case Terminal::Event::HostOpened:
          // A host that opens the line starts its own job: after a missed close, or while
          // another host still has it open but not exclusively. Whoever opens past a holder's
          // exclusive flag does so by privilege only (root listing the ports probes, sends
          // nothing and closes): the holder's job goes on.
          if (in_session_ && (hosts_ == 0 || !line_exclusive_)) {
            EndSession();
            terminal_.DropReplies();  // the previous host's, never to be read by the new one
            if (options_.once) return false;
          }
          if (hosts_ == 0) device_.HostOpened(Now());
          ++hosts_;
          break;
        case Terminal::Event::Unknown:  // events were lost: start afresh
          hosts_ = 1;
          [[fallthrough]];
        case Terminal::Event::HostClosed:
          if (hosts_ == 0 || --hosts_ != 0) break;
          // What the host sent before it closed is still its session's, unless the next
          // host already opened and may have sent too.
          if (!another_follows) ReadHost(true);
          if (in_session_) {
            EndSession();
            if (options_.once) return false;
          }
          if (!another_follows) terminal_.Reset();
          break;
      }
    }
    return true;
  }

  // Sends the reply bytes that are due. Returns false when the line takes no more now. A device
  // that talked to a host has a session with it, whether the host sent anything or not.
  bool SendDue() {
    auto& q = device_.output();
    Time now = Now();
    while (!q.empty() && q.front().at <= now) {
      std::uint8_t b = q.front().value;
      if (::write(terminal_.master(), &b, 1) != 1) return false;
      q.pop_front();
      in_session_ = true;
    }
    return true;
  }

  void EndSession() {
    if (!options_.wire_report.empty()) {
      std::ofstream out(options_.wire_report, std::ios::trunc);
      WriteWireReport(out, device_.wire_counts(), device_.timing());
    }
    device_.PowerCycle(Now());
    in_session_ = false;
    from_host_.Reset();
    WriteFile(options_.dump_user_mat, device_.user_mat());
    WriteFile(options_.dump_user_boot_mat, device_.user_boot_mat());
    if (!options_.transcript.empty()) {
      std::ofstream out(options_.transcript, std::ios::trunc);
      device_.WriteTranscript(out);
    }
  }

  const ServerOptions& options_;
  const std::function<void(const std::string&)>& on_terminal_;
  const std::function<void(const std::string&)>& on_warning_;
  Device device_;
  Terminal terminal_;
  int hosts_ = 0;                // open files of hosts on the terminal
  bool line_exclusive_ = false;  // a host held the line exclusively when last looked
  bool link_placed_ = false;
  std::string announcement_;
  bool in_session_ = false;
  PacedLine from_host_;  // the host's bytes on their way to the device
};

}  // namespace

bool PlaceLink(const std::string& link, const std::string& target, std::string& error,
               const std::string& replaces) {
  struct stat st {};
  if (::lstat(link.c_str(), &st) == 0) {
    const std::string current = OwnLinkTarget(link);
    if (current.empty() || !IsPseudoTerminal(current)) {
      error = link + " exists and is not our own link to a terminal: left alone";
      return false;
    }
    // A terminal that is still there belongs to a device that still runs.
    if (current != replaces && ::stat(current.c_str(), &st) == 0) {
      error = link + " is in use: it points at " + current + ", a terminal that is still open";
      return false;
    }
    if (::unlink(link.c_str()) != 0 && errno != ENOENT) {
      error = link + ": " + std::strerror(errno);
      return false;
    }
  } else if (errno != ENOENT) {
    error = link + ": " + std::strerror(errno);
    return false;
  }
  // symlink never follows nor replaces: whatever appeared meanwhile stays.
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    error = link + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void RemoveLinkIfOurs(const std::string& link, const std::string& target) {
  if (!link.empty() && !target.empty() && OwnLinkTarget(link) == target) ::unlink(link.c_str());
}

int RunServer(const ServerOptions& options, const std::atomic<bool>& stop,
              const std::function<void(const std::string&)>& on_terminal,
              const std::function<void(const std::string&)>& on_warning, std::string& error) {
  // A paced reply is due to the nanosecond: the thread's timer slack (50 us by default) would
  // make every wake-up for one later still.
  (void)prctl(PR_SET_TIMERSLACK, 1UL);
  Server server(options, on_terminal, on_warning);
  return server.Run(stop, error);
}

}  // namespace qm::sim
