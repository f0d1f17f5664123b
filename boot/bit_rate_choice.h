// A job's rate as an operator or a settings file gives it: one of wire::kBitRates in decimal,
// or the word "auto" for wire::kAutoBitRate. The command line, the window's settings file and
// the station file read and name it here alike.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::wire {

// The word for kAutoBitRate.
inline constexpr std::string_view kAutoBitRateWord = "auto";

// The rate `text` names: one of kBitRates, or kAutoBitRate for "auto"; nullopt for anything
// else (another number, a sign, a leading zero, spaces, another word).
std::optional<int> ParseBitRate(std::string_view text);

// How a rate of ParseBitRate is written: the number, or "auto" for kAutoBitRate.
std::string BitRateText(int bit_rate);

// Whether a job may run at `bit_rate`: one of kBitRates or kAutoBitRate.
bool IsJobBitRate(int bit_rate);

// What ParseBitRate takes, for the operator: "9600, 19200, ..., 500000, auto" with `separator`
// between them.
std::string BitRateChoices(std::string_view separator = ", ");

}  // namespace qm::wire
