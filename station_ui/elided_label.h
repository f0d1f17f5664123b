// A label that never widens its window: each line of its text is cut to the label's width with
// an ellipsis, and the whole text is its tooltip. It asks for no width of its own, or (with
// SetPreferWhole) for its whole text's width while the window has room, never as its least.
#pragma once

#include <QLabel>
#include <QString>

namespace qm::station_ui {

class ElidedLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ElidedLabel(QWidget* parent = nullptr);

  void SetWholeText(const QString& text);  // shown cut to the width; its own line breaks kept
  void SetPreferWhole(bool prefer);        // the whole text's width as its preferred one
  const QString& whole_text() const { return whole_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;  // a new font: measured and cut again

 private:
  void Elide();
  QString whole_;
  bool prefer_whole_ = false;
  int whole_width_ = 0;  // the width the whole text takes, as the label measures it
};

}  // namespace qm::station_ui
