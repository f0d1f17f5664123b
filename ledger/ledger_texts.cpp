/*
 * Builds the operator's sentences for ledger outcomes by joining fixed phrases with the details an
 * outcome carries. RefusalText picks the phrases by status and, where a MAC is concerned, puts it
 * in front, followed for some statuses by the job's place and time from WhereAndWhen.
 * OpenRefusalText adds the ledger's shown name to a failed open and hands every other status to
 * RefusalText. No state is kept between calls.
 */
#include "ledger/ledger_texts.h"

#include "feedback/escaped_text.h"
#include "feedback/texts.h"
#include "ledger/open_ledger.h"

namespace qm::ledger {

std::string WhereAndWhen(const Entry& entry) {
  std::string text(text::kLedgerWhen);
  // An empty port still leaves a readable sentence, with "?" in its place, while an empty host,
  // user or start drops its part: port COM3 and user ann alone give "COM3 by ann" after the
  // opening phrase.
  text += entry.job.port.empty() ? "?" : EscapedText(entry.job.port);
  if (!entry.job.host.empty()) text += " at " + EscapedText(entry.job.host);
  if (!entry.job.user.empty()) text += " by " + EscapedText(entry.job.user);
  if (!entry.started.empty()) text += ", " + entry.started;
  return text;
}

std::string RefusalText(Status status, const std::string& detail, const std::optional<Entry>& entry,
                        const std::optional<MacSuffix>& subject) {
  // The entry's own suffix wins over `subject`; with neither, `mac` stays empty.
  std::string mac;
  if (entry)
    mac = FormatMacAddress(entry->suffix);
  else if (subject)
    mac = FormatMacAddress(*subject);
  const std::string where = entry ? " (" + WhereAndWhen(*entry) + ")" : "";
  auto s = [](std::string_view view) { return std::string(view); };
  switch (status) {
    case Status::Ok:
      return {};
    case Status::NotAvailable:
      // The detail alone tells the two builds apart: empty means no ledger at all, anything else
      // that only the server's back end is lacking.
      return s(detail.empty() ? text::kLedgerNotInBuild : text::kLedgerPgNotInBuild);
    case Status::CannotOpen:
      return s(text::kLedgerCannotOpen) + detail;
    case Status::StorageError:
      return s(text::kLedgerStorageError) + detail;
    case Status::NewerSchema:
      return s(text::kLedgerNewerSchema);
    case Status::BadRange:
      return s(text::kLedgerBadRange);
    case Status::RangeDropsEntry:
      return mac + " (" + (entry ? std::string(StateName(entry->state)) : "") + ")" +
             s(text::kLedgerRangeDrops);
    case Status::NoRange:
      return s(text::kLedgerNoRange);
    case Status::Exhausted:
      return s(text::kLedgerExhausted);
    case Status::AlreadyUsed:
      // AlreadyUsed covers two states of the entry; without an entry the plain "used" wording is
      // taken.
      return mac + where +
             s(entry && entry->state == EntryState::PossiblyWritten ? text::kLedgerPossiblyWritten
                                                                    : text::kLedgerAlreadyUsed);
    case Status::AlreadyReserved:
      return mac + where + s(text::kLedgerAlreadyReserved);
    case Status::NotInLedger:
      return mac + s(text::kLedgerNotInLedger);
    case Status::StillUsed:
      return mac + where + s(text::kLedgerStillUsed);
    case Status::StillReserved:
      return mac + where + s(text::kLedgerStillReserved);
    case Status::Unreachable:
      return s(text::kLedgerUnreachable) + detail;
    case Status::Spooled:
      return s(text::kLedgerSpooled) + detail + s(text::kLedgerSpooledTail);
    case Status::EndKept:
      return detail + s(text::kLedgerSpooledTail);
    case Status::NoLedger:
      return s(text::kLedgerMissing) + detail + s(text::kLedgerMissingTail);
  }
  // The switch has no default, so a compiler can warn when a new Status gets no text; only a value
  // outside the cases comes here.
  return {};
}

std::string OpenRefusalText(const Outcome<std::unique_ptr<Ledger>>& opened,
                            std::string_view location) {
  // LedgerPath keeps a URL's secrets out of the message and names the default file when `location`
  // is empty.
  if (opened.status != Status::CannotOpen) return RefusalText(opened);
  return std::string(text::kLedgerCannotOpen) + LedgerPath(location) + ": " + opened.detail;
}

}  // namespace qm::ledger
