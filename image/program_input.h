// Opening a program file for reading.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace qm {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Opens path for binary reading when it names a regular file; empty otherwise. A FIFO, a
// directory or a device is refused without being opened, so this never blocks.
InputFile OpenRegularFile(const std::string& path);

}  // namespace qm
