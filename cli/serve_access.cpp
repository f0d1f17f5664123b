/*
 * Splits a listen address into host and port, tells loopback hosts from others, and reads the
 * token from a file after checking the file's owner and mode. Bad input gives nullopt rather than
 * an exception.
 */
#include "cli/serve_access.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "ledger/own_files.h"

namespace qm::cli {

std::optional<ListenAddress> ParseListen(const std::string& text) {
  // The last colon is the separator, since an IPv6 host has colons of its own: "[::1]:8786" gives
  // "[::1]", then "::1" without its brackets, and 8786.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
  std::string host = text.substr(0, colon);
  if (host.front() == '[') {
    if (host.size() < 3 || host.back() != ']') return std::nullopt;
    host = host.substr(1, host.size() - 2);
  }
  const std::string port = text.substr(colon + 1);
  // Five digits at most keep stoi within int; 99999 gets through here and fails the range check
  // below.
  if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const int number = std::stoi(port);
  if (number > 65535) return std::nullopt;
  return ListenAddress{host, number};
}

bool IsLoopback(const std::string& host) {
  return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

std::optional<std::string> ReadTokenFile(const std::string& path, std::string& why) {
#ifndef _WIN32
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) {
    why = "cannot be read";
    return std::nullopt;
  }
#endif
  if (const std::optional<ledger::Why> fault = ledger::ForeignFileFault(path)) {
    why = "not a file of this user's own that others cannot change";
    return std::nullopt;
  }
#ifndef _WIN32
  // Any group or other bit refuses the file: 0640 fails, 0600 passes.
  if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    why = "others may read it (chmod 600)";
    return std::nullopt;
  }
#endif
  std::ifstream in(path, std::ios::binary);
  std::string token((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  token = token.substr(0, token.find('\n'));
  while (!token.empty() && (token.back() == '\r' || token.back() == ' ' || token.back() == '\t'))
    token.pop_back();
  if (token.empty()) {
    why = "holds no token";
    return std::nullopt;
  }
  return token;
}

}  // namespace qm::cli
