// Opening a program file on POSIX: open first, then judge what was opened.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "image/program_input.h"

namespace qm {

InputFile OpenRegularFile(const std::string& path) {
  // O_NONBLOCK: a FIFO put in the file's place opens at once instead of waiting for a writer;
  // it is then refused like any other file that is not regular. Symbolic links are followed:
  // a link to a firmware file is a normal way to name it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return InputFile(file);
}

}  // namespace qm
