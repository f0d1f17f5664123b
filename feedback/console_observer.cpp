#include "feedback/console_observer.h"

#include <algorithm>

#include "feedback/escaped_text.h"
#include "feedback/event_texts.h"

namespace qm {

MsgResult ConsoleObserver::Show(const MessageEvent& event) {
  EraseBar();
  const MsgResult result = messages_.Show(MessageText(event), event.kind, event.buttons);
  Redraw();
  return result;
}

void ConsoleObserver::Status(const std::string& text) {
  status_ = text;
  if (!terminal_) {
    if (!status_.empty()) std::fprintf(out_, "status: %s\n", status_.c_str());
    messages_.Flush();
    return;
  }
  Redraw();
}

void ConsoleObserver::DeviceCode(const std::string& code) {
  device_code_ = EscapedText(code);
  if (!terminal_) {
    std::fprintf(out_, "device: %s\n", device_code_.c_str());
    messages_.Flush();
    return;
  }
  Redraw();
}

void ConsoleObserver::Bar(std::int64_t position, std::int64_t maximum, bool shown) {
  position_ = position;
  maximum_ = maximum;
  shown_ = shown;
  if (shown_)
    Redraw();
  else
    EraseBar();
}

void ConsoleObserver::EraseBar() {
  if (!terminal_ || !drawn_) return;
  std::fputs("\r\033[K", out_);
  messages_.Flush();
  drawn_ = false;
}

void ConsoleObserver::Redraw() {
  if (!terminal_ || !shown_) return;
  constexpr std::int64_t kWidth = 30;
  // Multiplying before dividing keeps the fraction: position 37 of 200 gives 37 * 30 / 200 = 5
  // marks and 18%. A maximum of 0 or less shows an empty bar instead of dividing by zero.
  const std::int64_t filled =
      maximum_ > 0 ? std::clamp<std::int64_t>(position_ * kWidth / maximum_, 0, kWidth) : 0;
  const std::int64_t percent =
      maximum_ > 0 ? std::clamp<std::int64_t>(position_ * 100 / maximum_, 0, 100) : 0;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  const std::string device = device_code_.empty() ? "" : device_code_ + " | ";
  std::fprintf(out_, "\r\033[K[%s] %3d%% %s%s", bar.c_str(), static_cast<int>(percent),
               device.c_str(), status_.c_str());
  messages_.Flush();
  drawn_ = true;
}

}  // namespace qm
