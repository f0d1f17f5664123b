// Where the MAC ledger is: --ledger, else QM5786_LEDGER, else the settings file's last
// `ledger` line (or `ledger = none`), else the default file; and the faults of the environment
// and the settings file, with the file and line.
#include "ledger/ledger_location.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "feedback/ledger_texts.h"
#include "tests/test_util.h"

namespace qm::ledger {
namespace {

using test::ScopedVariable;
using test::TempDir;

// The tests drive ChooseLedgerLocation through the process environment and settings files written
// to temporary folders, and compare the chosen ledger, its source and the fault text exactly. A
// table of cases covers which source wins and how each value is read or refused, and one loop sets
// up and checks every row. Two further tests cover the folder the settings file is looked for in
// and a settings path that cannot be read. The function reads the variables during the call, so
// each test sets them, and writes the file, before calling it.
struct Case {
  const char* name;
  std::string given;
  std::optional<std::string> environment;  // QM5786_LEDGER; nullopt: unset
  std::optional<std::string> config;       // the settings file; nullopt: none
  std::string location;
  LedgerSource source;
  std::string error;  // after the settings file's path (or whole, starting with "QM5786");
                      // empty: none
  bool none = false;  // the settings file says `ledger = none`
};

// Both texts start with ": " because a row puts the origin in front, such as "--ledger" or ":1".
// They hold no part of the refused value, so the exact comparison of the fault text also proves
// that the password in the row does not appear in it.
const std::string kNotALocation =
    ": reads as a connection string or a URL that is not postgresql://, and is not shown (it may "
    "hold a password); name a file (./NAME for a relative one) or "
    "postgresql://USER@HOST[:PORT]/DB";
// The same from QM5786_LEDGER or the settings file, which take no relative path.
const std::string kNotALocationAbsolute =
    ": reads as a connection string or a URL that is not postgresql://, and is not shown (it may "
    "hold a password); name a file by its absolute path or postgresql://USER@HOST[:PORT]/DB";

// Every faulty row expects an empty location. A fault of --ledger or of the environment keeps its
// own source, but a fault in the settings file expects LedgerSource::Default, not ConfigFile.
TEST(LedgerLocation, GivenBeatsEnvironmentBeatsSettingsFile) {
  // A valid settings file for rows where an earlier source must decide. If a blank or relative
  // QM5786_LEDGER were skipped instead of refused, /srv/from-config.sqlite would turn up as the
  // location and the row would fail.
  const std::string ledger_line = "ledger = /srv/from-config.sqlite\n";
  // A relative --ledger path is joined to the working folder as it stands, without tidying:
  // "./ab:c.sqlite" becomes cwd + "/./ab:c.sqlite".
  const std::string cwd = std::filesystem::current_path().string();
  // Line numbers in the expected faults count comments and blank lines too: in "ledger line
  // without =", the bad line comes after a comment, a good ledger line and a blank one, hence
  // ":4". The good line before it does not rescue the file, as the location is still empty.
  const Case cases[] = {
      {"given", "/given.sqlite", "/env.sqlite", ledger_line, "/given.sqlite", LedgerSource::Given,
       ""},
      {"given relative: from the working folder", "l.sqlite", std::nullopt, std::nullopt,
       cwd + "/l.sqlite", LedgerSource::Given, ""},
      {"given URL as it is", "postgresql://ann@db/line", std::nullopt, std::nullopt,
       "postgresql://ann@db/line", LedgerSource::Given, ""},
      {"environment", "", "/env.sqlite", ledger_line, "/env.sqlite", LedgerSource::Environment, ""},
      {"empty environment", "", "", ledger_line, "", LedgerSource::Environment,
       "QM5786_LEDGER is set but empty; unset it or name a ledger"},
      {"blank environment", "", " \t", ledger_line, "", LedgerSource::Environment,
       "QM5786_LEDGER is set but empty; unset it or name a ledger"},
      {"relative environment", "", "l.sqlite", ledger_line, "", LedgerSource::Environment,
       "QM5786_LEDGER: not an absolute path or a postgresql:// URL: l.sqlite"},
      {"settings file", "", std::nullopt, ledger_line, "/srv/from-config.sqlite",
       LedgerSource::ConfigFile, ""},
      {"nothing", "", std::nullopt, std::nullopt, "", LedgerSource::Default, ""},
      {"no ledger line", "", std::nullopt, "# only a comment\n\n", "", LedgerSource::Default, ""},
      {"comments, blanks, no spaces, last wins", "", std::nullopt,
       "# ledger = /commented.sqlite\n"
       "\n"
       "   \t\n"
       "ledger=/first.sqlite\n"
       "  ledger   =   postgresql://ann@db.example:5433/line?sslmode=require  \r\n"
       "  # ledger = /indented-comment.sqlite\n",
       "postgresql://ann@db.example:5433/line?sslmode=require", LedgerSource::ConfigFile, ""},
      {"a '#' inside a path", "", std::nullopt, "ledger = /srv/line#3.sqlite\n",
       "/srv/line#3.sqlite", LedgerSource::ConfigFile, ""},
      {"none", "", std::nullopt, "ledger = /first.sqlite\nledger = none\n", "",
       LedgerSource::ConfigFile, "", true},
      {"none, then a ledger", "", std::nullopt, "ledger = none\nledger = /then.sqlite\n",
       "/then.sqlite", LedgerSource::ConfigFile, ""},
      {"environment over none", "", "/env.sqlite", "ledger = none\n", "/env.sqlite",
       LedgerSource::Environment, ""},
      // Faults, each with the file and line.
      {"ledger line without =", "", std::nullopt,
       "# settings\nledger = /fine.sqlite\n\nledger /no-equals.sqlite\n", "", LedgerSource::Default,
       ":4: the ledger line has no '=' (ledger = FILE or URL)"},
      {"ledger line with a colon", "", std::nullopt, "ledger: /x.sqlite\n", "",
       LedgerSource::Default, ":1: the ledger line has no '=' (ledger = FILE or URL)"},
      {"ledger line without a value", "", std::nullopt, "ledger = /x.sqlite\nledger =  \n", "",
       LedgerSource::Default, ":2: the ledger line names no ledger"},
      {"a key in another case", "", std::nullopt, "Ledger = /x.sqlite\n", "", LedgerSource::Default,
       ":1: unknown setting (the settings are ledger, bitrate and fast): Ledger"},
      {"another key", "", std::nullopt, "ledger = /x.sqlite\nstation = bench-1\n", "",
       LedgerSource::Default,
       ":2: unknown setting (the settings are ledger, bitrate and fast): station"},
      {"a line that is no setting", "", std::nullopt, "colour red\n", "", LedgerSource::Default,
       ":1: unknown setting (the settings are ledger, bitrate and fast): colour"},
      {"a byte-order mark", "", std::nullopt, "\xEF\xBB\xBFledger = /x.sqlite\n", "",
       LedgerSource::Default, ":1: a byte-order mark; save the file as UTF-8 without one"},
      {"a comment after the value", "", std::nullopt, "ledger = /x.sqlite # line 3\n", "",
       LedgerSource::Default, ":1: a comment after the value; comments go on lines of their own"},
      {"a comment after a tab", "", std::nullopt, "ledger = /x.sqlite\t#3\n", "",
       LedgerSource::Default, ":1: a comment after the value; comments go on lines of their own"},
      {"a relative path", "", std::nullopt, "ledger = ledger.sqlite\n", "", LedgerSource::Default,
       ":1: not an absolute path or a postgresql:// URL: ledger.sqlite"},
      {"None is no keyword", "", std::nullopt, "ledger = None\n", "", LedgerSource::Default,
       ":1: not an absolute path or a postgresql:// URL: None"},
      // Connection strings and other URLs are refused wherever they come from, never shown.
      {"given key/value string", "host=/tmp password=S3CR3T", std::nullopt, ledger_line, "",
       LedgerSource::Given, std::string("--ledger") + kNotALocation},
      {"given URL without its scheme", "qm5786:S3CR3T@host/ledger", std::nullopt, std::nullopt, "",
       LedgerSource::Given, std::string("--ledger") + kNotALocation},
      {"given misspelt scheme", "postgresql:/qm5786:S3CR3T@host/ledger", std::nullopt, std::nullopt,
       "", LedgerSource::Given, std::string("--ledger") + kNotALocation},
      {"given scheme without its ':'", "postgresql//qm5786:S3CR3T@host/ledger", std::nullopt,
       std::nullopt, "", LedgerSource::Given, std::string("--ledger") + kNotALocation},
      {"given relative file with a ':' as ./NAME", "./ab:c.sqlite", std::nullopt, std::nullopt,
       cwd + "/./ab:c.sqlite", LedgerSource::Given, ""},
      {"environment key/value string", "", " dbname = ledger password=S3CR3T", ledger_line, "",
       LedgerSource::Environment, std::string("QM5786_LEDGER") + kNotALocationAbsolute},
      {"environment URL of another scheme", "", "pgsql://u:S3CR3T@h/db", ledger_line, "",
       LedgerSource::Environment, std::string("QM5786_LEDGER") + kNotALocationAbsolute},
      {"settings key/value string", "", std::nullopt, "ledger = host=/tmp password=S3CR3T\n", "",
       LedgerSource::Default, std::string(":1") + kNotALocationAbsolute},
      {"settings path with a keyword after a blank", "", std::nullopt,
       "ledger = /srv/ledger.sqlite password=S3CR3T\n", "", LedgerSource::Default,
       std::string(":1") + kNotALocationAbsolute},
      // A broken settings file does not matter when the ledger is named before it.
      {"given over a broken file", "/given.sqlite", std::nullopt, "ledger\n", "/given.sqlite",
       LedgerSource::Given, ""},
      {"environment over a broken file", "", "/env.sqlite", "ledger\n", "/env.sqlite",
       LedgerSource::Environment, ""},
  };
  // Each row gets a new folder, so no settings file is left over from the row before.
  for (const Case& c : cases) {
    TempDir dir;
    const std::filesystem::path file = dir.path() / "qm5786" / "config";
    // With nullopt neither the folder nor the file is made, so the row tests an absent settings
    // file, not an empty one.
    if (c.config) {
      std::filesystem::create_directories(file.parent_path());
      dir.Write("qm5786/config", *c.config);
    }
    // Points the lookup at the temporary folder; otherwise the settings of whoever runs the tests
    // could decide the result.
    ScopedVariable config_home("XDG_CONFIG_HOME", dir.path().string());
    // Unset and empty must stay distinct here: unset passes the choice on to the settings file,
    // while an empty value is a fault.
    ScopedVariable environment("QM5786_LEDGER", c.environment);
    const LedgerLocation chosen = ChooseLedgerLocation(c.given);
    EXPECT_EQ(chosen.location, c.location) << c.name;
    EXPECT_EQ(chosen.source, c.source) << c.name;
    // Errors that start with a source's name are complete. The others start with ":LINE" and need
    // the file's path in front, which is known only here because the folder differs for each row:
    // ":4: the ledger line..." is compared as FOLDER/qm5786/config:4: the ledger line...
    const bool whole = c.error.starts_with("QM5786") || c.error.starts_with("--ledger");
    // An empty error is compared as well, so a row without a fault also proves that no fault text
    // is given.
    EXPECT_EQ(LocationFaultText(chosen),
              c.error.empty() || whole ? c.error : file.string() + c.error)
        << c.name;
    EXPECT_EQ(chosen.none, c.none) << c.name;
    if (c.none) {
      // The 2 is fixed because the one row with `none` set has `ledger = none` on its second line.
      // Another such row must keep it there, or this check needs the line from the table.
      EXPECT_EQ(chosen.line, file.string() + ":2") << c.name;
    }
    // Default rows are included even when no file exists: the path that was looked for is still
    // reported. Rows decided by --ledger or the environment leave config_path unchecked.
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
  // A QM5786_LEDGER inherited from the caller would win over the settings file and hide what is
  // tested here.
  ScopedVariable no_environment("QM5786_LEDGER", std::nullopt);
  ScopedVariable home_variable("HOME", home.path().string());
  // Unset, empty and relative values must all lead to the same file under HOME.
  for (const std::optional<std::string>& config_home :
       {std::optional<std::string>(), std::optional<std::string>(""),
        std::optional<std::string>("relative/config")}) {
    ScopedVariable variable("XDG_CONFIG_HOME", config_home);
    const LedgerLocation chosen = ChooseLedgerLocation("");
    EXPECT_EQ(chosen.location, "/from-home.sqlite") << config_home.value_or("(unset)");
    // Also shows that "relative/config" was not joined to the working folder.
    EXPECT_EQ(chosen.config_path, (home.path() / ".config" / "qm5786" / "config").string());
  }
  // Takes HOME away while home_variable is still in scope. With both variables unset there is no
  // folder to look in, which counts as having no settings file: the default ledger, and no fault.
  ScopedVariable no_home("HOME", std::nullopt);
  ScopedVariable no_config_home("XDG_CONFIG_HOME", std::nullopt);
  const LedgerLocation nowhere = ChooseLedgerLocation("");
  EXPECT_EQ(nowhere.source, LedgerSource::Default);
  EXPECT_FALSE(nowhere.faulty());
}

// A settings file that is there but cannot be read is a fault, not an empty file.
TEST(LedgerLocation, UnreadableSettingsFileIsAFault) {
  TempDir dir;
  const std::filesystem::path file = dir.path() / "qm5786" / "config";
  // A folder at the file's path fails to read for every user, whereas a file with its read
  // permission removed could still be read by root.
  std::filesystem::create_directories(file);  // a folder where the file should be
  ScopedVariable config_home("XDG_CONFIG_HOME", dir.path().string());
  ScopedVariable no_environment("QM5786_LEDGER", std::nullopt);
  const LedgerLocation chosen = ChooseLedgerLocation("");
  // No line was reached, so this text has its own form, without the "FILE:LINE" start of the other
  // settings faults.
  EXPECT_EQ(LocationFaultText(chosen),
            "cannot read the settings file " + file.string() + ": not a file");
  EXPECT_EQ(chosen.location, "");
}

}  // namespace
}  // namespace qm::ledger
