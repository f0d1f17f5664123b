// What qm5786cli and qm5786sim share in parsing their command lines with CLI11: the exit
// statuses and where help and errors go.
#pragma once

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::cli {

namespace usage_detail {

// One option as the usage lines show it: "--port PORT...", "[--json]", "FILE".
inline std::string OptionUsage(const CLI::Option& option) {
  std::string shown;
  if (option.get_positional()) {
    shown = option.get_name(true);
  } else {
    shown = "--" + option.get_lnames().front();
    // The type name, without what a check adds after it (":INT in [0 - 60000]").
    std::string type = option.get_type_name();
    for (std::size_t colon = type.find(':'); colon != std::string::npos;
         colon = type.find(':', colon + 1))
      if (type.find(' ', colon) != std::string::npos) {
        type.erase(colon);
        break;
      }
    if (option.get_type_size() != 0 && !type.empty()) shown += " " + type;
  }
  if (option.get_expected_max() > 1 || option.get_items_expected_max() > 1) shown += "...";
  return option.get_required() ? shown : "[" + shown + "]";
}

// The usage words of `command`'s options (positionals last), leaving out those named in `shown`
// (an outer command's), which it extends.
inline std::vector<std::string> OptionWords(const CLI::App& command,
                                            std::vector<std::string>& shown) {
  std::vector<std::string> named, positional;
  for (const CLI::Option* option : command.get_options()) {
    if (option == command.get_help_ptr() || option == command.get_version_ptr() ||
        option->get_group().empty())
      continue;
    const std::string key = option->get_name(true, true);
    if (std::find(shown.begin(), shown.end(), key) != shown.end()) continue;
    shown.push_back(key);
    (option->get_positional() ? positional : named).push_back(OptionUsage(*option));
  }
  named.insert(named.end(), positional.begin(), positional.end());
  return named;
}

// `lead` and the words, folded into lines of at most 96 characters under the first word.
inline std::string Folded(const std::string& lead, const std::vector<std::string>& words) {
  std::string out;
  std::string line = lead + words.front();
  const std::size_t indent = line.size() + 1;
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (line.size() + 1 + words[i].size() > 96 && line.size() > indent) {
      out += line + "\n";
      line = std::string(indent - 1, ' ');
    }
    line += " " + words[i];
  }
  return out + line + "\n";
}

// Adds the usage lines of `command`, named by `words` (the program's name, the commands'
// names and their options so far): one line, or one for each of its subcommands.
inline void AddUsageLines(const CLI::App& command, std::vector<std::string> words,
                          std::vector<std::string> shown, std::string& out) {
  for (std::string& word : OptionWords(command, shown)) words.push_back(std::move(word));
  const auto actions = command.get_subcommands([](const CLI::App*) { return true; });
  if (actions.empty()) {
    out += Folded(out.empty() ? "usage: " : "       ", words);
    return;
  }
  for (const CLI::App* action : actions) {
    std::vector<std::string> more = words;
    more.push_back(action->get_name());
    AddUsageLines(*action, more, shown, out);
  }
}

}  // namespace usage_detail

// The usage lines, made from the app's own definitions: a line for each command (for each
// action of a command that takes one) with its options, then how to ask for help and the
// version.
inline std::string UsageLines(const CLI::App& app) {
  std::string out;
  const auto commands = app.get_subcommands([](const CLI::App*) { return true; });
  if (commands.empty()) usage_detail::AddUsageLines(app, {app.get_name()}, {}, out);
  for (const CLI::App* command : commands)
    usage_detail::AddUsageLines(*command, {app.get_name(), command->get_name()}, {}, out);
  out += std::string(out.empty() ? "usage: " : "       ") + app.get_name() +
         (commands.empty() ? "" : " [COMMAND]") + " --help";
  if (app.get_version_ptr() != nullptr) out += " | --version";
  return out + "\n";
}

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
