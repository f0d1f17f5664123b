/*
 * Queries the path's type, a failed query counting as not regular, then opens it in binary mode.
 */
#include "image/program_input.h"

#include <filesystem>

namespace qm {

InputFile OpenRegularFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  return InputFile(std::fopen(path.c_str(), "rb"));
}

}  // namespace qm
