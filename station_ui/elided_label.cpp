#include "station_ui/elided_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace qm::station_ui {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
  setWordWrap(false);
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::SetWholeText(const QString& text) {
  whole_ = text;
  setToolTip(text);
  Elide();
  updateGeometry();
}

void ElidedLabel::SetPreferWhole(bool prefer) {
  prefer_whole_ = prefer;
  setSizePolicy(prefer ? QSizePolicy::Preferred : QSizePolicy::Ignored, QSizePolicy::Preferred);
  updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
  return {prefer_whole_ ? std::max(1, whole_width_) : 1, QLabel::sizeHint().height()};
}

void ElidedLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    Elide();
    updateGeometry();
  }
}

QSize ElidedLabel::minimumSizeHint() const {
  return {1, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidedLabel::Elide() {
  // The whole text's width as the label itself measures it, then the text cut to its width.
  QLabel::setText(whole_);
  whole_width_ = QLabel::sizeHint().width();
  const QFontMetrics metrics(font());
  const int width = std::max(1, contentsRect().width());
  QStringList lines = whole_.split('\n');
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  QLabel::setText(lines.join('\n'));
}

}  // namespace qm::station_ui
