// The one rule for board IDs (job/board_id.h) that the command line's --board and the station's
// scan line both apply: trimmed of spaces, no control character of any kind, well-formed UTF-8,
// at most 64 characters counted as characters whatever their bytes.
#include "job/board_id.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// Repeats a whole piece, not a byte, so a character of several bytes can be repeated too:
// Times("板", 64) is 64 characters in 192 bytes.
std::string Times(const std::string& piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// Runs each row through CheckBoardId and compares all it returns. Refused rows state an ID and a
// count as well, so the check must fill both in even when it finds a fault.
TEST(BoardId, TheTableOfAcceptedAndRefusedIds) {
  struct Case {
    const char* name;
    std::string given;
    // The one fault expected where several could apply: 70 characters and an ESC give Control, not
    // TooLong.
    BoardIdFault fault;
    std::string id;  // the trimmed ID
    // Counted after trimming, so 64 letters between two spaces count 64, not 66. Bytes that form
    // no character count one each: "A\xe6\x9d" is 3.
    std::size_t characters;
  };
  // The rows sit on both sides of each limit: 64 and 65 characters, in ASCII and Japanese, and
  // U+009F against U+00A0, the first character past the C1 controls. U+0085 in proper UTF-8 is a
  // control, while the bare byte 0x85 is not text at all. The NUL row passes its length, because a
  // string made from the literal alone would end at the NUL.
  const Case cases[] = {
      {"plain", "BRD-0001", BoardIdFault::None, "BRD-0001", 8},
      {"spaces trimmed", "  BRD-1  ", BoardIdFault::None, "BRD-1", 5},
      {"a space inside", "BRD 1", BoardIdFault::None, "BRD 1", 5},
      {"empty", "", BoardIdFault::Empty, "", 0},
      {"spaces alone", "   ", BoardIdFault::Empty, "", 0},
      {"NUL", std::string("A\0B", 3), BoardIdFault::Control, std::string("A\0B", 3), 3},
      {"TAB", "A\tB", BoardIdFault::Control, "A\tB", 3},
      {"TAB trailing (not trimmed)", "A\t", BoardIdFault::Control, "A\t", 2},
      {"LF", "A\nB", BoardIdFault::Control, "A\nB", 3},
      {"CR", "AB\r", BoardIdFault::Control, "AB\r", 3},
      {"ESC", "A\x1b[2J", BoardIdFault::Control, "A\x1b[2J", 5},
      {"BEL", "A\aB", BoardIdFault::Control, "A\aB", 3},
      {"unit separator 0x1F", "A\x1f", BoardIdFault::Control, "A\x1f", 2},
      {"DEL", "A\x7f", BoardIdFault::Control, "A\x7f", 2},
      {"C1 U+0080", "A\u0080", BoardIdFault::Control, "A\u0080", 2},
      {"C1 U+0085 (next line)", "A\u0085B", BoardIdFault::Control, "A\u0085B", 3},
      {"C1 U+009F", "\u009fA", BoardIdFault::Control, "\u009fA", 2},
      {"U+00A0 after C1", "A\u00a0B", BoardIdFault::None, "A\u00a0B", 3},
      {"Japanese", "基板-1", BoardIdFault::None, "基板-1", 4},
      {"a stray byte", "A\xff", BoardIdFault::NotText, "A\xff", 2},
      {"a continuation byte alone", "\x85", BoardIdFault::NotText, "\x85", 1},
      {"an over-long slash", "\xc0\xaf", BoardIdFault::NotText, "\xc0\xaf", 2},
      {"a surrogate", "\xed\xa0\x80", BoardIdFault::NotText, "\xed\xa0\x80", 3},
      {"a cut character", "A\xe6\x9d", BoardIdFault::NotText, "A\xe6\x9d", 3},
      {"64 ASCII", Times("a", 64), BoardIdFault::None, Times("a", 64), 64},
      {"65 ASCII", Times("a", 65), BoardIdFault::TooLong, Times("a", 65), 65},
      {"64 ASCII between spaces", " " + Times("a", 64) + " ", BoardIdFault::None, Times("a", 64),
       64},
      {"64 Japanese (192 bytes)", Times("板", 64), BoardIdFault::None, Times("板", 64), 64},
      {"65 Japanese", Times("板", 65), BoardIdFault::TooLong, Times("板", 65), 65},
      {"100 characters", Times("x", 100), BoardIdFault::TooLong, Times("x", 100), 100},
      {"20,000 characters", Times("x", 20000), BoardIdFault::TooLong, Times("x", 20000), 20000},
      {"long and a control: the control", Times("x", 70) + "\x1b", BoardIdFault::Control,
       Times("x", 70) + "\x1b", 71},
  };
  for (const Case& c : cases) {
    // The rows share the expectations below, so a failure needs the row's name to be traced.
    SCOPED_TRACE(c.name);
    const BoardIdCheck check = CheckBoardId(c.given);
    EXPECT_EQ(check.fault, c.fault);
    // ok() has to agree with the fault: true for None and for nothing else.
    EXPECT_EQ(check.ok(), c.fault == BoardIdFault::None);
    // Compared for refused IDs too: "A\t" comes back with its TAB, as only spaces are trimmed.
    EXPECT_EQ(check.id, c.id);
    EXPECT_EQ(check.characters, c.characters);
  }
}

}  // namespace
}  // namespace qm
