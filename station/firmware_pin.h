// The program file a station file pins (`sha256 = HEX`): the SHA-256 of the file's bytes, as
// sha256sum prints it, that the write job's file must still have when slots start.
#pragma once

#include <string>
#include <string_view>

namespace qm::station {

// 64 hex digits, either case.
bool ValidSha256(std::string_view hex);

struct FirmwareDigest {
  std::string hex;  // 64 lower-case hex digits; empty when the file could not be read
  std::string why;  // the system's words when it could not
};

// The SHA-256 of the bytes of the file at `path`. Never throws.
FirmwareDigest FileSha256(const std::string& path);

// True when the file at `path` has the digest `pinned` (either case). Never throws.
bool MatchesPin(const std::string& path, std::string_view pinned, std::string* actual = nullptr);

}  // namespace qm::station
