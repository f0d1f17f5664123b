// The station's settings dialog: the slots and their ports, the job, and the line, edited with
// the keyboard alone (Tab in the order the fields are shown, Alt with the underlined letter or
// the digit of slots 1 to 9, Ctrl+0 to Ctrl+6 for slots 10 to 16, Enter for OK, Escape for
// Cancel). "Assign the present ports in order" (Alt+A) gives the shown slots the present ports,
// each once by its first listed name (PresentInOrder), slot 1 the first.
//
// OK runs station::Check on the fields. Settings with a problem keep the dialog open: every
// reason is shown in the dialog in words, and the field of the first one gets the focus. Only
// settings that passed Check are handed back.
#pragma once

#include <QDialog>
#include <optional>
#include <vector>

#include "station/station_file.h"
#include "station_ui/port_choices.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QRadioButton;
class QSpinBox;

namespace qm::station_ui {

// Shows the dialog modally over parent with `current` in its fields and the present ports
// (PortChoices) in its lists. Returns the checked settings after OK, nullopt after Cancel,
// Escape or the close box.
std::optional<station::StationSettings> EditStationSettings(
    QWidget* parent, const station::StationSettings& current);

class SettingsDialog : public QDialog {
  Q_OBJECT
 public:
  // `ports` fill each slot's list, in their order; each slot's field still takes any name.
  SettingsDialog(const station::StationSettings& current, std::vector<PortChoice> ports,
                 QWidget* parent = nullptr);

  // The settings the dialog was accepted with; nullopt until then.
  const std::optional<station::StationSettings>& accepted_settings() const { return accepted_; }

 protected:
  void showEvent(QShowEvent* event) override;  // fits the rows to the screen it shows on

 private slots:
  void OnOk();
  void OnBrowse();
  void OnSlotCount(int count);
  void OnJobChosen();
  void OnAssignPorts();

 private:
  struct SlotRow {
    QLabel* label = nullptr;
    QComboBox* port = nullptr;
    QLabel* description = nullptr;
  };
  // The fields as settings, and the problems of the fields that settings cannot hold (a wait
  // that is not a whole number).
  station::StationSettings Fields(std::vector<station::StationProblem>& problems) const;
  QWidget* FieldOf(const station::StationProblem& problem) const;
  void ShowProblems(const std::vector<station::StationProblem>& problems);
  void ShowDescription(int slot_index);
  // The slots' rows as tall as they are, or as the screen leaves room for (they scroll then).
  void FitRows();

  std::vector<PortChoice> ports_;
  station::StationSettings current_;  // what the dialog has no field for is kept from it
  QSpinBox* slot_count_ = nullptr;
  QPushButton* assign_ports_ = nullptr;
  QScrollArea* slot_scroll_ = nullptr;
  QWidget* rows_ = nullptr;  // the slots' rows, inside slot_scroll_
  std::vector<SlotRow> slots_;
  QRadioButton* write_job_ = nullptr;
  QRadioButton* mac_job_ = nullptr;
  QRadioButton* write_mac_job_ = nullptr;  // the file, then the next free MAC, in one session
  QLabel* mac_note_ = nullptr;
  QLineEdit* file_ = nullptr;
  QPushButton* browse_ = nullptr;
  QComboBox* bit_rate_ = nullptr;
  QCheckBox* fast_ = nullptr;
  QLineEdit* wait_ = nullptr;
  QLabel* problems_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  bool ok_after_click_ = false;  // OK came while a choice was being clicked
  std::optional<station::StationSettings> accepted_;
};

}  // namespace qm::station_ui
