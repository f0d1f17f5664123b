#include "boot/cancel_flag.h"

namespace qm {

std::atomic<bool> CancelFlag{false};

}  // namespace qm
