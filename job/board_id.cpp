#include "job/board_id.h"

#include "feedback/escaped_text.h"

namespace qm {

BoardIdCheck CheckBoardId(std::string_view given) {
  BoardIdCheck check;
  const std::size_t first = given.find_first_not_of(' ');
  if (first == std::string_view::npos) {
    check.fault = BoardIdFault::Empty;
    return check;
  }
  const std::string_view id = given.substr(first, given.find_last_not_of(' ') - first + 1);
  check.id = std::string(id);
  BoardIdFault found = BoardIdFault::None;
  for (std::size_t at = 0; at < id.size();) {
    const std::size_t length = Utf8Length(id.substr(at));
    ++check.characters;
    if (length == 0) {
      if (found == BoardIdFault::None) found = BoardIdFault::NotText;
      ++at;
      continue;
    }
    if (IsControl(id.substr(at, length))) found = BoardIdFault::Control;
    at += length;
  }
  if (found == BoardIdFault::None && check.characters > kMaxBoardLength)
    found = BoardIdFault::TooLong;
  check.fault = found;
  return check;
}

}  // namespace qm
