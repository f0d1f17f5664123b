#include "image/binary_reader.h"

#include <cstdio>

#include "image/image_buffer.h"
#include "image/program_input.h"

namespace qm {

std::int32_t LoadBinaryFile(const std::string& path) {
  InputFile file = OpenRegularFile(path);
  if (!file) return -1;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return -1;
  long size = std::ftell(file.get());
  if (size < 0 || size > kImageSize) return -1;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return -1;
  std::size_t got = std::fread(ImageBuffer.data(), 1, static_cast<std::size_t>(size), file.get());
  if (got < static_cast<std::size_t>(size)) return -1;
  return static_cast<std::int32_t>(size);
}

}  // namespace qm
