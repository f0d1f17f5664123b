/*
 * Starts from the defaults and lets the last bitrate and fast lines replace them, stopping at the
 * first fault, so a bad bitrate is reported before a bad fast whatever their order in the file.
 */
#include "settings/job_settings.h"

#include <optional>

#include "boot/bit_rate_choice.h"
#include "boot/boot_protocol.h"

namespace qm::settings {

JobSettingsRead JobSettingsFrom(SettingsFile file) {
  JobSettingsRead read;
  read.settings.bit_rate = wire::kBitRate;
  // Moved in before the lookups, because the line pointers used below point into read.file.
  read.file = std::move(file);
  if (read.file.faulty()) {
    read.fault = JobSettingsFault::File;
    return read;
  }
  auto refuse = [&read](JobSettingsFault fault, const SettingLine& line) {
    read.fault = fault;
    read.fault_at = line.at;
    read.fault_value = line.value;
    return read;
  };
  if (const SettingLine* line = read.file.Last("bitrate")) {
    const std::optional<int> rate = wire::ParseBitRate(line->value);
    if (!rate) return refuse(JobSettingsFault::BadBitRate, *line);
    read.settings.bit_rate = *rate;
  }
  if (const SettingLine* line = read.file.Last("fast")) {
    if (line->value != "yes" && line->value != "no")
      return refuse(JobSettingsFault::BadFast, *line);
    read.settings.fast = line->value == "yes";
  }
  return read;
}

}  // namespace qm::settings
