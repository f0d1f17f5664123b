/*
 * Creates a pseudo-terminal pair and keeps just the master descriptor and the slave's path, so
 * code under test can open the slave by name like a port. Send feeds bytes to that side and Drain
 * collects what it wrote back, until CloseMaster ends the link.
 */
#include "tests/pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace qm::test {

PtyPair::PtyPair() {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
    throw std::runtime_error("no pseudo-terminal");
  slave_ = ptsname(master_);
  // Opened briefly to set raw mode, which outlasts this descriptor while the master stays open;
  // otherwise the terminal would echo input and translate CR and LF.
  int s = open(slave_.c_str(), O_RDWR | O_NOCTTY);
  termios tio{};
  tcgetattr(s, &tio);
  cfmakeraw(&tio);
  tcsetattr(s, TCSANOW, &tio);
  close(s);
}

PtyPair::~PtyPair() {
  CloseMaster();
}

void PtyPair::CloseMaster() {
  if (master_ >= 0) close(master_);
  // Makes a later call, the destructor's included, skip a number that may by then belong to
  // another file.
  master_ = -1;
}

void PtyPair::Send(const std::vector<std::uint8_t>& bytes) const {
  std::size_t off = 0;
  while (off < bytes.size()) {
    ssize_t k = write(master_, bytes.data() + off, bytes.size() - off);
    if (k <= 0) break;
    off += static_cast<std::size_t>(k);
  }
}

std::vector<std::uint8_t> PtyPair::Drain(int wait_ms) const {
  std::vector<std::uint8_t> out;
  int timeout = wait_ms;
  for (;;) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, timeout) <= 0 || !(p.revents & POLLIN)) break;
    std::uint8_t buf[512];
    ssize_t k = read(master_, buf, sizeof buf);
    if (k <= 0) break;
    out.insert(out.end(), buf, buf + k);
    // After the first chunk, 20 ms of quiet ends the collection, whatever wait_ms was.
    timeout = 20;
  }
  return out;
}

termios PtyPair::SlaveSettings() const {
  termios tio{};
  int fd = open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  tcgetattr(fd, &tio);
  close(fd);
  return tio;
}

bool SameLineSettings(const termios& a, const termios& b) {
  return cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b) &&
         a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag;
}

int OpenDescriptors() {
  int n = 0;
  // Counts the iterator's own descriptor too, so compare results between calls.
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
  return n;
}

}  // namespace qm::test
