#include "feedback/escaped_text.h"

#include <cstdint>

namespace qm {

// Length of the well-formed UTF-8 sequence at the start of `rest` (1 to 4), or 0.
std::size_t Utf8Length(std::string_view rest) {
  const auto byte = [&rest](std::size_t i) { return static_cast<std::uint8_t>(rest[i]); };
  // `rest` must not be empty, which the loop in EscapedText ensures.
  const std::uint8_t lead = byte(0);
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // the second byte's range (RFC 3629 table)
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // The size test comes first so that no byte past the end is read. The narrowed second-byte range
  // rejects overlong forms: E0 80 80 fails because 80 is below A0.
  if (rest.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

bool IsControl(std::string_view sequence) {
  const auto lead = static_cast<std::uint8_t>(sequence[0]);
  if (sequence.size() == 1) return lead < 0x20 || lead == 0x7F;
  return lead == 0xC2 && static_cast<std::uint8_t>(sequence[1]) < 0xA0;  // C1 controls
}

std::string EscapedText(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const std::size_t length = Utf8Length(text);
    // An ill-formed start gives up one byte only, so the scan resumes at the very next one: C3 41
    // becomes "\xc3A".
    const std::string_view sequence = text.substr(0, length == 0 ? 1 : length);
    if (length != 0 && !IsControl(sequence)) {
      out += sequence;
    } else {
      for (char c : sequence) {
        const auto byte = static_cast<std::uint8_t>(c);
        out += {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
      }
    }
    text.remove_prefix(sequence.size());
  }
  return out;
}

}  // namespace qm
