/*
 * Reports a job as JSON Lines and forwards messages, status and progress to an inner Feedback.
 * JsonFeedback builds events that carry the port and hands them to JsonLines, which writes each as
 * one line under a mutex, so that jobs sharing it do not mix their output. Where a call is both
 * reported and forwarded, the event is written first. Progress events start only once a maximum
 * has been set.
 */
#include "cli/json_feedback.h"

#include <algorithm>
#include <cmath>

#include "image/sha256.h"

namespace qm::cli {

void JsonLines::Write(const nlohmann::ordered_json& object) {
  // The text is built before the lock is taken, so other writers wait only for the output itself.
  // Invalid UTF-8 is replaced, where the default handler would throw.
  const std::string line =
      object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  if (failed_) return;
  // Flushing each line lets a reader follow the job live and makes a failed write show up here.
  if (std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0)
    return;
  failed_ = true;
  // Runs with mutex_ still held, so the callback must not write to this object.
  if (on_failure_) on_failure_();
}

JsonFeedback::JsonFeedback(Feedback& inner, JsonLines& lines, std::string port)
    : inner_(inner), lines_(lines), port_(std::move(port)) {}

nlohmann::ordered_json JsonFeedback::Event(const char* name) const {
  return {{"event", name}, {"port", port_}};
}

void JsonFeedback::Start(std::string_view job, std::optional<std::string_view> file,
                         std::optional<std::span<const std::uint8_t>> image,
                         std::optional<std::string_view> format) {
  nlohmann::ordered_json event = Event("start");
  event["job"] = job;
  // A missing value becomes null, so a start event has the same keys every time; Finish instead
  // leaves out an absent mac or recorded.
  event["file"] = file ? nlohmann::ordered_json(*file) : nlohmann::ordered_json();
  event["bytes"] = image ? nlohmann::ordered_json(image->size()) : nlohmann::ordered_json();
  event["sha256"] = image ? nlohmann::ordered_json(Sha256Hex(*image)) : nlohmann::ordered_json();
  event["format"] = format ? nlohmann::ordered_json(*format) : nlohmann::ordered_json();
  lines_.Write(event);
}

void JsonFeedback::Finish(bool ok, int exit_status, double seconds,
                          const std::optional<MacSuffix>& mac, std::optional<bool> recorded) {
  nlohmann::ordered_json event = Event("result");
  event["ok"] = ok;
  event["exit"] = exit_status;
  // Rounded to milliseconds: 1.23456 becomes 1.235.
  event["seconds"] = std::round(seconds * 1000) / 1000;
  if (mac) event["mac"] = FormatMacAddress(*mac);
  if (recorded) event["recorded"] = *recorded;
  lines_.Write(event);
}

MsgResult JsonFeedback::ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) {
  nlohmann::ordered_json event = Event("message");
  event["kind"] = KindName(kind);
  event["text"] = NormalizeLineBreaks(text);
  lines_.Write(event);
  return inner_.ShowMessage(text, kind, buttons);
}

void JsonFeedback::SetStatus(std::string_view text) {
  // An empty text makes no event but still reaches the inner feedback.
  if (!text.empty()) {
    nlohmann::ordered_json event = Event("status");
    event["text"] = text;
    lines_.Write(event);
  }
  inner_.SetStatus(text);
}

void JsonFeedback::Progress() {
  // Skips a pair equal to the last one sent, so setting position 50 of 100 twice gives one event.
  if (!maximum_ || (sent_ && *sent_ == std::pair(position_, *maximum_))) return;
  sent_ = std::pair(position_, *maximum_);
  nlohmann::ordered_json event = Event("progress");
  event["done"] = position_;
  event["total"] = *maximum_;
  lines_.Write(event);
}

void JsonFeedback::ProgressReset() {
  // Sends no event; the maximum and the last sent pair stay as they were.
  position_ = 0;
  inner_.ProgressReset();
}

void JsonFeedback::ProgressSetPosition(int position) {
  position_ = position;
  Progress();
  inner_.ProgressSetPosition(position);
}

void JsonFeedback::ProgressSetMax(int maximum) {
  maximum_ = maximum;
  Progress();
  inner_.ProgressSetMax(maximum);
}

void JsonFeedback::ProgressSetStep(int step) {
  step_ = step;
  inner_.ProgressSetStep(step);
}

void JsonFeedback::ProgressStepIt() {
  // Capped at the maximum if there is one: from 95 with step 10 and maximum 100 the position
  // becomes 100.
  position_ = std::min(position_ + step_, maximum_.value_or(position_ + step_));
  Progress();
  inner_.ProgressStepIt();
}

}  // namespace qm::cli
