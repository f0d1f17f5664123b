// --board ID on the commands that run jobs on ports (write, mac): the board each job is
// recorded for in the ledger.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_command.h"

namespace qm::cli {

// --board ID, repeatable.
void AddBoardOption(CLI::App& command, std::vector<std::string>& boards);

// --operator ID: the operator's ID for each job's record.
void AddOperatorOption(CLI::App& command, std::string& operator_id);

// The board ID as given, trimmed of spaces at both ends; nullopt when CheckBoardId
// (job/board_id.h) refuses it (what is wrong in `why`).
std::optional<std::string> BoardId(std::string_view given, std::string* why = nullptr);

// Checks the boards against the ports (none, or one per port in their order; one port, one
// board) and trims each in place. The usage error's exit status (2), told, or nullopt when
// the command may go on.
std::optional<int> CheckBoards(const Invocation& line, const std::vector<std::string>& ports,
                               std::vector<std::string>& boards);

// The board of the i-th port: empty when none was given.
inline std::string BoardOf(const std::vector<std::string>& boards, std::size_t i) {
  return i < boards.size() ? boards[i] : std::string();
}

}  // namespace qm::cli
