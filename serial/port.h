// The serial port as the protocol sees it.
//
// A Port is an open serial line. Reads follow the read completion rule of ReadTimer: a read
// of at most N bytes returns once N bytes have arrived, or once the line has been quiet for
// more than the read interval after a byte, or once N x multiplier + constant have passed
// since the read began, with whatever has arrived (possibly nothing). The real ports, the
// virtual device's in-process port and the test fakes implement it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "serial/port_error.h"

namespace qm {

struct ReadTimeouts {
  // Largest gap between two received bytes; to the microsecond, so that a few byte-times at a
  // fast rate are not rounded up to a whole millisecond.
  std::chrono::microseconds interval{std::chrono::milliseconds(500)};
  std::chrono::milliseconds multiplier{10};  // per requested byte
  std::chrono::milliseconds constant{1000};  // read total constant
};

// How long a USB serial adapter may hold a received byte before it passes it on, when the
// adapter does not tell its own (the usual latency timer of such adapters).
inline constexpr std::chrono::milliseconds kUnknownHoldTime{16};

class Port {
 public:
  virtual ~Port() = default;

  // Raises DTR, then RTS. Failures (a line without modem lines) are ignored.
  virtual void SetDtrRts() = 0;
  // Applies 8N1, raw binary mode, no flow control, the bit rate and the read time-outs.
  // A failure is recorded (see Failure) and otherwise ignored; a rate the port does not take
  // exactly is told by RateFailure instead.
  virtual void Configure(int bit_rate, const ReadTimeouts& timeouts) = 0;
  // Whether the last Configure set its bit rate exactly: RateRefused (the rate asked for, the
  // one read back, the system's code) when the port refused it or reads back another; None
  // when it took. Not a failure of the line: the next Configure tells afresh.
  virtual PortError RateFailure() const { return {}; }
  // Reads at most buffer.size() bytes under the completion rule; returns the count, 0 on a
  // silent or vanished line. Returns 0 at once once the line is gone (see Failure).
  virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
  // Sends every byte, unless the line is gone or accepts nothing for several seconds.
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // The first failure of Configure, Read or Write since the port opened, kept until it
  // closes: Gone once the line vanished (the adapter was pulled). None while all went well.
  virtual PortError Failure() const { return {}; }
  // Releases the port; further reads return 0 and writes are dropped. Idempotent.
  virtual void Close() = 0;
  virtual bool IsOpen() const = 0;

  // The clock the read time-outs run on: a monotonic time since any fixed epoch.
  virtual std::chrono::nanoseconds Now() const {
    return std::chrono::steady_clock::now().time_since_epoch();
  }

  // The longest the hardware between the line and this port may hold a received byte before
  // a read can see it: an adapter's latency timer, 0 where nothing holds bytes (a
  // pseudo-terminal, a serial line of the machine's own), kUnknownHoldTime when unknown.
  virtual std::chrono::milliseconds HoldTime() const { return kUnknownHoldTime; }

  // Lets the line rest for `duration` on the port's clock, sending and reading nothing.
  virtual void Pause(std::chrono::nanoseconds duration) { std::this_thread::sleep_for(duration); }

  // For a program that ends on a signal with the port still open: gives the line back as it
  // was found (exclusive claim dropped, line settings restored) without closing it.
  // Async-signal-safe. Does nothing on ports without such state.
  virtual void ReleaseInSignalHandler() noexcept {}
};

// True when the port reports that its line vanished.
inline bool IsGone(const Port& port) {
  return port.Failure().kind == PortErrorKind::Gone;
}

// An open port, closed when it goes; empty when opening failed.
using PortPtr = std::unique_ptr<Port>;

// The result of opening a port: the port, or (port empty) why it did not open. An opener that
// gives an empty port without a reason has failed for a reason it cannot name (Other).
struct OpenedPort {
  PortPtr port;
  PortError error;

  OpenedPort(PortPtr opened = nullptr) : port(std::move(opened)) {}  // NOLINT: a port converts
  OpenedPort(PortError why) : error(std::move(why)) {}               // NOLINT: so does a reason
  explicit operator bool() const { return port != nullptr; }
  Port* operator->() const { return port.get(); }
  Port& operator*() const { return *port; }
};

// How a job turns a port name into an open port: the platform's opener (OpenPlatformPort), a
// test's in-process device, or a front end's wrapper. The port, or why it did not open.
using PortOpener = std::function<OpenedPort(const std::string& name)>;

}  // namespace qm
