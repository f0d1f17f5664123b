// One qm5786cli command on the command line: Add<Name>Command adds its subcommand with its
// options and CLI11 checks to the app; once the line is parsed, the command that was chosen
// checks what CLI11 cannot and runs. Main only builds the app, adds these and dispatches.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <string_view>

namespace qm::cli {

// What every command may need of the line as a whole.
struct Invocation {
  const CLI::App& app;        // for usage errors
  std::string_view usage;     // the usage lines printed after one
  const std::string& ledger;  // --ledger given before the command; empty when not
};

struct CliCommand {
  const CLI::App* command = nullptr;          // chosen when *command is true
  std::function<int(const Invocation&)> run;  // checks and runs: the exit status
};

CliCommand AddImageCommand(CLI::App& app);
CliCommand AddPortsCommand(CLI::App& app);
CliCommand AddWriteCommand(CLI::App& app);
CliCommand AddMacCommand(CLI::App& app);
CliCommand AddLedgerCommand(CLI::App& app);
CliCommand AddDoctorCommand(CLI::App& app);

}  // namespace qm::cli
