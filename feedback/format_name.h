// The name of a program file's format as the operator is told it.
#pragma once

#include <string_view>

#include "image/program_file.h"

namespace qm {

// "S-record", "Intel HEX" or "raw binary", from the texts.
std::string_view FormatName(ProgramFormat format);

}  // namespace qm
