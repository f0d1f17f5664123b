// The last three bytes of a device's MAC address, and the ways an operator gives them.
//
// The first three bytes are the fixed vendor prefix AA:5C:2E (kMacPrefix). The operator types
// the other three into three fields, passes them on the command line as XX:XX:XX, or pastes
// (or scans) a whole address.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

inline constexpr std::array<std::uint8_t, 3> kMacPrefix = {0xAA, 0x5C, 0x2E};

struct MacSuffix {
  std::array<std::uint8_t, 3> bytes{};
  friend bool operator==(const MacSuffix&, const MacSuffix&) = default;
};

// Outcome of reading the three dialog fields, checked in this order: any field empty gives
// Empty (the job does nothing); any field that HexToInt refuses gives Invalid; otherwise Ok,
// each byte the low byte of its field's value.
enum class MacFieldsStatus { Ok, Empty, Invalid };
struct MacFields {
  MacFieldsStatus status = MacFieldsStatus::Empty;
  MacSuffix mac;
};
MacFields ParseMacFields(std::string_view first, std::string_view second, std::string_view third);

// Command-line form XX:XX:XX, each field one or two hex digits. nullopt for anything else.
std::optional<MacSuffix> ParseMacArgument(std::string_view text);

// Pasted or scanned text: after trimming surrounding white space and dropping every ':' and
// '-', six hex digits (the suffix) or twelve whose first six are AA5C2E (either case).
// nullopt for anything else.
std::optional<MacSuffix> ParsePastedMac(std::string_view text);

// "12:34:56": two upper-case hex digits a byte.
std::string FormatMacSuffix(const MacSuffix& mac);

// The whole address, "AA:5C:2E:12:34:56".
std::string FormatMacAddress(const MacSuffix& mac);

}  // namespace qm
