// Whether two port names lead to one device (a link and its target, two links, two device
// nodes of one line). Looks only; nothing is opened.
#pragma once

#include <string>

namespace qm {

// True when both names exist and, links followed, name the same device or file. False when
// either cannot be looked at (the opener then reports it on its own).
bool SameDevice(const std::string& a, const std::string& b);

}  // namespace qm
