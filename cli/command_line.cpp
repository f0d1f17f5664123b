#include "cli_common/command_line.h"

#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "qm_version.h"

namespace qm::cli {

int Main(int argc, char** argv) {
  CLI::App app(std::string(text::kCliAbout), std::string(text::kCliName));
  app.set_version_flag("--version", std::string(text::kCliName) + " " + QM_VERSION);
  app.footer(std::string(text::kCliExitStatus));
  app.require_subcommand(0, 1);  // none: an error of ours, so that a wrong name is named
  // Before the command: for every command that uses the ledger.
  std::string ledger;
  app.add_option("--ledger", ledger, std::string(text::kCliLedgerFileHelp))
      ->type_name("LEDGER")
      ->check(NotEmpty(text::kCliNotEmpty));
  const CliCommand commands[] = {AddImageCommand(app),  AddPortsCommand(app),
                                 AddWriteCommand(app),  AddMacCommand(app),
                                 AddLedgerCommand(app), AddDoctorCommand(app)};
  const std::string usage = UsageLines(app);
  if (auto status = ParseCommandLine(app, argc, argv, usage)) return *status;
  const Invocation line{app, usage, ledger};
  for (const CliCommand& command : commands)
    if (*command.command) return command.run(line);
  return UsageError(app, text::kCliCommandMissing, usage);
}

}  // namespace qm::cli
