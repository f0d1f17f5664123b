/*
 * Registers the options shared by commands that run jobs on ports, and checks afterwards what one
 * value alone cannot show. Registering only binds each option to the caller's variable, which must
 * outlive the parse; CLI11 fills it later, checking or rewriting single values on the way.
 * CheckPortsAndRates then refuses repeated or too many ports and leaves one rate per port, so that
 * a job can find its rate by its port's index.
 */
#include "cli/port_options.h"

#include "boot/bit_rate_choice.h"
#include "boot/boot_protocol.h"
#include "cli/cli_texts.h"
#include "cli/terminal.h"
#include "cli_common/command_line.h"
#include "feedback/escaped_text.h"
#include "serial/same_device.h"

namespace qm::cli {

namespace {

std::string S(std::string_view text) {
  return std::string(text);
}

// One rate per port: the one given for all, or the default. False when the count matches
// neither every port nor one.
bool OneBitRatePerPort(std::vector<int>& bit_rates, std::size_t ports) {
  if (bit_rates.size() > 1 && bit_rates.size() != ports) return false;
  // Copied out first, because assign replaces the vector this value may come from. One rate for
  // three ports becomes three equal entries.
  const int rate = bit_rates.empty() ? wire::kBitRate : bit_rates.front();
  if (bit_rates.size() <= 1) bit_rates.assign(ports, rate);
  return true;
}

// What is wrong when a port is given twice: by the same name, or by two names of one device
// (a link and its target). nullopt when every port is a device of its own.
std::optional<std::string> RepeatedPort(const std::vector<std::string>& ports) {
  // Each port is compared with those before it: for A, B, A the hit is j = 2, i = 0. SameDevice is
  // asked only about names that differ.
  for (std::size_t j = 0; j < ports.size(); ++j)
    for (std::size_t i = 0; i < j; ++i) {
      if (ports[i] == ports[j]) return EscapedText(ports[j]) + S(text::kCliPortRepeated);
      if (SameDevice(ports[i], ports[j]))
        return EscapedText(ports[i]) + S(text::kCliPortAnd) + EscapedText(ports[j]) +
               S(text::kCliPortSameDevice);
    }
  return std::nullopt;
}

}  // namespace

void AddPortOption(CLI::App& command, std::vector<std::string>& ports) {
  // A vector option would otherwise go on taking the words after its value, so a MAC typed after
  // "--port PORT" would be read as another port.
  command.add_option("--port", ports, S(text::kCliPortHelp))
      ->type_name("PORT")
      ->required()
      ->allow_extra_args(false)
      ->check(NotEmpty(text::kCliNotEmpty));
}

void AddFastOption(CLI::App& command, bool& fast) {
  command.add_flag("--fast", fast, S(text::kCliFastHelp));
}

void AddVerifyOption(CLI::App& command, bool& verify) {
  command.add_flag("--verify", verify, S(text::kCliVerifyHelp));
}

void AddBitRateOption(CLI::App& command, std::vector<int>& bit_rates) {
  command
      .add_option("--bitrate", bit_rates,
                  S(text::kCliBitRateHelp) + wire::BitRateChoices() + S(text::kCliBitRateAutoHelp) +
                      " (default " + std::to_string(wire::kBitRate) + ")")
      ->type_name("N")
      ->allow_extra_args(false)
      ->transform(CLI::Validator(
          [](std::string& value) {
            // To CLI11 an empty string means accepted, any other is the error to show. The rate is
            // written back in digits because CLI11 converts this text to int next.
            if (const std::optional<int> rate = wire::ParseBitRate(value)) {
              value = std::to_string(*rate);
              return std::string();
            }
            return "'" + value + "'" + S(text::kCliBitRateRefused) + wire::BitRateChoices();
          },
          "", "BITRATE"));
}

void AddWaitOption(CLI::App& command, int& seconds) {
  command.add_option("--wait", seconds, S(text::kCliWaitHelp))
      ->type_name("SECONDS")
      ->check(CLI::Range(1, kMaxWaitSeconds).description(""));
}

std::optional<int> CheckPortsAndRates(const Invocation& line, const std::vector<std::string>& ports,
                                      std::vector<int>& bit_rates,
                                      const std::function<std::optional<std::string>()>& more) {
  if (auto repeated = RepeatedPort(ports)) return UsageError(line.app, *repeated, line.usage);
  if (ports.size() > kMaxJobs)
    return UsageError(line.app, S(text::kCliTooManyPorts) + std::to_string(kMaxJobs), line.usage);
  if (more)
    if (auto wrong = more()) return UsageError(line.app, *wrong, line.usage);
  // Comes last, so bit_rates is changed only when every other check has passed.
  if (!OneBitRatePerPort(bit_rates, ports.size()))
    return UsageError(line.app, text::kCliBitRateCount, line.usage);
  return std::nullopt;
}

}  // namespace qm::cli
