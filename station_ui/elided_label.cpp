#include "station_ui/elided_label.h"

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

QSize ElidedLabel::sizeHint() const {
  return {1, QLabel::sizeHint().height()};
}

QSize ElidedLabel::minimumSizeHint() const {
  return {1, QLabel::minimumSizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Elide();
}

void ElidedLabel::Elide() {
  const QFontMetrics metrics(font());
  const int width = std::max(1, contentsRect().width());
  QStringList lines = whole_.split('\n');
  for (QString& line : lines) line = metrics.elidedText(line, Qt::ElideRight, width);
  QLabel::setText(lines.join('\n'));
}

}  // namespace qm::station_ui
