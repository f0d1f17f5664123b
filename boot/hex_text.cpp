/*
 * Parses hex text through one digit table, so the parser and both yes/no tests agree on what a
 * digit is.
 */
#include "boot/hex_text.h"

namespace qm {

namespace {
int DigitValue(char c) {
  // The cast keeps characters above 0x7F from becoming a negative index.
  return kHexDigitValue[static_cast<unsigned char>(c)];
}
}  // namespace

std::optional<std::int32_t> HexToInt(std::string_view text) {
  if (text.empty() || text.size() > 8) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : text) {
    int d = DigitValue(c);
    if (d < 0) return std::nullopt;
    value = (value << 4) | static_cast<std::uint32_t>(d);
  }
  return static_cast<std::int32_t>(value);
}

bool IsHexChar(char c) {
  return DigitValue(c) >= 0;
}

bool IsHexText(std::string_view text) {
  return HexToInt(text).has_value();
}

}  // namespace qm
