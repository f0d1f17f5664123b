// Faults the virtual device can be told to show, each a named option "name" or "name=value".
//
//   silent                  never answer anything
//   sync-from=K             answer synchronisation only from the K-th 0x00 (default 1)
//   sync-reply=HH           answer 0x00 with HH
//   e6-none                 answer 0x55 with nothing
//   e6-reply=HH             answer 0x55 with HH
//   device-code=CCCC        report another device code in the inquiry reply
//   inquiry-short           send only the first 6 bytes of the inquiry reply
//   refuse=STEP             error reply to one step: device, clock, bitrate, erase,
//                           user-mat, user-boot-mat
//   confirm-two             answer the bit-rate confirmation with two bytes
//   erase-ms=N              the erase takes N ms (default 1000)
//   erase-never             the erase never finishes
//   record-error=K:HH       answer data record K (from 1) with 0xD0 HH
//   record-error-nocode=K   answer data record K with 0xD0 alone
//   record-stray=K:HH       answer data record K with the byte HH
//   record-silent=K         stop answering at data record K
//   hangup=K                hang up the line at data record K, as a pulled USB adapter does
//   end-error=HH            answer the end record with 0xD0 HH
//   end-stray=HH            answer the end record with the byte HH
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::sim {

enum class Step { None, Device, Clock, BitRate, Erase, UserMat, UserBootMat };
enum class RecordFault { None, Error, ErrorNoCode, Stray, Silent, Hangup };
enum class EndFault { None, Error, Stray };

struct Faults {
  bool silent = false;
  int sync_from = 1;
  std::optional<std::uint8_t> sync_reply;
  bool e6_none = false;
  std::optional<std::uint8_t> e6_reply;
  std::string device_code = "0101";
  bool inquiry_short = false;
  Step refuse = Step::None;
  bool confirm_two = false;
  int erase_ms = 1000;
  bool erase_never = false;
  int record_k = 0;  // data record the record fault hits, from 1
  RecordFault record = RecordFault::None;
  std::uint8_t record_value = 0;
  EndFault end = EndFault::None;
  std::uint8_t end_value = 0;
};

// Applies one "name" or "name=value" option. Returns false (and leaves faults alone) when the
// name or the value is not understood.
bool ParseFault(std::string_view option, Faults& faults);

// Every fault option with an example value, as ParseFault takes them.
std::vector<std::string> FaultExamples();

}  // namespace qm::sim
