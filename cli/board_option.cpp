/*
 * Adds the options for the board and operator IDs and checks the boards once the line is parsed.
 * CheckBoards compares their number with the ports, then puts each through BoardId, which turns
 * CheckBoardId's fault into a message. BoardOf relies on the one-to-one order checked here.
 */
#include "cli/board_option.h"

#include "cli/cli_texts.h"
#include "cli_common/command_line.h"
#include "feedback/escaped_text.h"
#include "job/board_id.h"

namespace qm::cli {

// Without allow_extra_args(false), CLI11 would let one --board take several values, and so swallow
// an argument that follows it.
void AddBoardOption(CLI::App& command, std::vector<std::string>& boards) {
  command.add_option("--board", boards, std::string(text::kCliBoardHelp))
      ->type_name("ID")
      ->allow_extra_args(false);
}

void AddOperatorOption(CLI::App& command, std::string& operator_id) {
  command.add_option("--operator", operator_id, std::string(text::kCliOperatorHelp))
      ->type_name("ID")
      ->check(NotEmpty(text::kCliNotEmpty));
}

std::optional<std::string> BoardId(std::string_view given, std::string* why) {
  BoardIdCheck check = CheckBoardId(given);
  std::string_view refusal;
  switch (check.fault) {
    case BoardIdFault::None:
      return std::move(check.id);
    case BoardIdFault::Empty:
      if (why) *why = std::string(text::kCliBoardEmpty);
      return std::nullopt;
    case BoardIdFault::Control:
      refusal = text::kCliBoardControl;
      break;
    case BoardIdFault::NotText:
      refusal = text::kCliBoardNotText;
      break;
    case BoardIdFault::TooLong:
      refusal = text::kCliBoardTooLong;
      break;
  }
  // The refused ID is shown escaped, as it may hold control characters or invalid UTF-8.
  if (why) *why = std::string(refusal) + EscapedText(check.id);
  return std::nullopt;
}

std::optional<int> CheckBoards(const Invocation& line, const std::vector<std::string>& ports,
                               std::vector<std::string>& boards) {
  if (!boards.empty() && boards.size() != ports.size())
    return UsageError(line.app, text::kCliBoardCount, line.usage);
  // Stops at the first refused ID; the boards before it are already trimmed in place.
  for (std::string& board : boards) {
    std::string why;
    std::optional<std::string> id = BoardId(board, &why);
    if (!id) return UsageError(line.app, why, line.usage);
    board = std::move(*id);
  }
  return std::nullopt;
}

}  // namespace qm::cli
