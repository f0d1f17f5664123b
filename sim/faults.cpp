#include "sim/faults.h"

#include <charconv>

namespace qm::sim {

namespace {

bool ParseInt(std::string_view text, int& out, int base = 10) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size() && out >= 0;
}

bool ParseByte(std::string_view text, std::uint8_t& out) {
  int v = 0;
  if (text.size() > 2 || !ParseInt(text, v, 16) || v > 0xFF) return false;
  out = static_cast<std::uint8_t>(v);
  return true;
}

bool ParseRecordAndByte(std::string_view text, int& k, std::uint8_t& b) {
  auto colon = text.find(':');
  return colon != std::string_view::npos && ParseInt(text.substr(0, colon), k) && k >= 1 &&
         ParseByte(text.substr(colon + 1), b);
}

}  // namespace

bool ParseFault(std::string_view option, Faults& faults) {
  auto eq = option.find('=');
  std::string_view name = option.substr(0, eq);
  std::string_view value = eq == std::string_view::npos ? "" : option.substr(eq + 1);
  bool has_value = eq != std::string_view::npos;
  Faults f = faults;
  std::uint8_t b = 0;
  int k = 0;

  if (!has_value) {
    if (name == "silent")
      f.silent = true;
    else if (name == "e6-none")
      f.e6_none = true;
    else if (name == "inquiry-short")
      f.inquiry_short = true;
    else if (name == "confirm-two")
      f.confirm_two = true;
    else if (name == "erase-never")
      f.erase_never = true;
    else
      return false;
  } else if (name == "sync-from") {
    if (!ParseInt(value, k) || k < 1) return false;
    f.sync_from = k;
  } else if (name == "sync-reply" || name == "e6-reply" || name == "end-error" ||
             name == "end-stray") {
    if (!ParseByte(value, b)) return false;
    if (name == "sync-reply")
      f.sync_reply = b;
    else if (name == "e6-reply")
      f.e6_reply = b;
    else {
      f.end = name == "end-error" ? EndFault::Error : EndFault::Stray;
      f.end_value = b;
    }
  } else if (name == "device-code") {
    if (value.size() != 4) return false;
    f.device_code = std::string(value);
  } else if (name == "refuse") {
    if (value == "device")
      f.refuse = Step::Device;
    else if (value == "clock")
      f.refuse = Step::Clock;
    else if (value == "bitrate")
      f.refuse = Step::BitRate;
    else if (value == "erase")
      f.refuse = Step::Erase;
    else if (value == "user-mat")
      f.refuse = Step::UserMat;
    else if (value == "user-boot-mat")
      f.refuse = Step::UserBootMat;
    else
      return false;
  } else if (name == "erase-ms") {
    if (!ParseInt(value, k)) return false;
    f.erase_ms = k;
  } else if (name == "record-error" || name == "record-stray") {
    if (!ParseRecordAndByte(value, k, b)) return false;
    f.record = name == "record-error" ? RecordFault::Error : RecordFault::Stray;
    f.record_k = k;
    f.record_value = b;
  } else if (name == "record-error-nocode" || name == "record-silent" || name == "hangup") {
    if (!ParseInt(value, k) || k < 1) return false;
    f.record = name == "hangup"          ? RecordFault::Hangup
               : name == "record-silent" ? RecordFault::Silent
                                         : RecordFault::ErrorNoCode;
    f.record_k = k;
  } else {
    return false;
  }
  faults = f;
  return true;
}

std::vector<std::string> FaultExamples() {
  return {"silent",
          "sync-from=3",
          "sync-reply=FF",
          "e6-none",
          "e6-reply=15",
          "device-code=0102",
          "inquiry-short",
          "refuse=device",
          "refuse=clock",
          "refuse=bitrate",
          "refuse=erase",
          "refuse=user-mat",
          "refuse=user-boot-mat",
          "confirm-two",
          "erase-ms=20000",
          "erase-never",
          "record-error=2:11",
          "record-error-nocode=2",
          "record-stray=2:15",
          "record-silent=2",
          "hangup=2",
          "end-error=52",
          "end-stray=15"};
}

}  // namespace qm::sim
