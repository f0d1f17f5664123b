/*
 * Turns one port's job events into JSON lines and passes each event on to an inner observer. Start
 * only stores its event; later lines queue behind it until Release sends the start first and then
 * the queue, after which lines go straight to the shared JsonLines. A result line bypasses the
 * queue, so WriteResult releases before writing it. Start must come before the job's events, or
 * they are written ahead of it. The observer's own state has no lock; only JsonLines serializes
 * ports.
 */
#include "cli/json_observer.h"

#include <cmath>
#include <cstdio>

#include "feedback/outcome_texts.h"
#include "image/sha256.h"

namespace qm::cli {

void JsonLines::Write(const nlohmann::ordered_json& object) {
  // Without the replace handler, dump throws on bytes that are not UTF-8. The text is built before
  // the lock is taken, so ports wait only for the output itself.
  const std::string line =
      object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  if (failed_) return;
  // The flush hands each line to the reader at once and reveals a failure that buffering would
  // hide.
  if (std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0)
    return;
  failed_ = true;
  // Runs with the mutex held, so the callback must not write to this object: it would deadlock.
  if (on_failure_) on_failure_();
}

JsonObserver::JsonObserver(JobObserver& inner, JsonLines& lines, std::string port, Clock now)
    : inner_(inner), lines_(lines), port_(std::move(port)), now_(std::move(now)) {}

nlohmann::ordered_json JsonObserver::Event(const char* name) const {
  return {{"event", name}, {"port", port_}};
}

void JsonObserver::Start(std::string_view job, std::optional<std::string_view> file,
                         std::optional<std::span<const std::uint8_t>> image,
                         std::optional<std::string_view> format) {
  nlohmann::ordered_json event = Event("start");
  event["job"] = job;
  event["file"] = file ? nlohmann::ordered_json(*file) : nlohmann::ordered_json();
  event["bytes"] = image ? nlohmann::ordered_json(image->size()) : nlohmann::ordered_json();
  event["sha256"] = image ? nlohmann::ordered_json(Sha256Hex(*image)) : nlohmann::ordered_json();
  event["format"] = format ? nlohmann::ordered_json(*format) : nlohmann::ordered_json();
  // Set to null now so that the key keeps its place when OnDeviceCode fills it in, and stays null
  // if no code arrives.
  event["device_code"] = nlohmann::ordered_json();
  start_ = std::move(event);
}

void JsonObserver::Finish(bool ok, int exit_status, double seconds,
                          const std::optional<MacSuffix>& mac, std::optional<bool> recorded) {
  WriteResult(ok, exit_status, seconds, mac, recorded, nullptr);
}

void JsonObserver::Finish(const JobReport& report, bool ok, int exit_status, double seconds,
                          const std::optional<MacSuffix>& mac, std::optional<bool> recorded) {
  WriteResult(ok, exit_status, seconds, mac, recorded, &report);
}

void JsonObserver::WriteResult(bool ok, int exit_status, double seconds,
                               const std::optional<MacSuffix>& mac, std::optional<bool> recorded,
                               const JobReport* report) {
  nlohmann::ordered_json event = Event("result");
  event["ok"] = ok;
  event["exit"] = exit_status;
  // Rounds to milliseconds: 12.34567 becomes 12.346.
  event["seconds"] = std::round(seconds * 1000) / 1000;
  if (report) {
    event["outcome"] = OutcomeCode(*report);
    const auto byte = report->outcome.device_byte;
    // Two digits and the terminating null: byte 0x0A gives "0A".
    char digits[3];
    if (byte) std::snprintf(digits, sizeof digits, "%02X", *byte);
    event["device_byte"] = byte ? nlohmann::ordered_json(digits) : nlohmann::ordered_json();
  }
  if (mac) event["mac"] = FormatMacAddress(*mac);
  if (recorded) event["recorded"] = *recorded;
  Release();
  lines_.Write(event);
}

MsgResult JsonObserver::OnMessage(const MessageEvent& event) {
  nlohmann::ordered_json line = Event("message");
  line["kind"] = KindName(event.kind);
  line["text"] = NormalizeLineBreaks(event.text);
  // Recorded before the inner observer is called, since that call may wait for an answer; its
  // result goes back to the job.
  Write(line);
  return inner_.OnMessage(event);
}

void JsonObserver::Write(const nlohmann::ordered_json& line) {
  if (start_)
    held_.push_back(line);
  else
    lines_.Write(line);
}

void JsonObserver::Release() {
  if (!start_) return;
  lines_.Write(*start_);
  // From here on Write no longer queues, and another Release does nothing.
  start_.reset();
  for (const auto& line : held_) lines_.Write(line);
  held_.clear();
}

void JsonObserver::OnDeviceCode(const std::string& code) {
  if (start_) (*start_)["device_code"] = code;
  Release();
  inner_.OnDeviceCode(code);
}

void JsonObserver::OnPhase(const PhaseEvent& event) {
  // The transfer and the end come after any device code; a repeated Connecting is the
  // countdown of a wait for the board, shown as it happens.
  if (event.phase == JobPhase::Programming || event.phase == JobPhase::Ending || connecting_)
    Release();
  if (event.phase == JobPhase::Connecting) connecting_ = true;
  if (event.phase == JobPhase::Programming) Progress(0, event.total);
  if (!event.text.empty()) {
    nlohmann::ordered_json line = Event("status");
    line["text"] = event.text;
    Write(line);
  }
  inner_.OnPhase(event);
}

void JsonObserver::OnBytes(const BytesEvent& event) {
  Progress(event.sent, event.total);
  inner_.OnBytes(event);
}

void JsonObserver::Progress(std::int64_t done, std::int64_t total) {
  const auto now = now_();
  const bool first = done == 0;
  const bool last = done >= total;
  // With events at 0, 40 and 100 ms, the one at 40 is dropped and the one at 100 written, because
  // a dropped event does not move last_progress_.
  if (!first && !last && last_progress_ && now - *last_progress_ < kProgressInterval) return;
  last_progress_ = now;
  nlohmann::ordered_json line = Event("progress");
  line["done"] = done;
  line["total"] = total;
  Write(line);
}

}  // namespace qm::cli
