// libFuzzer target: the S-record reader (whole files and single records) and HexToInt.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "feedback/recording_feedback.h"
#include "image/hex_text.h"
#include "image/image_buffer.h"
#include "image/srecord_reader.h"

namespace {

class NoFeedback : public qm::RecordingFeedback {
 public:
  void ProcessEvents() override {}
};

const std::string& ScratchFile() {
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
  if (auto v = qm::HexToInt(text); v && text.size() > 8) __builtin_trap();
  for (int n = 2; n <= 4; ++n) {
    if (auto end = qm::StoreSRecord(text, n); end && *end > qm::kImageSize) __builtin_trap();
  }
  std::FILE* f = std::fopen(ScratchFile().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  NoFeedback feedback;
  std::int32_t length = qm::LoadSRecordFile(ScratchFile(), feedback);
  if (length == 0 || length < -1 || length > qm::kImageSize) __builtin_trap();
  return 0;
}
