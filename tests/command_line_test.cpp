// The command lines of qm5786cli and qm5786sim: help and version on stdout with exit 0, usage
// errors on stderr with exit 2, and the fault options listed from the device's own table.
#include <gtest/gtest.h>

#include <algorithm>

#include "qm_version.h"
#include "sim/faults.h"
#include "tests/test_util.h"

namespace qm {
namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome RunProgram(const std::string& program, std::vector<std::string> args) {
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
      {cli, {"write", "--help"}, 0, "Accepted: 9600, 19200, 38400", ""},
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
    Outcome r = RunProgram(c.program, c.args);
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

TEST(CommandLine, ListFaultsPrintsEveryFaultOption) {
  Outcome r = RunProgram(QM_SIM, {"--list-faults"});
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
