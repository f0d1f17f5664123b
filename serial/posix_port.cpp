// Serial port on a POSIX terminal (termios, poll, flock).
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "serial/hold_time.h"
#include "serial/line_speed.h"
#include "serial/platform_port.h"
#include "serial/port_holders_posix.h"
#include "serial/read_timer.h"
#include "serial/terminal_rule.h"
#include "serial/termios_speed.h"

namespace qm {

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kWriteStall = std::chrono::seconds(5);  // no progress this long: the line is gone

// Major 5 holds the aliases /dev/tty (the controlling terminal, minor 0), /dev/console
// (minor 1) and /dev/ptmx (minor 2, which makes a new pseudo-terminal on every open): none of
// them is a line to a device.
constexpr unsigned kTtyAuxMajor = 5;

// Major 4 below minor 64 holds the virtual consoles: /dev/tty0 (the one in front) and
// /dev/tty1 to /dev/tty63, the machine's own screen and keyboard. From minor 64 on, major 4
// is the built-in serial lines (ttyS*).
constexpr unsigned kVirtualConsoleMajor = 4;
constexpr unsigned kFirstSerialMinorOfMajor4 = 64;

bool IsVirtualConsole(dev_t device) {
  return major(device) == kVirtualConsoleMajor && minor(device) < kFirstSerialMinorOfMajor4;
}

// True when some process has the terminal as its controlling terminal: a login or a terminal
// window (ours by any of its names, or another session's), never a line to a device. Reads
// field 7 (tty_nr) of every /proc/<pid>/stat, each with one read into a buffer on the stack.
bool IsSomeonesControllingTerminal(dev_t device, const std::string& proc) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(proc, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat_path = entry.path().string() + "/stat";
    const int fd = ::open(stat_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;  // ended since the listing
    // The fields up to tty_nr fit well within this: a command name is at most 15 characters.
    char line[512];
    const ssize_t got = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (got <= 0) continue;
    line[got] = '\0';
    char* comm_end = std::strrchr(line, ')');
    if (comm_end == nullptr) continue;
    // After the command: state, ppid, pgrp, session, tty_nr.
    char* cursor = comm_end + 1;
    while (*cursor == ' ') ++cursor;
    if (*cursor == '\0' || *++cursor != ' ') continue;  // the state is one letter
    long long tty_nr = 0;
    bool read_all = true;
    for (int field = 0; field < 4 && read_all; ++field) {
      char* end = nullptr;
      errno = 0;
      tty_nr = std::strtoll(cursor, &end, 10);
      read_all = end != cursor && errno == 0;
      cursor = end;
    }
    if (!read_all || tty_nr == 0) continue;
    const auto nr = static_cast<unsigned long long>(tty_nr);
    const unsigned tty_major = static_cast<unsigned>((nr >> 8) & 0xfff);
    const unsigned tty_minor = static_cast<unsigned>((nr & 0xff) | ((nr >> 12) & 0xfff00));
    if (tty_major == major(device) && tty_minor == minor(device)) return true;
  }
  return false;
}

// True when the path names a character device of the tty subsystem that is a line of its own.
// Checked before opening, so that no other kind of device or file is ever opened; the opened
// descriptor must then show the same device.
bool IsTerminalDevice(const std::string& path, dev_t& device, const std::string& sys) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) return false;
  device = st.st_rdev;
  unsigned maj = major(st.st_rdev);
  if (maj == kTtyAuxMajor || IsVirtualConsole(st.st_rdev)) return false;
  if (IsPtyMajor(maj)) return true;
  std::error_code ec;
  auto subsystem =
      std::filesystem::read_symlink(sys + "/dev/char/" + std::to_string(maj) + ":" +
                                        std::to_string(minor(st.st_rdev)) + "/subsystem",
                                    ec);
  return !ec && subsystem.filename() == "tty";
}

// A failure of a read, a write or a line setting on an open port: these codes are how Linux
// tells that the line vanished (a pulled USB adapter, a pseudo-terminal's other side closed).
PortError IoError(int code) {
  const bool gone = code == EIO || code == ENXIO || code == ENODEV;
  return {gone ? PortErrorKind::Gone : PortErrorKind::Other, code};
}

// A failure to open: the kind its errno names.
PortError OpenError(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
    case ENXIO:  // a device node without its device
    case ENODEV:
      return {PortErrorKind::NotFound, code};
    case EACCES:
    case EPERM:
      return {PortErrorKind::PermissionDenied, code};
    case EBUSY:  // claimed with TIOCEXCL
    case EWOULDBLOCK:
      return {PortErrorKind::Busy, code};
    default:
      return {PortErrorKind::Other, code};
  }
}

// Busy, with the first other process that holds the device (best effort).
PortError HeldError(int code, dev_t device, int own_fd) {
  PortError error{PortErrorKind::Busy, code};
  bool hidden = false;
  const auto holders = PortHolders(SystemRoots{}.proc, device, hidden, own_fd);
  if (!holders.empty()) {
    error.pid = holders.front().pid;
    error.program = holders.front().program;
  }
  return error;
}

class PosixPort : public Port {
 public:
  PosixPort(int fd, const termios& original, std::chrono::milliseconds hold)
      : fd_(fd), original_(original), hold_(hold) {}
  ~PosixPort() override { Close(); }
  PosixPort(const PosixPort&) = delete;
  PosixPort& operator=(const PosixPort&) = delete;

  void SetDtrRts() override {
    if (fd_ < 0) return;
    int dtr = TIOCM_DTR;
    int rts = TIOCM_RTS;
    (void)::ioctl(fd_, TIOCMBIS, &dtr);
    (void)::ioctl(fd_, TIOCMBIS, &rts);
  }

  void Configure(int bit_rate, const ReadTimeouts& timeouts) override {
    timeouts_ = timeouts;
    if (fd_ < 0) return;
    termios tio{};
    if (::tcgetattr(fd_, &tio) != 0) return Fail(errno);
    tio.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                          ICRNL | IXON | IXOFF | IXANY | INPCK | IUCLC);
    tio.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tio.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = TerminalSpeed(bit_rate);
    if (speed != B0) {
      (void)::cfsetispeed(&tio, speed);
      (void)::cfsetospeed(&tio, speed);
    }
    if (::tcsetattr(fd_, TCSANOW, &tio) != 0) return Fail(errno);
    // A rate without a B constant is set exactly; either way the kernel's rate is read back.
    rate_failure_ = {};
    const int refused = speed == B0 ? SetLineSpeed(fd_, bit_rate) : 0;
    const int read = LineSpeed(fd_);
    if (refused != 0 || read != bit_rate) {
      rate_failure_ = {PortErrorKind::RateRefused, refused};
      rate_failure_.asked_rate = bit_rate;
      rate_failure_.read_rate = read;
    }
  }

  PortError RateFailure() const override { return rate_failure_; }

  std::size_t Read(std::span<std::uint8_t> buffer) override {
    if (fd_ < 0 || buffer.empty() || IsGone(*this)) return 0;
    ReadTimer timer(Now(), buffer.size(), timeouts_);
    std::size_t got = 0;
    while (got < buffer.size()) {
      auto left = timer.Deadline() - Now();
      if (left <= std::chrono::nanoseconds::zero()) break;
      // To the nanosecond, so that a quiet interval of a few byte-times at a fast rate (80 us at
      // 500,000 bit/s) is not rounded up to a whole millisecond.
      const auto seconds = std::chrono::floor<std::chrono::seconds>(left);
      const timespec until{static_cast<time_t>(seconds.count()),
                           static_cast<long>((left - seconds).count())};
      pollfd p{fd_, POLLIN, 0};
      int r = ::ppoll(&p, 1, &until, nullptr);
      if (r < 0) {
        if (errno == EINTR) continue;
        Fail(errno);
        break;
      }
      if (r == 0) continue;  // the deadline is checked again above
      if (p.revents & POLLIN) {
        ssize_t k = ::read(fd_, buffer.data() + got, buffer.size() - got);
        if (k > 0) {
          got += static_cast<std::size_t>(k);
          timer.OnBytes(Now());
          continue;
        }
        if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        Fail(k == 0 ? EIO : errno);  // end of file or an error: the line is gone
        break;
      }
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) {
        Fail(EIO);  // a hang-up: the adapter or the other side went away
        break;
      }
    }
    return got;
  }

  void Write(std::span<const std::uint8_t> bytes) override {
    std::size_t sent = 0;
    auto last_progress = Clock::now();
    while (fd_ >= 0 && sent < bytes.size() && !IsGone(*this)) {
      ssize_t k = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
      if (k > 0) {
        sent += static_cast<std::size_t>(k);
        last_progress = Clock::now();
        continue;
      }
      if (k < 0 && errno == EINTR) continue;
      if (k < 0 && errno != EAGAIN) return Fail(errno);
      auto left = kWriteStall - (Clock::now() - last_progress);
      if (left <= Clock::duration::zero()) return;
      pollfd p{fd_, POLLOUT, 0};
      (void)::poll(&p, 1,
                   static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count()));
      if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return Fail(EIO);
    }
  }

  PortError Failure() const override { return failure_; }

  void Close() override {
    if (fd_ < 0) return;
    Release(fd_, original_);
    ::close(fd_);  // also releases the flock
    fd_ = -1;
  }

  void ReleaseInSignalHandler() noexcept override {
    if (fd_ >= 0) Release(fd_, original_);
  }

  bool IsOpen() const override { return fd_ >= 0; }

  std::chrono::milliseconds HoldTime() const override { return hold_; }

 private:
  // Line settings back as found, exclusive mode off (it would outlive us on a
  // pseudo-terminal). Both calls are async-signal-safe.
  static void Release(int fd, const termios& original) noexcept {
    (void)::tcsetattr(fd, TCSANOW, &original);
    (void)::ioctl(fd, TIOCNXCL);
  }

  // Keeps the first failure.
  void Fail(int code) {
    if (!failure_) failure_ = IoError(code);
  }

  int fd_;
  const termios original_;
  const std::chrono::milliseconds hold_;
  ReadTimeouts timeouts_;
  PortError failure_;
  PortError rate_failure_;  // the last Configure's rate, when the port did not take it
};

}  // namespace

TerminalVerdict JudgeTerminal(const std::string& name, const SystemRoots& roots) {
  struct stat st {};
  if (::stat(name.c_str(), &st) != 0) return TerminalVerdict::Missing;
  if (S_ISCHR(st.st_mode) && IsVirtualConsole(st.st_rdev)) return TerminalVerdict::VirtualConsole;
  dev_t device{};
  if (!IsTerminalDevice(name, device, roots.sys)) return TerminalVerdict::NotALine;
  if (IsSomeonesControllingTerminal(device, roots.proc))
    return TerminalVerdict::ControllingTerminal;
  return TerminalVerdict::Line;
}

OpenedPort OpenPlatformPort(const std::string& name) {
  const SystemRoots roots;
  struct stat named {};
  if (::stat(name.c_str(), &named) != 0) return OpenError(errno);
  // The terminal rule, as the set-up checks apply it, so that both name the same cause.
  if (const TerminalVerdict verdict = JudgeTerminal(name, roots);
      verdict != TerminalVerdict::Line) {
    if (verdict == TerminalVerdict::Missing) return OpenError(ENOENT);  // gone meanwhile
    PortError error{PortErrorKind::NotATerminal, ENOTTY};
    error.instead = verdict;
    return error;
  }
  const dev_t device = named.st_rdev;
  int fd = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    return code == EBUSY ? HeldError(code, device, -1) : OpenError(code);
  }
  const auto refuse = [fd](PortError error) {
    ::close(fd);
    return error;
  };
  struct stat st {};
  termios original{};
  if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode) || st.st_rdev != device || ::isatty(fd) != 1)
    return refuse({PortErrorKind::NotATerminal, ENOTTY});
  if (::tcgetattr(fd, &original) != 0) return refuse(OpenError(errno));
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    return refuse(code == EWOULDBLOCK ? HeldError(code, device, fd) : OpenError(code));
  }
  if (::ioctl(fd, TIOCEXCL) != 0) return refuse(OpenError(errno));
  return OpenedPort(std::make_unique<PosixPort>(fd, original, LineHoldTime(device, roots.sys)));
}

}  // namespace qm
