// Intel HEX reader.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "image/program_image.h"
#include "image/read_failure.h"
#include "serial/cancel.h"

namespace qm {

// True when the upper-cased name's extension (from its last ".") is ".HEX", ".IHEX" or ".IHX".
bool IsIntelHexName(std::string_view upper_name);

// Loads the Intel HEX file at path into a buffer filled with 0xFF. Reads data (00), end of file
// (01), extended segment address (02) and extended linear address (04) records; start address
// records (03, 05) are checked and skipped. Every line up to the end record must be one whole
// record (":", hex pairs, a checksum that makes the bytes sum to 0; a CR before the line end is
// dropped); nothing after the end record is read. Gives the image up to the highest data byte
// plus one; none when the file cannot be read, is not a regular file, holds a line that is not
// such a record, a record of another type, data at or beyond 0x80000 (the failure names the
// line), no end record, or no data byte.
ImageRead LoadIntelHexFile(const std::string& path);

}  // namespace qm
