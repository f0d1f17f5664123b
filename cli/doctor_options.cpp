// qm5786cli doctor [--port PORT]
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli_common/command_line.h"

namespace qm::cli {

// The parser fills the fields of args through references, long after this function has returned;
// the copy of the shared_ptr in the lambda keeps them alive until the command runs.
CliCommand AddDoctorCommand(CLI::App& app) {
  auto args = std::make_shared<DoctorArgs>();
  CLI::App* command = app.add_subcommand("doctor", std::string(text::kCliDoctorHelp));
  command->add_option("--port", args->port, std::string(text::kCliDoctorPortHelp))
      ->type_name("PORT")
      ->check(NotEmpty(text::kCliNotEmpty));
  return {command, [args](const Invocation&) { return DoctorCommand(*args); }};
}

}  // namespace qm::cli
