// Raw binary image reader.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

// Reads the regular file at path into ImageBuffer from index 0 (bytes beyond it keep what an
// earlier load left). Returns its size, 0 to 524,288; -1 when it is larger, cannot be read
// completely, or is not a regular file.
std::int32_t LoadBinaryFile(const std::string& path);

}  // namespace qm
