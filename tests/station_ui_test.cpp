// The station window on Qt's offscreen platform, running real MAC jobs on qm5786sim devices
// over pseudo-terminals with a ledger of the test's own. Keys go to the widget that has the
// focus, as a keyboard's and a scanner's do; every wait follows the window's own state with a
// generous bound.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "feedback/escaped_text.h"
#include "ledger/ledger.h"
#include "ledger/open_ledger.h"
#include "serial/platform_port.h"
#include "station/firmware_pin.h"
#include "station_ui/elided_label.h"
#include "station_ui/slot_tile.h"
#include "station_ui/station_texts.h"
#include "station_ui/station_window.h"
#include "tests/cli_run.h"
#include "tests/modal_driver.h"
#include "tests/sim_process.h"
#include "tests/test_util.h"

namespace qm::station_ui {
namespace {

using station::StationJob;
using test::SimProcess;

constexpr int kBoundMs = 60000;

// Waits (up to kBoundMs) for the condition, running the event loop meanwhile.
bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < kBoundMs / 5 && !condition(); ++i) QTest::qWait(5);
  return condition();
}

// The widget that has the keyboard focus; waits for one, activating the topmost window as a
// window manager would when none is active.
QWidget* Focused() {
  for (int i = 0; i < 1000 && !QApplication::focusWidget(); ++i) {
    QWidget* top = QApplication::activeModalWidget();
    if (top == nullptr && !QApplication::topLevelWidgets().isEmpty())
      for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) top = w;
    if (top != nullptr && !QApplication::activeWindow()) top->activateWindow();
    QTest::qWait(5);
  }
  return QApplication::focusWidget();
}

void Key(Qt::Key key) {
  QWidget* focus = Focused();
  ASSERT_NE(focus, nullptr) << "no widget has the focus";
  QTest::keyClick(focus, key);
}

// A scanner's burst: each character to the focused widget, then Enter.
void Scan(const std::string& board) {
  for (char c : board) {
    QWidget* focus = Focused();
    ASSERT_NE(focus, nullptr) << "no widget has the focus";
    QTest::keyClicks(focus, QString(QChar(c)));
  }
  Key(Qt::Key_Return);
}

std::string Mac(const TileState& tile) {
  return tile.mac ? FormatMacSuffix(*tile.mac) : "-";
}

// A tile shows a MAC and a notice only while they hold: not a MAC the ledger took back, and not
// the spool's notice once its end was sent.
TEST(TileState, ShowsNoMacGivenBackAndNoSpoolNoticeOnceSent) {
  const MacSuffix claimed = *ParseMacArgument("12:00:07");
  struct Case {
    const char* name;
    bool end_kept;
    bool mac_in_result;        // the result's MAC: the claimed one, or none (given back)
    std::optional<bool> sent;  // OnSlotEndSent's mac_given_back, when it is told
    bool restarted;            // started again before OnSlotEndSent
    bool shows_mac;
    bool shows_notice;
  };
  const Case cases[] = {
      {"written", false, true, std::nullopt, false, true, false},
      {"given back at the end", false, false, std::nullopt, false, false, false},
      {"kept in the spool", true, true, std::nullopt, false, true, true},
      {"kept, then sent: a MAC the device may hold", true, true, false, false, true, false},
      {"kept, then sent with the MAC given back", true, true, true, false, false, false},
      {"kept, started again and claimed, then told", true, true, true, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TileState tile;
    Started(tile, "T-1");
    tile.mac = claimed;  // OnSlotMac
    station::SlotResult result;
    result.end = station::SlotEnd::Failed;
    result.board = "T-1";
    result.code = "port_unusable";
    result.end_kept = c.end_kept;
    if (c.end_kept) result.notice = "kept in the spool";
    if (c.mac_in_result) result.mac = claimed;
    Finished(tile, result);
    if (c.restarted) {
      Started(tile, "T-2");
      tile.mac = claimed;  // the new job's claim, which the old end's news must not take
    }
    if (c.sent) EndSent(tile, *c.sent);
    EXPECT_EQ(tile.mac.has_value(), c.shows_mac);
    EXPECT_EQ(!tile.notice.empty(), c.shows_notice);
    const std::string line = StateLine(1, tile);
    EXPECT_EQ(line.find("\tmac=AA:5C:2E:12:00:07\t") != std::string::npos, c.shows_mac) << line;
    EXPECT_EQ(line.find("\tnotice=kept in the spool") != std::string::npos, c.shows_notice) << line;
  }
}

class StationAtTheKeyboard : public ::testing::Test {
 protected:
  StationAtTheKeyboard() {
    ledger_ = (dir.path() / "ledger.db").string();
    const test::CliRun init =
        test::RunCli({"ledger", "init", "--range", "12:00:00-12:00:0F", "--ledger", ledger_});
    EXPECT_EQ(init.exit_code, 0) << init.err;
  }
  ~StationAtTheKeyboard() override {
    hold_ports->store(false);
    window.reset();
    sims.clear();
  }

  // A device for the next slot; erase_ms holds a job in the erase wait that long.
  void AddDevice(int erase_ms = 0, const std::string& fault = "", const std::string& link = "") {
    std::vector<std::string> args = {"--no-announce", "--no-pace", "--erase-ms",
                                     std::to_string(erase_ms)};
    if (!fault.empty()) args.insert(args.end(), {"--fault", fault});
    if (!link.empty()) args.insert(args.end(), {"--link", link});
    sims.push_back(std::make_unique<SimProcess>(args));
    ports.push_back(link.empty() ? sims.back()->port() : link);
  }

  // Opens the window on the devices, running the MAC job (or the write job of `file`) with the
  // test's ledger (or `ledger`), and waits until the scan field has
  // the focus.
  void Open(StationJob job = StationJob::Mac, const std::string& file = "",
            const std::string& ledger = "") {
    StationSetup setup;
    setup.station_file = dir.path() / "station";
    setup.settings.ports = ports;
    setup.settings.job = job;
    setup.settings.file = file;
    setup.settings.verify = verify;
    setup.settings.board = board_rule;
    setup.settings.sha256 = sha256;
    setup.settings.low_macs = low_macs;
    setup.settings.auto_start = auto_start;
    setup.settings.operator_scan = operator_scan;
    setup.settings.name = station_name;
    setup.ledger.given = ledger.empty() ? ledger_ : ledger;
    setup.open = [held = hold_ports](const std::string& name) {
      while (held->load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return OpenPlatformPort(name);
    };
    setup.edit = edit;
    setup.state_file = state_file;
    window = std::make_unique<StationWindow>(std::move(setup));
    window->show();
    window->activateWindow();
    ASSERT_TRUE(WaitFor([this] { return Focused() == ScanField(); }));
  }

  // `key` on the selected slot, its question answered from the keyboard: Y (Yes) or Enter (the
  // default, No). The question's words go to `questions`.
  void KeyAnswering(Qt::Key key, bool yes) {
    driver.Then("QMessageBox", [this, yes](QWidget* box) {
      questions.push_back(qobject_cast<QMessageBox*>(box)->text().toStdString());
      QWidget* focus = QApplication::focusWidget();
      QTest::keyClick(focus != nullptr && focus->window() == box ? focus : box,
                      yes ? Qt::Key_Y : Qt::Key_Return);
    });
    Key(key);
  }
  void EscapeAnswering(bool yes) { KeyAnswering(Qt::Key_Escape, yes); }

  QLineEdit* ScanField() const { return window->findChild<QLineEdit*>("scanField"); }
  // The note line's whole text (it shows it cut to the window's width).
  std::string Note() const {
    return window->findChild<ElidedLabel*>("noteLine")->whole_text().toStdString();
  }
  const TileState& Tile(int slot) const { return window->tile(slot); }
  bool Ended(int slot) const {
    const TileKind kind = Tile(slot).kind;
    return kind == TileKind::Passed || kind == TileKind::Failed || kind == TileKind::Refused;
  }
  // Running and past its first phase, so that a cancel reaches the job itself.
  bool UnderWay(int slot) const { return Tile(slot).busy() && Tile(slot).phase.has_value(); }

  std::vector<ledger::JobRow> Rows() const {
    auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Refuse);
    EXPECT_TRUE(opened.ok());
    if (!opened.ok()) return {};
    auto jobs = opened.value->Jobs({});
    EXPECT_TRUE(jobs.ok());
    return jobs.value;
  }

  test::TempDir dir;
  test::ScopedVariable data_home{"XDG_DATA_HOME", (dir.path() / "data").string()};
  test::ScopedVariable config_home{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
  test::ScopedVariable no_chosen_ledger{"QM5786_LEDGER", std::nullopt};
  std::string ledger_;
  std::vector<std::unique_ptr<SimProcess>> sims;
  std::vector<std::string> ports;
  test::ModalDriver driver;
  SettingsEditor edit;                      // F2's dialog; none unless a test sets one
  std::filesystem::path state_file;         // the window's state file; none unless a test sets one
  std::vector<std::string> questions;       // the questions KeyAnswering answered
  station::BoardRule board_rule;            // the station file's rule for board IDs
  std::string sha256;                       // the program file's pin; none unless a test sets one
  bool verify = false;                      // every slot's job verifies the flash (verify = yes)
  int low_macs = station::kDefaultLowMacs;  // the header warns below this many free MACs
  bool auto_start = false;                  // auto = yes: slots start when a board answers
  bool operator_scan = false;               // the shift's operator is scanned first
  std::string station_name;                 // the station file's name
  // While set, a slot waits before it opens its port, cancelled or not: it cannot end.
  std::shared_ptr<std::atomic<bool>> hold_ports = std::make_shared<std::atomic<bool>>(false);
  std::unique_ptr<StationWindow> window;
};

TEST_F(StationAtTheKeyboard, ScanBurstsGoToTheSelectedThenTheNextIdleSlotAndTheFieldKeepsTheFocus) {
  AddDevice(600000);  // slots 1 and 2 stay in the erase wait
  AddDevice(600000);
  AddDevice();
  Open();
  Scan("B-1");
  EXPECT_EQ(Focused(), ScanField());
  EXPECT_TRUE(ScanField()->text().isEmpty());
  // Slot 1, the selected one, runs: the next bursts go to slots 2 and 3.
  Scan("B-2");
  Scan("B-3");
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1) && UnderWay(2) && Ended(3); }));
  const char* boards[] = {"B-1", "B-2", "B-3"};
  for (int slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(Tile(slot).board, boards[slot - 1]) << slot;
    EXPECT_EQ(Mac(Tile(slot)), "12:00:0" + std::to_string(slot - 1)) << slot;
  }
  EXPECT_EQ(Tile(3).kind, TileKind::Passed);
  EXPECT_EQ(Tile(3).code, "ok");
  EXPECT_EQ(Focused(), ScanField());

  // Another field that takes the focus gives it straight back.
  QLineEdit other(window->centralWidget());
  other.show();
  other.setFocus();
  EXPECT_TRUE(WaitFor([this] { return QApplication::focusWidget() == ScanField(); }));

  // Slot 3 is the one idle slot: it takes the next burst; while it runs, a burst finds none.
  Scan("B-4");
  EXPECT_TRUE(Tile(3).busy());
  Scan("B-5");
  EXPECT_EQ(Note(), text::NoIdleSlot("B-5").toStdString());
  ASSERT_TRUE(WaitFor([this] { return Ended(3); }));
  EXPECT_EQ(Tile(3).board, "B-4");
  EXPECT_EQ(Mac(Tile(3)), "12:00:03");
  EXPECT_EQ(Rows().size(), 4u);

  EscapeAnswering(true);  // slot 1 is selected
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).code, "cancelled");
  EXPECT_TRUE(Tile(2).busy());
}

TEST_F(StationAtTheKeyboard, ALineThatIsNoBoardIdIsRefusedOnTheScanLineAndStartsNothing) {
  AddDevice();
  Open();
  const std::string long_id(100, 'L');
  const std::string page(20000, 'P');
  struct Case {
    std::string pasted;
    QString says;
  };
  const Case cases[] = {
      {"F-1\t", text::BoardControl("F-1\\x09")},
      {"F-2\nF-3", text::BoardControl("F-2\\x0aF-3")},
      {"F-4\x1b[31m", text::BoardControl("F-4\\x1b[31m")},
      {"F-5\a", text::BoardControl("F-5\\x07")},
      {"F-6\x7f", text::BoardControl("F-6\\x7f")},
      {"F-7\u0085", text::BoardControl("F-7\\xc2\\x85")},
      {long_id, text::BoardTooLong(64, 100, QString::fromStdString(long_id.substr(0, 64)) + "…")},
      {page, text::BoardTooLong(64, 20000, QString::fromStdString(page.substr(0, 64)) + "…")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(EscapedText(c.pasted.substr(0, 20)));
    QApplication::clipboard()->setText(QString::fromStdString(c.pasted));
    QWidget* focus = Focused();
    ASSERT_EQ(focus, ScanField());
    QTest::keyClick(focus, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(ScanField()->text().toStdString(), c.pasted);  // pasted whole, as the operator did
    Key(Qt::Key_Return);
    EXPECT_EQ(QString::fromStdString(Note()), c.says);
    EXPECT_TRUE(ScanField()->text().isEmpty());
    EXPECT_EQ(Tile(1).kind, TileKind::Idle);
  }
  // 64 characters are a board ID; nothing refused went to the ledger.
  const std::string sixty_four(64, 'K');
  Scan(sixty_four);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record.board, sixty_four);
}

TEST_F(StationAtTheKeyboard, AMacGivenBackAfterAnUnusablePortIsNotShown) {
  ports.push_back((dir.path() / "no-such-port").string());
  Open();
  Scan("G-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Failed);
  EXPECT_EQ(Tile(1).code, "port_unusable");
  EXPECT_FALSE(Tile(1).mac.has_value());
  EXPECT_NE(StateLine(1, Tile(1)).find("\tmac=\t"), std::string::npos) << StateLine(1, Tile(1));
  auto* mac = window->findChild<SlotTile*>("tile1")->findChild<QLabel*>("mac");
  ASSERT_NE(mac, nullptr);
  EXPECT_TRUE(mac->isHidden());
  // The ledger has it free again: the next board gets the same MAC.
  auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Refuse);
  ASSERT_TRUE(opened.ok());
  const auto entry = opened.value->Find(*ParseMacArgument("12:00:00"));
  ASSERT_TRUE(entry.ok() && entry.value);
  EXPECT_EQ(entry.value->state, ledger::EntryState::Free);
}

TEST_F(StationAtTheKeyboard, AStateFileThatCannotBeWrittenIsSaidAndItsLinkIsNotFollowed) {
  AddDevice();
  const std::string target = dir.Write("target", "keep me\n");
  state_file = dir.path() / "state";
  test::MakeLink(target, state_file);
  Open();
  auto* notice = window->findChild<ElidedLabel*>("stateNotice");
  ASSERT_NE(notice, nullptr);
  EXPECT_FALSE(notice->isHidden());
  EXPECT_EQ(
      notice->whole_text(),
      text::StateFileNotWritten(QString::fromStdString(state_file.string()), text::StateIsLink()));
  Scan("S-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(test::ReadFile(target), "keep me\n");
  EXPECT_TRUE(std::filesystem::is_symlink(state_file));

  // Once the file can be written, the notice goes and the file holds the tiles.
  std::filesystem::remove(state_file);
  Scan("S-2");
  ASSERT_TRUE(WaitFor([this] { return Ended(1) && Tile(1).board == "S-2"; }));
  EXPECT_TRUE(notice->isHidden());
  const std::string state = test::ReadFile(state_file.string());
  EXPECT_EQ(state.rfind("slot=1\tstate=passed\t", 0), 0u) << state;
  EXPECT_EQ(test::ReadFile(target), "keep me\n");
}

// With verify = yes a pass says that the flash was checked; a board whose flash does not hold
// what was sent (a stuck bit the records' ACKs do not show) fails with its own code.
TEST_F(StationAtTheKeyboard, AVerifiedPassIsShownAndAStuckBitFails) {
  AddDevice();
  AddDevice(0, "stuck-bit=2:FF");
  verify = true;
  Open();
  Scan("V-1");
  Scan("V-2");
  ASSERT_TRUE(WaitFor([this] { return Ended(1) && Ended(2); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  EXPECT_EQ(Tile(1).verified, std::optional<bool>(true));
  EXPECT_NE(StateLine(1, Tile(1)).find("\tverified=yes"), std::string::npos);
  auto* state = window->findChild<SlotTile*>("tile1")->findChild<QLabel*>("state");
  ASSERT_NE(state, nullptr);
  EXPECT_EQ(state->text(), text::StatePassedVerified());
  EXPECT_EQ(Tile(2).kind, TileKind::Failed);
  EXPECT_EQ(Tile(2).code, "verify_failed");
  EXPECT_EQ(Tile(2).message, "ベリファイエラーです。");
  EXPECT_NE(StateLine(2, Tile(2)).find("\tverified=no"), std::string::npos);
}

TEST_F(StationAtTheKeyboard, ArrowsMoveTheSelectionAndEnterOnAnEmptyFieldStartsIt) {
  for (int i = 0; i < 5; ++i) AddDevice();
  Open();  // four columns: slots 1 to 4, then 5 below slot 1
  struct Case {
    std::vector<Qt::Key> keys;
    int selected;
  };
  const Case cases[] = {
      {{Qt::Key_Right, Qt::Key_Right}, 3},
      {{Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 5},  // from 3 on to the next row
      {{Qt::Key_Right}, 5},                                // the last slot stays
      {{Qt::Key_Up}, 1},
      {{Qt::Key_Up, Qt::Key_Left}, 1},     // the first row, the first slot: stays
      {{Qt::Key_Right, Qt::Key_Down}, 2},  // no slot below slot 2
      {{Qt::Key_Left, Qt::Key_Down}, 5},
      {{Qt::Key_Up, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, 4},
  };
  for (const Case& c : cases) {
    for (Qt::Key key : c.keys) Key(key);
    EXPECT_EQ(window->selected(), c.selected);
    EXPECT_EQ(Focused(), ScanField());
  }
  Key(Qt::Key_Left);  // slot 3
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Ended(3); }));
  EXPECT_EQ(Tile(3).kind, TileKind::Passed);
  EXPECT_EQ(Tile(3).board, "");
  EXPECT_EQ(Mac(Tile(3)), "12:00:00");
  for (int slot : {1, 2, 4, 5}) EXPECT_EQ(Tile(slot).kind, TileKind::Idle) << slot;
  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record.station.port, ports[2]);
}

TEST_F(StationAtTheKeyboard, StartAllRunsEveryIdleSlotWithMacsInSlotOrderAndCounts) {
  for (int i = 0; i < 3; ++i) AddDevice();
  Open();
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return Ended(1) && Ended(2) && Ended(3); }));
  for (int slot = 1; slot <= 3; ++slot) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(Tile(slot).kind, TileKind::Passed);
    EXPECT_EQ(Mac(Tile(slot)), "12:00:0" + std::to_string(slot - 1));
  }
  EXPECT_EQ(window->counters().passed, 3);
  EXPECT_EQ(window->counters().failed, 0);
  EXPECT_DOUBLE_EQ(window->counters().Yield(), 1.0);
  // The counters' whole words (cut to the window where its screen is narrow).
  EXPECT_EQ(window->findChild<ElidedLabel*>("passedCount")->whole_text().toStdString(),
            text::CountPassed(3).toStdString());
  // Today's line from the ledger, refreshed after each slot's end until it holds all three ends.
  ASSERT_TRUE(WaitFor([this] { return window->today() && window->today()->first_passed == 3; }));
  EXPECT_EQ(window->today()->jobs, 3);
  EXPECT_EQ(window->findChild<ElidedLabel*>("todayCount")->whole_text().toStdString(),
            text::Today(3, 1.0).toStdString());
}

// Slot 2's device never answers: a cancel before any answer has no message of its own, only
// its code.
TEST_F(StationAtTheKeyboard, EscapeCancelsTheSelectedRunningSlotAlone) {
  AddDevice(600000);
  AddDevice(0, "silent");
  Open();
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1) && UnderWay(2); }));
  Key(Qt::Key_Right);
  EscapeAnswering(true);
  ASSERT_TRUE(WaitFor([this] { return Ended(2); }));
  EXPECT_EQ(Tile(2).kind, TileKind::Failed);
  EXPECT_EQ(Tile(2).code, "cancelled");
  EXPECT_EQ(Tile(2).message, "");
  EXPECT_TRUE(Tile(1).busy());
  Key(Qt::Key_Left);
  EscapeAnswering(true);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).code, "cancelled");
  EXPECT_EQ(window->counters().failed, 2);
}

// Esc asks first. No leaves the slot running: another slot runs a whole job meanwhile, far
// longer than a cancel in the erase wait takes. Yes cancels it.
TEST_F(StationAtTheKeyboard, EscapeAsksFirstAndNoKeepsTheSlotRunning) {
  AddDevice(600000);
  AddDevice();
  Open();
  Scan("E-1");
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1); }));
  EscapeAnswering(false);
  ASSERT_TRUE(WaitFor([this] { return driver.Done(); }));
  EXPECT_EQ(questions, std::vector<std::string>{text::CancelQuestion(1).toStdString()});
  EXPECT_EQ(Focused(), ScanField());
  Scan("E-2");
  ASSERT_TRUE(WaitFor([this] { return Ended(2); }));
  EXPECT_EQ(Tile(2).kind, TileKind::Passed);
  EXPECT_TRUE(Tile(1).busy());
  EXPECT_EQ(window->counters().failed, 0);

  EscapeAnswering(true);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).code, "cancelled");
  EXPECT_EQ(questions.size(), 2u);
}

// After a round F5 starts nothing: every slot ran a board and none has had a new one scanned.
// A scan starts its slot; F5 still finds no slot waiting for a new board.
TEST_F(StationAtTheKeyboard, F5AfterARoundStartsOnlySlotsReadyForANewBoard) {
  for (int i = 0; i < 3; ++i) AddDevice();
  Open();
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return Ended(1) && Ended(2) && Ended(3); }));
  ASSERT_EQ(Rows().size(), 3u);
  Key(Qt::Key_F5);
  EXPECT_EQ(QString::fromStdString(Note()), text::NothingReady());
  for (int slot = 1; slot <= 3; ++slot) EXPECT_EQ(Tile(slot).kind, TileKind::Passed) << slot;
  Scan("R-4");
  EXPECT_EQ(Note(), "");
  ASSERT_TRUE(WaitFor([this] { return Ended(1) && Tile(1).board == "R-4"; }));
  Key(Qt::Key_F5);
  EXPECT_EQ(QString::fromStdString(Note()), text::NothingReady());
  for (int slot = 1; slot <= 3; ++slot) EXPECT_FALSE(Tile(slot).busy()) << slot;
  EXPECT_EQ(Rows().size(), 4u);
  EXPECT_EQ(window->counters().passed, 4);
}

// F8 takes the selected idle slot out of service: its tile and the state file say so, and
// neither F5, a scan nor Enter starts it until F8 puts it back. A running slot stays in service.
TEST_F(StationAtTheKeyboard, AnOutOfServiceSlotSaysSoAndNothingStartsIt) {
  AddDevice(600000);
  AddDevice();
  state_file = dir.path() / "state";
  Open();
  Key(Qt::Key_Right);
  Key(Qt::Key_F8);
  EXPECT_TRUE(Tile(2).disabled);
  auto* state = window->findChild<SlotTile*>("tile2")->findChild<QLabel*>("state");
  EXPECT_EQ(state->text(), text::StateDisabled());
  EXPECT_NE(test::ReadFile(state_file.string()).find("slot=2\tstate=idle\t"), std::string::npos);
  const auto line_of = [this](int slot) {
    const std::string all = test::ReadFile(state_file.string());
    const std::size_t at = all.find("slot=" + std::to_string(slot) + "\t");
    return all.substr(at, all.find('\n', at) - at);
  };
  EXPECT_NE(line_of(2).find("\tdisabled=yes"), std::string::npos) << line_of(2);
  EXPECT_NE(line_of(1).find("\tdisabled=no"), std::string::npos) << line_of(1);

  Key(Qt::Key_F5);  // slot 1 alone
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1); }));
  EXPECT_EQ(Tile(2).kind, TileKind::Idle);
  Scan("O-1");  // slot 2 is selected, slot 1 runs: no slot in service is idle
  EXPECT_EQ(Note(), text::NoIdleSlot("O-1").toStdString());
  Key(Qt::Key_Return);
  EXPECT_EQ(Tile(2).kind, TileKind::Idle);
  Key(Qt::Key_Left);
  Key(Qt::Key_F8);  // slot 1 runs
  EXPECT_FALSE(Tile(1).disabled);

  Key(Qt::Key_Right);
  Key(Qt::Key_F8);
  EXPECT_FALSE(Tile(2).disabled);
  EXPECT_EQ(state->text(), text::StateIdle());
  Scan("O-2");
  ASSERT_TRUE(WaitFor([this] { return Ended(2); }));
  EXPECT_EQ(Tile(2).kind, TileKind::Passed);
  EXPECT_EQ(Tile(2).board, "O-2");
  Key(Qt::Key_Left);
  EscapeAnswering(true);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
}

// The station file's pattern and its need for a board ID: a scan that does not match, an Enter
// on an empty field and F5 are refused on the scan line, and nothing reaches the ledger.
TEST_F(StationAtTheKeyboard, TheStationsBoardRuleRefusesOnTheScanLineAndStartsNothing) {
  AddDevice();
  board_rule = {"P-[0-9]{3}", true};
  Open();
  struct Case {
    std::vector<Qt::Key> keys;
    std::string scanned;
    QString says;
  };
  const Case cases[] = {
      {{}, "X-123", text::BoardNoMatch("X-123")},
      {{}, "P-1234", text::BoardNoMatch("P-1234")},
      {{Qt::Key_Return}, "", text::BoardRequired()},
      {{Qt::Key_F5}, "", text::BoardRequired()},
      {{}, std::string(70, 'P'), text::BoardTooLong(64, 70, QString(64, 'P') + "…")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scanned);
    if (!c.scanned.empty()) Scan(c.scanned);
    for (Qt::Key key : c.keys) Key(key);
    EXPECT_EQ(QString::fromStdString(Note()), c.says);
    EXPECT_EQ(Tile(1).kind, TileKind::Idle);
  }
  EXPECT_TRUE(Rows().empty());
  Scan("P-123");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record.board, "P-123");
}

// A pinned program file that has changed since starts no slot, and the scan line says so.
TEST_F(StationAtTheKeyboard, AChangedProgramFileStartsNoSlot) {
  AddDevice();
  const std::string firmware = dir.Write("fw.bin", std::string(700, '\x5a'));
  sha256 = station::FileSha256(firmware).hex;
  ASSERT_EQ(sha256.size(), 64u);
  Open(StationJob::Write, firmware);
  Scan("W-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  dir.Write("fw.bin", std::string(699, '\x5a') + "\x5b");
  Scan("W-2");
  EXPECT_EQ(QString::fromStdString(Note()),
            text::FirmwareChanged(QString::fromStdString(firmware)));
  EXPECT_FALSE(Tile(1).busy());
  EXPECT_EQ(Tile(1).board, "W-1");
  Key(Qt::Key_Return);
  EXPECT_FALSE(Tile(1).busy());
  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record.board, "W-1");
}

TEST_F(StationAtTheKeyboard, RetryStartsTheFailedSlotAgainWithItsBoard) {
  const std::string link = (dir.path() / "slot1").string();
  AddDevice(0, "record-error=3:11", link);
  Open();
  Key(Qt::Key_F6);  // an idle slot is not retried
  EXPECT_EQ(Tile(1).kind, TileKind::Idle);
  Scan("R-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Failed);
  EXPECT_EQ(Tile(1).code, "record_error");
  EXPECT_FALSE(Tile(1).message.empty());

  // The device comes back whole on the same port; F6 runs the board again.
  sims.clear();
  AddDevice(0, "", link);
  Key(Qt::Key_F6);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  EXPECT_EQ(Tile(1).board, "R-1");
  EXPECT_FALSE(Tile(1).first_attempt);
  EXPECT_EQ(window->counters().passed, 1);
  EXPECT_EQ(window->counters().failed, 1);
  EXPECT_DOUBLE_EQ(window->counters().Yield(), 0.0);
  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].record.board, "R-1");
  EXPECT_EQ(rows[0].close.code, "record_error");
  EXPECT_EQ(rows[1].record.board, "R-1");
  EXPECT_EQ(rows[1].close.code, "ok");
  // The retry wrote the MAC the failed job may have written: none is left possibly written.
  ASSERT_TRUE(rows[0].mac && rows[1].mac);
  EXPECT_EQ(*rows[1].mac, *rows[0].mac);
  const std::string mac = FormatMacAddress(*rows[0].mac);

  // The board scanned again has passed: its tile says so, with its MAC, and nothing is sent.
  Scan("R-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Refused);
  EXPECT_TRUE(Tile(1).board_passed);
  EXPECT_NE(Tile(1).message.find(mac), std::string::npos) << Tile(1).message;
  EXPECT_EQ(Rows().size(), 2u);
  // F7 asks first; Enter (the default, No) starts nothing, Y reworks it on its own MAC.
  for (const bool yes : {false, true}) KeyAnswering(Qt::Key_F7, yes);
  ASSERT_TRUE(WaitFor([this] { return Ended(1) && Tile(1).kind != TileKind::Refused; }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  ASSERT_EQ(questions.size(), 2u);
  EXPECT_NE(questions[0].find("R-1"), std::string::npos) << questions[0];
  const std::vector<ledger::JobRow> after = Rows();
  ASSERT_EQ(after.size(), 3u);
  ASSERT_TRUE(after[2].mac);
  EXPECT_EQ(*after[2].mac, *rows[0].mac);
  EXPECT_EQ(after[2].record.slot, std::optional<int>(1));
}

// A station whose file asks for the operator starts nothing before the shift's first scan,
// takes that scan as the operator's ID, and keeps it, the station's name and the slot with
// every job.
TEST_F(StationAtTheKeyboard, TheShiftsOperatorIsScannedFirstAndKeptWithEveryJob) {
  AddDevice();
  operator_scan = true;
  station_name = "line-A";
  Open();
  EXPECT_EQ(QString::fromStdString(Note()), text::OperatorFirst());
  Key(Qt::Key_F5);
  EXPECT_EQ(Tile(1).kind, TileKind::Idle);
  Scan("OP-7");
  EXPECT_EQ(Tile(1).kind, TileKind::Idle);  // the operator, not a board
  EXPECT_EQ(QString::fromStdString(Note()), text::OperatorIs("OP-7"));
  Scan("M-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed) << Tile(1).code;
  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].record.board, "M-1");
  EXPECT_EQ(rows[0].record.operator_id, "OP-7");
  EXPECT_EQ(rows[0].record.station_name, "line-A");
  EXPECT_EQ(rows[0].record.slot, std::optional<int>(1));
}

TEST_F(StationAtTheKeyboard, AWriteSlotTheLedgerCannotRecordPassesWithTheLedgersWord) {
  AddDevice();
  const std::string firmware = dir.Write("fw.bin", std::string(700, '\x5a'));
  Open(StationJob::Write, firmware, (dir.path() / "no-such-ledger.db").string());
  Scan("W-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  EXPECT_EQ(Tile(1).board, "W-1");
  EXPECT_FALSE(Tile(1).mac.has_value());
  EXPECT_FALSE(Tile(1).notice.empty());
  auto* notice = window->findChild<SlotTile*>("tile1")->findChild<QLabel*>("notice");
  std::string shown = Tile(1).notice;  // its "\r" line breaks shown as line breaks
  std::replace(shown.begin(), shown.end(), '\r', '\n');
  EXPECT_EQ(notice->text().toStdString(), shown);
  EXPECT_FALSE(notice->isHidden());
}

// A ledger given with a secret in it, in the forms that once leaked: the slot is refused, and
// neither its tile nor the state file holds the secret.
TEST_F(StationAtTheKeyboard, ASecretInTheLedgersLocationShowsNowhere) {
  AddDevice();
  state_file = dir.path() / "state";
  for (const std::string form :
       {"postgresql://qm5786:a/S3CR3T@localhost/ledger",
        "postgresql://qm5786%3AS3CR3T@localhost/ledger",
        "postgresql://qm5786@localhost/ledger#S3CR3T",
        "postgresql://qm5786@localhost/led%3Fpassword=S3CR3T", "host=/tmp password=S3CR3T"}) {
    SCOPED_TRACE(form);
    Open(StationJob::Mac, "", form);
    Scan("S-1");
    ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
    EXPECT_EQ(Tile(1).kind, TileKind::Refused);
    EXPECT_FALSE(Tile(1).message.empty());
    const std::string state = test::ReadFile(state_file.string());
    EXPECT_NE(state.find("state=refused"), std::string::npos) << state;
    for (const std::string& shown : {Tile(1).message, Tile(1).notice, state, Note()})
      EXPECT_EQ(shown.find("S3CR3T"), std::string::npos) << shown;
    window.reset();
  }
}

// The header says the job and the MACs left in the ledger; below the station file's low_macs
// it warns with a mark and words as well as its colour, and the state file's stock line follows.
TEST_F(StationAtTheKeyboard, TheHeaderShowsTheJobAndWarnsOfFewMacsLeft) {
  AddDevice();
  state_file = dir.path() / "state";
  low_macs = 16;  // the fixture's range holds 16
  Open();
  const auto stock = [this] {
    return window->findChild<ElidedLabel*>("stockCount")->whole_text().toStdString();
  };
  const auto state = [this] { return test::ReadFile(state_file.string()); };
  EXPECT_EQ(window->findChild<ElidedLabel*>("jobLine")->whole_text().toStdString(),
            "ジョブ: MACアドレス書き込み");
  ASSERT_TRUE(WaitFor([&] { return stock() == "MAC 残り 16"; })) << stock();
  EXPECT_FALSE(window->findChild<QLabel*>("stockCount")->property("low").toBool());
  EXPECT_NE(state().find("\nstock\tfree=16\n"), std::string::npos) << state();
  Scan("S-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  ASSERT_TRUE(WaitFor([&] { return stock() == "⚠ MAC 残り 15 (少なくなっています)"; })) << stock();
  EXPECT_TRUE(window->findChild<QLabel*>("stockCount")->property("low").toBool());
  ASSERT_TRUE(WaitFor([&] { return state().find("\nstock\tfree=15\n") != std::string::npos; }))
      << state();
}

// A write job's header names the program file and the first 12 digits of its SHA-256; while a
// slot writes, its tile's bar follows the percent.
TEST_F(StationAtTheKeyboard, TheHeaderNamesTheFirmwareAndARunningTileHasABar) {
  AddDevice(3000);
  const std::string firmware = dir.Write("fw.bin", "abc");  // SHA-256 ba7816bf8f01cfea...
  Open(StationJob::Write, firmware);
  EXPECT_EQ(window->findChild<ElidedLabel*>("jobLine")->whole_text().toStdString(),
            "ジョブ: 書き込み  fw.bin  SHA-256 ba7816bf8f01");
  const auto* bar = window->findChild<QWidget*>("tile1")->findChild<QProgressBar*>("progress");
  ASSERT_NE(bar, nullptr);
  EXPECT_FALSE(bar->isVisibleTo(window.get()));
  Scan("W-1");
  ASSERT_TRUE(WaitFor([this] { return Tile(1).busy(); }));
  EXPECT_TRUE(bar->isVisibleTo(window.get()));
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_FALSE(bar->isVisibleTo(window.get()));
}

TEST_F(StationAtTheKeyboard, F2EditsTheSettingsOnlyWhileNoSlotRunsAndWritesThem) {
  AddDevice(600000);
  AddDevice();
  const std::vector<std::string> both = ports;
  ports.resize(1);
  std::vector<station::StationSettings> shown;  // what the dialog was opened with
  edit = [&](QWidget*, const station::StationSettings& current) {
    shown.push_back(current);
    station::StationSettings next = current;
    next.ports = both;
    return std::optional<station::StationSettings>(next);
  };
  Open();
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1); }));
  Key(Qt::Key_F2);
  EXPECT_TRUE(shown.empty());
  EXPECT_EQ(Note(), text::SettingsWhileRunning().toStdString());
  EscapeAnswering(true);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));

  Key(Qt::Key_F2);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].ports, std::vector<std::string>{both[0]});
  EXPECT_EQ(window->slot_count(), 2);
  EXPECT_EQ(Tile(2).port, both[1]);
  EXPECT_EQ(Focused(), ScanField());
  const station::StationRead written = station::ReadStationFile(dir.path() / "station");
  EXPECT_TRUE(written.usable());
  EXPECT_EQ(written.settings, window->settings());
  Key(Qt::Key_Right);
  Key(Qt::Key_Return);
  ASSERT_TRUE(WaitFor([this] { return Ended(2); }));
  EXPECT_EQ(Tile(2).kind, TileKind::Passed);
}

// A slot taken out of service stays out once F2's settings are accepted, and F5 still skips it.
TEST_F(StationAtTheKeyboard, AnOutOfServiceSlotStaysSoAfterTheSettingsAreAccepted) {
  AddDevice();
  AddDevice();
  state_file = dir.path() / "state";
  edit = [](QWidget*, const station::StationSettings& current) {
    return std::optional<station::StationSettings>(current);
  };
  Open();
  Key(Qt::Key_Right);
  Key(Qt::Key_F8);
  ASSERT_TRUE(Tile(2).disabled);
  Key(Qt::Key_F2);
  EXPECT_TRUE(Tile(2).disabled);
  EXPECT_FALSE(Tile(1).disabled);
  EXPECT_NE(test::ReadFile(state_file.string()).find("slot=2\tstate=idle"), std::string::npos);
  EXPECT_NE(test::ReadFile(state_file.string()).find("\tdisabled=yes"), std::string::npos);
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(2).kind, TileKind::Idle);
}

// Auto mode where a board ID is required: keys start nothing; a board placed asks for its scan,
// the scan starts it, and the next board is asked for only once that one was taken away.
TEST_F(StationAtTheKeyboard, AutoModeStartsABoardPlacedOnceItIsScannedAndWaitsForItToGo) {
  const std::string link = (dir.path() / "fixture1").string();
  ports = {link};
  board_rule.required = true;
  auto_start = true;
  Open();
  Key(Qt::Key_F5);
  EXPECT_EQ(Note(), text::AutoStarts().toStdString());
  const auto place = [&] {
    sims.push_back(std::make_unique<SimProcess>(
        std::vector<std::string>{"--no-announce", "--no-pace", "--erase-ms", "0", "--link", link}));
  };
  place();
  ASSERT_TRUE(WaitFor([this] { return Note() == text::AutoScanBoard(1).toStdString(); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Idle);
  Scan("A-1");
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  EXPECT_EQ(Tile(1).board, "A-1");
  EXPECT_TRUE(Note().empty());
  EXPECT_TRUE(Tile(1).awaiting_removal);
  sims.back()->Stop();  // taken away
  ASSERT_TRUE(WaitFor([this] { return !Tile(1).awaiting_removal; }));
  EXPECT_TRUE(Note().empty());  // no board found meanwhile
  place();
  ASSERT_TRUE(WaitFor([this] { return Note() == text::AutoScanBoard(1).toStdString(); }));
  Scan("A-2");
  ASSERT_TRUE(WaitFor([this] { return Ended(1) && Tile(1).board == "A-2"; }));
  EXPECT_EQ(Tile(1).kind, TileKind::Passed);
  EXPECT_EQ(Rows().size(), 2u);
}

TEST_F(StationAtTheKeyboard, ClosingWhileSlotsRunAsksThenCancelsAndWaitsWithoutBlocking) {
  AddDevice(600000);
  AddDevice(600000);
  Open();
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1) && UnderWay(2); }));

  // No: nothing changes.
  driver.Answer(QMessageBox::No);
  window->close();
  EXPECT_TRUE(driver.Done());
  EXPECT_TRUE(window->isVisible());
  EXPECT_FALSE(window->waiting_to_close());
  EXPECT_EQ(window->running(), 2);
  EXPECT_TRUE(WaitFor([this] { return Focused() == ScanField(); }));

  // Yes: the call returns at once, the window says it waits, and closes when both have ended.
  driver.Answer(QMessageBox::Yes);
  window->close();
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(driver.messages.back(),
            "confirmation [Yes,No] " + text::CloseWhileRunning().toStdString());
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->waiting_to_close());
  EXPECT_EQ(window->running(), 2);
  EXPECT_EQ(Note(), text::WaitingToClose(2).toStdString());
  ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }));
  for (int slot : {1, 2}) EXPECT_EQ(Tile(slot).code, "cancelled") << slot;
  EXPECT_EQ(window->running(), 0);

  // Closing when idle closes at once.
  window->show();
  ASSERT_TRUE(window->isVisible());
  window->close();
  EXPECT_FALSE(window->isVisible());
}

TEST_F(StationAtTheKeyboard, ScansThatFindNoIdleSlotAreEachRefusedByNameOnTheScanLine) {
  for (int i = 0; i < 8; ++i) AddDevice(600000);  // every slot stays in the erase wait
  Open();
  for (int n = 1; n <= 11; ++n) Scan("F-" + std::to_string(n));
  for (int slot = 1; slot <= 8; ++slot) {
    EXPECT_TRUE(Tile(slot).busy()) << slot;
    EXPECT_EQ(Tile(slot).board, "F-" + std::to_string(slot)) << slot;
  }
  // Not queued: the three are named together, and the field is ready for the next scan.
  EXPECT_EQ(Note(), text::NoIdleSlot("F-9, F-10, F-11").toStdString());
  EXPECT_TRUE(window->findChild<QLabel*>("noteLine")->isVisibleTo(window.get()));
  EXPECT_TRUE(ScanField()->text().isEmpty());
  EXPECT_EQ(Focused(), ScanField());

  // A slot that ends takes the next scan, and the note goes.
  ASSERT_TRUE(WaitFor([this] {
    for (int slot = 1; slot <= 8; ++slot)
      if (!UnderWay(slot)) return false;
    return true;
  }));
  EscapeAnswering(true);
  ASSERT_TRUE(WaitFor([this] { return Ended(1); }));
  Scan("F-9");
  EXPECT_EQ(Tile(1).board, "F-9");
  EXPECT_EQ(Note(), "");
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1); }));  // its MAC claimed: it has a record
  Scan("F-10");
  EXPECT_EQ(Note(), text::NoIdleSlot("F-10").toStdString());

  driver.Answer(QMessageBox::Yes);
  window->close();
  ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }));
  std::vector<std::string> boards;
  for (const ledger::JobRow& row : Rows()) {
    boards.push_back(row.record.board);
    EXPECT_EQ(row.close.code, "cancelled") << row.record.board;
  }
  const std::vector<std::string> expected = {"F-1", "F-2", "F-3", "F-4", "F-5",
                                             "F-6", "F-7", "F-8", "F-9"};
  EXPECT_EQ(boards, expected);
}

TEST_F(StationAtTheKeyboard, YesAfterEverySlotEndedWhileTheQuestionWasOpenClosesAtOnce) {
  AddDevice();
  AddDevice();
  Open();
  hold_ports->store(true);  // both slots wait to open their ports until the question is up
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return Tile(1).mac && Tile(2).mac; }));
  driver.Answer(QMessageBox::Yes, [this] {
    hold_ports->store(false);
    EXPECT_TRUE(WaitFor([this] { return Ended(1) && Ended(2); }));
  });
  window->close();
  EXPECT_TRUE(driver.Done());
  ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }));
  for (int slot : {1, 2}) EXPECT_EQ(Tile(slot).code, "ok") << slot;
}

TEST_F(StationAtTheKeyboard, WhileClosingScansAreRefusedByNameAndAnotherCloseAsksNothing) {
  AddDevice();
  AddDevice();
  Open();
  hold_ports->store(true);  // the slots cannot end, cancelled or not, until let go
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return Tile(1).mac && Tile(2).mac; }));  // claimed, not open
  driver.Answer(QMessageBox::Yes);
  window->close();
  ASSERT_TRUE(driver.Done());
  ASSERT_TRUE(window->waiting_to_close());
  EXPECT_EQ(Note(), text::WaitingToClose(2).toStdString());

  ASSERT_TRUE(WaitFor([this] { return Focused() == ScanField(); }));
  Scan("C-1");
  Scan("C-2");
  Key(Qt::Key_F5);
  Key(Qt::Key_Return);
  EXPECT_EQ(
      Note(),
      (text::WaitingToClose(2) + '\n' + text::NotStartedWhileClosing("C-1, C-2")).toStdString());
  EXPECT_TRUE(ScanField()->text().isEmpty());
  EXPECT_EQ(window->running(), 2);

  // A close asked again while it waits brings no second question.
  driver.Answer(QMessageBox::No);
  window->close();
  EXPECT_FALSE(driver.Done());
  EXPECT_TRUE(window->isVisible());

  hold_ports->store(false);
  ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }));
  for (int slot : {1, 2}) EXPECT_EQ(Tile(slot).code, "cancelled") << slot;
  const std::vector<ledger::JobRow> rows = Rows();
  EXPECT_EQ(rows.size(), 2u);
  for (const ledger::JobRow& row : rows) {
    EXPECT_TRUE(row.record.board.empty());  // none of the scans refused was started
    EXPECT_EQ(row.close.code, "cancelled");
  }
}

TEST_F(StationAtTheKeyboard, StopWhileTheQuestionIsOpenPutsItAwayCancelsAndCloses) {
  AddDevice(600000);
  AddDevice(600000);
  Open();
  Key(Qt::Key_F5);
  ASSERT_TRUE(WaitFor([this] { return UnderWay(1) && UnderWay(2); }));
  // The question is open when the request to end comes (as from a signal, on the window's
  // thread).
  bool asked = false;
  driver.Then("QMessageBox", [this, &asked](QWidget*) {
    asked = true;
    window->Stop();
  });
  window->close();
  EXPECT_TRUE(asked);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(window->waiting_to_close());
  ASSERT_TRUE(WaitFor([this] { return !window->isVisible(); }));
  for (int slot : {1, 2}) EXPECT_EQ(Tile(slot).code, "cancelled") << slot;
  const std::vector<ledger::JobRow> rows = Rows();
  ASSERT_EQ(rows.size(), 2u);
  for (const ledger::JobRow& row : rows) {
    EXPECT_FALSE(row.ended.empty());
    EXPECT_EQ(row.close.code, "cancelled");
  }
  auto opened = ledger::OpenLedger(ledger_, ledger::IfMissing::Refuse);
  ASSERT_TRUE(opened.ok());
  const auto stats = opened.value->GetStats();
  ASSERT_TRUE(stats.ok());
  EXPECT_EQ(stats.value.reserved, 0);
}

TEST_F(StationAtTheKeyboard, StopPutsTheSettingsDialogAwayAndClosesWhenNoSlotRuns) {
  AddDevice();
  std::optional<int> result;  // the dialog's
  edit = [&result](QWidget* parent, const station::StationSettings&) {
    QDialog dialog(parent);
    result = dialog.exec();
    return std::optional<station::StationSettings>();
  };
  Open();
  driver.Then("QDialog", [this](QWidget*) { window->Stop(); });
  Key(Qt::Key_F2);
  EXPECT_TRUE(driver.Done());
  EXPECT_EQ(result, QDialog::Rejected);
  EXPECT_TRUE(WaitFor([this] { return !window->isVisible(); }));
}

}  // namespace
}  // namespace qm::station_ui

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
