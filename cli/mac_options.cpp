// qm5786cli mac --port PORT... [--bitrate N]... [--fast] [--verify] [--wait SECONDS] [--yes]
// [--json]
//               [--board ID]... [--operator ID] [--rework] [--ledger LEDGER | --no-ledger]
//               [--allow-duplicate]
//               XX:XX:XX... | --next
#include <memory>

#include "cli/board_option.h"
#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/port_options.h"
#include "cli_common/command_line.h"

namespace qm::cli {

// Binds the options to one MacArgs and returns the subcommand with the action to run after
// parsing. CLI11 writes into the fields by reference while it parses, so they sit behind a
// shared_ptr: the action's copy keeps them alive once this function has returned.
CliCommand AddMacCommand(CLI::App& app) {
  auto args = std::make_shared<MacArgs>();
  auto s = [](std::string_view text) { return std::string(text); };
  CLI::App* command = app.add_subcommand("mac", s(text::kCliMacHelp));
  AddPortOption(*command, args->ports);
  AddBitRateOption(*command, args->bit_rates);
  AddFastOption(*command, args->fast);
  AddVerifyOption(*command, args->verify);
  AddWaitOption(*command, args->wait);
  command->add_flag("--yes", args->yes, s(text::kCliYesHelp));
  command->add_flag("--json", args->json, s(text::kCliJsonHelp));
  AddBoardOption(*command, args->boards);
  AddOperatorOption(*command, args->operator_id);
  CLI::Option* rework = command->add_flag("--rework", args->rework, s(text::kCliReworkHelp));
  // A name without dashes makes this a positional, which collects one MAC after another.
  CLI::Option* mac_value =
      command->add_option("XX:XX:XX", args->macs, s(text::kCliMacValueHelp))->type_name("");
  CLI::Option* next = command->add_flag("--next", args->next, s(text::kCliNextHelp));
  CLI::Option* ledger = command->add_option("--ledger", args->ledger, s(text::kCliLedgerFileHelp))
                            ->type_name("LEDGER")
                            ->check(NotEmpty(text::kCliNotEmpty));
  CLI::Option* no_ledger =
      command->add_flag("--no-ledger", args->no_ledger, s(text::kCliNoLedgerHelp));
  CLI::Option* allow_duplicate = command->add_flag("--allow-duplicate", args->allow_duplicate,
                                                   s(text::kCliAllowDuplicateHelp));
  // An exclusion in CLI11 works both ways, so naming each pair once is enough.
  next->excludes(mac_value)->excludes(no_ledger)->excludes(allow_duplicate);
  no_ledger->excludes(ledger)->excludes(allow_duplicate)->excludes(rework);
  return {
      command, [args](const Invocation& line) {
        // With --next no MAC is typed, so there is nothing to count; otherwise two ports with one
        // MAC are refused. CheckPortsAndRates calls this after its port checks and before it
        // spreads the rates.
        auto one_mac_per_port = [&]() -> std::optional<std::string> {
          if (args->next || args->macs.size() == args->ports.size()) return std::nullopt;
          return std::string(text::kCliOneMacPerPort);
        };
        if (auto refused = CheckPortsAndRates(line, args->ports, args->bit_rates, one_mac_per_port))
          return *refused;
        if (auto refused = CheckBoards(line, args->ports, args->boards)) return *refused;
        if (args->rework && args->boards.empty())
          return UsageError(line.app, text::kCliReworkNeedsBoard, line.usage);
        // The command's own --ledger wins over the invocation's. The merge must come before the
        // next check: the exclusion above sees only this command's option, so --no-ledger against
        // the invocation's ledger is caught here.
        if (args->ledger.empty()) args->ledger = line.ledger;
        if (args->no_ledger && !args->ledger.empty())
          return UsageError(line.app, text::kCliLedgerAndNoLedger, line.usage);
        return MacCommand(*args);
      }};
}

}  // namespace qm::cli
