// Faults the virtual device can be told to show, each a named option "name" or "name=value".
//
// One table (FaultOptions, in faults.cpp) holds every fault option: its name, the kind of value
// it takes, what it does and an example. Parsing, `qm5786sim --list-faults` and the tests that
// run every fault all read that table; `qm5786sim --list-faults` prints it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::sim {

enum class Step { None, Device, Clock, BitRate, Erase, UserMat, UserBootMat };
enum class RecordFault { None, Error, ErrorNoCode, Stray, Silent, Hangup };
enum class EndFault { None, Error, Stray };

struct Faults {
  bool silent = false;
  bool chatter = false;  // not in boot mode: talks without pause while a host has the line
  int seated_ms = 0;     // silent for this long after a host opens the line (a board seated late)
  int stray_ms = -1;     // a stray byte this long after a host opens the line (-1: none)
  std::uint8_t stray_value = 0;
  int sync_from = 1;
  std::optional<std::uint8_t> sync_reply;
  bool e6_none = false;
  std::optional<std::uint8_t> e6_reply;
  std::string device_code = "0101";
  bool inquiry_short = false;
  Step refuse = Step::None;
  bool confirm_two = false;
  bool confirm_none = false;
  bool rate_refuse = false;  // only 9,600 bit/s is selectable
  int rate_max = 0;          // the fastest rate selectable (0: every rate the clock makes)
  int erase_ms = 1000;
  bool erase_never = false;
  int record_k = 0;  // data record the record fault hits, from 1
  RecordFault record = RecordFault::None;
  std::uint8_t record_value = 0;
  EndFault end = EndFault::None;
  std::uint8_t end_value = 0;
  int stuck_k = 0;  // data record whose first byte keeps the bits of stuck_mask low
  std::uint8_t stuck_mask = 0;
  bool second_select_refuse = false;  // an area selection after an end record is refused
  bool sum_unsupported = false;       // the sum checks are unknown commands
  int sum_ms = 20;                    // the time the device takes to add up an area
};

// The kinds of value a fault option takes.
enum class FaultValue {
  None,        // "name" alone
  Record,      // K: a count from 1 (a data record, a synchronisation byte)
  Millis,      // N: milliseconds, from 0
  Byte,        // HH: one byte in hex
  RecordByte,  // K:HH
  MillisByte,  // N:HH: milliseconds from 0, one byte in hex
  DeviceCode,  // CCCC: four characters
  Step,        // STEP: one of the set-up or selection steps (FaultSteps)
  BitRate,     // RATE: one of the rates the device's clock makes (wire::kBitRates)
};

// A fault option's value, parsed as its kind says.
struct FaultArg {
  int number = 0;
  std::uint8_t byte = 0;
  std::string_view text;
  Step step = Step::None;
};

struct FaultOption {
  std::string_view name;
  FaultValue value;
  std::string_view effect;
  std::string_view example;  // a value for the example (empty for FaultValue::None and Step)
  void (*apply)(const FaultArg& arg, Faults& faults);
};

struct FaultStep {
  std::string_view name;
  Step step;
};

// Every fault option, in the order --list-faults prints them.
std::span<const FaultOption> FaultOptions();

// The steps that refuse=STEP names.
std::span<const FaultStep> FaultSteps();

// How a kind of value is written in the option's synopsis: "K", "HH", ...
std::string_view FaultValueSyntax(FaultValue value);

// How the option is written in the table: "silent", "record-error=K:HH", ...
std::string FaultSynopsis(const FaultOption& option);

// Applies one "name" or "name=value" option. Returns false (and leaves faults alone) when the
// name or the value is not understood.
bool ParseFault(std::string_view option, Faults& faults);

// Every fault option with an example value, as ParseFault takes them; refuse once per step.
std::vector<std::string> FaultExamples();

// The table as text, one fault option a line: synopsis, what it does, example.
std::string FaultTable();

}  // namespace qm::sim
