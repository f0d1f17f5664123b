// The options of the commands that run jobs on ports (write, mac): --port, --bitrate, --fast and
// the checks on them that CLI11 cannot make.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "cli/cli_command.h"

namespace qm::cli {

// --port PORT, repeatable and required, none empty.
void AddPortOption(CLI::App& command, std::vector<std::string>& ports);

// --bitrate N, repeatable: N one of the accepted rates, written as they are.
void AddBitRateOption(CLI::App& command, std::vector<int>& bit_rates);

// --fast: fast waiting for every port's job.
void AddFastOption(CLI::App& command, bool& fast);
// --verify: every port's job checks the flash by the device's sum checks (JobContext::verify).
void AddVerifyOption(CLI::App& command, bool& verify);
// --wait SECONDS: how long synchronisation goes on waiting for a board, 1 to kMaxWaitSeconds.
inline constexpr int kMaxWaitSeconds = 3600;
void AddWaitOption(CLI::App& command, int& seconds);

// Checks the ports (each a device of its own, at most kMaxJobs) and makes the rates one per
// port: the one given for all, or the default. The usage error's exit status (2), told, or
// nullopt when the command may go on. `more` runs between the two checks (mac: one MAC per
// port), returning what is wrong or nullopt.
std::optional<int> CheckPortsAndRates(const Invocation& line, const std::vector<std::string>& ports,
                                      std::vector<int>& bit_rates,
                                      const std::function<std::optional<std::string>()>& more = {});

}  // namespace qm::cli
