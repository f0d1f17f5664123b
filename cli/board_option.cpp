/*
 * Takes board IDs from the command line and makes them fit to record. CLI11 only collects the
 * strings; CheckBoards, called after parsing, matches their number to the ports and passes each
 * through BoardId, which trims it or says why it is refused.
 */
#include "cli/board_option.h"

#include "cli_common/command_line.h"
#include "feedback/escaped_text.h"
#include "feedback/texts.h"

namespace qm::cli {

void AddBoardOption(CLI::App& command, std::vector<std::string>& boards) {
  // Each --board takes exactly one value; a vector option would otherwise also swallow the words
  // after it.
  command.add_option("--board", boards, std::string(text::kCliBoardHelp))
      ->type_name("ID")
      ->allow_extra_args(false);
}

std::optional<std::string> BoardId(std::string_view given, std::string* why) {
  const auto refuse = [&](std::string text) -> std::optional<std::string> {
    if (why) *why = std::move(text);
    return std::nullopt;
  };
  const std::size_t first = given.find_first_not_of(' ');
  if (first == std::string_view::npos) return refuse(std::string(text::kCliBoardEmpty));
  // `first` was found, so a last non-space character exists too.
  const std::string_view id = given.substr(first, given.find_last_not_of(' ') - first + 1);
  std::size_t characters = 0;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      return refuse(std::string(text::kCliBoardControl) + EscapedText(std::string(id)));
    // "基板7" is 7 bytes but counts as 3 characters.
    if ((byte & 0xC0) != 0x80) ++characters;  // not a continuation byte: a character begins
  }
  if (characters > kMaxBoardLength)
    return refuse(std::string(text::kCliBoardTooLong) + EscapedText(std::string(id)));
  return std::string(id);
}

std::optional<int> CheckBoards(const Invocation& line, const std::vector<std::string>& ports,
                               std::vector<std::string>& boards) {
  if (!boards.empty() && boards.size() != ports.size())
    return UsageError(line.app, text::kCliBoardCount, line.usage);
  for (std::string& board : boards) {
    std::string why;
    std::optional<std::string> id = BoardId(board, &why);
    if (!id) return UsageError(line.app, why, line.usage);
    // Replaced in place, so the caller goes on with the trimmed ID.
    board = std::move(*id);
  }
  return std::nullopt;
}

}  // namespace qm::cli
