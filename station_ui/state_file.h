// The window's state file (QM5786_STATION_STATE): written whole on every change, only as a
// file of this user's own in a folder of this user's own and never through a link
// (ledger::WriteOwnFile).
#pragma once

#include <QString>
#include <filesystem>
#include <string_view>

namespace qm::station_ui {

// Writes `text` as the whole state file at `path`: empty when it was written, else the notice
// that it was not and why (station_texts.h).
QString WriteStateFile(const std::filesystem::path& path, std::string_view text);

}  // namespace qm::station_ui
