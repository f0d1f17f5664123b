#include "station_ui/slot_tile.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>
#include <algorithm>

#include "station_ui/station_font.h"
#include "station_ui/station_texts.h"

namespace qm::station_ui {
namespace {

QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

// The fill and text colours of a state, and whether its border is doubled.
struct Look {
  const char* fill;
  const char* ink;
  bool doubled;
};

Look LookOf(TileKind kind) {
  switch (kind) {
    case TileKind::Idle:
      return {"#e8e8e8", "#202020", false};
    case TileKind::Running:
      return {"#fff3b0", "#202020", false};
    case TileKind::Passed:
      return {"#2e8b3a", "#ffffff", false};
    case TileKind::Failed:
      return {"#c62828", "#ffffff", true};
    case TileKind::Refused:
      return {"#ef8a17", "#000000", true};
  }
  return {"#e8e8e8", "#202020", false};
}

QString StateWords(const TileState& state) {
  switch (state.kind) {
    case TileKind::Idle:
      return text::StateIdle();
    case TileKind::Running:
      return text::StateRunning();
    case TileKind::Passed:
      return state.verified.value_or(false) ? text::StatePassedVerified() : text::StatePassed();
    case TileKind::Failed:
      return text::StateFailed();
    case TileKind::Refused:
      return text::StateRefused();
  }
  return {};
}

QLabel* AddLabel(QBoxLayout* layout, QWidget* parent, const char* name, const QFont& font) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setFont(font);
  label->setWordWrap(true);
  // Its text wraps at the tile's width and never widens the tile (a 64-character board ID).
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  label->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(label);
  return label;
}

}  // namespace

SlotTile::SlotTile(int slot, const TileFonts& fonts, QWidget* parent)
    : QFrame(parent), slot_(slot) {
  setObjectName(QStringLiteral("tile%1").arg(slot));
  setFocusPolicy(Qt::NoFocus);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 6, 10, 6);
  layout->setSpacing(1);
  // The slot and port on the left of the top line, the time taken on its right.
  auto* top = new QHBoxLayout;
  head_ = AddLabel(top, this, "head", StationFont(fonts.head, true));
  head_->setWordWrap(false);
  top->addStretch(1);
  time_ = AddLabel(top, this, "time", StationFont(fonts.head, true));
  time_->setWordWrap(false);
  layout->addLayout(top);
  port_ = AddLabel(layout, this, "port", StationFont(fonts.body, true));
  port_->setWordWrap(false);
  port_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  state_ = AddLabel(layout, this, "state", StationFont(fonts.state, true));
  detail_ = AddLabel(layout, this, "detail", StationFont(fonts.body));
  progress_ = new QProgressBar(this);
  progress_->setObjectName("progress");
  progress_->setRange(0, 100);
  progress_->setTextVisible(false);  // the detail line says the percent in words
  progress_->setFocusPolicy(Qt::NoFocus);
  progress_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  layout->addWidget(progress_);
  board_ = AddLabel(layout, this, "board", StationFont(fonts.body));
  mac_ = AddLabel(layout, this, "mac", StationFont(fonts.body));
  message_ = AddLabel(layout, this, "message", StationFont(fonts.body, true));
  closing_ = AddLabel(layout, this, "closing", StationFont(fonts.body));
  advice_ = AddLabel(layout, this, "advice", StationFont(fonts.body, true));
  notice_ = AddLabel(layout, this, "notice", StationFont(fonts.body));
  layout->addStretch(1);
}

void SlotTile::Show(const TileState& state, bool selected, qint64 running_ms) {
  const Look look = LookOf(state.kind);
  // The selected tile's frame is four times as thick as the others', in a colour of its own.
  const int border = selected ? 8 : 2;
  const char* frame = selected ? "#1040c0" : "#606060";
  const QString style = QStringLiteral(
                            "#%1 { background: %2; border: %3px %4 %5; border-radius: 6px; } "
                            "QLabel { color: %6; background: transparent; border: none; }")
                            .arg(objectName())
                            .arg(look.fill)
                            .arg(look.doubled && !selected ? 6 : border)
                            .arg(look.doubled ? "double" : "solid")
                            .arg(frame)
                            .arg(QString::fromLatin1(look.ink));
  if (style != style_) {
    style_ = style;
    setStyleSheet(style);
  }
  setProperty("selected", selected);

  const QString head = text::SlotCaption(slot_);
  head_->setText(selected ? QStringLiteral("▶ ") + head : head);
  if (port_text_ != Q(state.port)) {
    port_text_ = Q(state.port);
    port_->setToolTip(port_text_);
    ShowPort();
  }
  state_->setText(state.disabled ? text::StateDisabled() : StateWords(state));

  QString detail;
  if (state.busy()) {
    detail = state.phase ? text::PhaseStatusText(*state.phase) : text::Starting();
    if (state.percent >= 0) detail += QStringLiteral("  ") + text::Percent(state.percent);
  } else if (state.kind == TileKind::Failed || state.kind == TileKind::Refused) {
    detail = text::Code(state.device_byte.empty()
                            ? Q(state.code)
                            : Q(state.code) + QStringLiteral(" (") + Q(state.device_byte) + ')');
  }
  detail_->setText(detail);
  detail_->setVisible(!detail.isEmpty());
  progress_->setValue(state.busy() ? std::max(0, state.percent) : 0);
  progress_->setVisible(state.busy());

  board_->setText(text::Board(Q(state.board)));
  board_->setVisible(state.kind != TileKind::Idle || !state.board.empty());
  mac_->setText(state.mac ? text::Mac(Q(FormatMacAddress(*state.mac))) : QString());
  mac_->setVisible(state.mac.has_value());

  const qint64 ms = state.busy() ? running_ms : state.elapsed.count();
  time_->setText(text::Seconds(static_cast<double>(ms) / 1000.0));
  time_->setVisible(state.kind != TileKind::Idle);

  QString message = Q(state.message);
  message.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  message.replace(QChar('\r'), QChar('\n'));
  message_->setText(message);
  message_->setVisible(!state.busy() && !message.isEmpty());

  const bool ended = state.kind == TileKind::Failed || state.kind == TileKind::Refused;
  const QString closing = Q(state.closing);
  closing_->setText(closing);
  closing_->setVisible(ended && !closing.isEmpty());
  const QString advice = Q(state.advice);
  advice_->setText(advice.isEmpty() ? QString() : QStringLiteral("→ ") + advice);
  advice_->setVisible(ended && !advice.isEmpty());

  QString notice = Q(state.notice);
  notice.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  notice.replace(QChar('\r'), QChar('\n'));
  notice_->setText(notice);
  notice_->setVisible(!state.busy() && !notice.isEmpty());
}

void SlotTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  ShowPort();
}

void SlotTile::ShowPort() {
  port_->setText(port_->fontMetrics().elidedText(port_text_, Qt::ElideLeft, port_->width()));
}

}  // namespace qm::station_ui
