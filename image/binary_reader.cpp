/*
 * Measures the opened file by seeking to its end, then rewinds and reads it whole into an image of
 * that length.
 */
#include "image/binary_reader.h"

#include <cstdio>

#include "image/program_input.h"

namespace qm {

std::optional<ProgramImage> LoadBinaryFile(const std::string& path) {
  InputFile file = OpenRegularFile(path);
  if (!file) return std::nullopt;
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return std::nullopt;
  long size = std::ftell(file.get());
  // An empty file passes and gives an empty image, not nullopt.
  if (size < 0 || size > kImageSize) return std::nullopt;
  if (std::fseek(file.get(), 0, SEEK_SET) != 0) return std::nullopt;
  ProgramImage image(static_cast<std::size_t>(size));
  if (std::fread(image.data(), 1, image.size(), file.get()) < image.size()) return std::nullopt;
  return image;
}

}  // namespace qm
