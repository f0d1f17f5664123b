/*
 * Judges a board ID in two stages: the common check first, then the station's pattern, tried only
 * on an ID that passed. Regex errors are caught here and become a plain no, whether the pattern is
 * bad or the match itself fails.
 */
#include "station/board_rule.h"

#include <optional>
#include <regex>

namespace qm::station {
namespace {

std::optional<std::regex> Compiled(std::string_view pattern) {
  try {
    return std::regex(pattern.begin(), pattern.end(), std::regex::ECMAScript);
  } catch (const std::regex_error&) {
    return std::nullopt;
  }
}

bool Matches(std::string_view pattern, const std::string& id) {
  const std::optional<std::regex> compiled = Compiled(pattern);
  if (!compiled) return false;
  try {
    // The whole ID has to match: with AB[0-9]+, AB12 passes and xAB12 does not.
    return std::regex_match(id, *compiled);
  } catch (const std::regex_error&) {  // a match too complex for the library
    return false;
  }
}

}  // namespace

bool ValidBoardPattern(std::string_view pattern) {
  return Compiled(pattern).has_value();
}

BoardVerdict CheckBoard(const BoardRule& rule, std::string_view given) {
  BoardVerdict verdict;
  verdict.check = CheckBoardId(given);
  if (verdict.check.fault == BoardIdFault::Empty) {
    // Without required, an empty ID is accepted and the pattern is not tried.
    if (rule.required) verdict.refusal = BoardRefusal::Required;
    return verdict;
  }
  if (!verdict.check.ok())
    verdict.refusal = BoardRefusal::Id;
  else if (!rule.pattern.empty() && !Matches(rule.pattern, verdict.check.id))
    verdict.refusal = BoardRefusal::NoMatch;
  return verdict;
}

}  // namespace qm::station
