// A pseudo-terminal pair for tests: the test plays the device on the master side.
#pragma once

#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qm::test {

class PtyPair {
 public:
  PtyPair();  // raw mode on the slave side
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  const std::string& slave() const { return slave_; }
  int master() const { return master_; }
  void Send(const std::vector<std::uint8_t>& bytes) const;
  // Everything the host wrote so far (waits up to wait_ms for the first byte).
  std::vector<std::uint8_t> Drain(int wait_ms = 0) const;
  // Closes the master side, as a pulled adapter takes the line away from the host. Idempotent.
  void CloseMaster();
  // The slave's line settings, as the next program to open it finds them.
  termios SlaveSettings() const;

 private:
  int master_ = -1;
  std::string slave_;
};

// True when speeds and mode flags are the same.
bool SameLineSettings(const termios& a, const termios& b);

// Number of open descriptors of this process.
int OpenDescriptors();

}  // namespace qm::test
