/*
 * Gives the Linux answers for opening a module at run time: where the running program is, whether
 * a file exists, and the dlopen and dlsym calls. Failures come back as an empty path or null
 * pointer.
 */
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/serve_module.h"

namespace qm::cli::serve_system {

std::string ProgramPath(std::string& why) {
  std::string path(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
  // readlink cuts a long path without an error, so a result that fills the buffer counts as too
  // long.
  if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) {
    why = std::string("/proc/self/exe: ") + (length < 0 ? std::strerror(errno) : "too long");
    return {};
  }
  path.resize(static_cast<std::size_t>(length));
  return path;
}

bool Exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

void* Open(const std::string& path, std::string& why) {
  // Never closed: the server's libraries register exit handlers.
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!module) {
    const char* said = ::dlerror();
    why = said ? said : path;
  }
  return module;
}

void* Find(void* module, const char* symbol) {
  return ::dlsym(module, symbol);
}

}  // namespace qm::cli::serve_system
