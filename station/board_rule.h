// The board IDs a station takes: the rule every front end follows (job/board_id.h), then the
// station file's own, a pattern the whole ID must match (`board = REGEX`, ECMAScript) and
// whether a slot may start without a board (`board_required = yes`).
#pragma once

#include <string>
#include <string_view>

#include "job/board_id.h"

namespace qm::station {

struct BoardRule {
  std::string pattern;    // empty: any ID the common rule takes
  bool required = false;  // no slot starts without a board ID
  friend bool operator==(const BoardRule&, const BoardRule&) = default;
};

enum class BoardRefusal {
  None,
  Id,        // the common rule refuses it: BoardVerdict::check says why
  Required,  // no board ID, and the station needs one
  NoMatch,   // the ID does not match the station's pattern
};

struct BoardVerdict {
  BoardRefusal refusal = BoardRefusal::None;
  BoardIdCheck check;  // the ID trimmed, as the common rule read it
  bool ok() const { return refusal == BoardRefusal::None; }
  bool empty() const { return check.fault == BoardIdFault::Empty; }  // no board, and allowed
};

// True when `pattern` is a pattern std::regex (ECMAScript) takes; never throws.
bool ValidBoardPattern(std::string_view pattern);

// What the station makes of `given`, a scanned or typed line: nothing but spaces is no board
// (refused when the rule requires one); a bad pattern matches nothing. Never throws.
BoardVerdict CheckBoard(const BoardRule& rule, std::string_view given);

}  // namespace qm::station
