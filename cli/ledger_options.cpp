// qm5786cli ledger [--ledger LEDGER] init --range XX:XX:XX-XX:XX:XX | list [--csv] | stats |
//                  sync | release [--force] XX:XX:XX
// --ledger before the action or after it, and before the command as for mac.
#include <cstdio>
#include <memory>

#include "cli/cli_command.h"
#include "cli/commands.h"
#include "cli_common/command_line.h"
#include "feedback/ledger_texts.h"
#include "feedback/texts.h"
#include "ledger/ledger_location.h"

namespace qm::cli {

namespace {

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

// The ledger command's parsed line: the arguments and the texts still to be read.
struct LedgerLine {
  LedgerArgs args;
  std::string range;
  std::string release;
  const CLI::App* init = nullptr;
  const CLI::App* list = nullptr;
  const CLI::App* sync = nullptr;
  const CLI::App* release_command = nullptr;
};

// Reads the action and its values; the exit status of a usage error, or nullopt.
std::optional<int> ReadAction(LedgerLine& line, const Invocation& invocation) {
  LedgerArgs& args = line.args;
  if (*line.init) {
    const std::optional<ledger::Range> range = ledger::ParseRange(line.range);
    if (!range) return UsageError(invocation.app, text::kCliRangeInvalid, invocation.usage);
    args.action = LedgerAction::Init;
    args.range = *range;
  } else if (*line.list) {
    args.action = LedgerAction::List;
  } else if (*line.sync) {
    args.action = LedgerAction::Sync;
  } else if (*line.release_command) {
    const std::optional<MacSuffix> suffix = ParseMacArgument(line.release);
    if (!suffix) return UsageError(invocation.app, text::kMacInvalid, invocation.usage);
    args.action = LedgerAction::Release;
    args.suffix = *suffix;
  }
  return std::nullopt;
}

}  // namespace

CliCommand AddLedgerCommand(CLI::App& app) {
  auto line = std::make_shared<LedgerLine>();
  auto s = [](std::string_view text) { return std::string(text); };
  const CLI::Validator not_empty = NotEmpty(text::kCliNotEmpty);
  CLI::App* command = app.add_subcommand("ledger", s(text::kCliLedgerHelp));
  command->require_subcommand(1);
  auto add_location = [&](CLI::App* on) {
    on->add_option("--ledger", line->args.location, s(text::kCliLedgerFileHelp))
        ->type_name("LEDGER")
        ->check(not_empty);
  };
  add_location(command);
  CLI::App* init = command->add_subcommand("init", s(text::kCliLedgerInitHelp));
  init->add_option("--range", line->range, s(text::kCliLedgerRangeHelp))
      ->type_name("XX:XX:XX-XX:XX:XX")
      ->required();
  CLI::App* list = command->add_subcommand("list", s(text::kCliLedgerListHelp));
  list->add_flag("--csv", line->args.csv, s(text::kCliLedgerCsvHelp));
  CLI::App* stats = command->add_subcommand("stats", s(text::kCliLedgerStatsHelp));
  CLI::App* release = command->add_subcommand("release", s(text::kCliLedgerReleaseHelp));
  release->add_option("XX:XX:XX", line->release, s(text::kCliLedgerSuffixHelp))
      ->type_name("")
      ->required();
  release->add_flag("--force", line->args.force, s(text::kCliLedgerForceHelp));
  CLI::App* sync = command->add_subcommand("sync", s(text::kCliLedgerSyncHelp));
  for (CLI::App* action : {init, list, stats, release, sync}) add_location(action);
  line->init = init;
  line->list = list;
  line->sync = sync;
  line->release_command = release;
  return {command, [line](const Invocation& invocation) {
            std::optional<ledger::LedgerLocation> location =
                ChosenLedger(line->args.location.empty() ? invocation.ledger : line->args.location);
            if (!location) return 2;
            if (location->none) return NoLedgerHere(*location);
            line->args.location = std::move(location->location);
            if (auto refused = ReadAction(*line, invocation)) return *refused;
            return LedgerCommand(line->args);
          }};
}

}  // namespace qm::cli
