// Why a program file did not read: what is wrong and on which line, for the operator's reason
// line. The readers find it; feedback/read_failure_texts.h words it.
#pragma once

#include <cstdint>
#include <optional>

#include "image/program_image.h"

namespace qm {

enum class ReadFault : std::uint8_t {
  None,
  NotOpened,    // missing, not a regular file, or not readable by this user
  ReadError,    // the system failed a read part-way through the file
  TooLarge,     // a raw binary file larger than the image can be
  NotARecord,   // a line that does not start as a record ("S", or ":" in Intel HEX)
  UnknownType,  // a record type the reader does not know
  CutShort,     // the line ends before a field of the record
  NotHex,       // a character that is not a hex digit where the record needs one
  OddDigits,    // Intel HEX: the digits do not pair up into bytes
  TooLong,      // Intel HEX: longer than any record can be
  BadCount,     // the byte count does not fit the line or the record's type (or is 0)
  BadChecksum,  // Intel HEX: the bytes do not sum to 0
  BeyondImage,  // data outside the image, at or beyond 0x80000 (or below 0)
  NoEndRecord,  // Intel HEX: the file ends without its end record
  NoData,       // no record stored a data byte
};

// What is wrong, and the line it was found on (1 for the first; 0 for the file as a whole).
struct ReadFailure {
  ReadFault fault = ReadFault::None;
  std::int64_t line = 0;
  friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
};

// What a reader gives: the image, or nullopt and why not.
struct ImageRead {
  std::optional<ProgramImage> image;
  ReadFailure failure;  // None when the image was read
};

// The failure as a reader's result.
inline ImageRead Failed(ReadFault fault, std::int64_t line = 0) {
  return {std::nullopt, {fault, line}};
}

}  // namespace qm
