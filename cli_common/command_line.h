// What qm5786cli and qm5786sim share in parsing their command lines with CLI11: the exit
// statuses and where help and errors go.
#pragma once

#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace qm::cli {

// Prints a usage error: "<program>: <what is wrong>" and the usage lines, to stderr. Returns 2.
inline int UsageError(const CLI::App& app, std::string_view what, std::string_view usage) {
  std::fprintf(stderr, "%s: %.*s\n", app.get_name().c_str(), static_cast<int>(what.size()),
               what.data());
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return 2;
}

// Parses the command line. Returns the exit status when the program is to end here: 0 after
// printing the help or the version to stdout; 2 after a usage error, printed to stderr as
// "<program>: <what is wrong>" followed by the usage lines. Returns nullopt when the program
// goes on.
inline std::optional<int> ParseCommandLine(CLI::App& app, int argc, char** argv,
                                           std::string_view usage) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& done) {  // --help, --version, a listing option
    return app.exit(done);
  } catch (const CLI::ParseError& e) {
    return UsageError(app, e.what(), usage);
  }
  return std::nullopt;
}

// Refuses an empty value (a name, a path).
inline CLI::Validator NotEmpty(std::string_view message) {
  return CLI::Validator([message = std::string(message)](
                            std::string& value) { return value.empty() ? message : std::string(); },
                        "", "NOT_EMPTY");
}

}  // namespace qm::cli
