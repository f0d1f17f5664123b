// A secret given in the ledger's location, in every form that once leaked, never shows in what
// qm5786cli prints (standard output with --json, standard error) or writes (its data and
// settings folders), whether it comes from --ledger, QM5786_LEDGER or the settings file; the
// job is refused before its port is opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli_run.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using test::ReadFile;
using test::SimProcess;
using test::TempDir;

constexpr std::string_view kSecret = "S3CR3T";

// Every file under `folder` that holds the secret.
std::vector<std::string> FilesWithTheSecret(const std::filesystem::path& folder) {
  std::vector<std::string> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error))
    if (entry.is_regular_file() &&
        ReadFile(entry.path().string()).find(kSecret) != std::string::npos)
      found.push_back(entry.path().string());
  return found;
}

// qm5786cli with `environment` on top of the test's own, both outputs collected.
test::CliOutput Cli(const std::filesystem::path& dir, const std::vector<std::string>& args,
                    const std::vector<std::string>& environment) {
  std::vector<std::string> argv = {QM_CLI};
  argv.insert(argv.end(), args.begin(), args.end());
  const std::string out = (dir / "out.txt").string();
  const std::string err = (dir / "err.txt").string();
  test::CliOutput run;
  {
    test::Child child(argv, out, err, environment);
    run.status = child.Wait();
  }
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  return run;
}

TEST(CliSecrets, NoFormOfASecretInTheLedgersLocationIsPrintedOrWritten) {
  // Each form with the refusal `ledger stats --ledger FORM` prints after "qm5786cli: " (with
  // libpq in the build; without it every URL is refused as not in the build).
  const std::string url =
      "cannot open the MAC ledger postgresql://(unreadable): the ledger URL "
      "cannot be read as a PostgreSQL URL: ";
  const std::string password =
      "the ledger URL holds a password; keep it in ~/.pgpass, "
      "PGPASSWORD or a service file instead";
  const std::string location =
      "--ledger: reads as a connection string or a URL that is not "
      "postgresql://, and is not shown (it may hold a password); name "
      "a file (./NAME for a relative one) or "
      "postgresql://USER@HOST[:PORT]/DB";
  const struct {
    std::string form;
    std::string refusal;
  } forms[] = {
      // A '/' in the password, and one that leaves the port a number.
      {"postgresql://qm5786:a/S3CR3T@localhost/ledger",
       url + "a port is not a number from 1 to 65535, or the ports do not match the hosts"},
      {"postgresql://qm5786:1/S3CR3T@localhost/ledger",
       url + "its database name holds ? & = @ / : # or a control character"},
      // An '@' in the password.
      {"postgresql://qm5786:p@S3CR3T@localhost/ledger",
       "cannot open the MAC ledger postgresql://(unreadable): " + password},
      // An encoded ':' in the user name.
      {"postgresql://qm5786%3AS3CR3T@localhost/ledger",
       "cannot open the MAC ledger postgresql://qm5786@localhost/ledger: " + password},
      {"postgresql://qm5786@localhost/ledger#S3CR3T",
       url + "it holds a '#' (a PostgreSQL URL has no fragment)"},
      {"postgresql://qm5786@localhost/led%3Fpassword=S3CR3T",
       url + "its database name holds ? & = @ / : # or a control character"},
      {"postgresql://qm5786@localhost/ledger?password=S3CR3T",
       "cannot open the MAC ledger postgresql://qm5786@localhost/ledger: " + password},
      // libpq's key/value string, a URL without its scheme, a misspelt scheme.
      {"host=/tmp password=S3CR3T", location},
      {"qm5786:S3CR3T@localhost/ledger", location},
      {"postgresql:/qm5786:S3CR3T@localhost/ledger", location},
  };
  enum class Source { Given, Environment, SettingsFile };
  TempDir dir;
  const std::string firmware = dir.Write("fw.bin", std::string(700, '\x5a'));
  const std::string transcript = (dir.path() / "t.txt").string();
  SimProcess sim({"--no-announce", "--transcript", transcript});
  for (const auto& [form, refusal] : forms) {
    for (const Source source : {Source::Given, Source::Environment, Source::SettingsFile}) {
      SCOPED_TRACE(form + " from " +
                   (source == Source::Given         ? "--ledger"
                    : source == Source::Environment ? "QM5786_LEDGER"
                                                    : "the settings file"));
      TempDir station;
      const std::filesystem::path config = station.path() / "config";
      std::vector<std::string> environment = {"XDG_DATA_HOME=" + (station.path() / "data").string(),
                                              "XDG_CONFIG_HOME=" + config.string()};
      if (source == Source::Environment) environment.push_back("QM5786_LEDGER=" + form);
      if (source == Source::SettingsFile) {
        std::filesystem::create_directories(config / "qm5786");
        station.Write("config/qm5786/config", "ledger = " + form + "\n");
      }
      std::vector<std::string> given;
      if (source == Source::Given) given = {"--ledger", form};
      auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), given.begin(), given.end());
        return args;
      };
      const std::vector<std::string> commands[] = {
          with({"ledger", "stats"}),
          with({"ledger", "sync"}),
          with({"mac", "--json", "--port", sim.port(), "--yes", "--next"}),
          with({"mac", "--json", "--port", sim.port(), "--yes", "12:34:56"}),
          // Runs unrecorded with a warning; the port does not exist.
          with({"write", "--json", "--port", (dir.path() / "no-port").string(), firmware}),
      };
      for (const std::vector<std::string>& args : commands) {
        SCOPED_TRACE(args[given.size()] + " " + args[given.size() + 1]);
        const test::CliOutput run = Cli(station.path(), args, environment);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.out.find(kSecret), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find(kSecret), std::string::npos) << run.err;
        EXPECT_TRUE(run.err.find("MAC ledger") != std::string::npos ||
                    run.err.find("reads as a connection string") != std::string::npos)
            << run.err;  // the refusal says why
#ifdef QM_TEST_POSTGRESQL
        if (source == Source::Given && args[given.size() + 1] == "stats") {
          EXPECT_EQ(run.err, "qm5786cli: " + refusal + "\n");
        }
#endif
      }
      EXPECT_EQ(FilesWithTheSecret(station.path() / "data"), std::vector<std::string>{});
    }
  }
  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_EQ(ReadFile(transcript), "");  // no job reached the device
}

}  // namespace
}  // namespace qm
