// Runs a job off the UI thread while the UI thread keeps serving its events.
#pragma once

#include <functional>

namespace qm::ui {

// Runs `job` on a thread of its own and returns once it has ended (the thread is joined).
// Until then the calling thread runs a local event loop: its windows paint, take input and
// answer calls the job hands over (UiThreadFeedback). Call on the UI thread; one job at a time.
void RunOffUiThread(const std::function<void()>& job);

}  // namespace qm::ui
