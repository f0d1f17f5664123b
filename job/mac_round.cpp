#include "job/mac_round.h"

namespace qm {

MacRound::MacRound(ledger::Ledger& ledger, const std::vector<std::string>& ports,
                   const std::vector<int>& bit_rates, const std::vector<std::string>& boards,
                   const std::string& firmware)
    : claim_(ClaimRound(ledger, MacJobStarts(ports, bit_rates, boards, firmware))),
      refusal_(claim_.Refusal()),
      firmware_(firmware) {}

MacRequest MacRound::Request(std::size_t k) const {
  MacRequest request;
  request.firmware = firmware_;
  if (k < claimed())
    request.reserved = claim_.claimed[k];
  else
    request.refused = refusal_;
  return request;
}

}  // namespace qm
