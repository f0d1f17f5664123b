// The job settings' faults (settings/job_settings.h) in words.
#pragma once

#include <string>

#include "settings/job_settings.h"

namespace qm {

// "FILE:LINE: ..." for a faulty value, the settings file's own fault as the ledger's location
// tells it; empty when nothing is at fault.
std::string JobSettingsFaultText(const settings::JobSettingsRead& read);

}  // namespace qm
