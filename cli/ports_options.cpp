// qm5786cli ports [--long | --json]
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"

namespace qm::cli {

// The shared_ptr keeps the parsed flags alive for the action that runs later. --long must be added
// before --json, because excludes looks it up by name.
CliCommand AddPortsCommand(CLI::App& app) {
  auto args = std::make_shared<PortsArgs>();
  CLI::App* command = app.add_subcommand("ports", std::string(text::kCliPortsHelp));
  command->add_flag("--long", args->long_form, std::string(text::kCliPortsLongHelp));
  command->add_flag("--json", args->json, std::string(text::kCliPortsJsonHelp))->excludes("--long");
  return {command, [args](const Invocation&) { return PortsCommand(*args); }};
}

}  // namespace qm::cli
