// The operator's words for the MAC ledger: its refusals and failures (English, as the command
// line's own texts), the window's question about a MAC the ledger holds, and how a MAC job's
// ledger messages read in each front end. Built from texts.h and the ledger's typed results.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "feedback/feedback.h"
#include "feedback/job_events.h"
#include "ledger/ledger.h"
#include "ledger/ledger_location.h"

namespace qm::ledger {

// Where and when the entry's job ran: "on /dev/ttyUSB0 at bench-1 by ann,
// 2026-12-15T14:03:07Z".
std::string WhereAndWhen(const Entry& entry);

// A failure's facts as the operator reads them: "PLACE: why", the spool that keeps a job's
// end, or the end to be recorded by hand.
std::string WhyText(const Why& why);
std::string DetailText(const Detail& detail);

// The text for a result that is not Ok; `subject` is the MAC the operation was about, where
// the result carries no entry (NotInLedger).
std::string RefusalText(Status status, const Detail& detail, const std::optional<Entry>& entry,
                        const std::optional<MacSuffix>& subject = std::nullopt);

// Why a job of a round got no MAC when `free` MACs were left for `jobs` jobs (0 < free < jobs):
// the free ones went to the first jobs in order.
// A round's job whose board an earlier job of the round has: "board B-1 is given for ...".
std::string BoardTwiceText(std::string_view board);
std::string FewerFreeText(std::size_t free, std::size_t jobs);

// Why the ledger at `location` did not open: "cannot open the MAC ledger <where>: <why>" for
// CannotOpen, the refusal's own text otherwise.
std::string OpenRefusalText(Status status, const Detail& detail, std::string_view location);
std::string OpenRefusalText(const LedgerResult<std::unique_ptr<Ledger>>& opened,
                            std::string_view location);

template <typename T>
std::string RefusalText(const LedgerResult<T>& result,
                        const std::optional<MacSuffix>& subject = std::nullopt) {
  return RefusalText(result.status, result.detail, result.entry, subject);
}

// Why the environment's or the settings file's ledger cannot be used (ledger_location.h):
// "FILE:LINE: ..." for a line of the settings file. Empty when the location is not at fault.
std::string LocationFaultText(const LedgerLocation& chosen);

// What the operator hears of a Sync at the start of a MAC job: how many kept job ends went to
// the ledger and, when some stay in the spool, how many and why. Empty when there was nothing
// to send.
std::string SyncNotice(const LedgerResult<SyncReport>& synced);

// The window's question about a typed MAC the ledger holds as used, reserved or possibly
// written: the warning for its state, then when and on which port (and host) it went out.
std::string HeldMacQuestion(const Entry& entry);

// One message of a MAC job about its ledger: the text and the kind of its box.
struct LedgerMessage {
  std::string text;
  MsgKind kind = MsgKind::Error;
  LedgerNotice said = LedgerNotice::Other;  // what it says, for a front end that words it
  std::string said_words = {};              // the ledger's own words in `text`
};

// How a front end words a MAC job's ledger messages: the command line's one English line, or
// the window's Japanese box with the English reason under it.
enum class LedgerWording { Console, Window };

// The ledger did not take the job's MAC (or could not be read to ask about it); `why` is the
// refusal's text, `shown` the ledger as the operator knows it (LedgerPath). Nothing was sent.
LedgerMessage ClaimRefusedMessage(LedgerWording wording, std::string_view shown,
                                  const std::string& why);

// The ledger did not record how the job ended (`finished` not Ok): kept in the spool for the
// next job, or lost and to be written down by hand.
LedgerMessage EndNotRecordedMessage(LedgerWording wording,
                                    const LedgerResult<EntryState>& finished);

// The window's box when the MAC job's ledger cannot be used: the chosen location at fault
// (ledger_location.h; the settings file is named only when the choice came from it), or the
// ledger `shown` that did not open with its status and detail.
std::string WindowConfigRefusal(const LedgerLocation& location);
std::string WindowOpenRefusal(std::string_view shown, Status status, const Detail& detail);
// The ledger's own words after WindowOpenRefusal's first lines: `shown`, ": " and why.
std::string WindowOpenWhy(std::string_view shown, Status status, const Detail& detail);

}  // namespace qm::ledger
