// Answers modal windows as they come up, like an operator, for tests and tools that drive
// the real Qt windows.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qm::test {

// Answers modal windows as they come up, in order, like an operator.
class ModalDriver {
 public:
  using Action = std::function<void(QWidget*)>;
  ModalDriver() {
    QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
    timer_.start(5);
  }
  // Runs the action on the next modal window of the class.
  void Then(const char* class_name, Action a) { actions_.push_back({class_name, std::move(a)}); }
  // Answers the next message box with the button, recording "kind text".
  void Answer(QMessageBox::StandardButton button, std::function<void()> check = {}) {
    Then("QMessageBox", [this, button, check](QWidget* w) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box) return;
      const char* kind = box->icon() == QMessageBox::Warning       ? "warning"
                         : box->icon() == QMessageBox::Critical    ? "error"
                         : box->icon() == QMessageBox::Information ? "information"
                         : box->icon() == QMessageBox::Question    ? "confirmation"
                                                                   : "plain";
      QStringList names;
      for (auto* b : box->buttons()) names << b->text().remove('&');
      messages.push_back(std::string(kind) + " [" + names.join(",").toStdString() + "] " +
                         box->text().toStdString());
      if (check) check();
      box->button(button)->click();
    });
  }
  bool Done() const { return actions_.empty(); }
  std::vector<std::string> messages;

 private:
  void Poll() {
    QWidget* w = QApplication::activeModalWidget();
    if (!w || !w->isVisible() || w == last_ || actions_.empty()) return;
    if (!w->inherits(actions_.front().first)) return;
    last_ = w;
    auto a = std::make_shared<Action>(std::move(actions_.front().second));
    actions_.pop_front();
    // Run outside this timer's callback: a click may open the next modal window, and Qt does
    // not re-enter a timer whose callback is still running.
    // Handled until it hides; the same dialog may be shown again later.
    w->installEventFilter(&hide_watcher_);
    QTimer::singleShot(0, w, [a, w] { (*a)(w); });
  }
  // Forgets the handled window when it hides.
  struct HideWatcher : QObject {
    explicit HideWatcher(ModalDriver* d) : driver(d) {}
    bool eventFilter(QObject* o, QEvent* e) override {
      if (e->type() == QEvent::Hide && o == driver->last_) {
        driver->last_ = nullptr;
        o->removeEventFilter(this);
      }
      return false;
    }
    ModalDriver* driver;
  };
  QTimer timer_;
  HideWatcher hide_watcher_{this};
  std::deque<std::pair<const char*, Action>> actions_;
  QWidget* last_ = nullptr;
};

}  // namespace qm::test
