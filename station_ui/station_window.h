// The station's main window: a tile per slot, the counters, a scan field that keeps the
// keyboard focus, and the key line. Every slot event reaches it through a QueuedSlotObserver,
// so it is drawn on the window's own thread and the window never waits for a slot.
//
// Keys, taken while the scan field has the focus:
//   a burst of characters then Enter   the board ID: starts the selected slot if it is idle,
//                                      else the next idle slot after it (wrapping round); a
//                                      line that is no board ID (scan_board.h) starts nothing
//                                      and the note line says why; with no idle slot the scan
//                                      is refused, not queued
//   Enter on an empty field            starts the selected slot, if idle, without a board
//   F5                                 starts, without boards, every slot ready for a new
//                                      board (TileState::ready: not one that ran a board
//                                      and has had no new one scanned since, nor one out of
//                                      service); refused where the station requires boards
//   Esc                                asks, then cancels the selected slot if it runs
//   F8                                 takes the selected idle slot out of service, or puts
//                                      it back; nothing starts a slot out of service
//   F6                                 starts the selected failed or refused slot again with
//                                      its board
//   arrows                             move the selection through the grid
//   F2                                 the settings (only when no slot runs)
// With the station file's `auto = yes` (station/auto_start.h) the slots start by themselves:
// a slot in service starts once a board answers on its port, and after its job waits for that
// board to be taken away. Enter on an empty field, F5 and F6 then start nothing (the note line
// says why); where a board ID is required, a board found waits for its scan (the note line
// asks for it), and a scan goes to the first such slot from the selected one on, or else is
// kept for the next board placed in the selected slot.
// "Idle" is any slot that does not run: waiting, passed, failed or refused. A scan goes to idle
// slots in service only. Whatever starts slots first checks a pinned program file
// (station::FirmwareProblem): a changed file starts nothing and the note line says so.
//
// A refused scan is named on the note line above the scan field, with every scan refused
// since the last start, and the window beeps: a scan is started or refused, never dropped. A
// queued board would start in a slot whose board nobody has changed.
//
// Closing while slots run asks first; on Yes it cancels them all and shows that it waits,
// without blocking, until each has reported its end, then closes, however the slots' ends,
// the answer and further close requests fall in time. Stop does the same without asking.
// Scans while it waits are refused.
//
// With a state file given, the window rewrites it whole on every change: one StateLine per
// tile in slot order, then CountersLine and TodayLine (state_file.h: never through a link, only
// in a folder of the user's own; a notice in the window says when it cannot be written).
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "job/mac_session.h"
#include "serial/port.h"
#include "station/auto_start.h"
#include "station/station.h"
#include "station_ui/tile_state.h"

class QLabel;
class QLineEdit;
class QGridLayout;

namespace qm::station_ui {

class QueuedSlotObserver;
class SlotTile;
class ElidedLabel;

// Edits the settings in a dialog over `parent`: the accepted, checked settings, or nullopt.
using SettingsEditor = std::function<std::optional<station::StationSettings>(
    QWidget* parent, const station::StationSettings& current)>;

struct StationSetup {
  std::filesystem::path station_file;  // where accepted settings are written
  station::StationSettings settings;   // usable settings
  LedgerChoice ledger;
  PortOpener open;
  SettingsEditor edit;               // F2; nothing when empty
  std::filesystem::path state_file;  // empty: none written
};

class StationWindow : public QMainWindow, private station::SlotObserver {
  Q_OBJECT

 public:
  explicit StationWindow(StationSetup setup, QWidget* parent = nullptr);
  ~StationWindow() override;

  int slot_count() const { return static_cast<int>(tiles_.size()); }
  int selected() const { return selected_; }  // 1-based
  const TileState& tile(int slot) const { return tiles_.at(static_cast<std::size_t>(slot - 1)); }
  const station::StationCounters& counters() const { return counters_; }
  const std::optional<ledger::DayStats>& today() const { return today_; }
  const station::StationSettings& settings() const { return setup_.settings; }
  bool waiting_to_close() const { return closing_; }
  int running() const;  // slots started and not yet reported finished

  // The program is asked to end (a signal): as Yes to the closing question, without asking;
  // a closing question or any other dialog still open is put away.
  void Stop();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // SlotObserver, on the window's thread.
  void OnSlotStarted(int slot, const std::string& board) override;
  void OnSlotMac(int slot, const MacSuffix& mac) override;
  void OnSlotPhase(int slot, const PhaseEvent& event) override;
  void OnSlotBytes(int slot, std::int64_t sent, std::int64_t total) override;
  void OnSlotDeviceCode(int slot, const std::string& code) override;
  void OnSlotFinished(int slot, const station::SlotResult& result) override;
  void OnSlotEndSent(int slot, bool mac_given_back) override;
  void OnToday(const std::optional<ledger::DayStats>& today) override;
  void OnStock(const std::optional<std::int64_t>& free) override;
  void OnHookFailed(const station::HookFailure& failure) override;  // logged
  // Auto mode's events, on the window's thread.
  void OnAuto(int slot, station::AutoEvent event);
  bool AutoScan(const QString& board);  // a scan in auto mode; false: no slot takes it

  // The station and the tiles for setup_.settings, replacing any before (none may run); in
  // auto mode the slots `awaiting_removal` holds true for wait for their boards to go.
  void Build(const std::vector<bool>& awaiting_removal = {});
  bool Key(int key);  // a command key; false when it is not one
  void OnEnter();
  void StartSlots(const std::vector<station::SlotStart>& starts);
  void Select(int slot);
  void MoveSelection(int key);
  void OpenSettings();
  // Beeps; names the board on the note line with those refused before it. Empty: a start by
  // a key (F5, F6, Enter on an empty field) while closing, which only beeps.
  void RefuseScan(const QString& board);
  void Refuse(const QString& why);  // names why on the note line and beeps; starts nothing
  void AskToCancel(int slot);       // Esc's question; No (the default) leaves the slot running
  void AskToRework(int slot);       // F7's question; Yes reworks a board that passed on its MAC
  void BeginClosing();
  void ShowClosing();              // the closing note; closes once no slot runs
  void Note(const QString& text);  // the line under the tiles
  void KeepFocus();
  void Redraw(int slot);
  void ShowJob();  // the job line of the header
  void RedrawCounters();
  void WriteState();  // the state file, when one is given; a notice while it cannot be written
  TileState& At(int slot) { return tiles_.at(static_cast<std::size_t>(slot - 1)); }

  StationSetup setup_;
  std::vector<TileState> tiles_;
  std::vector<QElapsedTimer> clocks_;
  std::vector<std::unique_ptr<SlotTile>> tile_widgets_;  // children of grid_host_
  int selected_ = 1;
  int columns_ = 1;
  station::StationCounters counters_;
  std::optional<ledger::DayStats> today_;
  std::optional<std::int64_t> free_macs_;  // the ledger's free MACs at the last refresh
  bool closing_ = false;
  QPointer<QMessageBox> question_;  // the closing or cancel question while it is open
  QStringList refused_;             // scans refused since the last start
  // The shift's operator (operator_scan): none until the first scan; then kept with every job.
  std::string operator_id_;
  bool OperatorWanted() const { return setup_.settings.operator_scan && operator_id_.empty(); }
  QTimer clock_timer_;
  QWidget* grid_host_ = nullptr;
  QGridLayout* grid_ = nullptr;
  ElidedLabel* passed_ = nullptr;
  ElidedLabel* failed_ = nullptr;
  ElidedLabel* yield_ = nullptr;
  ElidedLabel* today_label_ = nullptr;
  ElidedLabel* job_label_ = nullptr;    // the job and its program file with its digest
  ElidedLabel* stock_label_ = nullptr;  // the ledger's free MACs, warned below low_macs
  QLineEdit* scan_ = nullptr;
  ElidedLabel* note_ = nullptr;
  ElidedLabel* state_notice_ = nullptr;  // why the state file cannot be written; hidden when it can
  QLabel* keys_ = nullptr;
  // The observer outlives the station, which is destroyed first.
  std::unique_ptr<QueuedSlotObserver> observer_;
  std::unique_ptr<station::Station> station_;
  // Auto mode's watch of the ports (destroyed before the station), the boards scanned for the
  // next board each slot finds, and the slots whose board was found and waits for its scan.
  std::unique_ptr<station::AutoStart> auto_;
  std::vector<std::string> auto_boards_;
  std::vector<bool> auto_found_;
};

}  // namespace qm::station_ui
