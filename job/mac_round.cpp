#include "job/mac_round.h"

namespace qm {

MacRound::MacRound(ledger::Ledger& ledger, const std::vector<std::string>& ports,
                   const std::vector<int>& bit_rates, const std::vector<std::string>& boards,
                   const std::vector<JobCrew>& crews, const std::vector<bool>& reworks,
                   const std::string& firmware)
    : claim_(ClaimRound(ledger, MacJobStarts(ports, bit_rates, boards, crews, reworks, firmware))),
      refusal_(claim_.Refusal()),
      firmware_(firmware) {}

MacRequest MacRound::Request(std::size_t k) const {
  MacRequest request;
  request.firmware = firmware_;
  if (k < claim_.refused.size() && !claim_.refused[k].empty()) {
    request.refused = claim_.refused[k];
    // Its board passed, or an earlier job of the round has it.
    request.refused_as =
        claim_.passed[k] ? ledger::Status::BoardPassed : ledger::Status::AlreadyReserved;
    request.refused_entry = claim_.passed[k];
    return request;
  }
  // Its place among the jobs the ledger was asked for.
  std::size_t asked = 0;
  for (std::size_t i = 0; i < k && i < claim_.refused.size(); ++i)
    if (claim_.refused[i].empty()) ++asked;
  if (asked < claimed())
    request.reserved = claim_.claimed[asked];
  else
    request.refused = refusal_;
  return request;
}

}  // namespace qm
