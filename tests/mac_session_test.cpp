// The MAC job with its ledger (job/mac_session.h), on the in-process device: which ledger a
// session finds, and for each state of a typed MAC (and the next free one) what is asked, what
// is refused, whether the port is opened and what the ledger holds afterwards.
#include "job/mac_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "feedback/feedback_observer.h"
#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"
#include "feedback/recording_feedback.h"
#include "ledger/open_ledger.h"
#include "tests/in_process_device.h"
#include "tests/test_util.h"

namespace qm {
namespace {

using ledger::EntryState;
using test::InProcessDevice;
using test::ScopedVariable;
using test::TempDir;

// This address lies outside the range that LedgerWith() sets, so a job asking for the next free
// MAC cannot be given it by chance. The two constants therefore tell a typed claim from one taken
// out of the range.
constexpr MacSuffix kTyped{0x12, 0x34, 0x56};
constexpr MacSuffix kFirstOfRange{0x20, 0x00, 0x00};

// Fresh settings and data folders, and no QM5786_LEDGER: neither the user's ledger nor their
// settings reach a test.
struct Station {
  // Members are built in the order they are declared: both folders must exist before the variables
  // and ledger_file take their paths. They are destroyed in reverse, so the variables go before
  // the folders they name.
  TempDir data;
  TempDir config;
  ScopedVariable data_home{"XDG_DATA_HOME", data.path().string()};
  ScopedVariable config_home{"XDG_CONFIG_HOME", config.path().string()};
  ScopedVariable environment{"QM5786_LEDGER", std::nullopt};
  // Only the path is set here. The file appears when LedgerWith() opens it, and the missing-file
  // case depends on that.
  std::string ledger_file = (data.path() / "line.sqlite").string();
};

// A ledger file with the range 20:00:00-20:00:0F and `typed` left in `held` (Free: untouched).
std::unique_ptr<ledger::Ledger> LedgerWith(const Station& station, EntryState held) {
  ledger::LedgerResult<std::unique_ptr<ledger::Ledger>> opened =
      ledger::OpenLedger(station.ledger_file);
  EXPECT_TRUE(opened.ok()) << DetailText(opened.detail);
  ledger::Ledger& book = *opened.value;
  EXPECT_TRUE(book.SetRange({kFirstOfRange, {0x20, 0x00, 0x0F}}).ok());
  if (held != EntryState::Free) {
    const auto claim = book.RecordTyped(kTyped, EscapedStation("earlier"), false);
    EXPECT_TRUE(claim.ok());
    if (held == EntryState::Used) {
      EXPECT_TRUE(book.Finish(claim.value, ledger::JobEnd::Succeeded, "done").ok());
    } else if (held == EntryState::PossiblyWritten) {
      EXPECT_TRUE(book.Finish(claim.value, ledger::JobEnd::FailedAfterFirstRecord, "cut").ok());
    }
  }
  return std::move(opened.value);
}

// An empty result means the ledger has no entry for the MAC, which is kept apart here from an
// entry whose state is Free.
std::optional<EntryState> StateOf(ledger::Ledger& book, const MacSuffix& mac) {
  const auto found = book.Find(mac);
  EXPECT_TRUE(found.ok());
  if (!found.value) return std::nullopt;
  return found.value->state;
}

bool Contains(const std::string& text, std::string_view part) {
  return text.find(part) != std::string::npos;
}

TEST(MacSession, EachStateOfTheTypedMacAndTheNextFreeOne) {
  struct Case {
    const char* name;
    EntryState held;  // the typed MAC's state before the job
    std::optional<MacSuffix> typed;
    HeldMac mode;
    bool allow_duplicate;
    std::deque<MsgResult> answers;
    const char* device_fault;
    MacSessionEnd end;
    int opens;
    std::string first_message;  // a part of the first message box; empty: the job's own
    std::optional<EntryState> after;
    MacSuffix written;
  };
  const std::string used_warning(text::kMacAlreadyUsed.substr(0, 20));
  const std::string possibly_warning(text::kMacPossiblyWritten.substr(0, 20));
  const std::string reserved_warning(text::kMacAlreadyReserved.substr(0, 20));
  const std::string used_refusal(text::kLedgerAlreadyUsed);
  const std::string reserved_refusal(text::kLedgerAlreadyReserved);
  const std::vector<Case> cases = {
      {"a free typed MAC",
       EntryState::Free,
       kTyped,
       HeldMac::Refuse,
       false,
       {},
       nullptr,
       MacSessionEnd::Ran,
       1,
       "",
       EntryState::Used,
       kTyped},
      {"the next free MAC",
       EntryState::Used,
       std::nullopt,
       HeldMac::Refuse,
       false,
       {},
       nullptr,
       MacSessionEnd::Ran,
       1,
       "",
       EntryState::Used,
       kFirstOfRange},
      {"a used MAC refused",
       EntryState::Used,
       kTyped,
       HeldMac::Refuse,
       false,
       {},
       nullptr,
       MacSessionEnd::ClaimRefused,
       0,
       used_refusal,
       EntryState::Used,
       kTyped},
      {"a used MAC allowed again",
       EntryState::Used,
       kTyped,
       HeldMac::Refuse,
       true,
       {},
       nullptr,
       MacSessionEnd::Ran,
       1,
       "",
       EntryState::Used,
       kTyped},
      {"a reserved MAC refused",
       EntryState::Reserved,
       kTyped,
       HeldMac::Refuse,
       false,
       {},
       nullptr,
       MacSessionEnd::ClaimRefused,
       0,
       reserved_refusal,
       EntryState::Reserved,
       kTyped},
      {"a used MAC asked about, cancelled",
       EntryState::Used,
       kTyped,
       HeldMac::Ask,
       false,
       {MsgResult::Cancel},
       nullptr,
       MacSessionEnd::Declined,
       0,
       used_warning,
       EntryState::Used,
       kTyped},
      {"a used MAC asked about, written",
       EntryState::Used,
       kTyped,
       HeldMac::Ask,
       false,
       {MsgResult::Ok},
       nullptr,
       MacSessionEnd::Ran,
       1,
       used_warning,
       EntryState::Used,
       kTyped},
      {"a reserved MAC asked about, written",
       EntryState::Reserved,
       kTyped,
       HeldMac::Ask,
       false,
       {MsgResult::Ok},
       nullptr,
       MacSessionEnd::Ran,
       1,
       reserved_warning,
       EntryState::Used,
       kTyped},
      {"a possibly written MAC asked about, written",
       EntryState::PossiblyWritten,
       kTyped,
       HeldMac::Ask,
       false,
       {MsgResult::Ok},
       nullptr,
       MacSessionEnd::Ran,
       1,
       possibly_warning,
       EntryState::Used,
       kTyped},
      {"a free MAC is not asked about",
       EntryState::Free,
       kTyped,
       HeldMac::Ask,
       false,
       {},
       nullptr,
       MacSessionEnd::Ran,
       1,
       "",
       EntryState::Used,
       kTyped},
      {"the erase declined gives the MAC back",
       EntryState::Free,
       kTyped,
       HeldMac::Refuse,
       false,
       {MsgResult::Cancel},
       nullptr,
       MacSessionEnd::Ran,
       0,
       "",
       std::nullopt,
       kTyped},
      {"a job cut after its first record",
       EntryState::Free,
       kTyped,
       HeldMac::Refuse,
       false,
       {},
       "end-error=52",
       MacSessionEnd::Ran,
       1,
       "",
       EntryState::PossiblyWritten,
       kTyped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station station;
    std::unique_ptr<ledger::Ledger> book = LedgerWith(station, c.held);
    InProcessDevice dev(c.device_fault);
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    fb.answers = c.answers;
    CancelToken cancel;
    std::vector<std::optional<MacSuffix>> before_job;
    std::size_t messages_before_job = 0;
    MacSessionOptions options{c.mode, ledger::LedgerWording::Console,
                              [&](const std::optional<MacSuffix>& mac) {
                                before_job.push_back(mac);
                                messages_before_job = fb.Messages().size();
                              }};
    const MacSessionResult session =
        RunMacSession(book.get(), station.ledger_file, {c.typed, c.allow_duplicate}, "SIM",
                      {dev.Opener(), cancel, fb_seen}, options);
    EXPECT_EQ(session.end, c.end);
    EXPECT_EQ(dev.opens, c.opens);
    const std::vector<std::string> messages = fb.Messages();
    if (!c.first_message.empty()) {
      ASSERT_FALSE(messages.empty());
      EXPECT_TRUE(Contains(messages.front(), c.first_message)) << messages.front();
    }
    if (c.end == MacSessionEnd::Declined) {
      EXPECT_EQ(messages.size(), 1u);  // the question alone: no erase confirmation
      EXPECT_TRUE(before_job.empty());
      EXPECT_FALSE(session.report);
    }
    if (c.end == MacSessionEnd::ClaimRefused) {
      EXPECT_TRUE(messages.front().starts_with("msg error ok "));
      EXPECT_EQ(before_job, (std::vector<std::optional<MacSuffix>>{std::nullopt}));
      EXPECT_EQ(messages_before_job, 0u);  // the job's start comes before the refusal
      EXPECT_FALSE(session.report);
      EXPECT_FALSE(session.recorded());
    }
    if (c.end == MacSessionEnd::Ran) {
      EXPECT_EQ(before_job, (std::vector<std::optional<MacSuffix>>{c.written}));
      ASSERT_TRUE(session.report);
      EXPECT_EQ(session.mac, c.written);
      EXPECT_EQ(session.recorded(), std::optional<bool>(true));
      if (c.opens > 0) {
        const auto& flash = dev.device().user_boot_mat();
        EXPECT_EQ(std::vector<std::uint8_t>(flash.begin() + 7, flash.begin() + 10),
                  (std::vector<std::uint8_t>(c.written.bytes.begin(), c.written.bytes.end())));
      }
    }
    const std::optional<EntryState> after = StateOf(*book, c.written);
    EXPECT_EQ(after.value_or(EntryState::Free), c.after.value_or(EntryState::Free));
  }
}

// The combined job (firmware, then the MAC, in one session) claims its MAC as a MAC job does;
// its record keeps the file and digest beside the MAC, and a MAC of which no byte went out (the
// second selection refused, the first area failed) is given back.
TEST(MacSession, TheCombinedJobKeepsItsFileAndGivesBackAMacNeverSent) {
  struct Case {
    const char* fault;
    std::string code;
    ledger::FlashAreas written;
    std::optional<EntryState> after;  // the MAC's state once the job ended
  } cases[] = {
      {nullptr, "ok", {.user_boot = true, .user = true}, EntryState::Used},
      {"second-select-refuse", "second_area_refused", {.user = true}, std::nullopt},
      {"end-error=52", "end_failed", {.user = true}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    Station station;
    const std::string firmware = station.data.Write("fw.bin", std::string(300, '\x42'));
    std::unique_ptr<ledger::Ledger> book = LedgerWith(station, EntryState::Free);
    InProcessDevice dev(c.fault);
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    MacRequest request;
    request.board = "B-7";
    request.firmware = firmware;
    const MacSessionResult session = RunMacSession(book.get(), station.ledger_file, request, "SIM",
                                                   {dev.Opener(), cancel, fb_seen});
    ASSERT_EQ(session.end, MacSessionEnd::Ran);
    ASSERT_TRUE(session.report);
    EXPECT_EQ(OutcomeCode(*session.report), c.code);
    EXPECT_EQ(session.report->written, c.written);
    EXPECT_EQ(session.mac, std::optional(kFirstOfRange));
    const std::optional<EntryState> after = StateOf(*book, kFirstOfRange);
    EXPECT_EQ(after.value_or(EntryState::Free), c.after.value_or(EntryState::Free));
    ledger::JobFilter of_board;
    of_board.board = "B-7";
    const auto jobs = book->Jobs(of_board);
    ASSERT_TRUE(jobs.ok());
    ASSERT_EQ(jobs.value.size(), 1u);
    const ledger::JobRow& row = jobs.value.front();
    EXPECT_EQ(row.record.file, firmware);
    EXPECT_EQ(row.record.image_size, 300);
    EXPECT_EQ(row.record.image_sha256.size(), 64u);
    EXPECT_EQ(row.mac, std::optional(kFirstOfRange));
    EXPECT_EQ(row.close.code, c.code);
    // Nothing was asked: the erase takes no program that the session does not write again.
    const std::vector<std::string> messages = fb.Messages();
    EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const std::string& m) {
      return m.starts_with("msg confirmation");
    }));
  }
}

// Without a ledger the job runs unrecorded; the window's wording names the ledger it refused.
TEST(MacSession, UnrecordedJobsAndTheWindowsWording) {
  {
    InProcessDevice dev;
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    const MacSessionResult session =
        RunMacSession(nullptr, "", {kTyped, false}, "SIM", {dev.Opener(), cancel, fb_seen});
    EXPECT_EQ(session.end, MacSessionEnd::Ran);
    ASSERT_TRUE(session.report);
    EXPECT_EQ(session.report->result, JobResult::Done);
    // Empty rather than false: there was no ledger to record in, which differs from a ledger that
    // failed to take the record.
    EXPECT_EQ(session.recorded(), std::nullopt);
  }
  {
    InProcessDevice dev;
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    const MacSessionResult session =
        RunMacSession(nullptr, "", {std::nullopt, false}, "SIM", {dev.Opener(), cancel, fb_seen});
    EXPECT_EQ(session.end, MacSessionEnd::ClaimRefused);  // the next MAC needs a ledger
    // Attempts are checked here instead of successful openings, so even a failed try at the port
    // would show.
    EXPECT_EQ(dev.attempts, 0);
  }
  {
    Station station;
    std::unique_ptr<ledger::Ledger> book = LedgerWith(station, EntryState::Used);
    InProcessDevice dev;
    RecordingFeedback fb;
    FeedbackObserver fb_seen(fb);
    CancelToken cancel;
    // The hook is left empty on a path that would otherwise call it, so the session has to cope
    // with a caller that sets none.
    const MacSessionResult session = RunMacSession(
        book.get(), station.ledger_file, {kTyped, false}, "SIM", {dev.Opener(), cancel, fb_seen},
        {HeldMac::Refuse, ledger::LedgerWording::Window, {}});
    EXPECT_EQ(session.end, MacSessionEnd::ClaimRefused);
    const std::string expected =
        "msg error ok " + std::string(text::kMacLedgerClaimRefused.substr(0, 20));
    // The size check is fatal because the next line takes the first message by index.
    ASSERT_EQ(fb.Messages().size(), 1u);
    const std::string message = fb.Messages()[0];
    EXPECT_TRUE(message.starts_with(expected)) << message;
    // The window's text puts the ledger's name and the full address on a line of their own: the
    // fixed AA:5C:2E followed by the typed 12:34:56.
    EXPECT_TRUE(Contains(message, "\n" + station.ledger_file + ": AA:5C:2E:12:34:56")) << message;
    EXPECT_TRUE(Contains(message, text::kLedgerAlreadyUsed)) << message;
  }
}

TEST(MacSession, FindingAndOpeningTheLedger) {
  enum class Setup { Nothing, RelativeEnvironment, SettingsSayNone, MissingFile, ExistingFile };
  struct Case {
    const char* name;
    Setup setup;
    bool no_ledger;
    JobLedgerState state;
  };
  const std::vector<Case> cases = {
      {"--no-ledger", Setup::ExistingFile, true, JobLedgerState::NoneChosen},
      {"a relative QM5786_LEDGER", Setup::RelativeEnvironment, false, JobLedgerState::BadSettings},
      {"ledger = none", Setup::SettingsSayNone, false, JobLedgerState::NoneChosen},
      {"a named file that is missing", Setup::MissingFile, false, JobLedgerState::Refused},
      {"a named file", Setup::ExistingFile, false, JobLedgerState::Opened},
      {"the default file, made when missing", Setup::Nothing, false, JobLedgerState::Opened},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Station station;
    std::optional<ScopedVariable> environment;
    std::string given;
    switch (c.setup) {
      case Setup::Nothing:
        break;
      case Setup::RelativeEnvironment:
        environment.emplace("QM5786_LEDGER", "line.sqlite");
        break;
      case Setup::SettingsSayNone:
        std::filesystem::create_directories(station.config.path() / "qm5786");
        std::ofstream(station.config.path() / "qm5786" / "config") << "ledger = none\n";
        break;
      case Setup::MissingFile:
        given = station.ledger_file;
        break;
      case Setup::ExistingFile:
        LedgerWith(station, EntryState::Free);
        given = station.ledger_file;
        break;
    }
    const JobLedger found = OpenJobLedger({given, c.no_ledger});
    EXPECT_EQ(found.state, c.state);
    EXPECT_EQ(found.usable(),
              c.state != JobLedgerState::BadSettings && c.state != JobLedgerState::Refused);
    EXPECT_EQ(found.ledger != nullptr, c.state == JobLedgerState::Opened);
    if (c.state == JobLedgerState::Opened) {
      EXPECT_TRUE(found.synced.ok());
    }
    if (c.setup == Setup::MissingFile) {
      EXPECT_EQ(found.status, ledger::Status::NoLedger);
      EXPECT_FALSE(std::filesystem::exists(station.ledger_file));  // never made by a job
    }
    if (c.setup == Setup::RelativeEnvironment) {
      EXPECT_EQ(LocationFaultText(found.location),
                "QM5786_LEDGER: not an absolute path or a postgresql:// URL: line.sqlite");
    }
    if (c.setup == Setup::SettingsSayNone) {
      EXPECT_TRUE(found.location.none);
    }
  }
}

}  // namespace
}  // namespace qm
