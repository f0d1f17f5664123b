// qm5786cli write --port PORT... [--bitrate N]... [--fast] [--wait SECONDS] [--json]
// [--allow-empty] FILE
#include <memory>

#include "cli/cli_command.h"
#include "cli/commands.h"
#include "cli/port_options.h"
#include "cli_common/command_line.h"
#include "feedback/texts.h"

namespace qm::cli {

CliCommand AddWriteCommand(CLI::App& app) {
  auto args = std::make_shared<WriteArgs>();
  CLI::App* command = app.add_subcommand("write", std::string(text::kCliWriteHelp));
  AddPortOption(*command, args->ports);
  AddBitRateOption(*command, args->bit_rates);
  AddFastOption(*command, args->fast);
  AddWaitOption(*command, args->wait);
  command->add_flag("--json", args->json, std::string(text::kCliJsonHelp));
  command->add_flag("--allow-empty", args->allow_empty, std::string(text::kCliAllowEmptyHelp));
  command->add_option("FILE", args->file, std::string(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(NotEmpty(text::kCliNotEmpty));
  return {command, [args](const Invocation& line) {
            if (auto refused = CheckPortsAndRates(line, args->ports, args->bit_rates))
              return *refused;
            return WriteCommand(*args);
          }};
}

}  // namespace qm::cli
