// Motorola S-record reader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "feedback/feedback.h"

namespace qm {

// True when the name's extension (from its last ".", or the whole name without one) is ".S"
// or ".MOT". The caller passes the name upper-cased.
bool IsSRecordName(std::string_view upper_name);

// Stores one data record (S1: n = 2, S2: n = 3, S3: n = 4) into ImageBuffer. Fields that run
// past the line are cut; the checksum is not read. Returns the record's end (address plus data
// bytes), or nullopt when a field does not parse, the count is 0, the end lies beyond 0x80000,
// or the record carries data below address 0. A failed record stores nothing.
std::optional<std::int64_t> StoreSRecord(std::string_view line, int n);

// Fills ImageBuffer with 0xFF and loads the S-record file at path. Pumps events after every
// line. Returns the largest record end (ImageLength), or -1 when the file cannot be read, is
// not a regular file, has a malformed line before its end record or stores no data byte.
std::int32_t LoadSRecordFile(const std::string& path, Feedback& feedback);

}  // namespace qm
