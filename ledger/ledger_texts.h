// The operator's words for the ledger's refusals and failures (English, as the command line's
// own texts), built from feedback/texts.h.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "ledger/ledger.h"

namespace qm::ledger {

// Where and when the entry's job ran: "on /dev/ttyUSB0 at bench-1 by ann,
// 2026-12-15T14:03:07Z".
std::string WhereAndWhen(const Entry& entry);

// The text for an outcome that is not Ok; `subject` is the MAC the operation was about, where
// the outcome carries no entry (NotInLedger).
std::string RefusalText(Status status, const std::string& detail, const std::optional<Entry>& entry,
                        const std::optional<MacSuffix>& subject = std::nullopt);

// Why the ledger at `location` did not open: "cannot open the MAC ledger <where>: <why>" for
// CannotOpen, the refusal's own text otherwise.
std::string OpenRefusalText(const Outcome<std::unique_ptr<Ledger>>& opened,
                            std::string_view location);

template <typename T>
std::string RefusalText(const Outcome<T>& outcome,
                        const std::optional<MacSuffix>& subject = std::nullopt) {
  return RefusalText(outcome.status, outcome.detail, outcome.entry, subject);
}

}  // namespace qm::ledger
