#include <windows.h>

#include <QMetaObject>
#include <QObject>
#include <atomic>
#include <utility>

#include "station_app/stop_requests.h"

namespace qm::station_app {
namespace {

// What the console's handler calls; set while a watch lives. The handler runs on a thread of
// its own and hands the request to the owner's thread.
struct Handler {
  QObject* owner = nullptr;
  std::function<void(int)> stop;
};
std::atomic<Handler*> g_handler{nullptr};
std::atomic<bool> g_asked{false};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  Handler* handler = g_handler.load();
  if (handler == nullptr) return FALSE;
  if (!g_asked.exchange(true))
    QMetaObject::invokeMethod(
        handler->owner, [handler] { handler->stop(static_cast<int>(STATUS_CONTROL_C_EXIT)); },
        Qt::QueuedConnection);
  // The system ends the program as soon as this returns from a closing console: wait here
  // for the program to end itself (or for the system's own limit).
  if (event == CTRL_CLOSE_EVENT)
    for (;;) Sleep(1000);
  return TRUE;
}

}  // namespace

struct StopRequests::Watch {
  Handler handler;
};

StopRequests::StopRequests(QObject& owner, std::function<void(int status)> stop)
    : watch_(std::make_unique<Watch>()) {
  watch_->handler = {&owner, std::move(stop)};
  g_handler.store(&watch_->handler);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

StopRequests::~StopRequests() {
  SetConsoleCtrlHandler(OnControl, FALSE);
  g_handler.store(nullptr);
}

}  // namespace qm::station_app
