// Loading the program file the operator picked.
#pragma once

#include <optional>
#include <string>

#include "feedback/cancel.h"
#include "image/program_image.h"

namespace qm {

// Chooses the reader by IsSRecordName on the upper-cased name and loads the file as named.
// nullopt when the file cannot be used. The S-record reader calls pump after every line.
std::optional<ProgramImage> LoadProgramFile(const std::string& name, const EventPump& pump);

}  // namespace qm
