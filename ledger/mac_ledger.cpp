/*
 * Carries a MAC through the ledger around one job: an optional question to the operator, a claim,
 * the job itself and the end of the claim. The MacRequest from AskAboutTypedMac is what ClaimMac
 * takes, and the Reservation from ClaimMac must reach FinishMac together with the job's report.
 * RunMacJobWithLedger does the last three steps in that order; the question and the sync notice
 * are left to the front end.
 */
#include "ledger/mac_ledger.h"

#include "feedback/escaped_text.h"
#include "feedback/texts.h"
#include "ledger/ledger_texts.h"
#include "ledger/open_ledger.h"

namespace qm::ledger {

std::optional<MacRequest> AskAboutTypedMac(Ledger& ledger, const MacSuffix& mac, Feedback& feedback,
                                           bool& unreadable) {
  unreadable = false;
  const Outcome<std::optional<Entry>> found = ledger.Find(mac);
  // Both this and a cancel return nullopt, so the caller must look at `unreadable` to tell them
  // apart.
  if (!found.ok()) {
    unreadable = true;
    return std::nullopt;
  }
  const std::optional<Entry>& entry = found.value;
  // Duplicates stay disallowed here, so if another job takes the MAC before the claim, the
  // operator's silence does not count as consent.
  if (!entry || entry->state == EntryState::Free) return MacRequest{mac, false};
  std::string text(entry->state == EntryState::Used       ? text::kMacAlreadyUsed
                   : entry->state == EntryState::Reserved ? text::kMacAlreadyReserved
                                                          : text::kMacPossiblyWritten);
  text += "\r";
  text += text::kMacUsedAtPrefix;
  text += entry->started;
  text += "\r";
  text += text::kMacUsedOnPrefix;
  text += EscapedText(entry->job.port);
  if (!entry->job.host.empty()) text += " (" + EscapedText(entry->job.host) + ")";
  // A warning: its default button is Cancel, so that Enter alone never writes a duplicate.
  if (feedback.ShowMessage(text, MsgKind::Warning, MsgButtons::OkCancel) != MsgResult::Ok)
    return std::nullopt;
  return MacRequest{mac, true};
}

std::string SyncNotice(const Outcome<SyncReport>& synced) {
  std::string notice;
  // The counts are read even when the sync failed, since some ends may have gone out before the
  // failure. With 2 sent and 1 left the notice has both parts joined by "; "; with 0 sent, 0 left
  // and a failure it still names the spool and the reason.
  if (synced.value.sent > 0)
    notice = std::string(text::kLedgerSyncSent) + std::to_string(synced.value.sent);
  if (synced.value.left > 0 || !synced.ok()) {
    if (!notice.empty()) notice += "; ";
    notice += std::string(text::kLedgerSyncLeft) + synced.value.spool + ": " +
              std::to_string(synced.value.left);
    if (!synced.ok()) notice += " (" + RefusalText(synced) + ")";
  }
  return notice;
}

Outcome<Reservation> ClaimMac(Ledger& ledger, const MacRequest& request, const std::string& port) {
  const JobInfo station = ThisStation(port);
  // `allow_duplicate` matters only for a typed MAC; ReserveNext is not told of it.
  if (request.typed) return ledger.RecordTyped(*request.typed, station, request.allow_duplicate);
  return ledger.ReserveNext(station);
}

JobEnd EndOf(const JobReport& report) {
  if (report.result == JobResult::Done) return JobEnd::Succeeded;
  return report.first_record_sent ? JobEnd::FailedAfterFirstRecord
                                  : JobEnd::FailedBeforeFirstRecord;
}

Outcome<EntryState> FinishMac(Ledger& ledger, const Reservation& reservation,
                              const JobReport& report, const std::string& port) {
  return ledger.Finish(reservation, EndOf(report), OutcomeText(report, port));
}

LedgerMacJob RunMacJobWithLedger(Ledger& ledger, const MacRequest& request, const std::string& port,
                                 const JobContext& job) {
  LedgerMacJob run;
  run.claim = ClaimMac(ledger, request, port);
  // Without a reservation there is nothing to finish, and the job must not run. Past this point
  // every report, failed or declined, goes on to FinishMac, so that the reservation does not
  // outlive the job.
  if (!run.claim.ok()) return run;
  run.report = RunMacJob(run.claim.value.suffix, port, job);
  run.finished = FinishMac(ledger, run.claim.value, *run.report, port);
  return run;
}

}  // namespace qm::ledger
