// qm5786cli write --port PORT... [--bitrate N]... [--fast] [--verify] [--wait SECONDS] [--json]
// [--board ID]... [--operator ID] [--ledger LEDGER | --no-ledger] [--allow-empty]
// [--mac XX:XX:XX... | --next] [--allow-duplicate] [--rework] FILE
#include <memory>

#include "cli/board_option.h"
#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/port_options.h"
#include "cli_common/command_line.h"

namespace qm::cli {

// The options write straight into the fields of `args` while CLI11 parses, and the returned action
// reads them afterwards. The action holds a copy of the shared pointer, so the fields outlive this
// function.
CliCommand AddWriteCommand(CLI::App& app) {
  auto args = std::make_shared<WriteArgs>();
  CLI::App* command = app.add_subcommand("write", std::string(text::kCliWriteHelp));
  AddPortOption(*command, args->ports);
  AddBitRateOption(*command, args->bit_rates);
  AddFastOption(*command, args->fast);
  AddVerifyOption(*command, args->verify);
  AddWaitOption(*command, args->wait);
  command->add_flag("--json", args->json, std::string(text::kCliJsonHelp));
  AddBoardOption(*command, args->boards);
  AddOperatorOption(*command, args->operator_id);
  CLI::Option* ledger =
      command->add_option("--ledger", args->ledger, std::string(text::kCliLedgerFileHelp))
          ->type_name("LEDGER")
          ->check(NotEmpty(text::kCliNotEmpty));
  CLI::Option* no_ledger =
      command->add_flag("--no-ledger", args->no_ledger, std::string(text::kCliWriteNoLedgerHelp))
          ->excludes(ledger);
  // Each --mac takes one value; without allow_extra_args(false) the vector option would also
  // swallow the words after it, such as FILE.
  CLI::Option* mac = command->add_option("--mac", args->macs, std::string(text::kCliWriteMacHelp))
                         ->type_name("XX:XX:XX")
                         ->allow_extra_args(false);
  CLI::Option* next = command->add_flag("--next", args->next, std::string(text::kCliWriteNextHelp));
  CLI::Option* allow_duplicate = command->add_flag("--allow-duplicate", args->allow_duplicate,
                                                   std::string(text::kCliAllowDuplicateHelp));
  CLI::Option* rework =
      command->add_flag("--rework", args->rework, std::string(text::kCliReworkHelp));
  // The exclusions work in both directions, whichever option comes first. --next with --rework is
  // not excluded here.
  next->excludes(mac)->excludes(no_ledger)->excludes(allow_duplicate);
  no_ledger->excludes(allow_duplicate)->excludes(rework);
  command->add_flag("--allow-empty", args->allow_empty, std::string(text::kCliAllowEmptyHelp));
  command->add_option("FILE", args->file, std::string(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(NotEmpty(text::kCliNotEmpty));
  return {
      command, [args](const Invocation& line) {
        // Two --port and one --mac are refused, two and two pass. With --next, or without any
        // --mac, the counts do not matter.
        auto one_mac_per_port = [&]() -> std::optional<std::string> {
          if (args->next || args->macs.empty() || args->macs.size() == args->ports.size())
            return std::nullopt;
          return std::string(text::kCliOneMacPerPort);
        };
        if (auto refused = CheckPortsAndRates(line, args->ports, args->bit_rates, one_mac_per_port))
          return *refused;
        if (args->allow_duplicate && !args->with_mac())
          return UsageError(line.app, text::kCliAllowDuplicateNeedsMac, line.usage);
        // Runs before the --rework checks, so a bad --board is reported ahead of a missing one.
        if (auto refused = CheckBoards(line, args->ports, args->boards)) return *refused;
        if (args->rework && !args->with_mac())
          return UsageError(line.app, text::kCliReworkNeedsMac, line.usage);
        if (args->rework && args->boards.empty())
          return UsageError(line.app, text::kCliReworkNeedsBoard, line.usage);
        // A --ledger given to this command wins over the one in `line`. The `excludes` above sees
        // only this command's own --ledger, so the test for --no-ledger has to be repeated once
        // the value from `line` is filled in.
        if (args->ledger.empty()) args->ledger = line.ledger;
        if (args->no_ledger && !args->ledger.empty())
          return UsageError(line.app, text::kCliLedgerAndNoLedger, line.usage);
        // Reached only when every check has passed; the exit status of the chosen command becomes
        // that of the action.
        if (args->with_mac()) return WriteMacCommand(*args);
        return WriteCommand(*args);
      }};
}

}  // namespace qm::cli
