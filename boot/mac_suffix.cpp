/*
 * Reads the last three bytes of a MAC address from three separate fields, a colon-separated
 * argument or pasted text, and formats them back. ParseMacArgument splits its text and hands the
 * pieces to ParseMacFields, while ParsePastedMac decodes the digits itself, since its separators
 * are optional.
 */
#include "boot/mac_suffix.h"

#include <cstdio>

#include "boot/hex_text.h"

namespace qm {

MacFields ParseMacFields(std::string_view first, std::string_view second, std::string_view third) {
  const std::string_view fields[] = {first, second, third};
  MacFields result;
  for (std::string_view f : fields)
    if (f.empty()) return result;  // Empty
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = HexToInt(fields[i]);
    if (!value) {
      // Fields before the bad one are already stored, so the bytes count only when the status is
      // Ok.
      result.status = MacFieldsStatus::Invalid;
      return result;
    }
    // Keeps the low byte: the field 1FF gives FF.
    result.mac.bytes[i] = static_cast<std::uint8_t>(*value & 0xFF);
  }
  result.status = MacFieldsStatus::Ok;
  return result;
}

std::optional<MacSuffix> ParseMacArgument(std::string_view text) {
  std::string_view fields[3];
  for (int k = 0; k < 3; ++k) {
    const std::size_t colon = text.find(':');
    // The first two fields must end at a colon and the third must not contain one, so 1:2 and
    // 1:2:3:4 both fail.
    if ((k < 2) != (colon != std::string_view::npos)) return std::nullopt;
    fields[k] = text.substr(0, colon);
    if (fields[k].empty() || fields[k].size() > 2) return std::nullopt;
    if (k < 2) text.remove_prefix(colon + 1);
  }
  const MacFields parsed = ParseMacFields(fields[0], fields[1], fields[2]);
  if (parsed.status != MacFieldsStatus::Ok) return std::nullopt;
  return parsed.mac;
}

std::optional<MacSuffix> ParsePastedMac(std::string_view text) {
  auto is_space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  std::string digits;
  for (char c : text) {
    if (c == ':' || c == '-') continue;
    if (!IsHexChar(c) || digits.size() == 12) return std::nullopt;
    digits.push_back(c);
  }
  std::array<std::uint8_t, 6> bytes{};
  const std::size_t count = digits.size() / 2;
  // Six digits are the suffix alone, twelve a full address; odd counts stop here, before pairs are
  // decoded.
  if (digits.size() != 6 && digits.size() != 12) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] =
        static_cast<std::uint8_t>(kHexDigitValue[static_cast<unsigned char>(digits[2 * i])] * 16 +
                                  kHexDigitValue[static_cast<unsigned char>(digits[2 * i + 1])]);
  std::size_t first = 0;
  if (count == 6) {
    // A full address is accepted only with the prefix kMacPrefix; its last three bytes are the
    // suffix.
    if (bytes[0] != kMacPrefix[0] || bytes[1] != kMacPrefix[1] || bytes[2] != kMacPrefix[2])
      return std::nullopt;
    first = 3;
  }
  return MacSuffix{{bytes[first], bytes[first + 1], bytes[first + 2]}};
}

std::string FormatMacSuffix(const MacSuffix& mac) {
  // Eight characters, as in 0A:1B:2C, plus the terminator.
  char out[9];
  std::snprintf(out, sizeof out, "%02X:%02X:%02X", mac.bytes[0], mac.bytes[1], mac.bytes[2]);
  return out;
}

std::string FormatMacAddress(const MacSuffix& mac) {
  return FormatMacSuffix({kMacPrefix}) + ":" + FormatMacSuffix(mac);
}

}  // namespace qm
