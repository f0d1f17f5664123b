#include "station/firmware_pin.h"

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "image/sha256.h"

namespace qm::station {

bool ValidSha256(std::string_view hex) {
  if (hex.size() != 64) return false;
  for (const char c : hex)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

FirmwareDigest FileSha256(const std::string& path) {
  errno = 0;
  std::ifstream file(path, std::ios::binary);
  if (!file) return {{}, std::generic_category().message(errno ? errno : ENOENT)};
  const std::vector<char> bytes{std::istreambuf_iterator<char>(file), {}};
  if (file.bad()) return {{}, std::generic_category().message(errno ? errno : EIO)};
  return {Sha256Hex({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}), {}};
}

bool MatchesPin(const std::string& path, std::string_view pinned, std::string* actual) {
  const FirmwareDigest digest = FileSha256(path);
  if (actual) *actual = digest.hex.empty() ? digest.why : digest.hex;
  if (digest.hex.empty() || pinned.size() != digest.hex.size()) return false;
  for (std::size_t i = 0; i < pinned.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(pinned[i])) != digest.hex[i]) return false;
  return true;
}

}  // namespace qm::station
