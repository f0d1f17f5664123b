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

}  // namespace qm
