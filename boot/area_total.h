// The arithmetic of a flash area's sum check: what the area adds up to after an erase and
// after programming an image into it in 128-byte records. Pure; all totals are modulo 2^32,
// as the device's 32-bit total is.
#pragma once

#include <cstdint>
#include <span>

namespace qm {

// The total of every byte, modulo 2^32.
std::uint32_t ByteTotal(std::span<const std::uint8_t> bytes);

// The bytes the records of an image of `length` bytes carry: whole records of 128 bytes, the
// last padded with 0xFF (0 for an empty image).
std::uint32_t RecordedLength(std::size_t length);

// True when an erased area's total can be one of bytes that are all 0xFF: a multiple of 0xFF.
bool IsErasedTotal(std::uint32_t total);

// The area's total once the image went out in records from address 0 onto an area whose total
// was `erased`: erased - 0xFF x (bytes in records) + (their sum, the 0xFF padding included).
std::uint32_t ProgrammedTotal(std::uint32_t erased, std::span<const std::uint8_t> image);

}  // namespace qm
