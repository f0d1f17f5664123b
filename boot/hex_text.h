// Hexadecimal text conversion.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// Value of each character as a hex digit, or -1.
inline constexpr std::array<std::int8_t, 256> kHexDigitValue = [] {
  std::array<std::int8_t, 256> t{};
  for (auto& v : t) v = -1;
  for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int8_t>(c - '0');
  for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::int8_t>(c - 'a' + 10);
  for (int c = 'A'; c <= 'F'; ++c) t[c] = static_cast<std::int8_t>(c - 'A' + 10);
  return t;
}();

// Parses 1 to 8 hex digits (either case) as a signed 32-bit value; eight digits with the top
// bit set come out negative. Returns nullopt (a conversion error) for empty text, more than
// eight digits or any other character.
std::optional<std::int32_t> HexToInt(std::string_view text);

// True for 0-9, a-f and A-F.
bool IsHexChar(char c);

// True when HexToInt accepts the text.
bool IsHexText(std::string_view text);

}  // namespace qm
