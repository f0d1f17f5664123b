// The reason line's words after a job's failure message, where the message alone does not say
// what went wrong: why the program file did not read, and what the device inquiry got.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "feedback/job_report.h"
#include "image/read_failure.h"

namespace qm {

// "line 12: checksum error", or the fault alone when it has no line ("no end record"); nullopt
// for None.
std::optional<std::string> FileReasonText(const ReadFailure& failure);

// For an inquiry reply too short to hold the device code: "no reply to the device inquiry", or
// "the inquiry reply is cut short: 6 of 8 bytes came (30 0B 01 04 30 31)". nullopt for a reply
// long enough.
std::optional<std::string> ShortInquiryText(std::span<const std::uint8_t> reply);

// What the job's step message leaves unsaid, for the line after it: a refused device's code
// (RefusedDeviceDetail), an inquiry reply cut short, the program file's fault. nullopt for any
// other outcome.
std::optional<std::string> JobReasonText(const JobReport& report);

}  // namespace qm
