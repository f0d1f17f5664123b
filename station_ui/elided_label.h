// A label that never widens its window: each line of its text is cut to the label's width with
// an ellipsis, and the whole text is its tooltip. It asks for no width of its own.
#pragma once

#include <QLabel>
#include <QString>

namespace qm::station_ui {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetWholeText(const QString& text);  // shown cut to the width; its own line breaks kept
  const QString& whole_text() const { return whole_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Elide();
  QString whole_;
};

}  // namespace qm::station_ui
