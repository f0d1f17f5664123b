// The XDG base folders the settings file and the ledger's files live under.
#pragma once

#include <filesystem>

namespace qm::settings {

// $<variable> when it is set to an absolute path (a relative value is to be ignored), else
// $HOME/<under_home>; empty when neither is set.
std::filesystem::path XdgFolder(const char* variable, const std::filesystem::path& under_home);

}  // namespace qm::settings
