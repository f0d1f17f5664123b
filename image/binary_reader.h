// Raw binary image reader.
#pragma once

#include <optional>
#include <string>

#include "image/program_image.h"
#include "image/read_failure.h"

namespace qm {

// The regular file at path, byte for byte, as an image of its size (0 to 524,288 bytes).
// None when it is larger (TooLarge), cannot be read completely, or is not a regular file.
ImageRead LoadBinaryFile(const std::string& path);

}  // namespace qm
