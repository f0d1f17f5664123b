// A job's events on a console, for the command line's one port.
//
// On a terminal the status text and the progress bar show as one redrawn bar line, with the
// messages above it; elsewhere each non-empty status text is written once as "status: <text>"
// and progress is not shown. The device's code, once its inquiry reply gave it, leads the bar
// line's status ("0101 | <text>"), and elsewhere is written once as "device: <code>".
// Messages and their answers as ConsoleMessages writes and takes them. Made for one job, on the
// thread that runs the job's events.
#pragma once

#include <cstdio>
#include <string>

#include "feedback/bar_observer.h"
#include "feedback/console_messages.h"

namespace qm {

class ConsoleObserver : public BarObserver {
 public:
  // `messages` writes to the stream the bar is drawn on; `terminal`: that stream is one.
  ConsoleObserver(ConsoleMessages& messages, bool terminal)
      : messages_(messages), out_(messages.out()), terminal_(terminal) {}

 private:
  void Status(const std::string& text) override;
  void Bar(std::int64_t position, std::int64_t maximum, bool shown) override;
  MsgResult Show(const MessageEvent& event) override;
  void DeviceCode(const std::string& code) override;
  void Redraw();
  void EraseBar();

  ConsoleMessages& messages_;
  std::FILE* out_;
  bool terminal_;
  std::string status_;
  std::string device_code_;
  std::int64_t position_ = 0;
  std::int64_t maximum_ = 100;
  bool shown_ = false;
  bool drawn_ = false;
};

}  // namespace qm
