// MAC jobs started together (the ports of one command, the slots of one start of a station),
// their MACs the ledger's next free ones claimed in one ClaimRound before any of them opens its
// port: the k-th job the k-th lowest free MAC, and the jobs after the last one that got a MAC
// refused untouched. No MAC claimed: no job starts.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "job/mac_session.h"
#include "ledger/ledger.h"

namespace qm {

class MacRound {
 public:
  // Claims for the MAC jobs on `ports` (MacJobStarts: the k-th with the k-th bit rate and board,
  // the first board for all when there is one) in `ledger`, in one transaction, each with the
  // k-th crew and rework (the first for all when there is one); with `firmware`, combined jobs
  // that write it first (MacRequest::firmware).
  MacRound(ledger::Ledger& ledger, const std::vector<std::string>& ports,
           const std::vector<int>& bit_rates, const std::vector<std::string>& boards,
           const std::vector<JobCrew>& crews = {}, const std::vector<bool>& reworks = {},
           const std::string& firmware = {});

  // How many jobs got a MAC: the first ones in order of those whose boards did not pass.
  std::size_t claimed() const { return claim_.claimed.size(); }
  bool none_claimed() const { return claim_.claimed.empty(); }
  // Why the jobs after the claimed ones got none, in the ledger's words (RoundClaim::Refusal);
  // empty when every job got one.
  const std::string& refusal() const { return refusal_; }
  // True when the ledger itself failed (not merely too few free MACs): a front end that keeps
  // its ledger open opens it again.
  bool ledger_failed() const {
    return claim_.status != ledger::Status::Ok && claim_.status != ledger::Status::Exhausted;
  }

  // Why the jobs after the claimed ones got none: Exhausted when the free MACs ran out
  // (RoundClaim::status); Ok when every job got one.
  ledger::Status status() const { return claim_.status; }

  // The k-th job's request: its reservation, its own refusal (its board passed), or (after the
  // claimed ones) the round's refusal.
  MacRequest Request(std::size_t k) const;

 private:
  RoundClaim claim_;
  std::string refusal_;
  std::string firmware_;
};

}  // namespace qm
