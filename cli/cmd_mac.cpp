#include <array>
#include <cstdio>

#include "boot/jobs.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "feedback/console_feedback.h"
#include "feedback/texts.h"
#include "image/hex_text.h"

namespace qm::cli {

namespace {

// Splits XX:XX:XX into three bytes, each field one or two hex digits, as the MAC dialog
// accepts them.
bool ParseMac(const std::string& text, std::array<std::uint8_t, 3>& mac) {
  std::size_t start = 0;
  for (int k = 0; k < 3; ++k) {
    std::size_t colon = text.find(':', start);
    if ((k < 2) != (colon != std::string::npos)) return false;
    std::string field = text.substr(start, k < 2 ? colon - start : std::string::npos);
    if (field.size() > 2) return false;
    auto value = HexToInt(field);
    if (!value) return false;
    mac[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(*value & 0xFF);
    start = colon + 1;
  }
  return true;
}

}  // namespace

int MacCommand(const Args& args) {
  std::string port, text;
  bool yes = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--port" && i + 1 < args.size()) {
      port = args[++i];
    } else if (args[i] == "--yes") {
      yes = true;
    } else if (!args[i].empty() && args[i][0] != '-' && text.empty()) {
      text = args[i];
    } else {
      return Usage();
    }
  }
  if (port.empty() || text.empty()) return Usage();

  const bool interactive = IsTerminal(stdin);
  ConsoleFeedback feedback(stderr, IsTerminal(stderr), interactive ? stdin : nullptr, yes);
  std::array<std::uint8_t, 3> mac{};
  if (!ParseMac(text, mac)) {
    feedback.ShowMessage(text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
    return 2;
  }
  if (!yes && !interactive) {
    std::fputs(
        "qm5786cli: the MAC job erases the user program; confirm on a terminal or "
        "pass --yes\n",
        stderr);
    return 2;
  }
  CancelOnSignals();
  return RunMacJob(mac, port, feedback) == 1 ? 0 : 1;
}

}  // namespace qm::cli
