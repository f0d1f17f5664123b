/*
 * Runs the operator's window of a station with several slots. Keys and scans arrive through one
 * scan field and become starts on a Station, whose events come back through an observer and change
 * one TileState per slot; the tiles are redrawn and the state file rewritten from those. Slots
 * count from 1, while the vectors behind them are indexed from 0. Build makes the tiles, the
 * Station and the optional AutoStart from the settings, and runs again when these are edited. Once
 * closing has begun nothing more starts, and the window closes when no slot is running.
 */
#include "station_ui/station_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMetaObject>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <utility>

#include "station/firmware_pin.h"
#include "station_ui/elided_label.h"
#include "station_ui/problem_text.h"
#include "station_ui/queued_slot_observer.h"
#include "station_ui/scan_board.h"
#include "station_ui/slot_tile.h"
#include "station_ui/state_file.h"
#include "station_ui/station_font.h"
#include "station_ui/station_texts.h"

namespace qm::station_ui {
namespace {

constexpr int kMaxColumns = 4;
// How often the busy tiles are redrawn, so that their running time moves on between slot events.
constexpr int kClockMs = 500;
constexpr std::size_t kDigestShown = 12;  // the program file's SHA-256 digits in the header

// A counter: as wide as its words where the window has room, cut with an ellipsis where it has
// not (a longer language), never widening it.
ElidedLabel* CounterLabel(QWidget* parent, const char* name) {
  auto* label = new ElidedLabel(parent);
  label->setObjectName(name);
  label->setFont(StationFont(kCounterPixels, true));
  label->SetPreferWhole(true);
  return label;
}

// A line of words under the tiles, hidden while it has nothing to say; cut to the window's
// width, never widening it (a pasted page, a long board ID).
ElidedLabel* NoteLabel(QWidget* parent, const char* name, int pixels) {
  auto* label = new ElidedLabel(parent);
  label->setObjectName(name);
  label->setFont(StationFont(pixels, true));
  label->hide();
  return label;
}

// The window's first place: the station's usual 1280×800, or the screen's room where it has
// less, its frame (a title bar, borders) in the room's top left corner.
QRect FirstPlace(const QWidget& window) {
  constexpr int kWidth = 1280;
  constexpr int kHeight = 800;
  constexpr int kFrameWidth = 16;   // the window manager's borders, at most
  constexpr int kFrameHeight = 48;  // its title bar and borders, at most
  const QScreen* screen = window.screen();
  if (screen == nullptr) return {0, 0, kWidth, kHeight};
  const QRect room = screen->availableGeometry();
  // An available area of 1024×768 gives 1008×720, so the frame still fits; 1920×1080 gives the
  // full 1280×800.
  return {room.topLeft(), QSize(std::min(kWidth, room.width() - kFrameWidth),
                                std::min(kHeight, room.height() - kFrameHeight))};
}

}  // namespace

// The labels, the grid and the scan field are made first, because Build at the end already writes
// into them.
StationWindow::StationWindow(StationSetup setup, QWidget* parent)
    : QMainWindow(parent), setup_(std::move(setup)) {
  setWindowTitle(text::WindowTitle());
  auto* client = new QWidget(this);
  auto* layout = new QVBoxLayout(client);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(6);

  auto* counters = new QHBoxLayout;
  counters->setSpacing(40);
  passed_ = CounterLabel(client, "passedCount");
  failed_ = CounterLabel(client, "failedCount");
  yield_ = CounterLabel(client, "yieldCount");
  today_label_ = CounterLabel(client, "todayCount");
  for (QLabel* label : {passed_, failed_, yield_}) counters->addWidget(label);
  counters->addStretch(1);
  counters->addWidget(today_label_);
  layout->addLayout(counters);

  // The job the line runs and the MACs it has left.
  auto* watch = new QHBoxLayout;
  watch->setSpacing(40);
  job_label_ = new ElidedLabel(client);
  job_label_->setObjectName("jobLine");
  job_label_->setFont(StationFont(kStationFontPixels, true));
  stock_label_ = CounterLabel(client, "stockCount");
  watch->addWidget(job_label_, 1);
  watch->addWidget(stock_label_);
  layout->addLayout(watch);

  grid_host_ = new QWidget(client);
  grid_host_->setObjectName("tiles");
  grid_ = new QGridLayout(grid_host_);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(8);
  layout->addWidget(grid_host_, 1);

  note_ = NoteLabel(client, "noteLine", kCounterPixels);
  layout->addWidget(note_);
  state_notice_ = NoteLabel(client, "stateNotice", kStationFontPixels);
  layout->addWidget(state_notice_);

  scan_ = new QLineEdit(client);
  scan_->setObjectName("scanField");
  scan_->setFont(StationFont(kScanPixels, true));
  scan_->setPlaceholderText(text::ScanHint());
  // The filter sees a key press before the line edit does, so the arrows and function keys can
  // work the slots while typed text still lands in the field.
  scan_->installEventFilter(this);
  layout->addWidget(scan_);
  connect(scan_, &QLineEdit::returnPressed, this, &StationWindow::OnEnter);

  keys_ = new QLabel(text::KeyLine(), client);
  keys_->setObjectName("keyLine");
  keys_->setFont(StationFont(kStationFontPixels, true));
  keys_->setWordWrap(true);
  layout->addWidget(keys_);

  setCentralWidget(client);
  const QRect place = FirstPlace(*this);
  resize(place.size());
  // Only a window cut down to fit goes to the corner; at full size its place is left to the window
  // system.
  if (place.width() < 1280 || place.height() < 800) move(place.topLeft());

  // Whatever takes the focus in this window gives it back to the scan field.
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget*) { QTimer::singleShot(0, this, &StationWindow::KeepFocus); });
  connect(&clock_timer_, &QTimer::timeout, this, [this] {
    for (int slot = 1; slot <= slot_count(); ++slot)
      if (tile(slot).busy()) Redraw(slot);
  });
  clock_timer_.start(kClockMs);

  station::SlotObserver& self = *this;
  // Must exist before Build, which hands it to the Station by reference.
  observer_ = std::make_unique<QueuedSlotObserver>(*this, self);
  Build();
  scan_->setFocus();
}

// The Station goes while the observer it refers to and the tiles are still there, since its slots
// may report until they have ended.
StationWindow::~StationWindow() {
  auto_.reset();     // no board is found from here on
  station_.reset();  // cancels and waits for any slot still running
  tile_widgets_.clear();
}

// Counted from the tiles rather than asked of the Station, so a slot stays in the count until its
// events have been handled in this window.
int StationWindow::running() const {
  int count = 0;
  for (const TileState& state : tiles_) count += state.busy() ? 1 : 0;
  return count;
}

// Makes everything that hangs on the settings anew. Resetting the Station cancels running slots,
// so OpenSettings calls this only while none runs. The argument holds one flag per slot of the
// previous settings and is empty on the first call.
void StationWindow::Build(const std::vector<bool>& awaiting_removal) {
  auto_.reset();
  station_.reset();
  tile_widgets_.clear();
  const auto& ports = setup_.settings.ports;
  const int count = static_cast<int>(ports.size());
  tiles_.assign(ports.size(), TileState{});
  clocks_.assign(ports.size(), QElapsedTimer{});
  // At least one column even without ports, as the row count below divides by it.
  columns_ = std::max(1, std::min(count, kMaxColumns));
  // The division rounds up to whole rows: 8 ports in 4 columns give 11 / 4 = 2 rows and the full
  // tiles, 9 ports give 12 / 4 = 3 rows and the compact ones.
  const TileFonts& fonts = (count + columns_ - 1) / columns_ > 2 ? kCompactTile : kFullTile;
  for (int slot = 1; slot <= count; ++slot) {
    At(slot).port = ports[static_cast<std::size_t>(slot - 1)];
    tile_widgets_.push_back(std::make_unique<SlotTile>(slot, fonts, grid_host_));
    // In 4 columns slot 6 lands in row 1, column 1, counted from 0: the second row's second tile.
    grid_->addWidget(tile_widgets_.back().get(), (slot - 1) / columns_, (slot - 1) % columns_);
  }
  // This is 1 even when there are no ports, so Key and OnEnter check slot_count() before they use
  // the selected tile.
  selected_ = 1;
  refused_.clear();
  Note({});
  station_ =
      std::make_unique<station::Station>(setup_.settings, setup_.ledger, setup_.open, *observer_);
  // A board ID scanned before its board was found waits in auto_boards_; a board found before its
  // ID was scanned is marked in auto_found_. Both start empty, so new settings drop whatever was
  // waiting.
  auto_boards_.assign(ports.size(), {});
  auto_found_.assign(ports.size(), false);
  if (setup_.settings.auto_start) {
    // Boards whose job ran before new settings are not run again while they stay.
    std::vector<bool> ran(ports.size(), false);
    // The old and new settings may differ in their number of ports: with 2 old flags and 4 ports,
    // slots 3 and 4 stay false. The tile and the AutoStart get the same flag.
    for (std::size_t i = 0; i < ran.size() && i < awaiting_removal.size(); ++i)
      ran[i] = tiles_[i].awaiting_removal = awaiting_removal[i];
    auto_ = std::make_unique<station::AutoStart>(
        ports, setup_.open,
        [this](int slot, station::AutoEvent event) {
          // The callback only posts the event. OnAuto runs later from the event loop, outside
          // AutoStart's own call, and so checks the window's state afresh.
          QMetaObject::invokeMethod(
              this, [this, slot, event] { OnAuto(slot, event); }, Qt::QueuedConnection);
        },
        ran);
  }
  // The operator's ID outlives the Station, so new settings do not ask for another scan.
  station_->SetOperator(operator_id_);
  if (OperatorWanted()) Note(text::OperatorFirst());
  for (int slot = 1; slot <= count; ++slot) Redraw(slot);
  ShowJob();
  RedrawCounters();
  WriteState();
  station_->RefreshToday();
}

// ---- Keys ----

bool StationWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scan_ && event->type() == QEvent::KeyPress &&
      Key(static_cast<QKeyEvent*>(event)->key()))
    return true;
  return QMainWindow::eventFilter(watched, event);
}

// Returns true when the key is used up, which makes eventFilter keep it from the scan field; false
// lets the field treat it as ordinary input.
bool StationWindow::Key(int key) {
  if (slot_count() == 0) return false;
  // Nothing starts before the shift's operator is scanned.
  if (OperatorWanted() && (key == Qt::Key_F5 || key == Qt::Key_F6 || key == Qt::Key_F7)) {
    // The key is used up although nothing starts; the operator gets the note and a beep.
    Refuse(text::OperatorFirst());
    return true;
  }
  switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
      MoveSelection(key);
      return true;
    case Qt::Key_F5: {
      if (closing_) {
        // An empty board means a beep alone, which leaves the closing note in place.
        RefuseScan({});
        return true;
      }
      if (auto_) {
        Refuse(text::AutoStarts());
        return true;
      }
      if (setup_.settings.board.required) {
        Refuse(text::BoardRequired());
        return true;
      }
      // F5 starts all ready slots as one round and without board IDs, which is why it is refused
      // above when an ID is required.
      std::vector<station::SlotStart> starts;
      for (int slot = 1; slot <= slot_count(); ++slot)
        if (tile(slot).ready()) starts.push_back({slot, {}});
      if (starts.empty())
        Refuse(text::NothingReady());
      else
        StartSlots(starts);
      return true;
    }
    case Qt::Key_Escape:
      if (tile(selected_).busy()) AskToCancel(selected_);
      return true;
    case Qt::Key_F8: {
      TileState& state = At(selected_);
      // A running job has to end or be cancelled before its slot can be taken out of service.
      if (state.busy() || closing_) {
        QApplication::beep();
        return true;
      }
      state.disabled = !state.disabled;
      // The AutoStart keeps its own record of which slots are in service and has to follow the
      // tile.
      if (auto_) auto_->SetInService(selected_, !state.disabled);
      Redraw(selected_);
      WriteState();
      return true;
    }
    case Qt::Key_F6: {
      // F6 runs the selected slot again with the board ID it had. The ID is copied into the new
      // SlotStart before StartSlots changes the tile it came from.
      const TileState& state = tile(selected_);
      if (state.disabled || (state.kind != TileKind::Failed && state.kind != TileKind::Refused))
        return true;
      if (closing_)
        RefuseScan({});
      else if (auto_)
        Refuse(text::AutoStarts());
      else
        StartSlots({{selected_, state.board}});
      return true;
    }
    case Qt::Key_F7: {
      const TileState& state = tile(selected_);
      // F7 is only for a board that was refused with board_passed set; a failed one is run again
      // with F6.
      if (state.disabled || state.kind != TileKind::Refused || !state.board_passed || closing_) {
        QApplication::beep();
        return true;
      }
      AskToRework(selected_);
      return true;
    }
    case Qt::Key_F2:
      OpenSettings();
      return true;
    default:
      return false;
  }
}

void StationWindow::OnEnter() {
  // While closing, the operator's scan is skipped and the text is read as a board, so that it is
  // answered as a refused start.
  if (OperatorWanted() && !closing_) {
    const QString id = scan_->text().trimmed();
    // Emptied before the checks, so the next scan never lands behind a rejected one.
    scan_->clear();
    if (id.isEmpty()) {
      Refuse(text::OperatorFirst());
      return;
    }
    operator_id_ = id.toStdString();
    station_->SetOperator(operator_id_);
    Note(text::OperatorIs(id));
    return;
  }
  const ScannedBoard scanned = ReadScan(scan_->text(), setup_.settings.board);
  scan_->clear();
  if (slot_count() == 0) return;
  if (!scanned.refused.isEmpty()) {
    // While closing, the closing note stays: the beep alone says that nothing starts.
    if (closing_) {
      RefuseScan({});
      return;
    }
    Refuse(scanned.refused);
    return;
  }
  const QString board = QString::fromStdString(scanned.id);
  if (closing_) {
    RefuseScan(board);
    return;
  }
  if (auto_) {
    if (board.isEmpty())
      Refuse(text::AutoStarts());
    else if (!AutoScan(board))
      RefuseScan(board);
    return;
  }
  if (board.isEmpty()) {
    // Enter on an empty field starts the selected slot without an ID; if that slot is busy or out
    // of service nothing happens.
    if (!tile(selected_).busy() && !tile(selected_).disabled) StartSlots({{selected_, {}}});
    return;
  }
  // The search begins at the selected slot and wraps round: with slot 3 selected out of 4 it tries
  // 3, 4, 1, 2. For step 2 that is (3 - 1 + 2) % 4 + 1 = 1.
  for (int step = 0; step < slot_count(); ++step) {
    const int slot = (selected_ - 1 + step) % slot_count() + 1;
    if (!tile(slot).busy() && !tile(slot).disabled) {
      StartSlots({{slot, board.toStdString()}});
      return;
    }
  }
  RefuseScan(board);
}

// Refused IDs pile up in refused_, so that one note names them all when several boards are scanned
// in a row. A successful start, new settings or the beginning of closing empties the list.
void StationWindow::RefuseScan(const QString& board) {
  QApplication::beep();
  if (board.isEmpty()) return;  // a start by a key while closing: the closing note says why
  refused_ << board;
  if (closing_)
    ShowClosing();
  else
    Note(text::NoIdleSlot(refused_.join(QStringLiteral(", "))));
}

void StationWindow::Refuse(const QString& why) {
  Note(why);
  QApplication::beep();
}

void StationWindow::AskToCancel(int slot) {
  // exec runs an event loop of its own, so keys and slot events still reach the window while a
  // question is open; question_ keeps a second one from opening on top.
  if (question_) return;
  QMessageBox question(QMessageBox::Question, text::WindowTitle(), text::CancelQuestion(slot),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setDefaultButton(QMessageBox::No);
  question.setObjectName("cancelQuestion");
  // Points at a local dialog so that Stop can end it from outside, and must be null again before
  // the dialog goes out of scope.
  question_ = &question;
  const int answer = question.exec();
  question_ = nullptr;
  KeepFocus();
  // The slot may have ended while the question was open: Cancel leaves an idle slot alone.
  if (answer == QMessageBox::Yes && !closing_) station_->Cancel(slot);
}

void StationWindow::AskToRework(int slot) {
  if (question_) return;
  // A copy, because the tile may show another board by the time the question is answered.
  const std::string board = tile(slot).board;
  QMessageBox question(QMessageBox::Question, text::WindowTitle(),
                       text::ReworkQuestion(slot, QString::fromStdString(board)),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setDefaultButton(QMessageBox::No);
  question.setObjectName("reworkQuestion");
  question_ = &question;
  const int answer = question.exec();
  question_ = nullptr;
  KeepFocus();
  // Anything may have changed while the question was open.
  const TileState& now = tile(slot);
  // Yes counts only for the board the question named: if the tile has changed its state or its
  // board since, nothing starts.
  if (answer == QMessageBox::Yes && !closing_ && now.kind == TileKind::Refused &&
      now.board_passed && now.board == board)
    StartSlots({{slot, board, true}});
}

// The keys, scans and auto events all start slots through here, and the callers pick slots that
// are not busy. When the program file is refused no tile is touched, which is how OnAuto and
// AutoScan notice it: the slot is still not busy afterwards.
void StationWindow::StartSlots(const std::vector<station::SlotStart>& starts) {
  if (starts.empty()) return;
  // A pinned program file is checked before any slot of the round starts.
  if (const std::optional<station::StationProblem> changed =
          station::FirmwareProblem(setup_.settings)) {
    const QString file = QString::fromStdString(setup_.settings.file);
    std::fprintf(stderr, "qm5786station: %s\n", ProblemText(*changed).toUtf8().constData());
    Refuse(text::FirmwareChanged(file));
    return;
  }
  refused_.clear();
  Note({});
  for (const station::SlotStart& start : starts) {
    // The tile and its clock are set before the Station is told, so the slot's first events find a
    // tile that has already started.
    Started(At(start.slot), start.board);
    clocks_[static_cast<std::size_t>(start.slot - 1)].start();
    Redraw(start.slot);
  }
  station_->Start(starts);
  WriteState();
}

// A move that would leave the grid keeps the selection. With 6 slots in 4 columns, Down from 2
// goes to 6, but from 3 it would be 7 and stays; Right from 4 goes on to 5 in the next row.
void StationWindow::MoveSelection(int key) {
  int slot = selected_;
  if (key == Qt::Key_Left && slot > 1) slot -= 1;
  if (key == Qt::Key_Right && slot < slot_count()) slot += 1;
  if (key == Qt::Key_Up && slot - columns_ >= 1) slot -= columns_;
  if (key == Qt::Key_Down && slot + columns_ <= slot_count()) slot += columns_;
  Select(slot);
}

void StationWindow::Select(int slot) {
  const int before = selected_;
  // Changed before both redraws, since Redraw compares each slot with it: the old tile loses its
  // mark and the new one gains it.
  selected_ = slot;
  Redraw(before);
  Redraw(slot);
}

void StationWindow::OpenSettings() {
  if (closing_ || !setup_.edit) return;
  // Build would cancel the running jobs, so the settings wait until every slot is idle.
  if (running() > 0) {
    Note(text::SettingsWhileRunning());
    return;
  }
  const std::optional<station::StationSettings> edited = setup_.edit(this, setup_.settings);
  KeepFocus();
  if (!edited) return;
  // The file is written before anything is applied. If that fails, the window goes on with its old
  // settings, which still match the station file's last good write.
  const std::string why = station::WriteStationFile(setup_.station_file, *edited);
  if (!why.empty()) {
    QMessageBox::critical(
        this, text::WindowTitle(),
        text::StationFileNotWritten(QString::fromStdString(setup_.station_file.string()),
                                    QString::fromStdString(why)));
    return;
  }
  // A slot out of service stays so: the fixture's place is still faulty after new settings.
  std::vector<bool> out_of_service;
  std::vector<bool> awaiting_removal;
  for (const TileState& state : tiles_) {
    out_of_service.push_back(state.disabled);
    awaiting_removal.push_back(state.awaiting_removal);
  }
  setup_.settings = *edited;
  Build(awaiting_removal);
  // Slots are matched by number, not by port. Slots beyond the old count start in service, and
  // flags beyond the new count are dropped.
  for (int slot = 1; slot <= slot_count() && slot <= static_cast<int>(out_of_service.size());
       ++slot) {
    At(slot).disabled = out_of_service[static_cast<std::size_t>(slot - 1)];
    // Build made a new AutoStart that was told nothing of slots out of service.
    if (auto_ && At(slot).disabled) auto_->SetInService(slot, false);
    Redraw(slot);
  }
  // Build wrote the state before these flags were put back, so it is written once more.
  WriteState();
}

void StationWindow::Note(const QString& text) {
  note_->SetWholeText(text);
  note_->setVisible(!text.isEmpty());  // room for the tiles while there is nothing to say
}

void StationWindow::KeepFocus() {
  // An open dialog, menu or other popup keeps the focus for as long as it is there.
  if (!isVisible() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
    return;
  // Focus in another window of the program is left alone. Doing nothing when the scan field
  // already has it ends the cycle, because setFocus raises focusChanged, which queues this method
  // again.
  if (QApplication::focusWidget() != scan_ &&
      (QApplication::focusWidget() == nullptr || QApplication::focusWidget()->window() == this))
    scan_->setFocus(Qt::OtherFocusReason);
}

// ---- Closing ----

void StationWindow::closeEvent(QCloseEvent* event) {
  if (running() == 0) {
    // A window that is shown again after closing can start slots again.
    closing_ = false;
    event->accept();
    return;
  }
  // The window stays open whatever the answer is; after a Yes, ShowClosing closes it once the
  // slots have ended.
  event->ignore();
  if (closing_ || question_) return;  // already on its way, or still asking
  QMessageBox question(QMessageBox::Question, text::WindowTitle(), text::CloseWhileRunning(),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setDefaultButton(QMessageBox::No);
  question_ = &question;
  const int answer = question.exec();
  question_ = nullptr;
  KeepFocus();
  // The slots may all have ended while the question was open, or Stop came meanwhile.
  if (answer == QMessageBox::Yes) BeginClosing();
}

// Closes without asking. Ending the open question with No keeps its own Yes branch from running,
// so the closing begins here.
void StationWindow::Stop() {
  // The closing question, and any other dialog open over the window (F2's): each one's exec
  // returns once this returns.
  if (question_) question_->done(QMessageBox::No);
  constexpr int kMostDialogs = 8;  // dialogs over dialogs; a dialog that stays is left
  for (int i = 0; i < kMostDialogs; ++i) {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->close()) break;
  }
  BeginClosing();
}

void StationWindow::BeginClosing() {
  // A second call only refreshes the note; the slots are cancelled once.
  if (!closing_) {
    closing_ = true;
    refused_.clear();
    station_->CancelAll();
  }
  ShowClosing();
}

void StationWindow::ShowClosing() {
  QString note = text::WaitingToClose(running());
  if (!refused_.isEmpty())
    note += '\n' + text::NotStartedWhileClosing(refused_.join(QStringLiteral(", ")));
  Note(note);
  // Later: the close event that asked may still be on its way out.
  if (running() == 0) QTimer::singleShot(0, this, &QWidget::close);
}

// ---- Slot events ----

void StationWindow::OnSlotStarted(int slot, const std::string& board) {
  // At and tile index vectors whose length follows the settings, so the number is checked before a
  // tile is touched.
  if (slot < 1 || slot > slot_count()) return;
  At(slot).board = board;
  Redraw(slot);
  WriteState();
}

void StationWindow::OnSlotMac(int slot, const MacSuffix& mac) {
  if (slot < 1 || slot > slot_count()) return;
  At(slot).mac = mac;
  Redraw(slot);
  WriteState();
}

void StationWindow::OnSlotPhase(int slot, const PhaseEvent& event) {
  // An event that leaves the status as it is costs neither a redraw nor a write of the state file.
  if (slot < 1 || slot > slot_count() || StatusOf(event) == PhaseStatus::Keep) return;
  Phase(At(slot), event);
  Redraw(slot);
  WriteState();
}

void StationWindow::OnSlotBytes(int slot, std::int64_t sent, std::int64_t total) {
  if (slot < 1 || slot > slot_count()) return;
  // Progress may come many times within one percent; the tile and the state file follow only when
  // the shown percentage changes.
  const int before = tile(slot).percent;
  Bytes(At(slot), sent, total);
  if (tile(slot).percent == before) return;
  Redraw(slot);
  WriteState();
}

void StationWindow::OnSlotDeviceCode(int, const std::string&) {}

void StationWindow::OnSlotFinished(int slot, const station::SlotResult& result) {
  if (slot < 1 || slot > slot_count()) return;
  Finished(At(slot), result);
  if (auto_) {
    auto_->Ended(slot);  // the next board once this one was taken away
    // Stays set until AutoStart reports BoardGone. OpenSettings carries it over, so a finished
    // board left in place is not run again.
    At(slot).awaiting_removal = true;
  }
  // The ledger's own words (its place, what it said, the command that mends it) are for the
  // engineer: the log has them, the tile speaks to the operator.
  if (!At(slot).ledger_words.empty())
    std::fprintf(stderr, "qm5786station: slot %d: ledger: %s\n", slot,
                 At(slot).ledger_words.c_str());
  // Build leaves these counters alone, so they go on counting across a change of settings.
  counters_.Add(result);
  Redraw(slot);
  RedrawCounters();
  WriteState();
  // Each end lowers the number in the closing note, and the last one closes the window, so the
  // day's figures are not asked for any more.
  if (closing_) {
    ShowClosing();
    return;
  }
  station_->RefreshToday();
}

void StationWindow::OnSlotEndSent(int slot, bool mac_given_back) {
  if (slot < 1 || slot > slot_count()) return;
  EndSent(At(slot), mac_given_back);
  Redraw(slot);
  WriteState();
}

void StationWindow::OnToday(const std::optional<ledger::DayStats>& today) {
  today_ = today;
  RedrawCounters();
  WriteState();
}

// ---- Auto mode ----

void StationWindow::OnAuto(int slot, station::AutoEvent event) {
  // A posted event can arrive after new settings have turned auto mode off, when auto_ is null.
  if (slot < 1 || slot > slot_count() || !auto_) return;
  const std::size_t at = static_cast<std::size_t>(slot - 1);
  if (event == station::AutoEvent::BoardGone) {
    At(slot).awaiting_removal = false;
    Redraw(slot);
    WriteState();
    return;
  }
  if (tile(slot).disabled) {  // taken out of service while its board was being found
    auto_->SetInService(slot, false);
    return;
  }
  if (closing_) return;  // the window is going: nothing starts
  // The board is there but its ID is not: the slot is remembered as found, and AutoScan starts it
  // when the ID is scanned.
  if (setup_.settings.board.required && auto_boards_[at].empty()) {
    auto_found_[at] = true;
    Refuse(text::AutoScanBoard(slot));
    return;
  }
  // Taking the ID out of the list keeps it from being given to the next board in the same slot.
  StartSlots({{slot, std::exchange(auto_boards_[at], {})}});
  if (!tile(slot).busy()) auto_->Ended(slot);  // refused (a changed program file)
}

// Pairs a scanned ID with a board. A slot whose board was found and lacks an ID comes first,
// searched from the selected slot round; otherwise the ID is kept for the selected slot. False
// makes OnEnter refuse the scan.
bool StationWindow::AutoScan(const QString& board) {
  for (int step = 0; step < slot_count(); ++step) {
    const int slot = (selected_ - 1 + step) % slot_count() + 1;
    const std::size_t at = static_cast<std::size_t>(slot - 1);
    if (!auto_found_[at]) continue;
    auto_found_[at] = false;
    StartSlots({{slot, board.toStdString()}});
    // A refused start brings no finish event, so AutoStart is told here that the slot's turn is
    // over.
    if (!tile(slot).busy()) auto_->Ended(slot);
    return true;
  }
  if (tile(selected_).busy() || tile(selected_).disabled) return false;
  // A further scan before the board is placed replaces the ID that was waiting.
  auto_boards_[static_cast<std::size_t>(selected_ - 1)] = board.toStdString();
  Note(text::AutoPlaceBoard(selected_, board));
  return true;
}

// ---- Drawing ----

void StationWindow::Redraw(int slot) {
  if (slot < 1 || slot > slot_count()) return;
  const QElapsedTimer& clock = clocks_[static_cast<std::size_t>(slot - 1)];
  // A slot that has not been started since Build has no valid clock and shows 0.
  tile_widgets_[static_cast<std::size_t>(slot - 1)]->Show(tile(slot), slot == selected_,
                                                          clock.isValid() ? clock.elapsed() : 0);
}

void StationWindow::ShowJob() {
  const station::StationSettings& settings = setup_.settings;
  // This job shows no program file, so there is nothing to hash.
  if (settings.job == station::StationJob::Mac) {
    job_label_->SetWholeText(text::JobMac());
    return;
  }
  // Worked out when Build runs, not at each start; StartSlots makes its own check of a pinned
  // file.
  const station::FirmwareDigest digest = station::FileSha256(settings.file);
  const QString file =
      QString::fromStdString(std::filesystem::path(settings.file).filename().string());
  // Without a digest a dash stands in its place. The header has room for 12 of the 64 digits; the
  // tooltip has them all.
  const QString shown = digest.hex.empty()
                            ? QStringLiteral("—")
                            : QString::fromStdString(digest.hex.substr(0, kDigestShown));
  job_label_->SetWholeText(settings.job == station::StationJob::WriteMac
                               ? text::JobWriteMac(file, shown)
                               : text::JobWrite(file, shown));
  job_label_->setToolTip(QString::fromStdString(settings.file + "\n" + digest.hex));
}

void StationWindow::RedrawCounters() {
  passed_->SetWholeText(text::CountPassed(counters_.passed));
  failed_->SetWholeText(text::CountFailed(counters_.failed));
  yield_->SetWholeText(text::CountYield(counters_.Yield()));
  // An empty value is shown as unknown and not as 0, and the same goes for the MAC stock below.
  today_label_->SetWholeText(today_ ? text::Today(today_->jobs, today_->Yield())
                                    : text::TodayUnknown());
  // Low means strictly below the limit: with a limit of 50, 49 is marked and 50 is not. An unknown
  // stock is never marked.
  const bool low = free_macs_ && *free_macs_ < setup_.settings.low_macs;
  stock_label_->SetWholeText(free_macs_ ? text::Stock(*free_macs_, setup_.settings.low_macs)
                                        : text::StockUnknown());
  stock_label_->setProperty("low", low);
  stock_label_->setStyleSheet(low ? QStringLiteral("color: #ffffff; background: #c62828;")
                                  : QString());
}

void StationWindow::OnStock(const std::optional<std::int64_t>& free) {
  free_macs_ = free;
  RedrawCounters();
  WriteState();
}

// A failed hook is reported on the standard error alone; the tile and the counters keep the job's
// result.
void StationWindow::OnHookFailed(const station::HookFailure& failure) {
  const QString key = failure.event == station::HookEvent::Pass   ? QStringLiteral("on_pass")
                      : failure.event == station::HookEvent::Fail ? QStringLiteral("on_fail")
                                                                  : QStringLiteral("on_empty");
  const QString command = QString::fromStdString(failure.command);
  QString words;
  switch (failure.run.end) {
    case station::ProcessEnd::NotStarted:
      words =
          text::HookNotStarted(failure.slot, key, command, QString::fromStdString(failure.run.why));
      break;
    case station::ProcessEnd::Exited:
      words = text::HookExited(failure.slot, key, command, failure.run.exit_code);
      break;
    case station::ProcessEnd::Killed:
      // The cast drops any part of a second: a bound of 1500 ms would be given as 1.
      words = text::HookKilled(
          failure.slot, key, command,
          static_cast<int>(
              std::chrono::duration_cast<std::chrono::seconds>(station::kHookBound).count()));
      break;
    case station::ProcessEnd::Signalled:
      words = text::HookSignalled(failure.slot, key, command, failure.run.exit_code);
      break;
  }
  std::fprintf(stderr, "qm5786station: %s\n", words.toUtf8().constData());
}

// The whole file is composed anew each time: one line per slot in order, then the counters, the
// day and the stock. An empty path turns it off.
void StationWindow::WriteState() {
  if (setup_.state_file.empty()) return;
  std::string all;
  for (int slot = 1; slot <= slot_count(); ++slot) all += StateLine(slot, tile(slot)) + "\n";
  all += CountersLine(counters_) + "\n" + TodayLine(today_) + "\n" + StockLine(free_macs_) + "\n";
  // Said once in the window and on the standard error while it lasts, and gone once a write
  // succeeds again.
  const QString notice = WriteStateFile(setup_.state_file, all);
  // The label keeps the last notice in full even when it is drawn shortened, so an unchanged error
  // stops here and is not printed again at every update.
  if (notice == state_notice_->whole_text()) return;
  state_notice_->SetWholeText(notice);
  state_notice_->setVisible(!notice.isEmpty());
  if (!notice.isEmpty()) std::fprintf(stderr, "qm5786station: %s\n", notice.toUtf8().constData());
}

}  // namespace qm::station_ui
