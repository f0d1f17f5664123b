/*
 * Words the ledger's statuses and faults for the operator, from the inside out. WhyText turns one
 * fault into a phrase, DetailText adds what became of a job's end, and RefusalText wraps that by
 * status with the MAC and the job that held it. The later functions build whole messages for the
 * window or the console from these pieces. An entry's port, host, user and board pass through
 * EscapedText before they are shown, and messages of several lines break on "\r".
 */
#include "feedback/ledger_texts.h"

#include "feedback/escaped_text.h"
#include "feedback/operator_texts.h"
#include "ledger/open_ledger.h"
#include "ledger/server_url.h"

namespace qm::ledger {

// Parts the entry lacks are left out, except the port, which shows as "?". Port P, host H, no user
// and start S give "P at H, S" after the lead-in.
std::string WhereAndWhen(const Entry& entry) {
  std::string text(text::kLedgerWhen);
  text += entry.job.port.empty() ? "?" : EscapedText(entry.job.port);
  if (!entry.job.host.empty()) text += " at " + EscapedText(entry.job.host);
  if (!entry.job.user.empty()) text += " by " + EscapedText(entry.job.user);
  if (!entry.started.empty()) text += ", " + entry.started;
  return text;
}

namespace {

// Where and when the job that passed ended: "on PORT at HOST by USER, ENDED".
std::string PassedWhen(const Entry& entry) {
  // WhereAndWhen prints `started`, so a copy gets the end time in that field. An entry without an
  // end keeps its start time.
  Entry ended = entry;
  if (!entry.ended.empty()) ended.started = entry.ended;
  return WhereAndWhen(ended);
}

// What kept a URL libpq reads from being used, after kLedgerUrlUnreadable.
std::string UrlFaultText(const Why& why) {
  auto s = [](std::string_view view) { return std::string(view); };
  // For an unreadable URL `number` holds a UrlFault, not a quantity.
  switch (static_cast<UrlFault>(why.number)) {
    case UrlFault::Fragment:
      return s(text::kLedgerUrlFragment);
    case UrlFault::UserName:
      return s(text::kLedgerUrlUserName);
    case UrlFault::Host:
      return s(text::kLedgerUrlHost);
    case UrlFault::Port:
      return s(text::kLedgerUrlPort);
    case UrlFault::Database:
      return s(text::kLedgerUrlDatabase);
    case UrlFault::Parameter:
      return s(text::kLedgerUrlParameter) + why.words + s(text::kLedgerUrlParameterTail);
    // These add nothing to the sentence WhyText has begun; a password in the URL has a fault of
    // its own, UrlPassword.
    case UrlFault::None:
    case UrlFault::Unreadable:
    case UrlFault::Password:
      break;
  }
  return {};
}

}  // namespace

// What `words` and `number` mean depends on the fault: `number` is a job for UnknownJob and a
// UrlFault for UrlUnreadable, and `words` may be the whole text, its start or its tail. Whoever
// fills a Why has to keep to the use made of it here.
std::string WhyText(const Why& why) {
  // Makes a std::string of each constant, because operator+ does not join a std::string and a
  // string_view before C++26.
  auto s = [](std::string_view view) { return std::string(view); };
  std::string said;
  switch (why.fault) {
    case Fault::None:
      said = why.words;
      break;
    case Fault::NoHome:
      said = s(text::kLedgerNoHome);
      break;
    case Fault::NoSpoolPlace:
      said = s(text::kLedgerNoSpoolPlace);
      break;
    case Fault::NoPostgres:
      said = s(text::kLedgerPgNotInBuild);
      break;
    case Fault::NoLibpq:
      said = s(text::kLedgerNoLibpq) + why.words;
      break;
    case Fault::NotOwned:
      said = s(text::kLedgerNotOwned) + std::to_string(why.number) + ")";
      break;
    case Fault::FolderIsLink:
      said = s(text::kLedgerFolderIsLink);
      break;
    case Fault::FolderNotAFolder:
      said = s(text::kLedgerFolderNotAFolder);
      break;
    case Fault::FolderOpenToOthers:
      said = s(text::kLedgerFolderOpenToOthers);
      break;
    case Fault::FileIsLink:
      said = s(text::kLedgerFileIsLink);
      break;
    case Fault::FileNotAFile:
      said = s(text::kLedgerFileNotAFile);
      break;
    case Fault::FileOpenToOthers:
      said = s(text::kLedgerFileOpenToOthers);
      break;
    case Fault::Damaged:
      said = s(text::kLedgerDamaged) + why.words + ")";
      break;
    case Fault::SpanNotFree:
      said = s(text::kLedgerSpanNotFree);
      break;
    case Fault::UnknownJob:
      said = s(text::kLedgerUnknownJob) + std::to_string(why.number);
      break;
    case Fault::UrlUnreadable:
      said = s(text::kLedgerUrlUnreadable) + UrlFaultText(why);
      break;
    case Fault::UrlPassword:
      said = s(text::kLedgerUrlPassword);
      break;
    case Fault::LoginRefused:
      said = s(text::kLedgerLoginRefused) + why.words;
      break;
    case Fault::NoPassword:
      said = why.words + s(text::kLedgerPasswordHint);
      break;
    case Fault::NoAnswer:
      said = s(text::kLedgerNoAnswer) + std::to_string(why.number) + s(text::kLedgerNoAnswerUnit);
      break;
    case Fault::CallStopped:
      said = s(text::kLedgerCallStopped);
      break;
    case Fault::LockHeld:
      said = s(text::kLedgerLockHeld) + std::to_string(why.number) + s(text::kLedgerLockHeldTail);
      break;
    case Fault::FileLockHeld:
      said = s(text::kLedgerFileLockHeld) + std::to_string(why.number) +
             s(text::kLedgerFileLockHeldTail) + " (" + why.words + ")";
      break;
  }
  // Place P and reason R give "P: R"; either one alone stands without the colon. With neither the
  // result is empty, which DetailText and RefusalText test for.
  if (why.place.empty()) return said;
  return said.empty() ? why.place : why.place + ": " + said;
}

// Words one of three endings: the end was lost, it was kept in the spool, or there is only a
// reason to tell. A lost end returns early, so `spool` is not looked at then.
std::string DetailText(const Detail& detail) {
  std::string text = WhyText(detail.why);
  if (detail.lost) {
    const LostEnd& lost = *detail.lost;
    // Tells why the spool failed as well, then what to write down by hand. Job 7 with outcome X
    // and no suffix gives "job 7, X"; with a suffix the full MAC comes before it.
    text += "; " + WhyText(lost.spool_failed) + std::string(text::kLedgerRecordByHand) +
            (lost.suffix ? FormatMacAddress(*lost.suffix) + ", " : "") + "job " +
            std::to_string(lost.job) + ", " + lost.outcome;
    // Without a suffix there is no MAC to mark or release, so the text ends here; the lines below
    // dereference it.
    if (!lost.suffix) return text;
    text += text::kLedgerByHandWhen;
    const std::string mac = FormatMacSuffix(*lost.suffix);
    // A MAC that is in the device is to be marked as used; otherwise the text tells how to release
    // it. Both instructions show the suffix form, not the full address used above.
    if (lost.in_device)
      return text + std::string(text::kLedgerByHandMarkUsed) + mac +
             std::string(text::kLedgerByHandMarkUsedTail);
    return text + std::string(text::kLedgerByHandRelease) + mac;
  }
  if (detail.spool.empty()) return text;
  // The path stands alone when there is no reason for it to follow.
  return text.empty() ? detail.spool : text + std::string(text::kLedgerEndKeptIn) + detail.spool;
}

// The entry supplies both the MAC and the place; `subject` is only the fallback for the MAC when
// there is no entry. With neither, both parts are empty and the sentence goes without them. Each
// status then picks which of the detail, the MAC and the place it shows.
std::string RefusalText(Status status, const Detail& failure, const std::optional<Entry>& entry,
                        const std::optional<MacSuffix>& subject) {
  const std::string detail = DetailText(failure);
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
      // A specific reason replaces the general sentence here, where CannotOpen and StorageError
      // put the reason after theirs.
      return detail.empty() ? s(text::kLedgerNotInBuild) : detail;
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
      // PossiblyWritten comes under the same status as a used MAC, so the entry's state picks the
      // wording. Without an entry the MAC reads as already used.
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
    case Status::StillFree:  // the job that tried it last, where one did
      return mac + (entry && !entry->started.empty() ? where : "") + s(text::kLedgerStillFree);
    case Status::Unreachable:
      return s(text::kLedgerUnreachable) + detail;
    case Status::Spooled:
      return s(text::kLedgerSpooled) + detail + s(text::kLedgerSpooledTail);
    case Status::EndKept:
      // Ends as Spooled does, but without its lead sentence, so the detail has to open the text.
      return detail + s(text::kLedgerSpooledTail);
    case Status::NoLedger:
      return s(text::kLedgerMissing) + detail + s(text::kLedgerMissingTail);
    // Uses PassedWhen instead of `where`, since for a board that passed the time to show is the
    // job's end, not its start.
    case Status::BoardPassed:
      return s(text::kLedgerBoardPassed) + (entry ? EscapedText(entry->board) : "") +
             s(text::kLedgerBoardPassedWith) + mac +
             (entry ? " (" + PassedWhen(*entry) + ")" : "") + s(text::kLedgerBoardPassedTail);
    case Status::BoardHasMac:
      return s(text::kLedgerBoardPassed) + (entry ? EscapedText(entry->board) : "") +
             s(text::kLedgerBoardHasMac) + mac + s(text::kLedgerBoardHasMacTail);
    case Status::BoundElsewhere:
      return mac + s(text::kLedgerBoundElsewhere) + (entry ? EscapedText(entry->board) : "") +
             where + s(text::kLedgerBoundElsewhereTail);
  }
  // A status without a case above gives no text, just as Ok does.
  return {};
}

std::string BoardTwiceText(std::string_view board) {
  return std::string(text::kLedgerBoardPassed) + EscapedText(board) +
         std::string(text::kLedgerBoardTwice);
}

// Only exactly 1 takes the singular, so 0 reads as a plural. `free` is named twice: 1 free for 3
// jobs puts the numbers 1, 3 and 1 into the sentence.
std::string FewerFreeText(std::size_t free, std::size_t jobs) {
  return std::string(text::kLedgerFewerFree) + std::to_string(free) +
         std::string(free == 1 ? text::kLedgerFewerFreeOne : text::kLedgerFewerFreeMany) +
         std::string(text::kLedgerFewerFreeFor) + std::to_string(jobs) +
         std::string(text::kLedgerFewerFreeFirst) + std::to_string(free) +
         std::string(text::kLedgerFewerFreeTail);
}

// CannotOpen is worded here because RefusalText does not know the location: the ledger's path goes
// between the lead and the reason. Other statuses need no path and take the common wording.
std::string OpenRefusalText(Status status, const Detail& detail, std::string_view location) {
  if (status != Status::CannotOpen) return RefusalText(status, detail, std::nullopt);
  return std::string(text::kLedgerCannotOpen) + LedgerPath(location) + ": " + DetailText(detail);
}

// Reads only the status and the detail, so the ledger pointer may be null after a failed open.
std::string OpenRefusalText(const LedgerResult<std::unique_ptr<Ledger>>& opened,
                            std::string_view location) {
  return OpenRefusalText(opened.status, opened.detail, location);
}

// `fault_at` says where the fault is and opens or follows the lead text. `fault_value` changes
// with the fault: the rejected value for NotAbsolute, the key for UnknownKey, the reason for
// ConfigUnreadable.
std::string LocationFaultText(const LedgerLocation& chosen) {
  const std::string& at = chosen.fault_at;
  const std::string& value = chosen.fault_value;
  auto s = [](std::string_view view) { return std::string(view); };
  switch (chosen.fault) {
    case LocationFault::None:
      return {};
    case LocationFault::EnvironmentEmpty:
      return s(text::kLedgerEnvironmentEmpty);
    case LocationFault::NotAbsolute:
      return at + s(text::kLedgerNotAbsolute) + value;
    case LocationFault::NotALocation:
      // A location the operator gave directly ends with a different hint from one taken from
      // another source.
      return at + s(text::kLedgerNotALocation) +
             s(chosen.source == LedgerSource::Given ? text::kLedgerNotALocationGiven
                                                    : text::kLedgerNotALocationAbsolute);
    case LocationFault::ConfigUnreadable:
      return s(text::kLedgerConfigUnreadable) + at + ": " + value;
    case LocationFault::ConfigNotAFile:
      return s(text::kLedgerConfigUnreadable) + at + ": " + s(text::kLedgerConfigNotAFile);
    case LocationFault::ByteOrderMark:
      return at + s(text::kLedgerConfigByteOrderMark);
    case LocationFault::UnknownKey:
      return at + s(text::kLedgerConfigUnknownKey) + value;
    case LocationFault::NoEquals:
      // `value` names the setting here. Any setting but "ledger" is named in a general sentence,
      // while "ledger" or no name keeps the ledger's own; NoValue below follows the same rule.
      if (!value.empty() && value != "ledger")
        return at + s(text::kSettingsLineThe) + value + s(text::kSettingsNoEquals);
      return at + s(text::kLedgerConfigNoEquals);
    case LocationFault::NoValue:
      if (!value.empty() && value != "ledger")
        return at + s(text::kSettingsLineThe) + value + s(text::kSettingsNoValue);
      return at + s(text::kLedgerConfigNoValue);
    case LocationFault::CommentAfterValue:
      return at + s(text::kLedgerConfigComment);
  }
  return {};
}

// Empty when the sync succeeded with nothing sent and nothing left, so there is nothing to show.
// With 3 sent and 2 left in spool S, the notice has the sent text with 3, "; ", then the left text
// with "S: 2".
std::string SyncNotice(const LedgerResult<SyncReport>& synced) {
  std::string notice;
  if (synced.value.sent > 0)
    notice = std::string(text::kLedgerSyncSent) + std::to_string(synced.value.sent);
  // A failed sync gets this part even with 0 left, because the reason for the failure is added to
  // it.
  if (synced.value.left > 0 || !synced.ok()) {
    if (!notice.empty()) notice += "; ";
    notice += std::string(text::kLedgerSyncLeft) + synced.value.spool + ": " +
              std::to_string(synced.value.left);
    if (!synced.ok()) notice += " (" + RefusalText(synced) + ")";
  }
  return notice;
}

std::string HeldMacQuestion(const Entry& entry) {
  // States other than Used and Reserved are worded as possibly written, the cautious reading.
  std::string text(entry.state == EntryState::Used       ? text::kMacAlreadyUsed
                   : entry.state == EntryState::Reserved ? text::kMacAlreadyReserved
                                                         : text::kMacPossiblyWritten);
  text += "\r";
  text += text::kMacUsedAtPrefix;
  // The start goes in as it is, so an entry without one leaves this line with its prefix alone.
  text += entry.started;
  text += "\r";
  text += text::kMacUsedOnPrefix;
  text += EscapedText(entry.job.port);
  if (!entry.job.host.empty()) text += " (" + EscapedText(entry.job.host) + ")";
  return text;
}

// `words` holds "shown: why" in both wordings, for a front end that words the notice itself. The
// console's own text is the bare reason, while the window puts a headline on a line above `words`.
LedgerMessage ClaimRefusedMessage(LedgerWording wording, std::string_view shown,
                                  const std::string& why) {
  const std::string words = std::string(shown) + ": " + why;
  if (wording == LedgerWording::Console)
    return {why, MsgKind::Error, LedgerNotice::ClaimRefused, words};
  return {std::string(text::kMacLedgerClaimRefused) + "\r" + words, MsgKind::Error,
          LedgerNotice::ClaimRefused, words};
}

// Spooled and EndKept mean that the end waits in the spool; any other status counts as lost. Call
// it only for a finish that failed, since Ok would be told as a lost end as well.
LedgerMessage EndNotRecordedMessage(LedgerWording wording,
                                    const LedgerResult<EntryState>& finished) {
  const std::string why = RefusalText(finished);
  const LedgerNotice said = finished.status == Status::Spooled   ? LedgerNotice::ServerAway
                            : finished.status == Status::EndKept ? LedgerNotice::EndKept
                                                                 : LedgerNotice::EndLost;
  // ServerAway needs no words from the ledger; the window's text for it leaves the reason out too.
  const std::string words = said == LedgerNotice::ServerAway ? std::string() : why;
  // The two wordings rank severity differently. The console gives Error for StorageError alone,
  // the window for any lost end: NotInLedger is a Warning on the console and an Error in the
  // window.
  if (wording == LedgerWording::Console)
    return {std::string(text::kLedgerFinishFailed) + why,
            finished.status == Status::StorageError ? MsgKind::Error : MsgKind::Warning, said,
            words};
  if (said == LedgerNotice::ServerAway)
    return {std::string(text::kLedgerServerAway), MsgKind::Warning, said, words};
  if (said == LedgerNotice::EndKept)
    return {std::string(text::kLedgerEndKept) + "\r" + why, MsgKind::Warning, said, words};
  return {std::string(text::kLedgerEndLost) + "\r" + why, MsgKind::Error, said, words};
}

// A fault in the configuration file gets its own headline, and any other source the general one;
// the second line says what is wrong.
std::string WindowConfigRefusal(const LedgerLocation& location) {
  const std::string_view first = location.source == LedgerSource::ConfigFile
                                     ? text::kMacLedgerConfigRefused
                                     : text::kMacLedgerRefused;
  return std::string(first) + "\r" + LocationFaultText(location);
}

// RefusalText would put its own "cannot open" lead before the detail, so for CannotOpen the detail
// is taken alone after the ledger's name. Other statuses need RefusalText, as their meaning lies
// in the status.
std::string WindowOpenWhy(std::string_view shown, Status status, const Detail& detail) {
  const std::string why =
      status == Status::CannotOpen ? DetailText(detail) : RefusalText(status, detail, std::nullopt);
  return std::string(shown) + ": " + why;
}

// Adds only the headline, so that a caller can also have the reason by itself from WindowOpenWhy.
std::string WindowOpenRefusal(std::string_view shown, Status status, const Detail& detail) {
  return std::string(text::kMacLedgerRefused) + "\r" + WindowOpenWhy(shown, status, detail);
}

}  // namespace qm::ledger
