/*
 * Turns one job's callbacks into JSON lines while passing each callback on to the wrapped
 * observer. Start only stores its event; until Release runs, lines that go through Write queue up
 * behind it, so the stream still opens with the start event. A device code, the transfer, the end
 * or a phase event after Connecting triggers that release, and Finish writes the result last.
 * Start therefore has to come before the job's callbacks, and Finish after them. Observers may
 * share one JsonLines, which has the only lock here; the queue and the progress timer have none.
 */
#include "cli/json_observer.h"

#include <cmath>
#include <cstdio>

#include "feedback/event_texts.h"
#include "feedback/outcome_texts.h"
#include "image/sha256.h"

namespace qm::cli {

void JsonLines::Write(const nlohmann::ordered_json& object) {
  // The replace handler matters: by default dump throws on bytes that are not UTF-8. Serializing
  // before the lock keeps other writers from waiting for it.
  const std::string line =
      object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  std::lock_guard lock(mutex_);
  if (failed_) return;
  // Flushing each line lets a reader on a pipe see events as they happen, and shows a failed write
  // at this line instead of a later one.
  if (std::fwrite(line.data(), 1, line.size(), out_) == line.size() && std::fflush(out_) == 0)
    return;
  failed_ = true;
  // Runs with mutex_ held, so the callback must not call Write on this object: the mutex is not
  // recursive.
  if (on_failure_) on_failure_();
}

std::string JsonTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  // floor, unlike a cast, rounds towards the past before 1970 too, so the time of day is never
  // negative: 1.5 ms before the epoch becomes -2 ms, shown as 23:59:59.998 of the day before.
  const auto at = floor<milliseconds>(time);
  const auto day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss clock(at - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(date.year()),
                unsigned(date.month()), unsigned(date.day()), int(clock.hours().count()),
                int(clock.minutes().count()), int(clock.seconds().count()),
                int(clock.subseconds().count()));
  return text;
}

JsonObserver::JsonObserver(JobObserver& inner, JsonLines& lines, std::string port, Clock now,
                           WallClock wall)
    : inner_(inner),
      lines_(lines),
      port_(std::move(port)),
      now_(std::move(now)),
      wall_(std::move(wall)) {}

nlohmann::ordered_json JsonObserver::Event(const char* name) const {
  // The time is read when the event is built, so a held line carries the moment it happened, not
  // the moment it was written.
  return {{"event", name}, {"port", port_}, {"time", JsonTime(wall_())}};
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
  // Null holds the key's place at the end; OnDeviceCode overwrites it without changing the key
  // order.
  event["device_code"] = nlohmann::ordered_json();
  start_ = std::move(event);
}

void JsonObserver::Finish(const JsonResult& result, const JobReport* report) {
  nlohmann::ordered_json event = Event("result");
  event["ok"] = result.ok;
  event["exit"] = result.exit_status;
  // Rounds to milliseconds: 12.34567 becomes 12346 / 1000 = 12.346.
  event["seconds"] = std::round(result.seconds * 1000) / 1000;
  if (report) {
    event["outcome"] = OutcomeCode(*report);
    const auto byte = report->outcome.device_byte;
    char digits[3];
    if (byte) std::snprintf(digits, sizeof digits, "%02X", *byte);
    event["device_byte"] = byte ? nlohmann::ordered_json(digits) : nlohmann::ordered_json();
    event["device_code"] = report->device_code.empty()
                               ? nlohmann::ordered_json()
                               : nlohmann::ordered_json(report->device_code);
    event["bit_rate"] =
        report->bit_rate > 0 ? nlohmann::ordered_json(report->bit_rate) : nlohmann::ordered_json();
  }
  event["board"] =
      result.board.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(result.board);
  event["job"] = result.job ? nlohmann::ordered_json(*result.job) : nlohmann::ordered_json();
  const Verification* verification = report ? &report->verification : nullptr;
  // Tests whether the value is present, so a failed check is written as false and only an absent
  // one as null.
  event["verified"] = verification && verification->verified
                          ? nlohmann::ordered_json(*verification->verified)
                          : nlohmann::ordered_json();
  event["device_total"] = nlohmann::ordered_json();
  if (verification && verification->device_total) {
    char total[9];
    // Padded to eight digits: 0x1A2B gives "00001A2B".
    std::snprintf(total, sizeof total, "%08X", static_cast<unsigned>(*verification->device_total));
    event["device_total"] = total;
  }
  if (report && report->job == ledger::JobKind::WriteMac) {
    // The combined job: the areas its records went to, and its user boot MAT's sum check.
    nlohmann::ordered_json written = nlohmann::ordered_json::array();
    if (report->written.user) written.push_back("user");
    if (report->written.user_boot) written.push_back("user_boot");
    event["written"] = written;
    event["user_boot_device_total"] = nlohmann::ordered_json();
    if (const auto& total = report->user_boot_verification.device_total) {
      char digits[9];
      std::snprintf(digits, sizeof digits, "%08X", static_cast<unsigned>(*total));
      event["user_boot_device_total"] = digits;
    }
  }
  if (result.mac) event["mac"] = FormatMacAddress(*result.mac);
  if (result.recorded) event["recorded"] = *result.recorded;
  // A job that ended before any device code still has its start event held; it has to go out
  // before the result.
  Release();
  lines_.Write(event);
}

MsgResult JsonObserver::OnMessage(const MessageEvent& event) {
  nlohmann::ordered_json line = Event("message");
  line["kind"] = KindName(event.kind);
  line["code"] = MessageCode(event);
  line["text"] = NormalizeLineBreaks(MessageText(event));
  // Written or queued before the inner observer is called, since that call may wait for the
  // operator's answer.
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
  // Makes repeated calls harmless, so callers need not know whether the start event has already
  // gone out.
  if (!start_) return;
  lines_.Write(*start_);
  start_.reset();
  for (const auto& line : held_) lines_.Write(line);
  held_.clear();
}

void JsonObserver::OnDeviceCode(const std::string& code) {
  if (start_) {
    (*start_)["device_code"] = code;
    Release();
  } else {  // the start event went out before the code was read
    nlohmann::ordered_json line = Event("device");
    line["device_code"] = code;
    lines_.Write(line);
  }
  inner_.OnDeviceCode(code);
}

void JsonObserver::OnPhase(const PhaseEvent& event) {
  // The transfer and the end come after any device code; a repeated Connecting is the
  // countdown of a wait for the board, shown as it happens.
  if (event.phase == JobPhase::Programming || event.phase == JobPhase::Ending || connecting_)
    Release();
  // Set after the test above, so the first Connecting leaves the start event held and any later
  // phase event releases it.
  if (event.phase == JobPhase::Connecting) connecting_ = true;
  // Puts the zero progress event ahead of this phase's status line and restarts the pacing.
  if (event.phase == JobPhase::Programming) Progress(0, event.total);
  if (const PhaseStatus status = StatusOf(event); status != PhaseStatus::Keep) {
    nlohmann::ordered_json line = Event("status");
    line["phase"] = PhaseCode(status);
    if (status == PhaseStatus::Waiting) line["seconds_left"] = event.left.count();
    line["text"] = StatusText(event);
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
  // Dropped events leave last_progress_ alone, so the interval runs from the last line written:
  // with events at 0, 40, 100 and 140 ms, those at 0 and 100 are written, and the one at 140 only
  // if it completes the total.
  if (!first && !last && last_progress_ && now - *last_progress_ < kProgressInterval) return;
  last_progress_ = now;
  nlohmann::ordered_json line = Event("progress");
  line["done"] = done;
  line["total"] = total;
  Write(line);
}

}  // namespace qm::cli
