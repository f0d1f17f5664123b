// --json: the jobs' events as JSON Lines, one object a line, each naming its port.
//
//   {"event":"start","port":P,"job":"write"|"mac","file":F|null,"bytes":N|null,"sha256":H|null,
//    "format":"S-record"|"Intel HEX"|"raw binary"|null}
//   {"event":"status","port":P,"text":T}
//   {"event":"progress","port":P,"done":N,"total":N}
//   {"event":"message","port":P,"kind":"warning"|"error"|"information"|"confirmation","text":T}
//   {"event":"result","port":P,"ok":B,"exit":0|1|3,"seconds":S[,"mac":"AA:5C:2E:XX:XX:XX"]
//    [,"recorded":B]}
//   (recorded: a MAC job with a ledger, whether the ledger holds its end; exit 3 and ok false
//   when the device was written but its end was not recorded)
//
// Texts are as the operator is shown them (line breaks as "\n"); bytes that are not UTF-8
// (in a port or file name) come out as U+FFFD.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "boot/mac_suffix.h"
#include "feedback/feedback.h"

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

// Passes every call on to the operator's feedback and writes the events of one port's job.
class JsonFeedback : public Feedback {
 public:
  JsonFeedback(Feedback& inner, JsonLines& lines, std::string port);

  // The job's start: its name, its file (none for the MAC job), the bytes it programs (none
  // when the file cannot be used) and the format the file was read as (none for the MAC job).
  void Start(std::string_view job, std::optional<std::string_view> file,
             std::optional<std::span<const std::uint8_t>> image,
             std::optional<std::string_view> format = std::nullopt);
  // The job's end; `recorded` only for a MAC job with a ledger.
  void Finish(bool ok, int exit_status, double seconds, const std::optional<MacSuffix>& mac,
              std::optional<bool> recorded = std::nullopt);

  MsgResult ShowMessage(std::string_view text, MsgKind kind, MsgButtons buttons) override;
  void SetStatus(std::string_view text) override;
  void ProgressReset() override;
  void ProgressSetPosition(int position) override;
  void ProgressSetMax(int maximum) override;
  void ProgressSetStep(int step) override;
  void ProgressStepIt() override;
  void ProgressShow() override { inner_.ProgressShow(); }
  void ProgressHide() override { inner_.ProgressHide(); }
  Cursor GetCursor() const override { return inner_.GetCursor(); }
  void SetCursor(Cursor cursor) override { inner_.SetCursor(cursor); }
  void ProcessEvents() override { inner_.ProcessEvents(); }
  void SetMenusEnabled(bool enabled) override { inner_.SetMenusEnabled(enabled); }
  void SetCancelVisible(bool visible) override { inner_.SetCancelVisible(visible); }
  void SetClosable(bool closable) override { inner_.SetClosable(closable); }

 private:
  nlohmann::ordered_json Event(const char* name) const;
  void Progress();

  Feedback& inner_;
  JsonLines& lines_;
  std::string port_;
  int position_ = 0;
  std::optional<int> maximum_;               // known once the job sets it
  std::optional<std::pair<int, int>> sent_;  // the last progress event's done and total
  int step_ = 0;
};

}  // namespace qm::cli
