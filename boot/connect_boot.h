// Connection and set-up: from the first byte on the line to the device's programming/erasure
// state. Every routine talks to the device only through the Port, shows nothing and leaves
// the port open for its owner.
//
// Reads follow the port's completion rule: all bytes asked for, 500 ms of quiet after a
// byte, or 10 ms per byte + 1,000 ms.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "boot/boot_protocol.h"
#include "boot/exchange.h"
#include "boot/outcome.h"
#include "serial/cancel.h"
#include "serial/port.h"

namespace qm {

// The device inquiry's outcome (Done or UnsupportedDevice) with the reply's bytes as they came.
struct Inquiry {
  Outcome outcome = Outcome::UnsupportedDevice;
  std::vector<std::uint8_t> reply;  // at most the reply buffer; empty when nothing came
  // Reply bytes 4-7 as text, the device code; empty when the reply is too short to hold them.
  std::string Code() const;
};

// What ConnectBoot waits for and tells on the way. How long synchronisation goes on: with no wait:
// at most wire::kSyncAttempts bytes 0x00. With a wait: bytes 0x00 one after another until a device
// answers or the wait has passed on the port's clock; after each unanswered byte, `countdown` (when
// set) hears the whole seconds left, and zero once a device has answered after it was told.
struct ConnectWatch {
  std::chrono::seconds wait{0};
  std::function<void(std::chrono::seconds left)> countdown;
  // Hears the inquiry's reply (accepted or not, whole or cut short).
  std::function<void(const Inquiry& inquiry)> inquired;
  // Hears the rate the line runs at once the device confirmed it.
  std::function<void(int bit_rate)> selected;
  // Hears that the command to enter the programming/erasure state went out: from here on the
  // flash may no longer hold what it held.
  std::function<void()> erasing;
};

// Synchronises (bytes 0x00 as `wait` says, each read waiting up to 1,010 ms), checks 0x55 -> 0xE6,
// then runs the set-up sequence, selecting bit_rate (one of wire::kBitRates, or
// wire::kAutoBitRate for SelectFastestBitRate; the port is at wire::kBitRate when this is
// called). The cancel request is looked at before every command sent
// and before every read of the erase wait. Done: the device is in the programming/erasure state,
// talking at bit_rate. Otherwise CancelledBeforeAnswer (the request seen during synchronisation,
// up to the device inquiry), Cancelled (seen from the inquiry on), NoAnswer, WrongSyncReply,
// NotReady, or the failing step's outcome; PortGone, at once, when the port reports that its line
// vanished.
Outcome ConnectBoot(Port& port, const CancelToken& cancel, int bit_rate = wire::kBitRate,
                    Waiting waiting = Waiting::Full, const ConnectWatch& wait = {});

// Set-up steps, in this order; each sends its command and judges the reply.
// Reply bytes 4-7 must read "0101".
Inquiry InquireDevice(Port& port, Waiting waiting = Waiting::Full);
// first reply byte 0x06
Outcome SelectDevice(Port& port, Waiting waiting = Waiting::Full);
Outcome SelectClockMode(Port& port, Waiting waiting = Waiting::Full);
// Selects bit_rate: 0x06, then exactly one 0x06 to the confirmation 0x06. For a rate other
// than the one in use (wire::kBitRate), the port is switched to it after the first 0x06 and
// rests wire::kBitRateSwitchRest (wire::kFastBitRateSwitchRest with fast waiting) from the
// acknowledgement before the confirmation; the read time-outs stay as they are.
// PortRateRefused when the port does not take the rate the device acknowledged.
Outcome SelectBitRate(Port& port, int bit_rate = wire::kBitRate, Waiting waiting = Waiting::Full);

// The outcome of a selection and the rate the line runs at after it (0 unless Done).
struct RateSelection {
  Outcome outcome = Outcome::BitRateNotSelected;
  int bit_rate = 0;
};

// Selects the fastest of wire::kBitRates that both the port and the device take, from the
// fastest down in the same session: a rate the port does not take is passed over (the port is
// set to it and back to wire::kBitRate while the line is quiet); a rate the device refuses with
// an error reply is followed by the next lower one (the device waits for another selection after
// an error reply), down to wire::kBitRate. Any other reply ends it as SelectBitRate does; the
// refusal of wire::kBitRate is BitRateNotSelected. Cancelled when the request is seen before a
// selection.
RateSelection SelectFastestBitRate(Port& port, const CancelToken& cancel,
                                   Waiting waiting = Waiting::Full);

// Sends 0x40 and waits for a read starting with 0x06: at most 30 reads (~40 s) while the
// device erases. Done, ProgramStateRefused after the
// 30th read, or Cancelled when the request was found before a read.
Outcome EnterProgramState(Port& port, const CancelToken& cancel);

}  // namespace qm
