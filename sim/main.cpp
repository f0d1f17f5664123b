// qm5786sim: a virtual QM5786 in boot mode on a pseudo-terminal.
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "cli_common/command_line.h"
#include "qm_version.h"
#include "sim/pty_server.h"

namespace {

// Set by the signal handler and read by RunServer's loop at the top of each pass. The loop waits
// at most 20 ms at a time, so a signal that arrives just before a wait is still noticed soon.
std::atomic<bool> g_stop{false};
void OnSignal(int) {
  g_stop.store(true);
}

// Accepts a value that the fault option `name` takes ("" for a whole NAME[=VALUE]).
CLI::Validator FaultCheck(std::string name) {
  // CLI11 takes an empty string as acceptance and other text as the error message. The name is
  // captured by copy because the validator outlives this call.
  return CLI::Validator(
      [name](std::string& value) {
        // The parse runs on a throwaway object, so checking a value changes no real setting.
        qm::sim::Faults scratch;
        std::string option = name.empty() ? value : name + "=" + value;
        if (qm::sim::ParseFault(option, scratch)) return std::string();
        return name.empty() ? "'" + value + "' is not a fault option (see --list-faults)"
                            : "'" + value + "' is not a value of " + name + " (see --list-faults)";
      },
      "", "FAULT");
}

}  // namespace

int main(int argc, char** argv) {
  qm::sim::ServerOptions options;
  // Kept as text so that ParseFault both checks and applies it, under the same rules as --fault
  // erase-ms=N. Empty means the option was not given.
  std::string erase_ms;
  int program_ms = 0;
  bool no_pace = false;
  bool no_announce = false;
  std::vector<std::string> faults;

  CLI::App app(
      "A virtual QM5786 in boot mode on a new pseudo-terminal. Prints the terminal's path as "
      "its first line, then serves one host session after another until interrupted (SIGINT, "
      "SIGTERM).",
      "qm5786sim");
  app.set_version_flag("--version", std::string("qm5786sim ") + QM_VERSION);
  app.add_option("--link", options.link,
                 "Also make PATH a symbolic link to the terminal (only where nothing exists or "
                 "where an earlier link of this user to a terminal that is gone stands)")
      ->type_name("PATH")
      ->check(qm::cli::NotEmpty("must not be empty"));
  app.add_flag("--no-pace", no_pace,
               "Answer at once instead of at the line's rate (9,600 bit/s, or the one the host "
               "selected) in both directions");
  app.add_flag("--once", options.once, "Stop after the first session");
  app.add_option("--erase-ms", erase_ms, "The erase takes N ms (default 1000)")
      ->type_name("N")
      ->check(FaultCheck("erase-ms"));
  // The pointer is kept to ask later whether the option was given: 0 is a valid time, so the value
  // alone cannot tell.
  auto* program = app.add_option("--program-ms", program_ms,
                                 "Programming one 128-byte record takes N ms (default 2)")
                      ->type_name("N")
                      ->check(CLI::Range(0, 60000));
  app.add_option("--dump-user-mat", options.dump_user_mat,
                 "Write the user MAT to FILE whenever a session ends")
      ->type_name("FILE");
  app.add_option("--dump-user-boot-mat", options.dump_user_boot_mat,
                 "Write the user boot MAT to FILE whenever a session ends")
      ->type_name("FILE");
  app.add_option("--transcript", options.transcript,
                 "Write what the device received and answered to FILE whenever a session ends")
      ->type_name("FILE");
  app.add_option("--wire-report", options.wire_report,
                 "Write the bytes on the line at each rate and the device's declared time to "
                 "FILE whenever a session ends")
      ->type_name("FILE");
  app.add_flag("--no-announce", no_announce,
               "Stay out of the port list of qm5786cli ports and the writer");
  app.add_option("--fault", faults, "Misbehave on purpose; may be given more than once")
      ->type_name("NAME[=VALUE]")
      ->check(FaultCheck(""));
  app.add_flag_callback(
      "--list-faults",
      [] {
        std::fputs(qm::sim::FaultTable().c_str(), stdout);
        // Leaves CLI11's parsing through its success exception, which carries exit code 0.
        throw CLI::Success();
      },
      "Print every fault option: what it does and an example");

  if (auto status = qm::cli::ParseCommandLine(app, argc, argv, qm::cli::UsageLines(app)))
    return *status;
  options.pace = !no_pace;
  options.announce = !no_announce;
  if (program->count() > 0) options.program_time = std::chrono::milliseconds(program_ms);
  // Applied before the --fault options, so these win: --erase-ms 500 with --fault erase-ms=20000
  // gives 20000. The results can be ignored because FaultCheck has already accepted the same
  // strings.
  if (!erase_ms.empty()) qm::sim::ParseFault("erase-ms=" + erase_ms, options.faults);
  // Command-line order matters, as a later fault overwrites an earlier one that uses the same
  // field.
  for (const auto& fault : faults) qm::sim::ParseFault(fault, options.faults);

  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // Writing to a pipe whose reader has gone, such as stdout, then fails with an error instead of
  // killing the process.
  signal(SIGPIPE, SIG_IGN);

  std::string error;
  // Blocks until a stop is requested, the first session ends under --once, or a terminal cannot be
  // opened, which gives 1. The server keeps references to the options and both callbacks; the
  // temporaries made here live until the call returns.
  int rc = qm::sim::RunServer(
      options, g_stop,
      [](const std::string& path) {
        std::printf("%s\n", path.c_str());
        // Stdout is usually fully buffered when piped, so without the flush a program waiting for
        // the path would not see it while the server runs. The callback runs again with a new path
        // after a simulated hang-up.
        std::fflush(stdout);
      },
      [](const std::string& warning) { std::fprintf(stderr, "qm5786sim: %s\n", warning.c_str()); },
      error);
  if (rc != 0) std::fprintf(stderr, "qm5786sim: %s\n", error.c_str());
  return rc;
}
