// The command lines of qm5786cli and qm5786sim: help and version on stdout with exit 0, usage
// errors on stderr with exit 2, and the fault options listed from the device's own table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "qm_version.h"
#include "sim/faults.h"
#include "tests/test_util.h"

namespace qm {
namespace {

struct ProgramRun {
  int status;
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::string& program, std::vector<std::string> args) {
  test::TempDir dir;
  args.insert(args.begin(), program);
  std::string out = (dir.path() / "out.txt").string();
  std::string err = (dir.path() / "err.txt").string();
  test::Child child(args, out, err);
  int status = child.Wait(10000);
  return {status, test::ReadFile(out), test::ReadFile(err)};
}

struct Case {
  std::string program;
  std::vector<std::string> args;
  int status;
  std::string out_has;  // in stdout ("" : stdout empty)
  std::string err_has;  // in stderr ("" : stderr empty)
};

TEST(CommandLine, HelpVersionAndUsageErrors) {
  const std::string cli = QM_CLI;
  const std::string sim = QM_SIM;
  const Case cases[] = {
      {cli, {"--help"}, 0, "Usage: qm5786cli [OPTIONS] [SUBCOMMAND]", ""},
      {cli, {"image", "--help"}, 0, "Usage: qm5786cli image [OPTIONS] FILE", ""},
      {cli, {"ports", "--help"}, 0, "Usage: qm5786cli ports", ""},
      {cli, {"write", "--help"}, 0, "--port PORT ... REQUIRED", ""},  // repeatable
      {cli, {"write", "--help"}, 0, "--json", ""},
      {cli, {"mac", "--help"}, 0, "--yes", ""},
      {cli, {"mac", "--help"}, 0, "--json", ""},
      {cli,
       {"write", "--help"},
       0,
       "Accepted: 9600, 19200, 38400, 62500, 125000, 250000, 500000, auto",
       ""},
      {cli, {"mac", "--help"}, 0, "--bitrate N ...", ""},
      {cli, {"--version"}, 0, std::string("qm5786cli ") + QM_VERSION + "\n", ""},
      {cli, {}, 2, "", "qm5786cli: a command is required\nusage: qm5786cli image"},
      {cli, {"frobnicate"}, 2, "", "frobnicate\nusage: "},
      {cli, {"ports", "extra"}, 2, "", "extra\nusage: "},
      {cli, {"ports", "--long", "--json"}, 2, "", "excludes"},
      {cli, {"doctor", "--help"}, 0, "--port PORT", ""},
      {cli, {"doctor", "--port", ""}, 2, "", "--port: must not be empty\nusage: "},
      {cli, {"write", "--port"}, 2, "", "--port"},
      {cli, {"write", "--port", "", "fw.bin"}, 2, "", "--port: must not be empty\nusage: "},
      {cli, {"image", "a", "b"}, 2, "", "b\nusage: "},
      {cli, {"mac", "--port", "p", "--yes", "--bogus", "1:2:3"}, 2, "", "--bogus\nusage: "},
      {sim, {"--help"}, 0, "Usage: qm5786sim [OPTIONS]", ""},
      {sim, {"--version"}, 0, std::string("qm5786sim ") + QM_VERSION + "\n", ""},
      {sim, {"--fault", "nope"}, 2, "", "'nope' is not a fault option (see --list-faults)"},
      {sim, {"--fault", "hangup=0"}, 2, "", "'hangup=0' is not a fault option"},
      {sim, {"--erase-ms", "-1"}, 2, "", "'-1' is not a value of erase-ms"},
      {sim, {"--program-ms", "-1"}, 2, "", "--program-ms"},
      {sim, {"--program-ms", "x"}, 2, "", "--program-ms"},
      {sim, {"--bogus"}, 2, "", "--bogus\nusage: qm5786sim"},
  };
  for (const auto& c : cases) {
    std::string what = c.program.substr(c.program.rfind('/') + 1);
    for (const auto& a : c.args) what += " '" + a + "'";
    ProgramRun r = RunProgram(c.program, c.args);
    EXPECT_EQ(r.status, c.status) << what;
    if (c.out_has.empty())
      EXPECT_EQ(r.out, "") << what;
    else
      EXPECT_NE(r.out.find(c.out_has), std::string::npos) << what << "\n" << r.out;
    if (c.err_has.empty())
      EXPECT_EQ(r.err, "") << what;
    else
      EXPECT_NE(r.err.find(c.err_has), std::string::npos) << what << "\n" << r.err;
  }
}

using Options = std::set<std::string>;

// The options a --help lists (the first long name on each of its option lines) and its
// subcommands.
struct Help {
  Options options;
  std::vector<std::string> subcommands;
};
Help ReadHelp(const std::vector<std::string>& args) {
  std::vector<std::string> line_args = args;
  line_args.push_back("--help");
  const ProgramRun r = RunProgram(QM_CLI, line_args);
  EXPECT_EQ(r.status, 0) << r.err;
  Help help;
  std::istringstream in(r.out);
  const std::regex option(R"(^\s+(?:-\w,)?(--[a-z][a-z-]*))");
  const std::regex subcommand(R"(^\s+([a-z][a-z-]*)\s)");
  bool in_subcommands = false;
  for (std::string line; std::getline(in, line);) {
    std::smatch found;
    if (line.starts_with("Subcommands:")) in_subcommands = true;
    if (std::regex_search(line, found, option))
      help.options.insert(found[1]);
    else if (in_subcommands && std::regex_search(line, found, subcommand))
      help.subcommands.push_back(found[1]);
  }
  return help;
}

// Every --name in `text`.
Options OptionsIn(const std::string& text) {
  Options found;
  const std::regex option(R"(--[a-z][a-z-]*[a-z])");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option);
       it != std::sregex_iterator(); ++it)
    found.insert(it->str());
  return found;
}

// The text about each command in `text`: a block starts at each "qm5786cli" followed by a
// command's name (other blocks go to ""); a command's blocks are put one after another.
std::map<std::string, std::string> BlocksByCommand(const std::string& text) {
  std::map<std::string, std::string> blocks;
  const std::regex start(R"(qm5786cli\s([a-z]*))");
  std::string command;
  auto at = text.cbegin();
  for (auto it = std::sregex_iterator(text.begin(), text.end(), start);
       it != std::sregex_iterator(); ++it) {
    blocks[command] += std::string(at, (*it)[0].first);
    command = (*it)[1];
    at = (*it)[0].second;
  }
  blocks[command] += std::string(at, text.cend());
  return blocks;
}

// The options each command's blocks of `text` name.
std::map<std::string, Options> OptionsByCommand(const std::string& text) {
  std::map<std::string, Options> options;
  for (const auto& [name, block] : BlocksByCommand(text)) options[name] = OptionsIn(block);
  return options;
}

// The man page's synopsis and the usage lines after a usage error name, for each command, the
// options its --help (and its actions' --help) lists, and no others; every option the man page
// names anywhere is one that some --help lists.
TEST(CommandLine, ManPageAndUsageLinesNameTheOptionsOfTheHelp) {
  std::string man = test::ReadFile(QM_CLI_MAN_PAGE);
  for (std::size_t at; (at = man.find("\\-")) != std::string::npos;) man.replace(at, 2, "-");
  const std::size_t synopsis = man.find(".SH SYNOPSIS");
  ASSERT_NE(synopsis, std::string::npos);
  const std::string synopsis_text = man.substr(synopsis, man.find(".SH", synopsis + 1) - synopsis);
  const std::map<std::string, Options> in_man = OptionsByCommand(synopsis_text);
  const std::map<std::string, std::string> man_blocks = BlocksByCommand(synopsis_text);
  const ProgramRun usage_error = RunProgram(QM_CLI, {});
  ASSERT_EQ(usage_error.status, 2);
  const std::map<std::string, Options> in_usage = OptionsByCommand(usage_error.err);
  const std::map<std::string, std::string> usage_blocks = BlocksByCommand(usage_error.err);

  const Help top = ReadHelp({});
  ASSERT_FALSE(top.subcommands.empty());
  Options every = top.options;
  for (const std::string& command : top.subcommands) {
    SCOPED_TRACE(command);
    const Help help = ReadHelp({command});
    Options expected = help.options;
    for (const std::string& action : help.subcommands) {
      const Options more = ReadHelp({command, action}).options;
      expected.insert(more.begin(), more.end());
    }
    expected.erase("--help");  // every command has it; the synopsis says so once
    every.insert(expected.begin(), expected.end());
    ASSERT_TRUE(in_man.contains(command));
    EXPECT_EQ(in_man.at(command), expected);
    // Each action of the command is in the synopsis and the usage lines, as a word of its own.
    for (const std::string& action : help.subcommands) {
      const std::regex word("(^|[^-a-z])" + action + "([^-a-z]|$)");
      EXPECT_TRUE(std::regex_search(man_blocks.at(command), word)) << action;
      EXPECT_TRUE(std::regex_search(usage_blocks.at(command), word)) << action;
    }
    ASSERT_TRUE(in_usage.contains(command));
    EXPECT_EQ(in_usage.at(command), expected);
  }
  for (const std::string& option : OptionsIn(man)) EXPECT_TRUE(every.contains(option)) << option;
  for (const char* option : {"--help", "--version"}) {
    EXPECT_TRUE(in_man.at("").contains(option)) << option;
    EXPECT_TRUE(in_usage.at("").contains(option)) << option;
  }
}

TEST(CommandLine, ListFaultsPrintsEveryFaultOption) {
  ProgramRun r = RunProgram(QM_SIM, {"--list-faults"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, sim::FaultTable());
  std::size_t lines = 0;
  for (const auto& option : sim::FaultOptions()) {
    ++lines;
    const std::string synopsis = sim::FaultSynopsis(option);
    EXPECT_NE(("\n" + r.out).find("\n" + synopsis + " "), std::string::npos) << synopsis;
  }
  EXPECT_EQ(static_cast<std::size_t>(std::count(r.out.begin(), r.out.end(), '\n')), lines);
}

}  // namespace
}  // namespace qm
