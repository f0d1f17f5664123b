// --json: the jobs' events as JSON Lines, one object a line, each naming its port and the time
// it happened (UTC to the millisecond, "2027-01-02T14:40:43.123Z").
//
//   {"event":"start","port":P,"time":T,"job":"write"|"mac"|"write_mac","file":F|null,"bytes":N|null,
//    "sha256":H|null,"format":"S-record"|"Intel HEX"|"raw binary"|null,"device_code":C|null}
//   (device_code: the code the device gave in its inquiry reply, accepted or not; null when
//   none was read. The start event and the status events after it are held until the code is
//   read, the transfer begins, the job ends or a --wait countdown is shown: the events
//   keep their order, and a question's message event may come after its answer)
//   {"event":"device","port":P,"time":T,"device_code":C}
//   (only when the code is read after the start event went out without it: a --wait)
//   {"event":"status","port":P,"time":T,"phase":"reading_file"|"mac_preparing"|"preparing"|
//    "waiting"|"writing"[,"seconds_left":N],"text":X}
//   (phase: the status's stable code; seconds_left: while waiting for a board)
//   {"event":"progress","port":P,"time":T,"done":N,"total":N}
//   (done: the image bytes the device has acknowledged; 0 when the transfer begins, then per
//   record, at most ten a second per job, and always the last record's)
//   {"event":"message","port":P,"time":T,"kind":"warning"|"error"|"information"|"confirmation",
//    "code":CODE,"text":X}
//   (code: the message's stable code, feedback/job_events.h: "mac_confirm", "mac_held", the
//   step's outcome code, "write_done", "write_aborted", "mac_done", "mac_aborted", "ledger")
//   {"event":"result","port":P,"time":T,"ok":B,"exit":0|1|3,"seconds":S,"outcome":CODE,
//    "device_byte":"XX"|null,"device_code":C|null,"board":ID|null,"job":N|null,
//    "verified":B|null,"device_total":"XXXXXXXX"|null[,"written":["user","user_boot"],
//    "user_boot_device_total":"XXXXXXXX"|null][,"mac":"AA:5C:2E:XX:XX:XX"][,"recorded":B]}
//   (written, user_boot_device_total: the combined job (write --next / --mac) only: the areas
//   its records went to, and the user boot MAT's sum check, device_total being the user MAT's;
//   verified is true only when both agree)
//   (outcome: the job's stable code, feedback/outcome_texts.h; device_byte: the byte the
//   device sent with its error, two upper-case hex digits; board: the board's ID as given;
//   job: the ledger's number for the job, null when it is not recorded; verified: whether the
//   device's sum check after the end record gave the total the records make, null when the job
//   did not ask for verification (--verify); device_total: that sum check's 32-bit total, eight
//   upper-case hex digits, null when it was not read)
//   (recorded: a MAC job with a ledger, whether the ledger holds its end; exit 3 and ok false
//   when the device was written but its end was not recorded)
//
// Texts are as the operator is shown them (line breaks as "\n"); bytes that are not UTF-8
// (in a port or file name) come out as U+FFFD.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "boot/mac_suffix.h"
#include "feedback/job_events.h"
#include "feedback/job_report.h"

namespace qm::cli {

// Writes whole lines to a stream, one writer at a time. The first line that cannot be written
// (a reader that went away) calls on_failure once; nothing more is written after it.
class JsonLines {
 public:
  explicit JsonLines(std::FILE* out, std::function<void()> on_failure = {})
      : out_(out), on_failure_(std::move(on_failure)) {}
  void Write(const nlohmann::ordered_json& object);

 private:
  std::mutex mutex_;
  std::FILE* out_;
  std::function<void()> on_failure_;
  bool failed_ = false;
};

// The progress events' pace: at most one per kProgressInterval, except the first and the last.
inline constexpr std::chrono::milliseconds kProgressInterval{100};

// The event's time as it carries it: UTC, to the millisecond, "2027-01-02T14:40:43.123Z".
std::string JsonTime(std::chrono::system_clock::time_point time);

// How a job ended, as its result event tells it.
struct JsonResult {
  bool ok = false;
  int exit_status = 1;
  double seconds = 0;
  std::optional<MacSuffix> mac = std::nullopt;     // the MAC job's MAC, once known
  std::optional<bool> recorded = std::nullopt;     // a MAC job with a ledger: its end recorded
  std::string board = {};                          // the board's ID as given; empty: none
  std::optional<std::int64_t> job = std::nullopt;  // the ledger's number; none: unrecorded
};

// Passes every event on to the operator's observer and writes the events of one port's job.
class JsonObserver : public JobObserver {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using WallClock = std::function<std::chrono::system_clock::time_point()>;
  // `now` paces the progress events; `wall` gives each event its time.
  JsonObserver(JobObserver& inner, JsonLines& lines, std::string port,
               Clock now = std::chrono::steady_clock::now,
               WallClock wall = std::chrono::system_clock::now);

  // The job's start: its name, its file (none for the MAC job), the bytes it programs (none
  // when the file cannot be used) and the format the file was read as (none for the MAC job).
  void Start(std::string_view job, std::optional<std::string_view> file,
             std::optional<std::span<const std::uint8_t>> image,
             std::optional<std::string_view> format = std::nullopt);
  // The job's end; with its report, the outcome's code, the device's byte and code too.
  void Finish(const JsonResult& result, const JobReport* report = nullptr);

  void OnPhase(const PhaseEvent& event) override;
  void OnBytes(const BytesEvent& event) override;
  MsgResult OnMessage(const MessageEvent& event) override;
  void OnDeviceCode(const std::string& code) override;
  bool WantsHeartbeat() const override { return inner_.WantsHeartbeat(); }
  void OnHeartbeat() override { inner_.OnHeartbeat(); }
  void OnFinished(const JobReport& report) override { inner_.OnFinished(report); }

 private:
  nlohmann::ordered_json Event(const char* name) const;
  // Writes the line now, or after the start event while that is held.
  void Write(const nlohmann::ordered_json& line);
  // Writes the held start event and the lines held after it.
  void Release();
  void Progress(std::int64_t done, std::int64_t total);

  JobObserver& inner_;
  JsonLines& lines_;
  std::string port_;
  Clock now_;
  WallClock wall_;
  std::optional<std::chrono::steady_clock::time_point> last_progress_;
  std::optional<nlohmann::ordered_json> start_;  // held until the device code is known
  std::vector<nlohmann::ordered_json> held_;     // lines after the held start event
  bool connecting_ = false;                      // the Connecting phase has been entered
};

}  // namespace qm::cli
