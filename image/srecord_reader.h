// Motorola S-record reader.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "image/program_image.h"
#include "image/read_failure.h"
#include "serial/cancel.h"

namespace qm {

// True when the name's extension (from its last ".", or the whole name without one) is ".S",
// ".MOT", ".SREC", ".S19", ".S28" or ".S37". The caller passes the name upper-cased.
bool IsSRecordName(std::string_view upper_name);

// Stores one data record (S1: n = 2, S2: n = 3, S3: n = 4) into the image buffer (indexed by
// address). Fields that run past the line are cut; the checksum is not read. Returns the record's
// end (address plus data bytes), or nullopt when a field does not parse, the count is 0, the end
// lies beyond 0x80000, or the record carries data below address 0. A failed record stores nothing;
// `fault`, when given, receives why it failed.
std::optional<std::int64_t> StoreSRecord(std::string_view line, int n,
                                         std::span<std::uint8_t, kImageSize> buffer,
                                         ReadFault* fault = nullptr);

// Loads the S-record file at path into a buffer filled with 0xFF. Gives the image up to the
// largest record end (ImageLength); none when the file cannot be read, is not a regular file,
// has a malformed line before its end record (the failure names the line) or stores no data byte.
ImageRead LoadSRecordFile(const std::string& path);

}  // namespace qm
