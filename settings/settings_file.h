// This user's settings file for the writer's programs, $XDG_CONFIG_HOME/qm5786/config
// (~/.config/qm5786/config when XDG_CONFIG_HOME is unset, empty or relative), read as lines:
// where the ledger is (every program) and the bench window's bit rate and fast set-up.
//
// It holds `key = value` lines: the spaces around `=` are optional and the value is trimmed;
// blank lines and lines starting with `#` are skipped. A missing file is the same as an empty
// one. The keys are those of kSettingKeys, in that case. Faults, each with the file and line:
// a byte-order mark, an unknown key, a line without `=`, no value, a `#` after the value. The
// first fault ends the reading; the lines before it are kept.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::settings {

// ledger: where the MAC ledger is; bitrate: the window's line rate after the set-up; fast:
// the window's fast set-up (yes or no).
inline constexpr std::array<std::string_view, 3> kSettingKeys = {"ledger", "bitrate", "fast"};

enum class FileFault {
  None,
  Unreadable,         // at: the file; value: why (the system's words)
  NotAFile,           // at: the file
  ByteOrderMark,      // at: "FILE:1"
  UnknownKey,         // at: "FILE:LINE"; value: the key
  NoEquals,           // at: "FILE:LINE"; value: the key
  NoValue,            // at: "FILE:LINE"; value: the key
  CommentAfterValue,  // at: "FILE:LINE"; value: the key
};

struct SettingLine {
  std::string key;
  std::string value;
  std::string at;  // "FILE:LINE"
};

struct SettingsFile {
  std::string path;                // the file read; empty when none could be named
  std::vector<SettingLine> lines;  // in file order
  FileFault fault = FileFault::None;
  std::string fault_at;
  std::string fault_value;
  bool faulty() const { return fault != FileFault::None; }
  // The last line with `key`; nullptr when there is none.
  const SettingLine* Last(std::string_view key) const;
};

// $XDG_CONFIG_HOME/qm5786/config as above; empty when neither that variable nor HOME is set.
std::filesystem::path SettingsPath();

// The text without the spaces, tabs and carriage returns around it.
std::string_view Trimmed(std::string_view text);

// Reads the settings file at `path` (an empty path: no file). Never throws.
SettingsFile ReadSettingsFile(const std::filesystem::path& path);

}  // namespace qm::settings
