// libFuzzer target: the S-record reader (whole files and single records), the Intel HEX reader
// (whole files) and HexToInt.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include <vector>

#include "boot/hex_text.h"
#include "image/ihex_reader.h"
#include "image/program_image.h"
#include "image/srecord_reader.h"

namespace {

const std::string& ScratchFile() {
  // The initialiser runs once per process, so mkstemp makes one file and later inputs overwrite
  // it.
  static const std::string path = [] {
    char name[] = "/tmp/qm-fuzz-XXXXXX";
    int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    return std::string(name);
  }();
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // Eight digits fill 32 bits, so a value from a longer text would have lost digits.
  if (auto v = qm::HexToInt(text); v && text.size() > 8) __builtin_trap();
  static std::vector<std::uint8_t> image(qm::kImageSize);
  const std::span<std::uint8_t, qm::kImageSize> buffer(image.data(), qm::kImageSize);
  for (int n = 2; n <= 4; ++n) {
    // n is the number of address bytes, 2 to 4 for S1 to S3; the end lies one past the last byte,
    // so it may equal kImageSize.
    if (auto end = qm::StoreSRecord(text, n, buffer); end && *end > qm::kImageSize)
      __builtin_trap();
  }
  std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  // Closing flushes the bytes, which must be in the file before the readers open it by name.
  std::fclose(f);
  auto loaded = qm::LoadSRecordFile(ScratchFile()).image;
  if (loaded && (loaded->empty() || loaded->size() > qm::kImageSize)) __builtin_trap();
  auto hex = qm::LoadIntelHexFile(ScratchFile()).image;
  if (hex && (hex->empty() || hex->size() > qm::kImageSize)) __builtin_trap();
  return 0;
}
