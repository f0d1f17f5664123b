// Loading the program file the operator picked.
#pragma once

#include <cstdint>
#include <string>

#include "feedback/feedback.h"

namespace qm {

// Chooses the reader by IsSRecordName on the upper-cased name and loads the file as named.
// Returns ImageLength, or -1. Shows nothing.
std::int32_t LoadProgramFile(const std::string& name, Feedback& feedback);

}  // namespace qm
