// The window's job settings from the settings file: the defaults, the values, and each fault
// in the words the operator is shown.
#include <gtest/gtest.h>

#include "boot/boot_protocol.h"
#include "feedback/settings_texts.h"
#include "ledger/ledger_location.h"
#include "settings/job_settings.h"
#include "tests/test_util.h"

namespace qm::settings {
namespace {

// Checks how the settings file's text turns into a bit rate and a fast flag, or into one fault.
// The first test writes a file per row, reads it with ReadSettingsFile, hands the result to
// JobSettingsFrom and compares the operator's text, the faulty flag and the values. The second
// lets ReadJobSettings and the ledger's own lookup find the same file through the environment, so
// that a fault on one side is seen not to spill over to the other.
TEST(JobSettings, ValuesDefaultsAndFaults) {
  test::TempDir dir;
  const std::filesystem::path file = dir.path() / "config";
  const std::string at = file.string() + ":";
  struct Case {
    const char* text;  // the file's content; nullptr: no file
    int bit_rate;
    bool fast;
    std::string fault;  // empty: none
  } cases[] = {
      {nullptr, 9600, false, ""},
      {"# nothing set\n\n", 9600, false, ""},
      {"ledger = none\nbitrate = 38400\nfast = yes\n", 38400, true, ""},
      {"bitrate=19200\nfast=no\nbitrate = 9600\n", 9600, false, ""},  // the last line wins
      {"bitrate = 38400 \r\n fast = yes\r\n", 38400, true, ""},
      {"bitrate = 500000\n", 500000, false, ""},
      {"bitrate = 62500\n", 62500, false, ""},
      {"bitrate = 115200\n", 0, false,
       at + "1: bitrate is one of 9600, 19200, 38400, 62500, 125000, 250000, 500000, auto, not "
            "115200"},
      {"bitrate = auto\n", wire::kAutoBitRate, false, ""},
      {"bitrate = Auto\n", 0, false,
       at + "1: bitrate is one of 9600, 19200, 38400, 62500, 125000, 250000, 500000, auto, not "
            "Auto"},
      {"bitrate = 12345\n", 0, false,
       at + "1: bitrate is one of 9600, 19200, 38400, 62500, 125000, 250000, 500000, auto, not "
            "12345"},
      {"bitrate = 38400x\n", 0, false,
       at + "1: bitrate is one of 9600, 19200, 38400, 62500, 125000, 250000, 500000, auto, not "
            "38400x"},
      {"bitrate = -9600\n", 0, false,
       at + "1: bitrate is one of 9600, 19200, 38400, 62500, 125000, 250000, 500000, auto, not "
            "-9600"},
      {"\nfast = true\n", 0, false, at + "2: fast is yes or no, not true"},
      {"fast = Yes\n", 0, false, at + "1: fast is yes or no, not Yes"},
      {"fast\n", 0, false, at + "1: the fast line has no '=' (KEY = VALUE)"},
      {"bitrate =\n", 0, false, at + "1: the bitrate line has no value"},
      {"fast = yes # quick\n", 0, false,
       at + "1: a comment after the value; comments go on lines of their own"},
      {"speed = 38400\n", 0, false,
       at + "1: unknown setting (the settings are ledger, bitrate and fast): speed"},
      {"\xEF\xBB\xBF"
       "fast = yes\n",
       0, false, at + "1: a byte-order mark; save the file as UTF-8 without one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(no file)");
    // The rows share one path, so the previous row's file goes first; otherwise the row with no
    // file would read old content. Removing a file that is not there is no error.
    std::filesystem::remove(file);
    if (c.text) dir.Write("config", c.text);
    const JobSettingsRead read = JobSettingsFrom(ReadSettingsFile(file));
    EXPECT_EQ(JobSettingsFaultText(read), c.fault);
    EXPECT_EQ(read.faulty(), !c.fault.empty());
    // Values are compared only where no fault is expected; the 0 and false in the faulty rows are
    // never looked at.
    if (c.fault.empty()) {
      EXPECT_EQ(read.settings.bit_rate, c.bit_rate);
      EXPECT_EQ(read.settings.fast, c.fast);
    }
  }
}

// The job settings' lines share the file with the ledger's: the ledger still finds its own
// line among them, and a faulty job setting is not the ledger's fault.
TEST(JobSettings, TheLedgerReadsItsLineBesideThem) {
  test::TempDir dir;
  // Both readers below look under this directory, so the test does not depend on the settings of
  // the user who runs it.
  test::ScopedVariable config_home("XDG_CONFIG_HOME", dir.path().string());
  test::ScopedVariable no_environment("QM5786_LEDGER", std::nullopt);
  test::WriteLine(dir.path() / "qm5786" / "config",
                  "bitrate = 38400\nledger = /srv/line.sqlite\nfast = maybe");
  // With an empty argument and no variable set, the choice falls to the settings file.
  const ledger::LedgerLocation chosen = ledger::ChooseLedgerLocation("");
  EXPECT_FALSE(chosen.faulty());
  EXPECT_EQ(chosen.location, "/srv/line.sqlite");
  // The location remembers where it came from: the ledger line is the second of three, hence ":2".
  EXPECT_EQ(chosen.line, (dir.path() / "qm5786" / "config").string() + ":2");
  // The third line, "fast = maybe", spoils the job settings although the ledger was read from the
  // same file without a fault.
  EXPECT_EQ(ReadJobSettings().fault, JobSettingsFault::BadFast);
}

}  // namespace
}  // namespace qm::settings
