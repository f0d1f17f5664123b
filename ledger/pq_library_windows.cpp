/*
 * Opens a DLL by name through the Win32 loader, hands out a counted handle whose last release
 * gives the load back, and looks up exports in it by name.
 */
#include <windows.h>

#include "ledger/pq_library.h"

namespace qm::ledger::pq_system {

namespace {

// The system's message for `code`, on one line.
std::string SystemWords(DWORD code) {
  char* text = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address through the cast
  // `&text`, so it must go back through LocalFree.
  const DWORD length = ::FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
  // A length of 0 means no message was found: code 126 then reads "error 126", and `text` stays
  // null, which LocalFree accepts.
  std::string words = length ? std::string(text, length) : "error " + std::to_string(code);
  ::LocalFree(text);
  // System messages usually end in "\r\n", which would break the line `why` is shown on.
  while (!words.empty() && (words.back() == '\n' || words.back() == '\r' || words.back() == ' '))
    words.pop_back();
  return words;
}

}  // namespace

std::shared_ptr<void> Open(const std::string& name, std::string& why) {
  HMODULE library = ::LoadLibraryA(name.c_str());
  if (!library) {
    why = name + ": " + SystemWords(::GetLastError());
    return nullptr;
  }
  // Pinned: the last FreeLibrary leaves it in place (see pq_library.h).
  HMODULE pinned = nullptr;
  ::GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, name.c_str(), &pinned);
  return std::shared_ptr<void>(library,
                               [](void* opened) { ::FreeLibrary(static_cast<HMODULE>(opened)); });
}

void* Find(void* library, const char* symbol) {
  return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), symbol));
}

const char* DefaultName() {
  return "libpq.dll";
}

}  // namespace qm::ledger::pq_system
