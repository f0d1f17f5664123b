/*
 * Translates a job's rate to and from text, with auto handled beside the fixed rate list, so the
 * text of a valid rate parses back to it.
 */
#include "boot/bit_rate_choice.h"

#include "boot/boot_protocol.h"

namespace qm::wire {

std::optional<int> ParseBitRate(std::string_view text) {
  if (text == kAutoBitRateWord) return kAutoBitRate;
  // Compares against each rate's own decimal text instead of parsing a number, so 09600 or +9600
  // matches nothing.
  for (int rate : kBitRates)
    if (text == std::to_string(rate)) return rate;
  return std::nullopt;
}

std::string BitRateText(int bit_rate) {
  return bit_rate == kAutoBitRate ? std::string(kAutoBitRateWord) : std::to_string(bit_rate);
}

bool IsJobBitRate(int bit_rate) {
  return bit_rate == kAutoBitRate || IsSelectableBitRate(bit_rate);
}

std::string BitRateChoices(std::string_view separator) {
  return BitRateList(separator) + std::string(separator) + std::string(kAutoBitRateWord);
}

}  // namespace qm::wire
