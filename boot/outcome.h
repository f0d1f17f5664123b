// How a step of a job ended: one value for each way, named for what happened. The routines
// that find these show nothing; the job layer tells the operator, through one table
// (feedback/outcome_texts.h).
#pragma once

#include <cstdint>
#include <optional>

namespace qm {

enum class Outcome {
  Done,
  Cancelled,  // the operator's cancel was seen once the device answered; nothing was sent after it
  // The operator's cancel was seen before the device answered (the drain, synchronisation):
  // nothing was sent after it, and the job ends with its closing message alone.
  CancelledBeforeAnswer,
  // Before the protocol
  FileUnusable,  // the program file cannot be read as a program image
  PortUnusable,  // the port does not open
  PortChatters,  // the port opened but never fell quiet (kDrainLimit): not a device in boot mode
  PortGone,      // the port vanished during the job (the adapter was pulled): not the device
  // Synchronisation
  NoAnswer,        // the device did not answer (31 synchronisation bytes, a record, the end)
  WrongSyncReply,  // the reply to the synchronisation byte was not 0x00
  NotReady,        // the reply to 0x55 was missing or not 0xE6
  // Set-up sequence
  UnsupportedDevice,  // the inquiry reply does not carry the device code "0101"
  DeviceNotSelected,  // device selection not acknowledged
  ClockModeNotSelected,
  BitRateNotSelected,   // selection or its confirmation not acknowledged
  PortRateRefused,      // the device took the rate, the port does not (JobReport::port_error)
  ProgramStateRefused,  // no acknowledgement within the erase wait
  // Programming
  UserMatNotSelected,
  UserBootMatNotSelected,
  // The combined job: the user boot MAT's selection after the user MAT's end record was refused
  // (the firmware is written, no byte of the MAC went out).
  SecondAreaNotSelected,
  RecordRefused,   // 0xD0 and an error code to a record (0xD0 again when no code came)
  AbnormalReply,   // any other byte to a record or the end record
  EndRecordError,  // two bytes to the end record; the second is the error code
  // Verification (asked for by the job)
  VerifyUnsupported,  // the sum check after the erase was refused or not answered: nothing written
  EraseIncomplete,    // the erased area's total is not that of bytes all 0xFF
  VerifyFailed,       // after the end record the area's total is not what the records make of it
};

// An outcome, with the byte the device sent where the outcome names one (RecordRefused,
// AbnormalReply, EndRecordError; the sum check's error code or odd byte for VerifyUnsupported
// and VerifyFailed, when it sent one).
struct Result {
  Outcome outcome = Outcome::Done;
  std::optional<std::uint8_t> device_byte;

  Result(Outcome o = Outcome::Done, std::optional<std::uint8_t> byte = std::nullopt)
      : outcome(o), device_byte(byte) {}
  bool done() const { return outcome == Outcome::Done; }
  friend bool operator==(const Result&, const Result&) = default;
};

}  // namespace qm
