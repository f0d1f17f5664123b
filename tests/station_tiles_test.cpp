// A slot's tile in English and in Japanese on Qt's offscreen platform: for each way a job ends,
// the state, the code and the step's message as the tile draws them (the device's messages
// translated, its byte and the port's name filled in), and each phase's status while it runs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <algorithm>
#include <string>

#include "feedback/event_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"
#include "station_ui/slot_tile.h"
#include "station_ui/station_texts.h"
#include "station_ui/station_translation.h"
#include "station_ui/tile_state.h"

namespace qm::station_ui {
namespace {

using station::SlotEnd;
using station::SlotResult;

// The language the locale chooses, for one test; Japanese again after it.
class Language {
 public:
  // The install call is given no language, so the choice reaches it through the default locale,
  // which has to be set first. Build an Ended after this object and inside its scope: a tile built
  // earlier was filled under the previous language.
  explicit Language(QLocale::Language language) {
    QLocale::setDefault(QLocale(language));
    InstallStationTranslation(*QCoreApplication::instance());
  }
  // This goes back to the fixed locale that main sets, not to whatever was active before. Tests
  // count on that: once an English block closes, the code after it runs in Japanese without a
  // Language of its own. Nested objects would therefore end in Japanese, not in the outer one's
  // language.
  ~Language() {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    InstallStationTranslation(*QCoreApplication::instance());
  }
};

// Gives a label's text as an operator would see it, with three distinct results: "<no detail>"
// when the tile has no child of that object name, an empty string when the label is hidden, and
// the text otherwise. A renamed label thus fails even where the expected text is empty.
std::string Label(const SlotTile& tile, const char* name) {
  const auto* label = tile.findChild<QLabel*>(name);
  if (!label) return "<no " + std::string(name) + ">";
  // isVisibleTo asks whether the label would show if the tile itself were shown. isVisible would
  // also need the tile to be on screen, and would report a label as hidden merely because its
  // parent window is.
  return label->isVisibleTo(&tile) ? label->text().toStdString() : "";
}

// The tile after a slot on COM7 ended with `result`.
struct Ended {
  SlotTile tile{1, kFullTile};
  TileState state;
  // Takes the state through the same steps as a real slot, started and then finished, before the
  // tile sees it. Started and Finished are given the state alone, so the labels are worth reading
  // only after Show has handed that state to the tile.
  explicit Ended(const SlotResult& result) {
    state.port = "COM7";
    Started(state, "B-1");
    Finished(state, result);
    tile.Show(state, false, 0);
  }
};

// Builds a failed write from one outcome. Step and closing come from the same Result, so the two
// messages cannot disagree about the outcome or the byte. The job kind is fixed to Write, which is
// why the closing texts expected from these results speak of a write.
SlotResult FailedWith(Outcome outcome, std::optional<std::uint8_t> byte, const char* code,
                      FileNote note = FileNote::None) {
  SlotResult result;
  result.end = SlotEnd::Failed;
  result.code = code;
  result.device_byte = byte;
  const Result said(outcome, byte);
  result.step = MessageEvent::Step(said, MsgKind::Warning, ledger::JobKind::Write, "COM7", note);
  result.closing = MessageEvent::Closing(said, ledger::JobKind::Write);
  return result;
}

TEST(StationTiles, EachOutcomeInEnglish) {
  const Language english(QLocale::English);
  // The three texts are compared in full with the labels of the same names. An empty string means
  // that the label is hidden or blank, as Label returns the same for both.
  struct Case {
    SlotResult result;
    const char* state;
    const char* detail;
    const char* message;
  };
  // No step is set here, so the tile has no step message to draw, and a passed slot is expected to
  // show no code either, although its code is "ok".
  SlotResult passed;
  passed.end = SlotEnd::Passed;
  passed.code = "ok";
  passed.closing = MessageEvent::Closing(Outcome::Done, ledger::JobKind::Mac);
  SlotResult refused;
  refused.end = SlotEnd::Refused;
  refused.code = "ledger";
  // A refused slot has no step; its message comes from this note. The fourth field is a marker
  // text: the exact comparison below fails if it turns up in the message.
  refused.refusal =
      station::LedgerNote{LedgerReason::NotOpened, false, false, "the ledger's own words"};
  // This result does carry a step, yet the expected message is empty. It shares the code
  // "cancelled" with the row for Outcome::Cancelled, so the message is what tells the two tiles
  // apart.
  SlotResult cancelled_early = FailedWith(Outcome::CancelledBeforeAnswer, {}, "cancelled");
  // The device's byte is expected in two places, as two upper-case hex digits in brackets: 0xA5
  // with the code bad_reply gives "Code: bad_reply (A5)" in the detail and "(A5)" at the end of
  // the message. Rows with {} for the byte have no brackets in either.
  const Case cases[] = {
      {passed, "◎ Passed", "", ""},
      {refused, "△ Not started", "Code: ledger",
       "The MAC address ledger cannot be opened.\nThe MAC job is stopped."},
      {cancelled_early, "× Failed", "Code: cancelled", ""},
      {FailedWith(Outcome::Cancelled, {}, "cancelled"), "× Failed", "Code: cancelled",
       "The write was cancelled."},
      {FailedWith(Outcome::FileUnusable, {}, "file_unreadable", FileNote::Elf), "× Failed",
       "Code: file_unreadable",
       "The program file could not be read.\nAn ELF file cannot be written. Convert it to .mot "
       "first, with objcopy -O srec for example."},
      {FailedWith(Outcome::PortUnusable, {}, "port_unusable"), "× Failed", "Code: port_unusable",
       "COM7 cannot be used."},
      {FailedWith(Outcome::PortChatters, {}, "port_chatter"), "× Failed", "Code: port_chatter",
       "COM7 sends data without a pause.\nThis is no QM5786 in boot mode. The port may be the "
       "wrong one."},
      {FailedWith(Outcome::PortGone, {}, "port_gone"), "× Failed", "Code: port_gone",
       "The connection to COM7 was lost.\nCheck the cable and the USB adapter."},
      {FailedWith(Outcome::NoAnswer, {}, "no_answer"), "× Failed", "Code: no_answer",
       "The QM5786 does not answer."},
      {FailedWith(Outcome::WrongSyncReply, {}, "wrong_sync_reply"), "× Failed",
       "Code: wrong_sync_reply", ""},
      {FailedWith(Outcome::UnsupportedDevice, {}, "unsupported_device"), "× Failed",
       "Code: unsupported_device", "The device is not supported."},
      {FailedWith(Outcome::DeviceNotSelected, {}, "device_select_error"), "× Failed",
       "Code: device_select_error", "The device was not selected."},
      {FailedWith(Outcome::ClockModeNotSelected, {}, "clock_mode_error"), "× Failed",
       "Code: clock_mode_error", "The clock mode was not selected."},
      {FailedWith(Outcome::BitRateNotSelected, {}, "bit_rate_error"), "× Failed",
       "Code: bit_rate_error", "The bit rate was not selected."},
      {FailedWith(Outcome::ProgramStateRefused, {}, "program_state_error"), "× Failed",
       "Code: program_state_error", "The device did not enter its programming state."},
      {FailedWith(Outcome::UserMatNotSelected, {}, "area_select_error"), "× Failed",
       "Code: area_select_error", "The user MAT was not selected."},
      {FailedWith(Outcome::UserBootMatNotSelected, {}, "area_select_error"), "× Failed",
       "Code: area_select_error", "The user boot MAT was not selected."},
      {FailedWith(Outcome::RecordRefused, 0x11, "record_error"), "× Failed",
       "Code: record_error (11)", "Write error. (11)"},
      {FailedWith(Outcome::AbnormalReply, 0xA5, "bad_reply"), "× Failed", "Code: bad_reply (A5)",
       "The QM5786 gave an abnormal reply. (A5)"},
      {FailedWith(Outcome::EndRecordError, 0x52, "end_failed"), "× Failed", "Code: end_failed (52)",
       "The write failed. (52)"},
  };
  for (const Case& c : cases) {
    // Some rows share a code, "area_select_error" for instance, so the step's own message code is
    // added to the trace. Passed and refused results have no step, hence the test before it is
    // dereferenced.
    SCOPED_TRACE(c.result.code + " " +
                 (c.result.step ? std::string(MessageCode(*c.result.step)) : ""));
    const Ended ended(c.result);
    EXPECT_EQ(Label(ended.tile, "state"), c.state);
    EXPECT_EQ(Label(ended.tile, "detail"), c.detail);
    EXPECT_EQ(Label(ended.tile, "message"), c.message);
  }
}

// The ledger's refusal of a slot in English, for each reason the verdict gives (and the round's
// claim that found no MAC): the station's own words for the reason and what to do, never the
// ledger's own words (an engineer's, untranslated: the log has them); in Japanese the same words
// the window shows for them.
TEST(StationTiles, EachLedgerRefusalInTheOperatorsWordsWithoutTheLedgers) {
  // The text mixes Japanese, quotes and punctuation, so the comparison at the end of the loop also
  // shows that it is stored byte for byte. The tile's message is compared whole and has no room
  // for it.
  const std::string words = "postgresql://line-7/qm: サーバーの言葉 \"could not connect\"";
  struct Case {
    // Filled by position: the reason, then no_mac, then settings_file, then the ledger's words.
    // The two flags sit side by side and are both bool, so swapping them would still compile.
    station::LedgerNote note;
    const char* first;    // the English tile's first line
    std::string_view ja;  // the Japanese tile's first two lines, as the window says them
  };
  // The reason alone does not choose the wording. None gives "cannot be recorded" with no_mac set
  // and "cannot be opened" without it, and BadSettings names the settings file only when
  // settings_file is set. Both reasons therefore appear twice.
  const Case cases[] = {
      {{LedgerReason::None, true, false, words},
       "The MAC address cannot be recorded.",
       qm::text::kMacLedgerClaimRefused},
      {{LedgerReason::None, false, false, words},
       "The MAC address ledger cannot be opened.",
       qm::text::kMacLedgerRefused},
      {{LedgerReason::NoneChosen, false, false, words},
       "Setting a MAC address needs the MAC address ledger.",
       "MAC設定にはMACアドレスの記録が必要です。\rMAC設定を中止します。"},
      {{LedgerReason::NotInBuild, false, false, words},
       "The MAC address ledger cannot be opened.",
       qm::text::kMacLedgerRefused},
      {{LedgerReason::NamedNotInBuild, false, false, words},
       "The MAC address ledger cannot be opened.",
       qm::text::kMacLedgerRefused},
      {{LedgerReason::NotOpened, false, false, words},
       "The MAC address ledger cannot be opened.",
       qm::text::kMacLedgerRefused},
      {{LedgerReason::BadSettings, false, false, words},
       "The MAC address ledger cannot be opened.",
       qm::text::kMacLedgerRefused},
      {{LedgerReason::BadSettings, false, true, words},
       "The settings file cannot be read.",
       qm::text::kMacLedgerConfigRefused},
  };
  for (const Case& c : cases) {
    // The flags go into the trace because a reason's number can occur in two rows.
    SCOPED_TRACE(std::to_string(static_cast<int>(c.note.reason)) +
                 (c.note.no_mac ? " no MAC" : "") + (c.note.settings_file ? " settings file" : ""));
    SlotResult refused;
    refused.end = SlotEnd::Refused;
    refused.code = "ledger";
    refused.refusal = c.note;
    {
      // The inner block limits English to these checks. When it closes, Japanese is installed
      // again, and the second Ended below is built under it.
      const Language english(QLocale::English);
      const Ended ended(refused);
      EXPECT_EQ(Label(ended.tile, "state"), "△ Not started");
      EXPECT_EQ(Label(ended.tile, "detail"), "Code: ledger");
      // The table holds just the first English line, since the second is the same for each reason.
      // The Japanese column holds both lines, so nothing is appended to it further down.
      EXPECT_EQ(Label(ended.tile, "message"), std::string(c.first) + "\nThe MAC job is stopped.");
      EXPECT_EQ(Label(ended.tile, "advice"),
                "→ Call the line's supervisor about the MAC address ledger.");
    }
    const Ended ended(refused);
    std::string ja(c.ja);
    // The shared Japanese texts separate their lines with a carriage return, while the tile's
    // label uses a new line. The expected text is converted before the comparison.
    std::replace(ja.begin(), ja.end(), '\r', '\n');
    EXPECT_EQ(Label(ended.tile, "message"), ja);
    EXPECT_EQ(Label(ended.tile, "advice"), "→ MACアドレスの台帳について管理者に連絡してください。");
    EXPECT_EQ(ended.state.ledger_words, words);  // kept for the log
  }
}

// A write slot that runs unrecorded: the station's words for it, then the ledger's own.
TEST(StationTiles, AnUnrecordedWriteInEnglishWithTheLedgersOwnWords) {
  SlotResult passed;
  passed.end = SlotEnd::Passed;
  passed.code = "ok";
  passed.closing = MessageEvent::Closing(Outcome::Done, ledger::JobKind::Write);
  // The note goes into unrecorded, not refusal: the slot still passes, and the tile tells of the
  // missing record in its notice label instead of the message.
  passed.unrecorded =
      station::LedgerNote{LedgerReason::NotOpened, false, false, "/srv/a.sqlite: gone"};
  {
    // The same result is drawn twice, first in English inside this block and then in Japanese
    // after it. The ledger's own line has to be identical in both, as it is not translated.
    const Language english(QLocale::English);
    const Ended ended(passed);
    EXPECT_EQ(Label(ended.tile, "notice"), "This write is not recorded.\n/srv/a.sqlite: gone");
  }
  const Ended ended(passed);
  EXPECT_EQ(Label(ended.tile, "notice"),
            std::string(qm::text::kWriteNotRecorded) + "\n/srv/a.sqlite: gone");
}

// A ledger notice the job told, in English: the station's own words for what it says, then the
// ledger's own words as they are; in Japanese the window's words for it.
TEST(StationTiles, EachLedgerNoticeInEnglishWithTheLedgersOwnWords) {
  const std::string words = "/srv/line.sqlite: database is locked";
  struct Case {
    LedgerNotice said;
    std::string words;
    const char* english;
    std::string_view ja;
  };
  // The words column is what the ledger said, and it may be empty, as for ServerAway. The english
  // and ja columns hold the station's part alone; the ledger's line is added in the loop.
  const Case cases[] = {
      {LedgerNotice::ClaimRefused, words,
       "The MAC address cannot be recorded.\nThe MAC job is stopped.",
       qm::text::kMacLedgerClaimRefused},
      {LedgerNotice::WriteNotRecorded, words, "This write is not recorded.",
       qm::text::kWriteNotRecorded},
      {LedgerNotice::EndKept, words,
       "The MAC address could not be recorded.\nThe result is kept on this PC and sent with the "
       "next MAC job.",
       qm::text::kLedgerEndKept},
      {LedgerNotice::ServerAway, "",
       "The MAC address ledger's server cannot be reached.\nThe result is kept on this PC and sent "
       "with the next MAC job.",
       qm::text::kLedgerServerAway},
      {LedgerNotice::EndLost, words,
       "The MAC address could not be recorded, nor kept on this PC.\nRecord the following by hand.",
       qm::text::kLedgerEndLost},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.said));
    // Any failed slot would serve as the carrier here. The notice fields are set on top of it and
    // are read from the notice label, apart from the step's message.
    SlotResult failed = FailedWith(Outcome::NoAnswer, {}, "no_answer");
    // A decoy: the tile has to build its notice from notice_said and notice_words. If it drew this
    // text instead, both comparisons below would fail.
    failed.notice = "the window's words, not the station's";
    failed.notice_said = c.said;
    failed.notice_words = c.words;
    // The new line belongs to the ledger's words. With no words the tail is empty, so a tile that
    // ended its notice with a bare line break would fail.
    const std::string tail = c.words.empty() ? "" : "\n" + c.words;
    {
      const Language english(QLocale::English);
      const Ended ended(failed);
      EXPECT_EQ(Label(ended.tile, "notice"), c.english + tail);
    }
    const Ended ended(failed);
    std::string ja(c.ja);
    std::replace(ja.begin(), ja.end(), '\r', '\n');
    EXPECT_EQ(Label(ended.tile, "notice"), ja + tail);
  }
}

// In Japanese the tile says what the window's and the command line's table says, line breaks
// as new lines: one wording of the device's messages in the operator's language.
TEST(StationTiles, EachOutcomeInJapaneseAsTheWindowSaysIt) {
  const Language japanese(QLocale::Japanese);
  // The loop walks the enumerators by number, which needs them to run from 0 without gaps.
  // EndRecordError is the upper bound, so an outcome placed after it in the enum is not visited
  // until the bound is moved.
  for (int o = 0; o <= static_cast<int>(Outcome::EndRecordError); ++o) {
    const auto outcome = static_cast<Outcome>(o);
    for (const FileNote note : {FileNote::None, FileNote::Elf, FileNote::EmptyRefused}) {
      // A file note is paired with FileUnusable alone. That outcome is checked three times, once
      // for each note, and each other outcome once with None.
      if (note != FileNote::None && outcome != Outcome::FileUnusable) continue;
      SCOPED_TRACE(std::string(OutcomeCode(outcome)) + " note " + std::to_string(int(note)));
      // Each outcome is given a byte, whether or not its text uses one, and the port's name ends
      // in a control character. Both wordings start from this one event, so they have to treat
      // these inputs alike. No tile is built; the two text functions are compared directly.
      const MessageEvent step = MessageEvent::Step(Result(outcome, 0x3C), MsgKind::Warning,
                                                   ledger::JobKind::Write, "COM\x01", note);
      EXPECT_EQ(text::StepMessage(step).toStdString(), NormalizeLineBreaks(MessageText(step)));
    }
  }
}

// Each way a job fails, in English and in Japanese: the tile says what to do next, the outcome
// table's step for it (as the state file carries it too), and the job's closing message.
TEST(StationTiles, EachFailedTileSaysWhatToDoNextInEachLanguage) {
  // The advice is stored without its arrow, because the tile puts "→ " in front of it and the
  // state file's line carries it bare.
  struct Case {
    Outcome outcome;
    const char* english;
    const char* japanese;
  };
  const Case cases[] = {
      {Outcome::CancelledBeforeAnswer, "Run the job again.", "もう一度実行してください。"},
      {Outcome::Cancelled, "Power-cycle the board and run the job again.",
       "電源を入れ直して、もう一度実行してください。"},
      {Outcome::FileUnusable, "Check the program file.", "プログラムファイルを確認してください。"},
      {Outcome::PortUnusable, "Check the USB adapter's connection and the slot's port.",
       "USBアダプタの接続とスロットのポートを確認してください。"},
      {Outcome::PortChatters,
       "Check that the slot's port is the board's, and power-cycle the board in boot mode.",
       "スロットのポートが基板のものか確認し、ブートモードで電源を入れ直してください。"},
      {Outcome::PortGone,
       "Plug the USB adapter in again, power-cycle the board and run the job again.",
       "USBアダプタを接続し直し、電源を入れ直して、もう一度実行してください。"},
      {Outcome::NoAnswer, "Check the cable, the boot-mode switch and the power.",
       "ケーブル、ブートモードスイッチ、電源を確認してください。"},
      {Outcome::WrongSyncReply, "Check the boot-mode switch.",
       "ブートモードスイッチを確認してください。"},
      {Outcome::NotReady, "Check the boot-mode switch.",
       "ブートモードスイッチを確認してください。"},
      {Outcome::UnsupportedDevice, "Check that the board carries a QM5786.",
       "QM5786の基板か確認してください。"},
      {Outcome::DeviceNotSelected, "Power-cycle the board and run the job again.",
       "電源を入れ直して、もう一度実行してください。"},
      {Outcome::ClockModeNotSelected, "Power-cycle the board and run the job again.",
       "電源を入れ直して、もう一度実行してください。"},
      {Outcome::BitRateNotSelected, "Lower the bit rate (F2 Settings) or check the line.",
       "ビットレートを下げるか (F2 設定)、回線を確認してください。"},
      {Outcome::PortRateRefused, "Lower the bit rate (F2 Settings) and power-cycle the board.",
       "ビットレートを下げ (F2 設定)、電源を入れ直してください。"},
      {Outcome::ProgramStateRefused, "Power-cycle the board and run the job again.",
       "電源を入れ直して、もう一度実行してください。"},
      {Outcome::UserMatNotSelected, "Power-cycle the board and run the job again.",
       "電源を入れ直して、もう一度実行してください。"},
      {Outcome::UserBootMatNotSelected, "Power-cycle the board and run the job again.",
       "電源を入れ直して、もう一度実行してください。"},
      {Outcome::RecordRefused,
       "Power-cycle the board and run the job again. If the same code comes again, the board is "
       "faulty.",
       "電源を入れ直して、もう一度実行してください。同じコードが続くときは基板の不良です。"},
      {Outcome::AbnormalReply, "Check the line (noise, bit rate).",
       "回線 (ノイズ、ビットレート) を確認してください。"},
      {Outcome::EndRecordError, "Power-cycle the board and run the job again.",
       "電源を入れ直して、もう一度実行してください。"},
      {Outcome::VerifyUnsupported, "Ask the line's supervisor to run the job without verification.",
       "ベリファイなしで実行するよう管理者に相談してください。"},
      {Outcome::EraseIncomplete,
       "Power-cycle the board and run the job again. If the same code comes again, the board is "
       "faulty.",
       "電源を入れ直して、もう一度実行してください。同じコードが続くときは基板の不良です。"},
      {Outcome::VerifyFailed,
       "Power-cycle the board and run the job again. If the same code comes again, the board is "
       "faulty.",
       "電源を入れ直して、もう一度実行してください。同じコードが続くときは基板の不良です。"},
  };
  // One closing text serves the whole table: it depends on the job having been a write that was
  // interrupted, not on which of these outcomes ended it.
  std::string japanese_closing(qm::text::kWriteAborted);
  std::replace(japanese_closing.begin(), japanese_closing.end(), '\r', '\n');
  for (const Case& c : cases) {
    SCOPED_TRACE(OutcomeCode(c.outcome));
    // The temporary string lasts until the end of this statement, which is long enough because the
    // result's code is a string that keeps its own copy. The byte 0x11 is given to each outcome
    // and must not alter the advice.
    const SlotResult failed =
        FailedWith(c.outcome, 0x11, std::string(OutcomeCode(c.outcome)).c_str());
    for (const bool english : {true, false}) {
      // Made anew on each pass, so the tile and the state line below are both produced in the
      // language under test.
      const Language language(english ? QLocale::English : QLocale::Japanese);
      const std::string advice = english ? c.english : c.japanese;
      const Ended ended(failed);
      EXPECT_EQ(Label(ended.tile, "advice"), "→ " + advice);
      EXPECT_EQ(Label(ended.tile, "closing"),
                english ? "The write was interrupted.\nPower-cycle the board." : japanese_closing);
      const std::string line = StateLine(1, ended.state);
      // The tabs on both sides make this a match of the whole field. "Power-cycle the board and
      // run the job again." is also the beginning of the longer advice given for RecordRefused,
      // and without the closing tab the short text would be found inside the long one.
      EXPECT_NE(line.find("\tadvice=" + advice + "\t"), std::string::npos) << line;
    }
  }
  // A passed tile has nothing to do next.
  SlotResult passed;
  passed.end = SlotEnd::Passed;
  passed.code = "ok";
  passed.closing = MessageEvent::Closing(Outcome::Done, ledger::JobKind::Mac);
  const Ended ended(passed);
  EXPECT_EQ(Label(ended.tile, "advice"), "");
  EXPECT_EQ(Label(ended.tile, "closing"), "");
  // The field stays in the line with an empty value; it is not left out when there is nothing to
  // advise.
  EXPECT_NE(StateLine(1, ended.state).find("\tadvice=\t"), std::string::npos);
}

// The ledger's words that name a command for the engineer (an empty or used-up range) never
// reach a refused tile or the state file, in either language.
TEST(StationTiles, NoRefusedTileNamesTheLedgersCommand) {
  // This message is assembled from parts around a number. The count is 1 here, with the part that
  // goes with one, so that a complete sentence is tested as the ledger's words.
  const std::string fewer = std::string(qm::text::kLedgerFewerFree) + "1" +
                            std::string(qm::text::kLedgerFewerFreeOne) +
                            std::string(qm::text::kLedgerFewerFreeTail);
  for (const std::string& words :
       {std::string(qm::text::kLedgerNoRange), std::string(qm::text::kLedgerExhausted), fewer}) {
    // The flag changes which of the station's texts is shown, so each of the ledger's sentences is
    // tried with both.
    for (const bool no_mac : {true, false}) {
      SlotResult refused;
      refused.end = SlotEnd::Refused;
      refused.code = "ledger";
      refused.refusal = station::LedgerNote{LedgerReason::None, no_mac, false, words};
      for (const bool english : {true, false}) {
        SCOPED_TRACE(words + (no_mac ? " no MAC" : "") + (english ? " en" : " ja"));
        const Language language(english ? QLocale::English : QLocale::Japanese);
        const Ended ended(refused);
        // This looks at each label's text whether it is visible or not, unlike Label, so the
        // command may not sit in a hidden label either. A failure prints the label's object name.
        for (const QLabel* label : ended.tile.findChildren<QLabel*>())
          EXPECT_FALSE(label->text().contains(QStringLiteral("ledger init")))
              << label->objectName().toStdString();
        const std::string line = StateLine(1, ended.state);
        EXPECT_EQ(line.find("ledger init"), std::string::npos) << line;
        // Guards against an empty success: a tile that showed nothing would also be free of the
        // command, so the advice must still be there.
        EXPECT_NE(Label(ended.tile, "advice"), "");
      }
    }
  }
}

// While a slot runs, the tile shows its phase's status and, once bytes went, the percent.
TEST(StationTiles, EachPhaseInEnglishAndInJapanese) {
  struct Case {
    // Fields not named in a row keep their defaults, and that matters for the two Connecting rows:
    // without left the status is "Preparing", and with 12 seconds left it becomes "Waiting for the
    // QM5786 (12 s left)".
    PhaseEvent event;
    const char* english;
    const char* japanese;
  } cases[] = {
      {{.phase = JobPhase::ReadingFile, .format = ProgramFormat::IntelHex},
       "Reading the file (Intel HEX)",
       "ファイル読み込み中 (Intel HEX)"},
      {{.phase = JobPhase::Opening, .job = ledger::JobKind::Mac},
       "Preparing to set the MAC",
       "MAC設定準備中"},
      {{.phase = JobPhase::Connecting}, "Preparing", "初期化準備中"},
      {{.phase = JobPhase::Connecting, .left = std::chrono::seconds(12)},
       "Waiting for the QM5786 (12 s left)",
       "QM5786の応答待ち (残り12秒)"},
      {{.phase = JobPhase::Programming, .total = 200}, "Writing  43%", "   書き込み中  43%"},
  };
  for (const bool english : {true, false}) {
    const Language language(english ? QLocale::English : QLocale::Japanese);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.english);
      // A new state for each case. Draining keeps the status that was there before, so a shared
      // state would carry one case's text into the next one's "Starting" check.
      TileState state;
      Started(state, "B-1");
      Phase(state, {.phase = JobPhase::Draining});  // shows no status: "starting" stays
      SlotTile tile(1, kFullTile);
      tile.Show(state, false, 0);
      EXPECT_EQ(Label(tile, "detail"), english ? "Starting" : "開始中");
      Phase(state, c.event);
      Phase(state, {.phase = JobPhase::Draining});  // keeps the status shown
      // 86 of 200 bytes is 86 * 100 / 200 = 43 percent, the figure in the expected text. The bytes
      // arrive after Draining and still have to appear with the writing status. The other rows
      // send none and so expect no percent.
      if (c.event.phase == JobPhase::Programming) Bytes(state, 86, 200);
      // The same tile is shown a second time, so this also checks that Show replaces the
      // "Starting" text it drew before.
      tile.Show(state, false, 0);
      EXPECT_EQ(Label(tile, "detail"), english ? c.english : c.japanese);
    }
  }
}

}  // namespace
}  // namespace qm::station_ui

int main(int argc, char** argv) {
  // Has to come before the QApplication, which picks its platform plugin while it is constructed.
  // A platform already set in the environment is kept, so the tests can be run on a real display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Widgets need a living application, and Language dereferences QCoreApplication::instance(). The
  // object therefore comes before the tests and outlives them. It keeps a reference to argc, and
  // takes out the options Qt knows before GoogleTest reads the rest.
  QApplication app(argc, argv);
  // The same locale that Language returns to, so tests or blocks without a Language run in
  // Japanese whatever the machine's own locale is.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  qm::station_ui::InstallStationTranslation(app);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
