// Text that came from outside (a port name, a USB string, a program's name) made safe to store
// and show: it cannot break a line, move the cursor or carry bytes that are not UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// The text with every control character (0x00-0x1F, 0x7F, U+0080-U+009F) and every byte that
// is not part of well-formed UTF-8 written as "\xNN" (two lower-case hex digits per byte);
// everything else as it is. The result is valid UTF-8, and escaping it again changes nothing.
std::string EscapedText(std::string_view text);

// The length of the well-formed UTF-8 sequence at the start of `rest`, which is not empty (1 to
// 4), or 0 when it is not one (a stray continuation byte, a cut or over-long sequence, a
// surrogate, above U+10FFFF).
std::size_t Utf8Length(std::string_view rest);
// True when `sequence`, one whole well-formed sequence, is a control character: C0 (0x00-0x1F),
// DEL (0x7F) or C1 (U+0080-U+009F).
bool IsControl(std::string_view sequence);

}  // namespace qm
