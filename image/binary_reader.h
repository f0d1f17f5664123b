// Raw binary image reader.
#pragma once

#include <optional>
#include <string>

#include "image/program_image.h"

namespace qm {

// The regular file at path, byte for byte, as an image of its size (0 to 524,288 bytes).
// nullopt when it is larger, cannot be read completely, or is not a regular file.
std::optional<ProgramImage> LoadBinaryFile(const std::string& path);

}  // namespace qm
