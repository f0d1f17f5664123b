#include "doctor/port_error_reason.h"

#include <system_error>

#include "doctor/doctor_texts.h"
#include "serial/port_setup.h"

namespace qm {

std::string_view FoundInsteadOfALine(TerminalVerdict verdict) {
  switch (verdict) {
    case TerminalVerdict::ControllingTerminal:
      return text::kFoundControlling;
    case TerminalVerdict::VirtualConsole:
      return text::kFoundVirtualConsole;
    case TerminalVerdict::Line:
    case TerminalVerdict::Missing:
    case TerminalVerdict::NotALine:
      break;
  }
  return text::kFoundNotALine;
}

std::optional<Check> CheckOfPortError(const std::string& port, const PortError& error) {
  Check check{port, std::string(text::kCheckIsLine), false, "", "", true};
  switch (error.kind) {
    case PortErrorKind::None:
      return std::nullopt;
    case PortErrorKind::NotFound:
      check.found = text::kFoundMissing;
      check.fix = text::kFixPortName;
      break;
    case PortErrorKind::NotATerminal:
      check.found = std::string(FoundInsteadOfALine(error.instead));
      check.fix = text::kFixPortName;
      break;
    case PortErrorKind::PermissionDenied:
      check.what = text::kCheckMayOpen;
      check.found = text::kFoundPermissionDenied;
      check.fix = FillText(text::kFixPermissionDenied, {{"port", port}});
      break;
    case PortErrorKind::Busy: {
      check.what = text::kCheckNoHolder;
      const std::string program = error.program.empty() ? "?" : error.program;
      const std::initializer_list<std::pair<std::string_view, std::string>> values = {
          {"program", program}, {"pid", std::to_string(error.pid)}};
      check.found = error.pid != 0 ? FillText(text::kFoundHolder, values)
                                   : std::string(text::kFoundHeldByAnother);
      check.fix = error.pid != 0 ? FillText(text::kFixHolder, values)
                                 : std::string(text::kFixHeldByAnother);
      break;
    }
    case PortErrorKind::Gone:
      check.found = text::kFoundGone;
      check.fix = text::kFixGone;
      break;
    case PortErrorKind::RateRefused: {
      check.what = text::kCheckTakesRate;
      const std::initializer_list<std::pair<std::string_view, std::string>> values = {
          {"asked", std::to_string(error.asked_rate)},
          {"read", std::to_string(error.read_rate)},
          {"code", std::to_string(error.code)}};
      check.found = FillText(error.code != 0 || error.read_rate == 0 ? text::kFoundRateRefused
                                                                     : text::kFoundRateReadBack,
                             values);
      check.fix = text::kFixRateRefused;
      check.stops_opening = false;
      break;
    }
    case PortErrorKind::Other:
      check.found =
          FillText(text::kFoundSystemError, {{"code", std::to_string(error.code)},
                                             {"text", std::system_category().message(error.code)}});
      break;
  }
  return check;
}

Check CheckOfChatteringPort(const std::string& port) {
  return {port,
          std::string(text::kCheckFallsQuiet),
          false,
          FillText(text::kFoundChatters, {{"seconds", std::to_string(kDrainLimit.count())}}),
          std::string(text::kFixChatters),
          false};
}

}  // namespace qm
