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
// directory or a device is refused; opening one never blocks, and what is checked is the
// file actually opened (no window between a check and the open).
InputFile OpenRegularFile(const std::string& path);

}  // namespace qm
