#include "cli_common/command_line.h"

#include <algorithm>

#include "boot/boot_protocol.h"
#include "cli/commands.h"
#include "cli/terminal.h"
#include "feedback/escaped_text.h"
#include "feedback/ledger_texts.h"
#include "feedback/texts.h"
#include "ledger/ledger_location.h"
#include "qm_version.h"
#include "serial/same_device.h"

namespace qm::cli {

namespace {
std::string S(std::string_view text) {
  return std::string(text);
}

// The accepted bit rates as text: "9600, 19200, 38400".
std::string BitRateList() {
  std::string list;
  for (int rate : wire::kBitRates) list += (list.empty() ? "" : ", ") + std::to_string(rate);
  return list;
}

// --bitrate N, repeatable: N one of the accepted rates, written as they are.
void AddBitRateOption(CLI::App& command, std::vector<int>& bit_rates) {
  command
      .add_option("--bitrate", bit_rates,
                  S(text::kCliBitRateHelp) + BitRateList() + " (default " +
                      std::to_string(wire::kBitRate) + ")")
      ->type_name("N")
      ->allow_extra_args(false)
      ->check(CLI::Validator(
          [](std::string& value) {
            for (int rate : wire::kBitRates)
              if (value == std::to_string(rate)) return std::string();
            return "'" + value + "'" + S(text::kCliBitRateRefused) + BitRateList();
          },
          "", "BITRATE"));
}

// One rate per port: the one given for all, or the default. False when the count matches
// neither every port nor one.
bool OneBitRatePerPort(std::vector<int>& bit_rates, std::size_t ports) {
  if (bit_rates.size() > 1 && bit_rates.size() != ports) return false;
  const int rate = bit_rates.empty() ? wire::kBitRate : bit_rates.front();
  if (bit_rates.size() <= 1) bit_rates.assign(ports, rate);
  return true;
}

// What is wrong when a port is given twice: by the same name, or by two names of one device
// (a link and its target). nullopt when every port is a device of its own.
std::optional<std::string> RepeatedPort(const std::vector<std::string>& ports) {
  for (std::size_t j = 0; j < ports.size(); ++j)
    for (std::size_t i = 0; i < j; ++i) {
      if (ports[i] == ports[j]) return EscapedText(ports[j]) + S(text::kCliPortRepeated);
      if (SameDevice(ports[i], ports[j]))
        return EscapedText(ports[i]) + S(text::kCliPortAnd) + EscapedText(ports[j]) +
               S(text::kCliPortSameDevice);
    }
  return std::nullopt;
}

// The ledger's location: --ledger's value when given, else QM5786_LEDGER or the settings
// file's. nullopt, the fault told, when they are at fault.
std::optional<ledger::LedgerLocation> ChosenLedger(const std::string& given) {
  ledger::LedgerLocation chosen = ledger::ChooseLedgerLocation(given);
  if (!chosen.faulty()) return chosen;
  std::fprintf(stderr, "%s: %s\n", std::string(text::kCliName).c_str(),
               ledger::LocationFaultText(chosen).c_str());
  return std::nullopt;
}

// Exit status 2 for a command that needs a ledger where the settings file says `ledger = none`.
int NoLedgerHere(const ledger::LedgerLocation& chosen) {
  std::fprintf(stderr, "%s: %s%s\n", std::string(text::kCliName).c_str(), chosen.line.c_str(),
               std::string(text::kLedgerConfigNone).c_str());
  return 2;
}
}  // namespace

int Main(int argc, char** argv) {
  CLI::App app(S(text::kCliAbout), S(text::kCliName));
  app.set_version_flag("--version", S(text::kCliName) + " " + QM_VERSION);
  app.footer(S(text::kCliExitStatus));
  app.require_subcommand(0, 1);  // none: an error of ours, so that a wrong name is named
  const CLI::Validator not_empty = NotEmpty(text::kCliNotEmpty);

  ImageArgs image;
  CLI::App* image_command = app.add_subcommand("image", S(text::kCliImageHelp));
  image_command->add_option("FILE", image.file, S(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(not_empty);
  image_command->add_option("--output", image.output, S(text::kCliOutputHelp))
      ->type_name("OUT")
      ->check(not_empty);
  image_command->add_flag("--allow-empty", image.allow_empty, S(text::kCliAllowEmptyHelp));

  PortsArgs ports_args;
  CLI::App* ports_command = app.add_subcommand("ports", S(text::kCliPortsHelp));
  ports_command->add_flag("--long", ports_args.long_form, S(text::kCliPortsLongHelp));
  ports_command->add_flag("--json", ports_args.json, S(text::kCliPortsJsonHelp))
      ->excludes("--long");

  WriteArgs write;
  CLI::App* write_command = app.add_subcommand("write", S(text::kCliWriteHelp));
  write_command->add_option("--port", write.ports, S(text::kCliPortHelp))
      ->type_name("PORT")
      ->required()
      ->allow_extra_args(false)
      ->check(not_empty);
  AddBitRateOption(*write_command, write.bit_rates);
  write_command->add_flag("--json", write.json, S(text::kCliJsonHelp));
  write_command->add_flag("--allow-empty", write.allow_empty, S(text::kCliAllowEmptyHelp));
  write_command->add_option("FILE", write.file, S(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(not_empty);

  MacArgs mac;
  CLI::App* mac_command = app.add_subcommand("mac", S(text::kCliMacHelp));
  mac_command->add_option("--port", mac.ports, S(text::kCliPortHelp))
      ->type_name("PORT")
      ->required()
      ->allow_extra_args(false)
      ->check(not_empty);
  AddBitRateOption(*mac_command, mac.bit_rates);
  mac_command->add_flag("--yes", mac.yes, S(text::kCliYesHelp));
  mac_command->add_flag("--json", mac.json, S(text::kCliJsonHelp));
  CLI::Option* mac_value =
      mac_command->add_option("XX:XX:XX", mac.macs, S(text::kCliMacValueHelp))->type_name("");
  CLI::Option* next = mac_command->add_flag("--next", mac.next, S(text::kCliNextHelp));
  CLI::Option* mac_ledger =
      mac_command->add_option("--ledger", mac.ledger, S(text::kCliLedgerFileHelp))
          ->type_name("LEDGER")
          ->check(not_empty);
  CLI::Option* no_ledger =
      mac_command->add_flag("--no-ledger", mac.no_ledger, S(text::kCliNoLedgerHelp));
  CLI::Option* allow_duplicate = mac_command->add_flag("--allow-duplicate", mac.allow_duplicate,
                                                       S(text::kCliAllowDuplicateHelp));
  next->excludes(mac_value)->excludes(no_ledger)->excludes(allow_duplicate);
  no_ledger->excludes(mac_ledger)->excludes(allow_duplicate);

  // ledger: --ledger before the action or after it, and before the command as for mac.
  LedgerArgs ledger;
  std::string range_text;
  std::string release_text;
  CLI::App* ledger_command = app.add_subcommand("ledger", S(text::kCliLedgerHelp));
  ledger_command->require_subcommand(1);
  auto add_location = [&](CLI::App* command) {
    command->add_option("--ledger", ledger.location, S(text::kCliLedgerFileHelp))
        ->type_name("LEDGER")
        ->check(not_empty);
  };
  add_location(ledger_command);
  CLI::App* init_command = ledger_command->add_subcommand("init", S(text::kCliLedgerInitHelp));
  init_command->add_option("--range", range_text, S(text::kCliLedgerRangeHelp))
      ->type_name("XX:XX:XX-XX:XX:XX")
      ->required();
  CLI::App* list_command = ledger_command->add_subcommand("list", S(text::kCliLedgerListHelp));
  list_command->add_flag("--csv", ledger.csv, S(text::kCliLedgerCsvHelp));
  CLI::App* stats_command = ledger_command->add_subcommand("stats", S(text::kCliLedgerStatsHelp));
  CLI::App* release_command =
      ledger_command->add_subcommand("release", S(text::kCliLedgerReleaseHelp));
  release_command->add_option("XX:XX:XX", release_text, S(text::kCliLedgerSuffixHelp))
      ->type_name("")
      ->required();
  release_command->add_flag("--force", ledger.force, S(text::kCliLedgerForceHelp));
  CLI::App* sync_command = ledger_command->add_subcommand("sync", S(text::kCliLedgerSyncHelp));
  for (CLI::App* command :
       {init_command, list_command, stats_command, release_command, sync_command})
    add_location(command);
  // Before the command: for every command that uses the ledger.
  std::string global_location;
  app.add_option("--ledger", global_location, S(text::kCliLedgerFileHelp))
      ->type_name("LEDGER")
      ->check(not_empty);

  DoctorArgs doctor;
  CLI::App* doctor_command = app.add_subcommand("doctor", S(text::kCliDoctorHelp));
  doctor_command->add_option("--port", doctor.port, S(text::kCliDoctorPortHelp))
      ->type_name("PORT")
      ->check(not_empty);

  if (auto status = ParseCommandLine(app, argc, argv, text::kCliUsage)) return *status;
  const std::vector<std::string>& ports = *write_command ? write.ports : mac.ports;
  if (auto repeated = RepeatedPort(ports)) return UsageError(app, *repeated, text::kCliUsage);
  if (ports.size() > kMaxJobs)
    return UsageError(app, S(text::kCliTooManyPorts) + std::to_string(kMaxJobs), text::kCliUsage);
  if (*mac_command && !mac.next && mac.macs.size() != mac.ports.size())
    return UsageError(app, S(text::kCliOneMacPerPort), text::kCliUsage);
  if (!OneBitRatePerPort(*write_command ? write.bit_rates : mac.bit_rates, ports.size()))
    return UsageError(app, text::kCliBitRateCount, text::kCliUsage);
  if (*image_command) return ImageCommand(image);
  if (*ports_command) return PortsCommand(ports_args);
  if (*write_command) return WriteCommand(write);
  if (*mac_command) {
    if (mac.ledger.empty()) mac.ledger = global_location;
    if (mac.no_ledger && !mac.ledger.empty())
      return UsageError(app, text::kCliLedgerAndNoLedger, text::kCliUsage);
    return MacCommand(mac);
  }
  if (*doctor_command) return DoctorCommand(doctor);
  if (*ledger_command) {
    std::optional<ledger::LedgerLocation> location =
        ChosenLedger(ledger.location.empty() ? global_location : ledger.location);
    if (!location) return 2;
    if (location->none) return NoLedgerHere(*location);
    ledger.location = std::move(location->location);
    if (*init_command) {
      const std::optional<ledger::Range> range = ledger::ParseRange(range_text);
      if (!range) return UsageError(app, text::kCliRangeInvalid, text::kCliUsage);
      ledger.action = LedgerAction::Init;
      ledger.range = *range;
    } else if (*list_command) {
      ledger.action = LedgerAction::List;
    } else if (*sync_command) {
      ledger.action = LedgerAction::Sync;
    } else if (*release_command) {
      const std::optional<MacSuffix> suffix = ParseMacArgument(release_text);
      if (!suffix) return UsageError(app, text::kMacInvalid, text::kCliUsage);
      ledger.action = LedgerAction::Release;
      ledger.suffix = *suffix;
    }
    return LedgerCommand(ledger);
  }
  return UsageError(app, text::kCliCommandMissing, text::kCliUsage);
}

}  // namespace qm::cli
