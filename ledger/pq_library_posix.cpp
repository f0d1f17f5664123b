#include <dlfcn.h>

#include "ledger/pq_library.h"

namespace qm::ledger::pq_system {

std::shared_ptr<void> Open(const std::string& name, std::string& why) {
  // RTLD_NODELETE: the last close leaves the library in place (see pq_library.h).
  void* library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!library) {
    const char* said = ::dlerror();
    why = said ? said : "";
    return nullptr;
  }
  return std::shared_ptr<void>(library, [](void* opened) { ::dlclose(opened); });
}

void* Find(void* library, const char* symbol) {
  return ::dlsym(library, symbol);
}

const char* DefaultName() {
  return "libpq.so.5";
}

}  // namespace qm::ledger::pq_system
