/*
 * Turns option texts such as "record-error=2:11" into settings in a Faults, and lists the same
 * options as examples and as a help table. ParseFault splits the text at "=", finds the row of
 * kOptions by name, has ParseValue check the value by the row's kind and fill a FaultArg, then
 * calls the row's function to store it. The examples and the help text are built from the same
 * rows, so a new option is one new row, while a new kind of value also needs a case in ParseValue
 * and in FaultValueSyntax. The tables are constant; what adds up over several options is the
 * caller's Faults.
 */
#include "sim/faults.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "boot/boot_protocol.h"

namespace qm::sim {

namespace {

// Step::None has no row, so refuse= can't be given a value that means "no step". The help text and
// the examples list the steps in this order.
constexpr std::array<FaultStep, 6> kSteps = {{
    {"device", Step::Device},
    {"clock", Step::Clock},
    {"bitrate", Step::BitRate},
    {"erase", Step::Erase},
    {"user-mat", Step::UserMat},
    {"user-boot-mat", Step::UserBootMat},
}};

// Each function runs after its value has passed ParseValue, so it stores without checking, and it
// may read just those FaultArg fields that its row's kind fills. The lambdas capture nothing,
// which is what lets them convert to the plain function pointer in FaultOption. An example has to
// be valid for its row's kind, because FaultExamples hands it out as an option ParseFault takes.
constexpr std::array kOptions = std::to_array<FaultOption>({
    {"silent", FaultValue::None, "never answer anything", "",
     [](const FaultArg&, Faults& f) { f.silent = true; }},
    {"chatter", FaultValue::None,
     "not in boot mode: send a text line after line, without pause, while a host has the line "
     "open (the wrong port); hear nothing",
     "", [](const FaultArg&, Faults& f) { f.chatter = true; }},
    {"seated-late", FaultValue::Millis,
     "hear nothing for N ms after a host opens the line (a board seated late)", "3000",
     [](const FaultArg& a, Faults& f) { f.seated_ms = a.number; }},
    {"stray", FaultValue::MillisByte,
     "send the byte HH once, N ms after a host opens the line, whatever the host sends (noise, "
     "or a board's own output when the line opens)",
     "100:00",
     [](const FaultArg& a, Faults& f) {
       // Any parsed time, 0 included, replaces the default of -1 that means no stray byte:
       // "100:00" stores 100 and 0x00.
       f.stray_ms = a.number;
       f.stray_value = a.byte;
     }},
    {"sync-from", FaultValue::Record, "answer synchronisation only from the K-th 0x00 (default 1)",
     "3", [](const FaultArg& a, Faults& f) { f.sync_from = a.number; }},
    {"sync-reply", FaultValue::Byte, "answer 0x00 with HH", "FF",
     [](const FaultArg& a, Faults& f) { f.sync_reply = a.byte; }},
    {"e6-none", FaultValue::None, "answer 0x55 with nothing", "",
     [](const FaultArg&, Faults& f) { f.e6_none = true; }},
    {"e6-reply", FaultValue::Byte, "answer 0x55 with HH", "15",
     [](const FaultArg& a, Faults& f) { f.e6_reply = a.byte; }},
    {"device-code", FaultValue::DeviceCode, "report another device code in the inquiry reply",
     "0102", [](const FaultArg& a, Faults& f) { f.device_code = std::string(a.text); }},
    {"inquiry-short", FaultValue::None, "send only the first 6 bytes of the inquiry reply", "",
     [](const FaultArg&, Faults& f) { f.inquiry_short = true; }},
    {"refuse", FaultValue::Step, "error reply to one step", "",
     [](const FaultArg& a, Faults& f) { f.refuse = a.step; }},
    {"rate-refuse", FaultValue::None,
     "refuse a bit-rate selection of any rate but 9,600 bit/s (bit-rate error)", "",
     [](const FaultArg&, Faults& f) { f.rate_refuse = true; }},
    {"rate-max", FaultValue::BitRate,
     "refuse a bit-rate selection of any rate above RATE (bit-rate error), one of the rates the "
     "clock makes",
     "125000", [](const FaultArg& a, Faults& f) { f.rate_max = a.number; }},
    {"confirm-two", FaultValue::None, "answer the bit-rate confirmation with two bytes", "",
     [](const FaultArg&, Faults& f) { f.confirm_two = true; }},
    {"confirm-none", FaultValue::None, "never answer the bit-rate confirmation", "",
     [](const FaultArg&, Faults& f) { f.confirm_none = true; }},
    {"erase-ms", FaultValue::Millis, "the erase takes N ms (default 1000)", "20000",
     [](const FaultArg& a, Faults& f) { f.erase_ms = a.number; }},
    {"erase-never", FaultValue::None, "the erase never finishes", "",
     [](const FaultArg&, Faults& f) { f.erase_never = true; }},
    {"record-error", FaultValue::RecordByte, "answer data record K (from 1) with 0xD0 HH", "2:11",
     [](const FaultArg& a, Faults& f) {
       // The record faults share one slot (record, record_k, record_value), so the last one given
       // wins: "record-error=2:11" followed by "hangup=3" leaves a hang-up at record 3 and no
       // error at record 2.
       f.record = RecordFault::Error;
       f.record_k = a.number;
       f.record_value = a.byte;
     }},
    {"record-error-nocode", FaultValue::Record, "answer data record K with 0xD0 alone", "2",
     [](const FaultArg& a, Faults& f) {
       // record_value is not touched here and keeps whatever an earlier option put there.
       f.record = RecordFault::ErrorNoCode;
       f.record_k = a.number;
     }},
    {"record-stray", FaultValue::RecordByte, "answer data record K with the byte HH", "2:15",
     [](const FaultArg& a, Faults& f) {
       f.record = RecordFault::Stray;
       f.record_k = a.number;
       f.record_value = a.byte;
     }},
    {"record-silent", FaultValue::Record, "stop answering at data record K", "2",
     [](const FaultArg& a, Faults& f) {
       f.record = RecordFault::Silent;
       f.record_k = a.number;
     }},
    {"hangup", FaultValue::Record,
     "hang up the line at data record K, as a pulled USB adapter does", "2",
     [](const FaultArg& a, Faults& f) {
       f.record = RecordFault::Hangup;
       f.record_k = a.number;
     }},
    {"end-error", FaultValue::Byte, "answer the end record with 0xD0 HH", "52",
     [](const FaultArg& a, Faults& f) {
       // The end record has a slot of its own, so this combines with a record fault, but end-error
       // and end-stray replace each other.
       f.end = EndFault::Error;
       f.end_value = a.byte;
     }},
    {"end-stray", FaultValue::Byte, "answer the end record with the byte HH", "15",
     [](const FaultArg& a, Faults& f) {
       f.end = EndFault::Stray;
       f.end_value = a.byte;
     }},
    {"stuck-bit", FaultValue::RecordByte,
     "the first byte data record K programs keeps the bits of HH low whatever is programmed (a "
     "stuck bit that the records' ACKs do not show; the sum check after the end record does)",
     "2:FF",
     [](const FaultArg& a, Faults& f) {
       // Kept apart from the record slot, so a stuck bit can be combined with a record fault, even
       // on the same K.
       f.stuck_k = a.number;
       f.stuck_mask = a.byte;
     }},
    {"second-select-refuse", FaultValue::None,
     "refuse an area selection that follows an end record in the same session (error reply): "
     "one area a session",
     "", [](const FaultArg&, Faults& f) { f.second_select_refuse = true; }},
    {"sumcheck-unsupported", FaultValue::None,
     "answer the sum checks (0x4A, 0x4B) as unknown commands", "",
     [](const FaultArg&, Faults& f) { f.sum_unsupported = true; }},
    {"sumcheck-ms", FaultValue::Millis, "a sum check takes N ms to add up its area (default 20)",
     "4000", [](const FaultArg& a, Faults& f) { f.sum_ms = a.number; }},
});

// The whole text must be one number that is not negative. from_chars skips no spaces and takes
// neither a plus sign nor a "0x" prefix; for "12x" it reads 12 and stops at the x, which the end
// check turns down. A number too large for int comes back as an error in ec. out may already be
// overwritten when this returns false, as with "-5".
bool ParseInt(std::string_view text, int& out, int base = 10) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size() && out >= 0;
}

// One or two hex digits without a prefix: "F" gives 15 and "FF" 255, while "0FF" is too long. out
// is written on success alone.
bool ParseByte(std::string_view text, std::uint8_t& out) {
  int v = 0;
  if (text.size() > 2 || !ParseInt(text, v, 16) || v > 0xFF) return false;
  out = static_cast<std::uint8_t>(v);
  return true;
}

// On false, arg may be half filled and must not be used. arg.text is a view of the caller's
// characters, so a function that keeps the text has to copy it, as the device-code row does.
bool ParseValue(FaultValue kind, std::string_view text, FaultArg& arg) {
  arg.text = text;
  switch (kind) {
    case FaultValue::None:
      return false;
    case FaultValue::Record:
      // ParseInt lets 0 through, but records and synchronisation bytes are counted from 1.
      return ParseInt(text, arg.number) && arg.number >= 1;
    case FaultValue::Millis:
      return ParseInt(text, arg.number);
    case FaultValue::Byte:
      return ParseByte(text, arg.byte);
    case FaultValue::RecordByte: {
      // "2:11" splits into decimal 2 and hex 0x11. A second colon ends up in the byte part and
      // fails there: "2:1:1" leaves "1:1", three characters.
      auto colon = text.find(':');
      return colon != std::string_view::npos && ParseInt(text.substr(0, colon), arg.number) &&
             arg.number >= 1 && ParseByte(text.substr(colon + 1), arg.byte);
    }
    case FaultValue::MillisByte: {
      auto colon = text.find(':');
      // No lower bound of 1 here, unlike K: "0:00" is a valid time and byte.
      return colon != std::string_view::npos && ParseInt(text.substr(0, colon), arg.number) &&
             ParseByte(text.substr(colon + 1), arg.byte);
    }
    case FaultValue::DeviceCode:
      // The length is the sole check; the four characters need not be digits.
      return text.size() == 4;
    case FaultValue::BitRate:
      return ParseInt(text, arg.number) && wire::IsSelectableBitRate(arg.number);
    case FaultValue::Step: {
      auto it = std::find_if(kSteps.begin(), kSteps.end(),
                             [&](const FaultStep& s) { return s.name == text; });
      if (it == kSteps.end()) return false;
      arg.step = it->step;
      return true;
    }
  }
  // The switch has no default, so a compiler that warns about unhandled enumerators can point at a
  // new kind left out above.
  return false;
}

// "name=value".
std::string Joined(std::string_view name, std::string_view value) {
  std::string out(name);
  out += '=';
  out += value;
  return out;
}

}  // namespace

// The span refers to a table that lives as long as the program, so callers may keep it.
std::span<const FaultOption> FaultOptions() {
  return kOptions;
}

std::span<const FaultStep> FaultSteps() {
  return kSteps;
}

std::string_view FaultValueSyntax(FaultValue value) {
  switch (value) {
    case FaultValue::None:
      return "";
    case FaultValue::Record:
      return "K";
    case FaultValue::Millis:
      return "N";
    case FaultValue::Byte:
      return "HH";
    case FaultValue::RecordByte:
      return "K:HH";
    case FaultValue::MillisByte:
      return "N:HH";
    case FaultValue::DeviceCode:
      return "CCCC";
    case FaultValue::Step:
      return "STEP";
    case FaultValue::BitRate:
      return "RATE";
  }
  return "";
}

std::string FaultSynopsis(const FaultOption& option) {
  return option.value == FaultValue::None ? std::string(option.name)
                                          : Joined(option.name, FaultValueSyntax(option.value));
}

bool ParseFault(std::string_view option, Faults& faults) {
  // Without "=", eq is npos and the name is the whole text. The split is at the first "=", so a
  // value may hold another one.
  const auto eq = option.find('=');
  const std::string_view name = option.substr(0, eq);
  auto row = std::find_if(kOptions.begin(), kOptions.end(),
                          [&](const FaultOption& o) { return o.name == name; });
  if (row == kOptions.end()) return false;
  FaultArg arg;
  // Both sides must agree: "silent=1" and even "silent=" fail because the row takes no value, and
  // "refuse" alone fails because its row needs one.
  if ((eq == std::string_view::npos) != (row->value == FaultValue::None)) return false;
  if (eq != std::string_view::npos && !ParseValue(row->value, option.substr(eq + 1), arg))
    return false;
  // The first and only write to faults, after every check has passed, which is what leaves it
  // unchanged on failure.
  row->apply(arg, faults);
  return true;
}

std::vector<std::string> FaultExamples() {
  std::vector<std::string> out;
  for (const auto& o : kOptions) {
    if (o.value == FaultValue::None)
      out.emplace_back(o.name);
    else if (o.value == FaultValue::Step)
      for (const auto& s : kSteps) out.push_back(Joined(o.name, s.name));
    else
      out.push_back(Joined(o.name, o.example));
  }
  return out;
}

std::string FaultTable() {
  std::string steps;
  for (const auto& s : kSteps) {
    if (!steps.empty()) steps += ", ";
    steps += s.name;
  }
  std::string out;
  for (const auto& o : kOptions) {
    std::string line = FaultSynopsis(o);
    // Pads the synopsis so that the effects line up at column 24, with at least two spaces
    // between: "silent" is filled from 6 to 24 characters, while a synopsis of 30 would get 32 and
    // push its own effect to the right.
    line.resize(std::max<std::size_t>(line.size() + 2, 24), ' ');
    line += o.effect;
    if (o.value == FaultValue::Step) {
      line += "; STEP: ";
      line += steps;
    } else if (o.value != FaultValue::None) {
      line += "; e.g. ";
      line += Joined(o.name, o.example);
    }
    line += '\n';
    out += line;
  }
  return out;
}

}  // namespace qm::sim
