/*
 * Forwards the Feedback calls to target_ on the thread of context_, so a job on another thread can
 * use widgets. Every method goes through OnThreadOf, which holds the caller until the call has run
 * and hands back its result. That thread must be handling events, or the caller waits forever.
 */
#include "ui/ui_thread_feedback.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <string>
#include <type_traits>

namespace qm::ui {

namespace {

// Runs `call` on the thread of `context` and returns its result once it has run there.
template <typename Call>
std::invoke_result_t<Call> OnThreadOf(QObject& context, Call call) {
  using Result = std::invoke_result_t<Call>;
  // A blocking queued call to the caller's own thread would deadlock, so it is made directly.
  if (QThread::currentThread() == context.thread()) return call();
  if constexpr (std::is_void_v<Result>) {
    // The lambdas capture arguments by reference; this holds because the caller stays blocked
    // until they have run.
    QMetaObject::invokeMethod(&context, call, Qt::BlockingQueuedConnection);
  } else {
    // Needs a result type with a default value, which invokeMethod overwrites when the call has
    // run.
    Result result{};
    QMetaObject::invokeMethod(&context, call, Qt::BlockingQueuedConnection, &result);
    return result;
  }
}

}  // namespace

// A job's thread waits here until the operator answers, and the text behind the view must last
// that long.
MsgResult UiThreadFeedback::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  return OnThreadOf(context_, [&] { return target_.ShowMessage(text, kind, buttons); });
}

void UiThreadFeedback::SetStatus(std::string_view text) {
  OnThreadOf(context_, [&] { target_.SetStatus(text); });
}

void UiThreadFeedback::ProgressReset() {
  OnThreadOf(context_, [&] { target_.ProgressReset(); });
}

void UiThreadFeedback::ProgressSetPosition(int position) {
  OnThreadOf(context_, [&] { target_.ProgressSetPosition(position); });
}

void UiThreadFeedback::ProgressSetMax(int maximum) {
  OnThreadOf(context_, [&] { target_.ProgressSetMax(maximum); });
}

void UiThreadFeedback::ProgressSetStep(int step) {
  OnThreadOf(context_, [&] { target_.ProgressSetStep(step); });
}

void UiThreadFeedback::ProgressStepIt() {
  OnThreadOf(context_, [&] { target_.ProgressStepIt(); });
}

void UiThreadFeedback::ProgressShow() {
  OnThreadOf(context_, [&] { target_.ProgressShow(); });
}

void UiThreadFeedback::ProgressHide() {
  OnThreadOf(context_, [&] { target_.ProgressHide(); });
}

Cursor UiThreadFeedback::GetCursor() const {
  return OnThreadOf(context_, [&] { return target_.GetCursor(); });
}

void UiThreadFeedback::SetCursor(Cursor cursor) {
  OnThreadOf(context_, [&] { target_.SetCursor(cursor); });
}

void UiThreadFeedback::SetMenusEnabled(bool enabled) {
  OnThreadOf(context_, [&] { target_.SetMenusEnabled(enabled); });
}

void UiThreadFeedback::SetCancelVisible(bool visible) {
  OnThreadOf(context_, [&] { target_.SetCancelVisible(visible); });
}

void UiThreadFeedback::SetClosable(bool closable) {
  OnThreadOf(context_, [&] { target_.SetClosable(closable); });
}

}  // namespace qm::ui
