#include "job/recorded_job.h"

#include "job/job_record.h"

namespace qm {

std::string WriteNotRecordedWarning(const JobLedger& found, const LedgerVerdict& verdict,
                                    ledger::LedgerWording wording) {
  if (!verdict.told()) return {};
  return WriteNotRecordedText(wording, WriteNotRecordedWhy(found, verdict));
}

std::string WriteNotRecordedWhy(const JobLedger& found, const LedgerVerdict& verdict) {
  return verdict.reason == LedgerReason::BadSettings
             ? ledger::LocationFaultText(found.location)
             : ledger::OpenRefusalText(found.status, found.detail, found.location.location);
}

WriteSessionResult RunRecordedWrite(const JobLedger& found, const WriteOrder& order,
                                    const JobContext& job, ledger::LedgerWording wording) {
  // The record reads the file for its size and digest: only when there is a ledger to keep it.
  const ledger::JobRecord record =
      found.ledger
          ? WithCrew(WriteJobStart(order.file, order.port, job.bit_rate, order.board), order.crew)
          : ledger::JobRecord{};
  return RunWriteSession(found.ledger.get(), found.shown, record, order.file, order.port, job,
                         order.empty, wording);
}

MacSessionResult RunRecordedMac(const JobLedger& found, const MacRequest& request,
                                const std::string& port, const JobContext& job,
                                const MacSessionOptions& options) {
  return RunMacSession(found.ledger.get(), found.shown, request, port, job, options);
}

}  // namespace qm
