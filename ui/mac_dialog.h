// MacDialog: the modal dialog in which the operator gives the last three bytes of the MAC
// address, typed (one or two hex digits a field), scanned or pasted.
//
// Keys: hex digits go into the focused field; any other printable character is dropped; Tab,
// Shift+Tab, Backspace, Delete, arrows, Home and End work as in any line edit. A hex digit
// typed into a field that already holds two digits (and has no selection) goes into the next
// field, replacing its text, and the focus follows; so a scanner's burst "654321" fills all
// three. Enter presses OK; Escape and Cancel empty all three fields and close; the title
// bar's close box closes and keeps them. Pasted text is read as a whole address (see
// ParsePastedMac) and fills all three fields, or gives the MAC warning and changes nothing.
// The fields keep their text between showings; each showing starts in the first field with
// its text selected.
#pragma once

#include <QDialog>
#include <optional>

#include "boot/mac_suffix.h"

class QLineEdit;
class QPushButton;

namespace qm::bench_ui {

class MacDialog : public QDialog {
  Q_OBJECT
 public:
  explicit MacDialog(QWidget* parent = nullptr);

  // Shows the dialog modally. Returns the MAC suffix when all three fields hold hex text
  // after it closed; nullopt when a field is empty (nothing to do). A field that is not hex
  // (text that reached it other than by typing) gives the MAC warning and nullopt.
  std::optional<MacSuffix> Ask();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private slots:
  void OnOk();      // all three fields hex: close; else the warning, stay open
  void OnCancel();  // empty the fields and close

 private:
  bool FilterKey(QLineEdit* field, QKeyEvent* key);  // true: the key is consumed
  void Paste(const QString& text);
  void ClearFields();
  int FieldIndex(QObject* object) const;

  QLineEdit* fields_[3] = {};
  QPushButton* ok_button_ = nullptr;
  QPushButton* cancel_button_ = nullptr;
};

}  // namespace qm::bench_ui
