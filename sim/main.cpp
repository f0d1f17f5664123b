// qm5786sim: a virtual QM5786 in boot mode on a pseudo-terminal.
#include <signal.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "sim/pty_server.h"

namespace {

std::atomic<bool> g_stop{false};
void OnSignal(int) {
  g_stop.store(true);
}

int Usage(const char* error = nullptr) {
  if (error) std::fprintf(stderr, "qm5786sim: %s\n", error);
  std::fputs(
      "usage: qm5786sim [--link PATH] [--no-pace] [--once] [--erase-ms N]\n"
      "                 [--dump-user-mat FILE] [--dump-user-boot-mat FILE]\n"
      "                 [--transcript FILE] [--no-announce] [--fault NAME[=VALUE]]...\n"
      "       qm5786sim --list-faults\n"
      "Prints the terminal's path as its first line, then serves one host session after\n"
      "another until interrupted.\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  qm::sim::ServerOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    if (arg == "--link") {
      const char* v = value();
      if (!v) return Usage("--link needs a path");
      options.link = v;
    } else if (arg == "--no-pace") {
      options.pace = false;
    } else if (arg == "--once") {
      options.once = true;
    } else if (arg == "--no-announce") {
      options.announce = false;
    } else if (arg == "--erase-ms") {
      const char* v = value();
      if (!v || !qm::sim::ParseFault(std::string("erase-ms=") + v, options.faults))
        return Usage("--erase-ms needs a number");
    } else if (arg == "--dump-user-mat" || arg == "--dump-user-boot-mat" || arg == "--transcript") {
      const char* v = value();
      if (!v) return Usage("a file name is missing");
      (arg == "--dump-user-mat"        ? options.dump_user_mat
       : arg == "--dump-user-boot-mat" ? options.dump_user_boot_mat
                                       : options.transcript) = v;
    } else if (arg == "--fault") {
      const char* v = value();
      if (!v || !qm::sim::ParseFault(v, options.faults))
        return Usage("unknown fault (see --list-faults)");
    } else if (arg == "--list-faults") {
      for (const auto& f : qm::sim::FaultExamples()) std::printf("%s\n", f.c_str());
      return 0;
    } else {
      return Usage(("unknown option " + arg).c_str());
    }
  }

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  int rc = qm::sim::RunServer(
      options, g_stop,
      [](const std::string& path) {
        std::printf("%s\n", path.c_str());
        std::fflush(stdout);
      },
      [](const std::string& warning) { std::fprintf(stderr, "qm5786sim: %s\n", warning.c_str()); },
      error);
  if (rc != 0) std::fprintf(stderr, "qm5786sim: %s\n", error.c_str());
  return rc;
}
