// Where the MAC ledger is: --ledger, else QM5786_LEDGER, else the settings file's last
// `ledger` line, else the default file; and the settings file's faults.
#include "ledger/ledger_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "tests/test_util.h"

namespace qm::ledger {
namespace {

using test::ScopedVariable;
using test::TempDir;

struct Case {
  const char* name;
  std::string given;
  std::optional<std::string> environment;  // QM5786_LEDGER; nullopt: unset
  std::optional<std::string> config;       // the settings file; nullopt: none
  std::string location;
  LedgerSource source;
  std::string error;  // after the settings file's path; empty: none
};

TEST(LedgerLocation, GivenBeatsEnvironmentBeatsSettingsFile) {
  const std::string ledger_line = "ledger = /srv/from-config.sqlite\n";
  const Case cases[] = {
      {"given", "/given.sqlite", "/env.sqlite", ledger_line, "/given.sqlite", LedgerSource::Given,
       ""},
      {"environment", "", "/env.sqlite", ledger_line, "/env.sqlite", LedgerSource::Environment, ""},
      {"empty environment", "", "", ledger_line, "/srv/from-config.sqlite",
       LedgerSource::ConfigFile, ""},
      {"settings file", "", std::nullopt, ledger_line, "/srv/from-config.sqlite",
       LedgerSource::ConfigFile, ""},
      {"nothing", "", std::nullopt, std::nullopt, "", LedgerSource::Default, ""},
      {"no ledger line", "", std::nullopt, "# only a comment\n\ncolour = red\n", "",
       LedgerSource::Default, ""},
      {"comments, blanks, other keys, no spaces, last wins", "", std::nullopt,
       "# ledger = /commented.sqlite\n"
       "\n"
       "   \t\n"
       "ledger=/first.sqlite\n"
       "ledgers = /other-key.sqlite\n"
       "station = bench-1\n"
       "  ledger   =   postgresql://ann@db.example:5433/line?sslmode=require  \r\n"
       "  # ledger = /indented-comment.sqlite\n",
       "postgresql://ann@db.example:5433/line?sslmode=require", LedgerSource::ConfigFile, ""},
      {"ledger line without =", "", std::nullopt,
       "# settings\nledger = /fine.sqlite\n\nledger /no-equals.sqlite\n", "", LedgerSource::Default,
       ":4: the ledger line has no '=' (ledger = FILE or URL)"},
      {"ledger line with a colon", "", std::nullopt, "ledger: /x.sqlite\n", "",
       LedgerSource::Default, ":1: the ledger line has no '=' (ledger = FILE or URL)"},
      {"ledger line without a value", "", std::nullopt, "colour = red\nledger =  \n", "",
       LedgerSource::Default, ":2: the ledger line names no ledger"},
      // A broken settings file does not matter when the ledger is named before it.
      {"given over a broken file", "/given.sqlite", std::nullopt, "ledger\n", "/given.sqlite",
       LedgerSource::Given, ""},
      {"environment over a broken file", "", "/env.sqlite", "ledger\n", "/env.sqlite",
       LedgerSource::Environment, ""},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "qm5786" / "config";
    if (c.config) {
      std::filesystem::create_directories(file.parent_path());
      dir.Write("qm5786/config", *c.config);
    }
    ScopedVariable config_home("XDG_CONFIG_HOME", dir.path().string());
    ScopedVariable environment("QM5786_LEDGER", c.environment);
    const LedgerLocation chosen = ChooseLedgerLocation(c.given);
    EXPECT_EQ(chosen.location, c.location) << c.name;
    EXPECT_EQ(chosen.source, c.source) << c.name;
    EXPECT_EQ(chosen.error, c.error.empty() ? "" : file.string() + c.error) << c.name;
    EXPECT_EQ(chosen.chosen(), c.source != LedgerSource::Default) << c.name;
    if (c.source == LedgerSource::ConfigFile || c.source == LedgerSource::Default) {
      EXPECT_EQ(chosen.config_path, file.string()) << c.name;  // the file that was read
    }
  }
}

// XDG_CONFIG_HOME counts only when absolute; otherwise the file is under HOME's .config.
TEST(LedgerLocation, SettingsFileFolder) {
  TempDir home;
  std::filesystem::create_directories(home.path() / ".config" / "qm5786");
  home.Write(".config/qm5786/config", "ledger = /from-home.sqlite\n");
  ScopedVariable no_environment("QM5786_LEDGER", std::nullopt);
  ScopedVariable home_variable("HOME", home.path().string());
  for (const std::optional<std::string>& config_home :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/config")}) {
    ScopedVariable variable("XDG_CONFIG_HOME", config_home);
    const LedgerLocation chosen = ChooseLedgerLocation("");
    EXPECT_EQ(chosen.location, "/from-home.sqlite") << config_home.value_or("(unset)");
    EXPECT_EQ(chosen.config_path, (home.path() / ".config" / "qm5786" / "config").string());
  }
  ScopedVariable no_home("HOME", std::nullopt);
  ScopedVariable no_config_home("XDG_CONFIG_HOME", std::nullopt);
  const LedgerLocation nowhere = ChooseLedgerLocation("");
  EXPECT_EQ(nowhere.source, LedgerSource::Default);
  EXPECT_EQ(nowhere.error, "");
}

// A settings file that is there but cannot be read is a fault, not an empty file.
TEST(LedgerLocation, UnreadableSettingsFileIsAFault) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "qm5786" / "config";
  std::filesystem::create_directories(file);  // a folder where the file should be
  ScopedVariable config_home("XDG_CONFIG_HOME", dir.path().string());
  ScopedVariable no_environment("QM5786_LEDGER", std::nullopt);
  const LedgerLocation chosen = ChooseLedgerLocation("");
  EXPECT_EQ(chosen.error, "cannot read the settings file " + file.string() + ": not a file");
  EXPECT_EQ(chosen.location, "");
}

}  // namespace
}  // namespace qm::ledger
