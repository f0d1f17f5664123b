// Who may reach ledger serve: the address it listens on and the token a request must bring.
#pragma once

#include <optional>
#include <string>

namespace qm::cli {

// Where to listen: host and port (0: any free port, printed once bound).
struct ListenAddress {
  std::string host;
  int port = 0;
};

// "127.0.0.1:8786", "0.0.0.0:0", "[::1]:8786"; nullopt for anything else.
std::optional<ListenAddress> ParseListen(const std::string& text);

// True for an address only this computer reaches (127.0.0.0/8, ::1, localhost).
bool IsLoopback(const std::string& host);

// The token in `path`: its first line, trimmed; nullopt with `why` when the file is not the
// user's own, is readable or writable by others, a link, or holds no token.
std::optional<std::string> ReadTokenFile(const std::string& path, std::string& why);

}  // namespace qm::cli
