// The window's job settings from the settings file (settings_file.h):
//   bitrate = N   the line's rate once the device is set up, one of wire::kBitRates, or auto
//                 (wire::kAutoBitRate) for the fastest the port and the device take
//                 (default wire::kBitRate)
//   fast = yes|no the fast set-up: each read ends as soon as its reply is whole (default no)
// The last line of a key wins. Command-line jobs take both from their options instead.
#pragma once

#include <string>

#include "settings/settings_file.h"

namespace qm::settings {

struct JobSettings {
  int bit_rate = 0;  // 0 until read: JobSettingsFrom fills in the default
  bool fast = false;
};

enum class JobSettingsFault {
  None,
  File,        // the file is at fault: see SettingsFile's fault
  BadBitRate,  // at: "FILE:LINE"; value: the value given
  BadFast,     // at: "FILE:LINE"; value: the value given
};

struct JobSettingsRead {
  JobSettings settings;
  JobSettingsFault fault = JobSettingsFault::None;
  SettingsFile file;  // as read
  std::string fault_at;
  std::string fault_value;
  bool faulty() const { return fault != JobSettingsFault::None; }
};

// The job settings `file` holds, with the defaults for what it leaves out.
JobSettingsRead JobSettingsFrom(SettingsFile file);

// Reads the user's settings file (SettingsPath) on each call; never throws.
inline JobSettingsRead ReadJobSettings() {
  return JobSettingsFrom(ReadSettingsFile(SettingsPath()));
}

}  // namespace qm::settings
