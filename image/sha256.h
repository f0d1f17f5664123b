// SHA-256 of a byte string, for telling which image went to a device.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace qm {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Feeds bytes in any number of pieces; Finish gives the digest of all of them.
class Sha256 {
 public:
  Sha256();
  void Update(std::span<const std::uint8_t> bytes);
  Sha256Digest Finish();

 private:
  void Block(const std::uint8_t* block);

  std::array<std::uint32_t, 8> state_;
  std::array<std::uint8_t, 64> pending_{};
  std::size_t pending_size_ = 0;
  std::uint64_t total_bytes_ = 0;
};

// The digest of the bytes as 64 lower-case hex digits (as sha256sum prints it).
std::string Sha256Hex(std::span<const std::uint8_t> bytes);

}  // namespace qm
