#include "ui/mac_dialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <algorithm>

#include "boot/hex_text.h"
#include "feedback/operator_texts.h"
#include "ui/bench_texts.h"
#include "ui/message_box.h"
#include "ui/qtext.h"

namespace qm::bench_ui {

namespace {

// Control characters, such as those Backspace and Enter yield, do not count, so FilterKey leaves
// these keys to the field.
bool IsPrintable(QChar c) {
  return c.unicode() >= 0x20 && c.unicode() != 0x7F;
}

}  // namespace

MacDialog::MacDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
  setWindowTitle(Q(text::kMacCaption));
  setFixedSize(192, 73);
  setModal(true);
  auto* prefix = new QLabel(Q(text::kMacPrefixLabel), this);
  prefix->setObjectName("prefixLabel");
  prefix->move(10, 11);
  // A font that draws the prefix wider than the design font (44 px) would run it under the
  // first field: the fields and colons then move right by the overflow.
  const int shift = std::max(0, 10 + prefix->sizeHint().width() + 1 - 54);
  (new QLabel(":", this))->move(82 + shift, 12);
  (new QLabel(":", this))->move(114 + shift, 12);
  const int x[] = {54 + shift, 86 + shift, 118 + shift};
  const char* names[] = {"macField1", "macField2", "macField3"};
  for (int i = 0; i < 3; ++i) {
    auto* field = new QLineEdit(this);
    field->setObjectName(names[i]);
    field->setGeometry(x[i], 8, 25, 20);
    field->setMaxLength(2);
    field->setAttribute(Qt::WA_InputMethodEnabled, false);
    field->setAcceptDrops(false);  // text arrives by keys or by Paste, both judged here
    field->installEventFilter(this);
    fields_[i] = field;
  }
  ok_button_ = new QPushButton(Q(text::kOkCaption), this);
  ok_button_->setObjectName("okButton");
  ok_button_->setGeometry(6, 38, 75, 25);
  cancel_button_ = new QPushButton(Q(text::kCancelCaption), this);
  cancel_button_->setObjectName("cancelButton");
  cancel_button_->setGeometry(94, 38, 75, 25);
  ok_button_->setDefault(true);
  connect(ok_button_, &QPushButton::clicked, this, &MacDialog::OnOk);
  connect(cancel_button_, &QPushButton::clicked, this, &MacDialog::OnCancel);
}

// The result of exec() is not used. Closing by the title bar with three valid fields therefore
// still returns the suffix.
std::optional<MacSuffix> MacDialog::Ask() {
  exec();
  const MacFields parsed =
      ParseMacFields(fields_[0]->text().toStdString(), fields_[1]->text().toStdString(),
                     fields_[2]->text().toStdString());
  switch (parsed.status) {
    case MacFieldsStatus::Ok:
      return parsed.mac;
    case MacFieldsStatus::Empty:
      return std::nullopt;
    case MacFieldsStatus::Invalid:
      // The dialog is already closed here, so the box belongs to its parent window.
      ShowMessageBox(parentWidget(), text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
      return std::nullopt;
  }
  return std::nullopt;
}

void MacDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fields_[0]->setFocus(Qt::OtherFocusReason);
  // With the old text selected, the first digit typed replaces it instead of jumping to the second
  // field.
  fields_[0]->selectAll();
}

int MacDialog::FieldIndex(QObject* object) const {
  for (int i = 0; i < 3; ++i)
    if (fields_[i] == object) return i;
  return -1;
}

bool MacDialog::eventFilter(QObject* watched, QEvent* event) {
  const int index = FieldIndex(watched);
  if (index < 0) return QDialog::eventFilter(watched, event);
  auto* field = fields_[index];
  switch (event->type()) {
    case QEvent::KeyPress:
      return FilterKey(field, static_cast<QKeyEvent*>(event));
    case QEvent::ShortcutOverride:
      // Let the field see Paste as a key press rather than as a window shortcut.
      if (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) {
        // Accepting the override makes Qt send the same key again as a KeyPress, which FilterKey
        // then turns into a Paste.
        event->accept();
        return true;
      }
      break;
    case QEvent::ContextMenu: {
      // The field's own menu, with Paste judged as a whole address.
      std::unique_ptr<QMenu> menu(field->createStandardContextMenu());
      if (QAction* paste = menu->findChild<QAction*>("edit-paste")) {
        // Cuts the action off from the field's built-in paste, which would otherwise run as well
        // and insert the raw text.
        paste->disconnect();
        connect(paste, &QAction::triggered, this,
                [this] { Paste(QGuiApplication::clipboard()->text()); });
      }
      menu->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
      return true;
    }
    case QEvent::MouseButtonRelease:
      // X11's middle-button paste of the selection.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton) {
        if (QGuiApplication::clipboard()->supportsSelection())
          Paste(QGuiApplication::clipboard()->text(QClipboard::Selection));
        // The click is consumed even where there is no selection clipboard, so the field never
        // pastes by itself.
        return true;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

bool MacDialog::FilterKey(QLineEdit* field, QKeyEvent* key) {
  // This test must come first: Ctrl+V can yield a control character, which would pass below as an
  // editing key and let the field paste unchecked.
  if (key->matches(QKeySequence::Paste)) {
    Paste(QGuiApplication::clipboard()->text());
    return true;
  }
  const QString typed = key->text();
  if (typed.size() != 1 || !IsPrintable(typed[0])) return false;  // editing and moving keys
  const QChar c = typed[0];
  if (c.unicode() >= 128 || !IsHexChar(c.toLatin1())) return true;  // dropped
  const int index = FieldIndex(field);
  // In the burst "654321", 6 and 5 fill the first field; 4 finds two digits and no selection, so
  // it starts the second. In the last field there is no next one, and the maximum length of 2
  // keeps further digits out.
  if (field->text().size() >= 2 && !field->hasSelectedText() && index < 2) {
    QLineEdit* next = fields_[index + 1];
    next->setText(QString(c));
    next->setFocus(Qt::OtherFocusReason);
    // A selection left here would make the next digit replace this one; the cursor goes behind it
    // for the same reason.
    next->deselect();
    next->setCursorPosition(1);
    return true;
  }
  return false;  // into this field, within its two characters
}

// The text is parsed before any field is touched, so a bad paste leaves the old entries whole.
void MacDialog::Paste(const QString& text) {
  const std::optional<MacSuffix> mac = ParsePastedMac(text.toStdString());
  if (!mac) {
    ShowMessageBox(this, text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
    return;
  }
  const QString digits = QString::fromStdString(FormatMacSuffix(*mac));
  // Reads two characters at offsets 0, 3 and 6, so the formatted text must have two digits per
  // byte and one separator between bytes.
  for (int i = 0; i < 3; ++i) fields_[i]->setText(digits.mid(3 * i, 2));
  fields_[2]->setFocus(Qt::OtherFocusReason);
  fields_[2]->deselect();
  fields_[2]->end(false);
}

void MacDialog::keyPressEvent(QKeyEvent* event) {
  // QDialog's own Escape handling would close the dialog but keep the text, and Ask would then
  // return it.
  if (event->key() == Qt::Key_Escape) {
    OnCancel();
    return;
  }
  QDialog::keyPressEvent(event);
}

void MacDialog::OnOk() {
  for (QLineEdit* field : fields_) {
    if (!IsHexText(field->text().toStdString())) {
      ShowMessageBox(this, text::kMacInvalid, MsgKind::Warning, MsgButtons::Ok);
      return;
    }
  }
  accept();
}

void MacDialog::OnCancel() {
  ClearFields();
  reject();
}

void MacDialog::ClearFields() {
  for (QLineEdit* field : fields_) field->clear();
}

}  // namespace qm::bench_ui
