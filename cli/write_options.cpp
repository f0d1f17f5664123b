// qm5786cli write --port PORT... [--bitrate N]... [--fast] [--verify] [--wait SECONDS] [--json]
// [--board ID]... [--operator ID] [--ledger LEDGER | --no-ledger] [--allow-empty] FILE
#include <memory>

#include "cli/board_option.h"
#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli/port_options.h"
#include "cli_common/command_line.h"

namespace qm::cli {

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
  command->add_flag("--no-ledger", args->no_ledger, std::string(text::kCliWriteNoLedgerHelp))
      ->excludes(ledger);
  command->add_flag("--allow-empty", args->allow_empty, std::string(text::kCliAllowEmptyHelp));
  command->add_option("FILE", args->file, std::string(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(NotEmpty(text::kCliNotEmpty));
  return {command, [args](const Invocation& line) {
            if (auto refused = CheckPortsAndRates(line, args->ports, args->bit_rates))
              return *refused;
            if (auto refused = CheckBoards(line, args->ports, args->boards)) return *refused;
            if (args->ledger.empty()) args->ledger = line.ledger;
            if (args->no_ledger && !args->ledger.empty())
              return UsageError(line.app, text::kCliLedgerAndNoLedger, line.usage);
            return WriteCommand(*args);
          }};
}

}  // namespace qm::cli
