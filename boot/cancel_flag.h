// CancelFlag: set by the operator's Cancel (or by a programming failure), read by the
// protocol before each record and after each unanswered synchronisation byte. Lock-free, so
// a signal handler may set it.
#pragma once

#include <atomic>

namespace qm {

extern std::atomic<bool> CancelFlag;
static_assert(std::atomic<bool>::is_always_lock_free);

}  // namespace qm
