// The board ID a job is recorded for, as every front end takes it (the command line's --board,
// the station's scan line): one rule, so that the ledger holds the same kind of ID whoever
// typed or scanned it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace qm {

// The longest board ID, in characters (UTF-8 code points).
inline constexpr std::size_t kMaxBoardLength = 64;

enum class BoardIdFault {
  None,
  Empty,    // nothing but spaces
  Control,  // a control character: C0 (0x00-0x1F), DEL (0x7F) or C1 (U+0080-U+009F)
  NotText,  // bytes that are not well-formed UTF-8
  TooLong,  // more than kMaxBoardLength characters
};

struct BoardIdCheck {
  BoardIdFault fault = BoardIdFault::None;
  std::string id;              // the ID trimmed of spaces at both ends (also when refused)
  std::size_t characters = 0;  // the trimmed ID's length in characters (bytes where not UTF-8)
  bool ok() const { return fault == BoardIdFault::None; }
};

// The board ID as given, trimmed of spaces (only spaces) at both ends, and what is wrong with
// it: a control character or bytes that are not UTF-8 before the length, which counts every
// character as one whatever its bytes.
BoardIdCheck CheckBoardId(std::string_view given);

}  // namespace qm
