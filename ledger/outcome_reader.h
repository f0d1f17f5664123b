// How a job ended, read back from its closing text alone, for the jobs of an earlier version
// that kept no outcome code. The texts are the program's own messages, which live above the
// ledger (feedback/outcome_texts.h): the front ends hand the reader to the ledger's open, and
// the upgrade gives each old job that ended the code its text names.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "ledger/ledger.h"

namespace qm::ledger {

// The outcome code and the device's byte a closing text names (the text itself is not
// needed); nullopt for a text that is not one of the program's own messages. An empty reader
// reads nothing: old jobs keep no code but "ok".
using OutcomeReader = std::function<std::optional<JobClose>(std::string_view text)>;

}  // namespace qm::ledger
