// qm5786cli image FILE [--output OUT] [--allow-empty]
#include <memory>

#include "cli/cli_command.h"
#include "cli/cli_texts.h"
#include "cli/commands.h"
#include "cli_common/command_line.h"

namespace qm::cli {

// The options hold references into args, which the shared_ptr in the lambda keeps alive until the
// command has run.
CliCommand AddImageCommand(CLI::App& app) {
  auto args = std::make_shared<ImageArgs>();
  // One validator serves both options. It runs only on a value that was given, so an --output left
  // out stays empty, which means none.
  const CLI::Validator not_empty = NotEmpty(text::kCliNotEmpty);
  CLI::App* command = app.add_subcommand("image", std::string(text::kCliImageHelp));
  command->add_option("FILE", args->file, std::string(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(not_empty);
  command->add_option("--output", args->output, std::string(text::kCliOutputHelp))
      ->type_name("OUT")
      ->check(not_empty);
  command->add_flag("--allow-empty", args->allow_empty, std::string(text::kCliAllowEmptyHelp));
  return {command, [args](const Invocation&) { return ImageCommand(*args); }};
}

}  // namespace qm::cli
