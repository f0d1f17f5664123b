#include "station_ui/settings_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <initializer_list>
#include <utility>

#include "boot/bit_rate_choice.h"
#include "boot/boot_protocol.h"
#include "station_ui/problem_text.h"
#include "station_ui/station_texts.h"

namespace qm::station_ui {

using station::Problem;
using station::StationProblem;
using station::StationSettings;

std::optional<StationSettings> EditStationSettings(QWidget* parent,
                                                   const StationSettings& current) {
  // The ports are listed once, as the dialog opens. One plugged in later is not offered but can
  // still be typed.
  SettingsDialog dialog(current, PortChoices(), parent);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.accepted_settings();
}

SettingsDialog::SettingsDialog(const StationSettings& current, std::vector<PortChoice> ports,
                               QWidget* parent)
    : QDialog(parent), ports_(std::move(ports)), current_(current) {
  setWindowTitle(text::SettingsTitle());
  setModal(true);
  auto* layout = new QVBoxLayout(this);

  // The slots and their ports.
  auto* ports_group = new QGroupBox(text::PortsGroup(), this);
  auto* grid = new QGridLayout(ports_group);
  auto* count_label = new QLabel(text::SlotCountLabel(), ports_group);
  slot_count_ = new QSpinBox(ports_group);
  slot_count_->setObjectName("slotCount");
  slot_count_->setRange(1, station::kMaxSlots);
  count_label->setBuddy(slot_count_);
  grid->addWidget(count_label, 0, 0);
  grid->addWidget(slot_count_, 0, 1, Qt::AlignLeft);
  assign_ports_ = new QPushButton(text::AssignPortsButton(), ports_group);
  assign_ports_->setObjectName("assignPorts");
  assign_ports_->setAutoDefault(false);
  grid->addWidget(assign_ports_, 0, 2, Qt::AlignLeft);
  // The slots' rows scroll where the screen has no room for them all.
  rows_ = new QWidget;
  auto* rows = new QGridLayout(rows_);
  rows->setContentsMargins(0, 0, 0, 0);
  slot_scroll_ = new QScrollArea(ports_group);
  slot_scroll_->setObjectName("slotRows");
  slot_scroll_->setFrameShape(QFrame::NoFrame);
  slot_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  slot_scroll_->setWidgetResizable(true);
  slot_scroll_->setWidget(rows_);
  grid->addWidget(slot_scroll_, 1, 0, 1, 3);
  for (int i = 0; i < station::kMaxSlots; ++i) {
    SlotRow row;
    row.label = new QLabel(text::SlotPortLabel(i + 1), rows_);
    row.port = new QComboBox(rows_);
    row.port->setObjectName(QString("slotPort%1").arg(i + 1));
    row.port->setEditable(true);
    row.port->setInsertPolicy(QComboBox::NoInsert);
    // No inline completion: a name typed whole must stay as typed, and Enter must reach OK.
    row.port->setCompleter(nullptr);
    row.port->setMinimumContentsLength(40);
    for (const auto& choice : ports_) {
      row.port->addItem(QString::fromStdString(choice.name));
      row.port->setItemData(row.port->count() - 1, QString::fromStdString(choice.description),
                            Qt::ToolTipRole);
    }
    const QString port = i < static_cast<int>(current.ports.size())
                             ? QString::fromStdString(current.ports[i])
                             : QString();
    row.port->setCurrentIndex(row.port->findText(port));
    row.port->setEditText(port);
    row.label->setBuddy(row.port);
    row.description = new QLabel(rows_);
    row.description->setObjectName(QString("slotDescription%1").arg(i + 1));
    rows->addWidget(row.label, i, 0);
    rows->addWidget(row.port, i, 1);
    rows->addWidget(row.description, i, 2);
    connect(row.port, &QComboBox::currentTextChanged, this, [this, i] { ShowDescription(i); });
    slots_.push_back(row);
    ShowDescription(i);
  }
  layout->addWidget(ports_group);

  // The job.
  auto* job_group = new QGroupBox(text::JobGroup(), this);
  auto* job_layout = new QGridLayout(job_group);
  write_job_ = new QRadioButton(text::WriteJobChoice(), job_group);
  write_job_->setObjectName("writeJob");
  auto* file_label = new QLabel(text::FileLabel(), job_group);
  file_ = new QLineEdit(QString::fromStdString(current.file), job_group);
  file_->setObjectName("file");
  file_label->setBuddy(file_);
  browse_ = new QPushButton(text::BrowseButton(), job_group);
  browse_->setObjectName("browse");
  browse_->setAutoDefault(false);
  write_mac_job_ = new QRadioButton(text::WriteMacJobChoice(), job_group);
  write_mac_job_->setObjectName("writeMacJob");
  mac_job_ = new QRadioButton(text::MacJobChoice(), job_group);
  mac_job_->setObjectName("macJob");
  mac_note_ = new QLabel(text::MacJobNote(), job_group);
  job_layout->addWidget(write_job_, 0, 0, 1, 3);
  job_layout->addWidget(file_label, 1, 0);
  job_layout->addWidget(file_, 1, 1);
  job_layout->addWidget(browse_, 1, 2);
  job_layout->addWidget(mac_job_, 2, 0, 1, 3);
  job_layout->addWidget(mac_note_, 3, 0, 1, 3);
  // Last, so that Down from the write job's button still chooses the MAC job.
  job_layout->addWidget(write_mac_job_, 4, 0, 1, 3);
  (current.job == station::StationJob::Mac        ? mac_job_
   : current.job == station::StationJob::WriteMac ? write_mac_job_
                                                  : write_job_)
      ->setChecked(true);
  layout->addWidget(job_group);

  // The line.
  auto* line_group = new QGroupBox(text::LineGroup(), this);
  auto* form = new QFormLayout(line_group);
  bit_rate_ = new QComboBox(line_group);
  bit_rate_->setObjectName("bitRate");
  for (int rate : wire::kBitRates) bit_rate_->addItem(QString::number(rate), rate);
  bit_rate_->addItem(QString::fromStdString(wire::BitRateText(wire::kAutoBitRate)),
                     wire::kAutoBitRate);
  if (bit_rate_->findData(current.bit_rate) < 0)
    bit_rate_->addItem(QString::number(current.bit_rate), current.bit_rate);
  bit_rate_->setCurrentIndex(bit_rate_->findData(current.bit_rate));
  form->addRow(text::BitRateLabel(), bit_rate_);
  fast_ = new QCheckBox(text::FastChoice(), line_group);
  fast_->setObjectName("fast");
  fast_->setChecked(current.fast);
  form->addRow(fast_);
  wait_ = new QLineEdit(QString::number(current.wait_seconds), line_group);
  wait_->setObjectName("wait");
  form->addRow(text::WaitLabel(), wait_);
  layout->addWidget(line_group);

  problems_ = new QLabel(this);
  problems_->setObjectName("problems");
  problems_->setTextFormat(Qt::PlainText);
  problems_->setWordWrap(true);
  problems_->setStyleSheet("color: #b00000;");
  problems_->hide();
  layout->addWidget(problems_);

  auto* buttons = new QDialogButtonBox(this);
  ok_ = buttons->addButton(text::OkButton(), QDialogButtonBox::AcceptRole);
  ok_->setObjectName("ok");
  cancel_ = buttons->addButton(text::CancelButton(), QDialogButtonBox::RejectRole);
  cancel_->setObjectName("cancel");
  ok_->setDefault(true);
  layout->addWidget(buttons);

  // Tab goes down the dialog as it is read: Qt skips the hidden slots and the disabled fields.
  QWidget* previous = slot_count_;
  const auto chain = [&previous](QWidget* next) {
    QWidget::setTabOrder(previous, next);
    previous = next;
  };
  for (const auto& row : slots_) chain(row.port);
  for (QWidget* next :
       std::initializer_list<QWidget*>{write_job_, file_, browse_, mac_job_, write_mac_job_,
                                       bit_rate_, fast_, wait_, ok_, cancel_})
    chain(next);
  chain(assign_ports_);  // last, not between the slots' count and their ports: Alt+A reaches it

  connect(slot_count_, &QSpinBox::valueChanged, this, &SettingsDialog::OnSlotCount);
  connect(write_job_, &QRadioButton::toggled, this, &SettingsDialog::OnJobChosen);
  connect(write_mac_job_, &QRadioButton::toggled, this, &SettingsDialog::OnJobChosen);
  connect(browse_, &QPushButton::clicked, this, &SettingsDialog::OnBrowse);
  connect(assign_ports_, &QPushButton::clicked, this, &SettingsDialog::OnAssignPorts);
  // Slots 10 to 16 have no digit of their own: Ctrl with their last digit reaches them.
  for (int slot = 10; slot <= station::kMaxSlots; ++slot) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + slot % 10)), this);
    connect(shortcut, &QShortcut::activated, this, [this, slot] {
      QComboBox* port = slots_[static_cast<std::size_t>(slot - 1)].port;
      if (port->isVisible()) port->setFocus(Qt::ShortcutFocusReason);
    });
  }
  connect(ok_, &QPushButton::clicked, this, &SettingsDialog::OnOk);
  for (QAbstractButton* choice :
       std::initializer_list<QAbstractButton*>{write_job_, write_mac_job_, mac_job_, fast_,
                                               assign_ports_})
    connect(choice, &QAbstractButton::clicked, this, [this] {
      if (std::exchange(ok_after_click_, false)) OnOk();
    });
  connect(cancel_, &QPushButton::clicked, this, &SettingsDialog::reject);
  // A slot's port that takes the focus (Tab, Alt with its digit) is scrolled into sight.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && rows_->isAncestorOf(now)) slot_scroll_->ensureWidgetVisible(now);
  });

  slot_count_->setValue(std::clamp(static_cast<int>(current.ports.size()), 1, station::kMaxSlots));
  OnSlotCount(slot_count_->value());
  OnJobChosen();
  slot_count_->setFocus(Qt::OtherFocusReason);
}

void SettingsDialog::OnSlotCount(int count) {
  for (int i = 0; i < static_cast<int>(slots_.size()); ++i) {
    const bool shown = i < count;
    slots_[i].label->setVisible(shown);
    slots_[i].port->setVisible(shown);
    slots_[i].description->setVisible(shown);
  }
  FitRows();
}

void SettingsDialog::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FitRows();
}

void SettingsDialog::FitRows() {
  constexpr int kFrameHeight = 48;  // the window manager's title bar and borders, at most
  constexpr int kFewestRowsPixels = 80;
  rows_->adjustSize();
  const int wanted = rows_->sizeHint().height();
  slot_scroll_->setMinimumWidth(rows_->sizeHint().width() +
                                slot_scroll_->verticalScrollBar()->sizeHint().width());
  const QScreen* on = screen();
  if (!isVisible() || on == nullptr) {
    slot_scroll_->setFixedHeight(wanted);
    adjustSize();
    return;
  }
  // Shown, the dialog's height and the rows' are real: the rest of the dialog is the one less
  // the other, and the rows get what the screen leaves them.
  const int rows_now = slot_scroll_->height();
  const int room = on->availableGeometry().height() - kFrameHeight;
  const int rows_then = std::max(std::min(wanted, rows_now + room - height()), kFewestRowsPixels);
  slot_scroll_->setFixedHeight(rows_then);
  layout()->invalidate();
  layout()->activate();  // the dialog's least height as the rows' new height makes it
  resize(std::max(width(), sizeHint().width()), height() + rows_then - rows_now);
}

void SettingsDialog::OnAssignPorts() {
  const std::vector<std::string> present = PresentInOrder(ports_);
  for (int i = 0; i < slot_count_->value(); ++i) {
    // A slot the present ports do not reach is left without one, for Check to name.
    const QString port = i < static_cast<int>(present.size())
                             ? QString::fromStdString(present[static_cast<std::size_t>(i)])
                             : QString();
    slots_[static_cast<std::size_t>(i)].port->setCurrentIndex(
        slots_[static_cast<std::size_t>(i)].port->findText(port));
    slots_[static_cast<std::size_t>(i)].port->setEditText(port);
  }
}

void SettingsDialog::OnJobChosen() {
  const bool file = !mac_job_->isChecked();
  file_->setEnabled(file);
  browse_->setEnabled(file);
  mac_note_->setEnabled(!write_job_->isChecked());
}

void SettingsDialog::OnBrowse() {
  // Starts in the folder of the current file: "/srv/fw/a.bin" opens "/srv/fw".
  const QString dir = file_->text().isEmpty() ? QString() : QFileInfo(file_->text()).path();
  const QString chosen =
      QFileDialog::getOpenFileName(this, text::BrowseTitle(), dir, text::ProgramFileFilter());
  // A cancelled file dialog returns an empty name, and the old path stays.
  if (!chosen.isEmpty()) file_->setText(chosen);
  file_->setFocus(Qt::OtherFocusReason);
}

// Trims the name as Fields does, so the text describes the port that would be stored. A name not
// in the list clears the label, or the previous port's description would remain.
void SettingsDialog::ShowDescription(int slot_index) {
  const std::string name = slots_[slot_index].port->currentText().trimmed().toStdString();
  const auto found = std::find_if(ports_.begin(), ports_.end(),
                                  [&name](const PortChoice& c) { return c.name == name; });
  slots_[slot_index].description->setText(
      found == ports_.end() ? QString() : QString::fromStdString(found->description));
}

StationSettings SettingsDialog::Fields(std::vector<StationProblem>& problems) const {
  // What only the station file sets (its rules, the window, the hooks) is kept as it was.
  StationSettings settings = current_;
  settings.ports.clear();
  for (int i = 0; i < slot_count_->value(); ++i)
    settings.ports.push_back(slots_[i].port->currentText().trimmed().toStdString());
  settings.job = mac_job_->isChecked()         ? station::StationJob::Mac
                 : write_mac_job_->isChecked() ? station::StationJob::WriteMac
                                               : station::StationJob::Write;
  settings.file = file_->text().trimmed().toStdString();
  settings.bit_rate = bit_rate_->currentData().toInt();
  settings.fast = fast_->isChecked();
  bool whole = false;
  const QString wait = wait_->text().trimmed();
  const int seconds = wait.toInt(&whole);
  if (whole) {
    settings.wait_seconds = seconds;
  } else {
    StationProblem problem;
    problem.problem = Problem::BadWait;
    problem.value = wait.toStdString();
    problems.push_back(problem);
  }
  return settings;
}

QWidget* SettingsDialog::FieldOf(const StationProblem& problem) const {
  // Goes by the slot first: a duplicate between slots 1 and 3 has slot 3, so the later port gets
  // the focus. Problems without a slot carry 0 and fall through to the switch.
  if (problem.slot >= 1 && problem.slot <= static_cast<int>(slots_.size()))
    return slots_[problem.slot - 1].port;
  switch (problem.problem) {
    case Problem::NoSlots:
    case Problem::TooManySlots:
      return slot_count_;
    case Problem::BadJob:
      return write_job_;
    case Problem::NoFile:
    case Problem::MissingFile:
      return file_;
    case Problem::BadBitRate:
      return bit_rate_;
    case Problem::BadFast:
      return fast_;
    case Problem::BadWait:
      return wait_;
    default:
      // Some widget is returned for every problem, because ShowProblems uses the result without a
      // null test.
      return slot_count_;
  }
}

void SettingsDialog::ShowProblems(const std::vector<StationProblem>& problems) {
  QStringList lines{text::ProblemsHeading()};
  for (const auto& problem : problems) lines << ProblemText(problem);
  problems_->setText(lines.join('\n'));
  problems_->show();
  // Needs at least one problem; OnOk calls this only with a list that is not empty.
  QWidget* field = FieldOf(problems.front());
  field->setFocus(Qt::OtherFocusReason);
  if (auto* edit = qobject_cast<QLineEdit*>(field)) edit->selectAll();
  // The bit rate's box is not editable and has no line edit, hence the second test.
  if (auto* combo = qobject_cast<QComboBox*>(field); combo && combo->lineEdit())
    combo->lineEdit()->selectAll();
}

void SettingsDialog::OnOk() {
  // A mnemonic shows its button pressed and clicks it a moment later: OK then waits for that
  // click, so that Alt+M and at once Enter run with the MAC job chosen.
  for (const QAbstractButton* choice :
       std::initializer_list<const QAbstractButton*>{write_job_, write_mac_job_, mac_job_, fast_,
                                                     assign_ports_}) {
    if (choice->isDown()) {
      ok_after_click_ = true;
      return;
    }
  }
  std::vector<StationProblem> problems;
  const StationSettings settings = Fields(problems);
  // Check's problems come in slot then field order; the wait is the last field, so a wait the
  // settings could not hold goes after them.
  std::vector<StationProblem> checked = station::Check(settings);
  checked.insert(checked.end(), problems.begin(), problems.end());
  if (!checked.empty()) {
    ShowProblems(checked);
    return;
  }
  problems_->hide();
  accepted_ = settings;
  accept();
}

}  // namespace qm::station_ui
