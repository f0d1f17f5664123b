#include "job/ledger_verdict.h"

namespace qm {

namespace {

// Why the ledger as found keeps a job from being recorded; None when it is (to be) opened.
LedgerReason ReasonOf(const JobLedger& found) {
  switch (found.state) {
    case JobLedgerState::Located:
    case JobLedgerState::Opened:
      return LedgerReason::None;
    case JobLedgerState::NoneChosen:
      return LedgerReason::NoneChosen;
    case JobLedgerState::NotInBuild:
      return LedgerReason::NotInBuild;
    case JobLedgerState::BadSettings:
      return LedgerReason::BadSettings;
    case JobLedgerState::Refused:
      return found.status == ledger::Status::NotAvailable ? LedgerReason::NamedNotInBuild
                                                          : LedgerReason::NotOpened;
  }
  return LedgerReason::NotOpened;
}

}  // namespace

LedgerVerdict DecideLedger(const JobLedger& found, ledger::JobKind kind, MacFrom from) {
  const LedgerReason reason = ReasonOf(found);
  if (reason == LedgerReason::None) return {};
  if (kind == ledger::JobKind::Write) return {Verdict::RunUnrecorded, reason};
  const bool chosen_or_built =
      reason == LedgerReason::NoneChosen || reason == LedgerReason::NotInBuild;
  if (from == MacFrom::Typed && chosen_or_built) return {Verdict::RunUnrecorded, reason};
  return {Verdict::Refuse, reason};
}

}  // namespace qm
