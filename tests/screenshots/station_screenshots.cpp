// Drives the station window through a round of MAC jobs on four devices on serial ports
// (qm5786sim), as an operator with a barcode scanner would, and saves three PNG shots of the
// window as QWidget::grab renders it:
//   station-idle.png      the four idle tiles, the counters at zero, the scan field
//   station-running.png   slots 1 and 2 writing with their percents, 3 and 4 preparing,
//                         each with its board and MAC
//   station-results.png   three passes and the third slot's fail with its message and code,
//                         the counters and today's line from the ledger
// Usage: station_screenshots OUTDIR LEDGER PORT1 PORT2 PORT3 PORT4
// The devices are expected to pace the line, to spend long enough in the erase wait that the
// running shot finds slots 3 and 4 there (--erase-ms 1500), and the third to fail a record
// (--fault record-error=3:11); LEDGER is a ledger with free MACs. Exits 0 with every shot
// saved; 1, with the tiles' state lines, when the window did not reach a shot's state.
#include <QApplication>
#include <QLocale>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "serial/platform_port.h"
#include "station_ui/station_font.h"
#include "station_ui/station_translation.h"
#include "station_ui/station_window.h"
#include "station_ui/tile_state.h"

namespace {

using qm::station_ui::StationWindow;
using qm::station_ui::TileKind;
using qm::station_ui::TileState;

constexpr int kSlots = 4;
constexpr int kBoundMs = 120000;  // a shot's state comes within seconds on any machine

// Prints the window's state lines, as its state file holds them, to standard error.
void PrintState(const StationWindow& window) {
  for (int slot = 1; slot <= window.slot_count(); ++slot)
    std::fprintf(stderr, "%s\n", qm::station_ui::StateLine(slot, window.tile(slot)).c_str());
  std::fprintf(stderr, "%s\n", qm::station_ui::CountersLine(window.counters()).c_str());
  std::fprintf(stderr, "%s\n", qm::station_ui::TodayLine(window.today()).c_str());
}

// Exits 1 with the window's state: it has passed, or never reached, the state a shot was
// waiting for. Leaves at once, without tearing down the slots' threads.
[[noreturn]] void Missed(const StationWindow& window, const char* what) {
  std::fprintf(stderr, "station_screenshots: %s\n", what);
  PrintState(window);
  std::fflush(nullptr);
  std::_Exit(1);
}

// Runs the event loop until the condition holds; exits 1 with the window's state when it does
// not within kBoundMs.
void WaitFor(const StationWindow& window, const char* what,
             const std::function<bool()>& condition) {
  for (int i = 0; i < kBoundMs / 5 && !condition(); ++i) QTest::qWait(5);
  if (condition()) return;
  Missed(window, ("the window never showed " + std::string(what)).c_str());
}

// The widget that has the keyboard focus, once the window has it (bounded by kBoundMs).
QWidget* Focused(StationWindow& window) {
  WaitFor(window, "a focused widget", [&window] {
    if (!QApplication::focusWidget()) window.activateWindow();
    return QApplication::focusWidget() != nullptr;
  });
  return QApplication::focusWidget();
}

// A scanner's burst: each character to the focused widget, then Enter.
void Scan(StationWindow& window, const std::string& board) {
  for (char c : board) QTest::keyClick(Focused(window), c);
  QTest::keyClick(Focused(window), Qt::Key_Return);
}

// Saves the window as it is drawn now to OUTDIR/NAME; exits 1 when it cannot be written.
void Shot(StationWindow& window, const QString& out, const char* name) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  const QPixmap pixels = window.grab();
  const QString path = out + "/" + name;
  if (!pixels.save(path, "PNG")) Missed(window, ("cannot write " + path.toStdString()).c_str());
  std::printf("%s (%dx%d)\n", path.toStdString().c_str(), pixels.width(), pixels.height());
}

bool Writing(const TileState& tile, int at_least) {
  return tile.busy() && tile.phase.has_value() && tile.percent >= at_least;
}

bool Preparing(const TileState& tile) {
  return tile.busy() && tile.phase.has_value() && tile.mac.has_value() && tile.percent < 0;
}

bool Ended(const TileState& tile) {
  return tile.kind != TileKind::Idle && !tile.busy();
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc != 3 + kSlots) {
    std::fprintf(stderr, "usage: station_screenshots OUTDIR LEDGER PORT1 PORT2 PORT3 PORT4\n");
    return 2;
  }
  const QString out = argv[1];
  // The window's own language whatever the machine's locale: no translation installed.
  QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
  qm::station_ui::InstallStationTranslation(app);
  std::printf("font: %s\n", qm::station_ui::ApplyStationFont(app).toStdString().c_str());

  QTemporaryDir scratch;
  if (!scratch.isValid()) {
    std::fprintf(stderr, "station_screenshots: no temporary folder\n");
    return 1;
  }
  qm::station_ui::StationSetup setup;
  setup.station_file = (scratch.path() + "/station").toStdString();
  for (int k = 0; k < kSlots; ++k) setup.settings.ports.emplace_back(argv[3 + k]);
  setup.settings.job = qm::station::StationJob::Mac;
  setup.ledger.given = argv[2];
  setup.open = [](const std::string& name) { return qm::OpenPlatformPort(name); };

  StationWindow window(std::move(setup));
  window.move(0, 0);
  window.show();
  window.activateWindow();
  WaitFor(window, "the scan field with the focus", [&window] {
    QWidget* focus = QApplication::focusWidget();
    return focus != nullptr && focus->objectName() == "scanField" && window.isActiveWindow();
  });
  WaitFor(window, "four idle tiles", [&window] {
    for (int slot = 1; slot <= kSlots; ++slot)
      if (window.tile(slot).kind != TileKind::Idle) return false;
    return window.slot_count() == kSlots;
  });
  Shot(window, out, "station-idle.png");

  // Boards placed one after another, each once the board before it is being written: the shot
  // finds slot 1 well on, slot 2 just begun, and slots 3 and 4 preparing.
  Scan(window, "BRD-0001");
  WaitFor(window, "slot 1 writing", [&window] {
    if (Ended(window.tile(1))) Missed(window, "slot 1 ended before it was writing");
    return Writing(window.tile(1), 1);
  });
  Scan(window, "BRD-0002");
  WaitFor(window, "slot 2 writing", [&window] {
    if (Ended(window.tile(2))) Missed(window, "slot 2 ended before it was writing");
    return Writing(window.tile(2), 1);
  });
  Scan(window, "BRD-0003");
  Scan(window, "BRD-0004");
  WaitFor(window, "slots 1 and 2 writing, 3 and 4 preparing", [&window] {
    for (int slot = 1; slot <= kSlots; ++slot)
      if (Ended(window.tile(slot))) Missed(window, "a slot ended before the running shot");
    return Writing(window.tile(1), 1) && Writing(window.tile(2), 1) && Preparing(window.tile(3)) &&
           Preparing(window.tile(4));
  });
  Shot(window, out, "station-running.png");

  WaitFor(window, "every slot ended and today's line with the four jobs", [&window] {
    for (int slot = 1; slot <= kSlots; ++slot)
      if (!Ended(window.tile(slot))) return false;
    // Today's line read after the last end: every job, their passes among them.
    const auto& today = window.today();
    return today.has_value() && today->jobs == kSlots &&
           today->first_passed == window.counters().first_passed;
  });
  // The round as the devices were set up: the third fails with the device's message and code.
  bool as_set_up = window.counters().passed == 3 && window.counters().failed == 1;
  for (int slot = 1; slot <= kSlots; ++slot) {
    const TileState& tile = window.tile(slot);
    as_set_up = as_set_up && (slot == 3 ? tile.kind == TileKind::Failed && !tile.message.empty() &&
                                              !tile.code.empty() && tile.device_byte == "11"
                                        : tile.kind == TileKind::Passed);
  }
  if (!as_set_up) Missed(window, "the round did not end in three passes and the third slot's fail");
  Shot(window, out, "station-results.png");
  return 0;
}
