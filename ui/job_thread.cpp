#include "ui/job_thread.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <atomic>
#include <thread>

namespace qm::ui {

void RunOffUiThread(const std::function<void()>& job) {
  QEventLoop loop;
  std::atomic<bool> ended{false};
  std::thread worker([&] {
    job();
    ended.store(true);
    QMetaObject::invokeMethod(
        &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
  });
  loop.exec();
  // The loop also ends when the application is told to quit; the job still needs the UI
  // thread until it has ended.
  while (!ended.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  worker.join();
}

}  // namespace qm::ui
