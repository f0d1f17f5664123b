// One slot's tile: its number and port, its state in words with a symbol, the phase and
// percent while it runs, the board, the MAC, the time taken, for a failed or refused slot the
// message, the job's closing message, what to do next and the outcome code, and the ledger's word
// about the job's record when it has one. Colours back the words up: the state's colour fills the
// tile, a failed or refused tile has a double border, and the selected tile a thick frame. Takes no
// focus.
#pragma once

#include <QFrame>

#include "station_ui/station_font.h"
#include "station_ui/tile_state.h"

class QLabel;
class QProgressBar;

namespace qm::station_ui {

class SlotTile : public QFrame {
  Q_OBJECT

 public:
  // Object name "tileN" for slot N; its labels are named "head", "port", "state", "detail",
  // "board", "mac", "time", "message", "closing", "advice" and "notice"; its bar "progress". A port
  // name too long for the tile loses its beginning, where names differ least.
  SlotTile(int slot, const TileFonts& fonts, QWidget* parent = nullptr);

  // Shows `state`; `running_ms` is the time since the start while it runs.
  void Show(const TileState& state, bool selected, qint64 running_ms);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int slot_;
  QString style_;  // the style sheet set last
  void ShowPort();
  QString port_text_;
  QLabel* head_;
  QLabel* port_;
  QLabel* state_;
  QLabel* detail_;
  QProgressBar* progress_;  // the image bytes taken while it runs
  QLabel* board_;
  QLabel* mac_;
  QLabel* time_;
  QLabel* message_;
  QLabel* closing_;
  QLabel* advice_;
  QLabel* notice_;
};

}  // namespace qm::station_ui
