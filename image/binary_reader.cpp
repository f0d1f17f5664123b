#include "image/binary_reader.h"

#include <cstdio>

#include "image/program_input.h"

namespace qm {

ImageRead LoadBinaryFile(const std::string& path) {
  InputFile file = OpenRegularFile(path);
  if (!file) return Failed(ReadFault::NotOpened);
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return Failed(ReadFault::ReadError);
  long size = std::ftell(file.get());
  if (size < 0) return Failed(ReadFault::ReadError);
  if (size > kImageSize) return Failed(ReadFault::TooLarge);
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return Failed(ReadFault::ReadError);
  ProgramImage image(static_cast<std::size_t>(size));
  if (std::fread(image.data(), 1, image.size(), file.get()) < image.size())
    return Failed(ReadFault::ReadError);
  return {std::move(image), {}};
}

}  // namespace qm
