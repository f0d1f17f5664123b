/*
 * Puts a job settings fault into words, starting a bad value's message with where it stands and
 * ending it with the escaped value.
 */
#include "feedback/settings_texts.h"

#include "boot/bit_rate_choice.h"
#include "feedback/escaped_text.h"
#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "ledger/ledger_location.h"

namespace qm {

std::string JobSettingsFaultText(const settings::JobSettingsRead& read) {
  switch (read.fault) {
    case settings::JobSettingsFault::None:
      return {};
    // The file's fault is copied into a ledger location so that LocationFaultText words it, and
    // the same fault reads alike for ledger and job settings.
    case settings::JobSettingsFault::File: {
      ledger::LedgerLocation location;
      location.fault = ledger::LocationFaultOf(read.file.fault);
      location.fault_at = read.file.fault_at;
      location.fault_value = read.file.fault_value;
      return ledger::LocationFaultText(location);
    }
    // The accepted rates come from BitRateChoices, so the message follows that list without a
    // second copy here.
    case settings::JobSettingsFault::BadBitRate:
      return read.fault_at + std::string(text::kSettingsBadBitRate) + wire::BitRateChoices() +
             std::string(text::kSettingsBadBitRateNot) + EscapedText(read.fault_value);
    case settings::JobSettingsFault::BadFast:
      return read.fault_at + std::string(text::kSettingsBadFast) + EscapedText(read.fault_value);
  }
  return {};
}

}  // namespace qm
