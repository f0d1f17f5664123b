#include "cli/port_jobs.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "cli/board_layout.h"
#include "cli/cli_texts.h"
#include "cli/json_observer.h"
#include "cli/terminal.h"
#include "doctor/doctor.h"
#include "doctor/port_error_reason.h"
#include "feedback/bar_observer.h"
#include "feedback/console_observer.h"
#include "feedback/escaped_text.h"
#include "feedback/event_texts.h"
#include "feedback/outcome_texts.h"
#include "feedback/reason_texts.h"

namespace qm::cli {

void PortRun::Started(std::string_view job_name, std::optional<std::string_view> file,
                      std::optional<std::span<const std::uint8_t>> image) const {
  if (json) json->Start(job_name, file, image);
}

namespace {

// The first line of a text whose line breaks may be "\r", "\r\n" or "\n".
std::string FirstLine(std::string_view text) {
  const std::string normal = NormalizeLineBreaks(text);
  return normal.substr(0, normal.find('\n'));
}

// One port's line on a terminal.
struct PortLine {
  std::string status;
  std::string device_code;  // escaped; empty until the inquiry read it
  std::string last_message;
  std::int64_t position = 0;
  std::int64_t maximum = 0;
  bool shown = false;
};

// The several ports' shared output, one writer at a time. On a terminal the ports' lines form
// a block under everything else, redrawn in place (the cursor goes up over it, messages are
// written where it was, and it follows them); elsewhere lines are only ever added.
class PortBoard {
 public:
  // columns: the terminal's width (its lines are clipped to fit), 0 for no terminal.
  PortBoard(std::FILE* out, std::size_t columns, const std::vector<std::string>& ports)
      : out_(out), terminal_(columns > 0), columns_(columns), lines_(ports.size()) {
    for (const std::string& port : ports) ports_.push_back(EscapedText(port));
    for (const std::string& port : ports_) width_ = std::max(width_, DisplayColumns(port));
  }

  void Message(std::size_t index, MsgKind kind, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_[index].last_message = FirstLine(text);
    Rewind();
    const std::string body = std::string(KindName(kind)) + ": " + NormalizeLineBreaks(text);
    for (std::size_t start = 0; start <= body.size();) {
      const std::size_t end = std::min(body.find('\n', start), body.size());
      std::fprintf(out_, "%s: %.*s%s\n", ports_[index].c_str(), static_cast<int>(end - start),
                   body.data() + start, terminal_ ? "\033[K" : "");
      start = end + 1;
    }
    Draw();
  }

  // A line of the command's own for the port, such as the reason after its warning.
  void Line(std::size_t index, std::string_view text) {
    std::lock_guard lock(mutex_);
    Rewind();
    std::fprintf(out_, "%s: %.*s%s\n", ports_[index].c_str(), static_cast<int>(text.size()),
                 text.data(), terminal_ ? "\033[K" : "");
    Draw();
  }

  // The device's code: it leads the port's status on a terminal ("0101 | <status>"), and is
  // written once as "<port>: device: <code>" elsewhere.
  void DeviceCode(std::size_t index, std::string_view code) {
    std::lock_guard lock(mutex_);
    lines_[index].device_code = EscapedText(code);
    if (!terminal_) {
      std::fprintf(out_, "%s: device: %s\n", ports_[index].c_str(),
                   lines_[index].device_code.c_str());
      Flush();
      return;
    }
    Rewind();
    Draw();
  }

  void Status(std::size_t index, std::string_view text) {
    std::lock_guard lock(mutex_);
    lines_[index].status = std::string(text);
    if (!terminal_) {
      if (!text.empty())
        std::fprintf(out_, "%s: status: %.*s\n", ports_[index].c_str(),
                     static_cast<int>(text.size()), text.data());
      Flush();
      return;
    }
    Rewind();
    Draw();
  }

  void Progress(std::size_t index, std::int64_t position, std::int64_t maximum, bool shown) {
    std::lock_guard lock(mutex_);
    PortLine& line = lines_[index];
    if (line.position == position && line.maximum == maximum && line.shown == shown) return;
    line.position = position;
    line.maximum = maximum;
    line.shown = shown;
    if (!terminal_) return;
    Rewind();
    Draw();
  }

 private:
  // Puts the cursor back at the block's first line.
  void Rewind() {
    if (drawn_ > 0) std::fprintf(out_, "\r\033[%zuA", drawn_);
    drawn_ = 0;
  }

  void Draw() {
    if (terminal_) {
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        const PortLine& line = lines_[i];
        const bool status = line.shown || !line.status.empty();
        const std::string device =
            status && !line.device_code.empty() ? line.device_code + " | " : "";
        const std::string text =
            BoardLine({ports_[i], status ? device + line.status : line.last_message, line.position,
                       line.maximum, line.shown},
                      width_, columns_);
        std::fprintf(out_, "\033[K%s\n", text.c_str());
      }
      drawn_ = lines_.size();
    }
    Flush();
  }

  // Output that cannot be written (nobody reads it any more) cancels every job, once.
  void Flush() {
    if ((std::fflush(out_) == 0 && !std::ferror(out_)) || failed_) return;
    failed_ = true;
    CancelEveryJob();
  }

  std::mutex mutex_;
  std::FILE* out_;
  bool terminal_;
  std::size_t columns_;
  std::vector<std::string> ports_;  // the ports' names as shown
  std::vector<PortLine> lines_;
  std::size_t width_ = 0;
  std::size_t drawn_ = 0;  // lines of the block on the screen above the cursor
  bool failed_ = false;
};

// One port's job on the shared board. Confirmations are answered OK without being shown: the
// command asked once for all ports.
class BoardObserver : public BarObserver {
 public:
  BoardObserver(PortBoard& board, std::size_t index) : board_(board), index_(index) {}

 private:
  void Status(const std::string& text) override { board_.Status(index_, text); }
  void DeviceCode(const std::string& code) override { board_.DeviceCode(index_, code); }
  void Bar(std::int64_t position, std::int64_t maximum, bool shown) override {
    board_.Progress(index_, position, maximum, shown);
  }
  MsgResult Show(const MessageEvent& event) override {
    if (event.buttons == MsgButtons::OkCancel) return MsgResult::Ok;
    board_.Message(index_, event.kind, MessageText(event));
    return event.buttons == MsgButtons::Yes ? MsgResult::Yes : MsgResult::Ok;
  }

  PortBoard& board_;
  std::size_t index_;
};

// The reason line. After the message that the device is not supported: the code it gave, or the
// bytes of a reply too short to hold one. After the message that the file does not read: what
// is wrong, and on which line. After the message that the port cannot be used or is gone: why,
// and what to do, from the port's own error. After the message that the port sends without
// pause: that it is not a device in boot mode.
std::optional<std::string> AdviceAfter(const std::string& port, const JobReport& report) {
  const Outcome outcome = report.outcome.outcome;
  if (auto reason = JobReasonText(report)) return "reason: " + *reason;
  if (outcome == Outcome::PortChatters) return PortAdviceLine(CheckOfChatteringPort(port));
  if (outcome != Outcome::PortUnusable && outcome != Outcome::PortGone &&
      outcome != Outcome::PortRateRefused)
    return std::nullopt;
  if (auto why = CheckOfPortError(port, report.port_error)) return PortAdviceLine(*why);
  return std::nullopt;
}

struct Finished {
  PortResult result;
  double seconds = 0;
};

// One job's exit status: 1 not done, kExitNotRecorded done but its end not in the ledger.
int ExitOf(const PortResult& result) {
  if (result.report.result != JobResult::Done) return 1;
  return result.recorded.value_or(true) ? 0 : kExitNotRecorded;
}

// Runs one port's job with its events shown by `drawn`, the JSON events added when there are
// JSON lines.
Finished RunOne(const std::string& port, int bit_rate, bool fast, std::chrono::seconds wait,
                JobObserver& drawn, const SignalledJob& signalled, JsonLines* lines,
                const PortJob& job, bool verify) {
  std::optional<JsonObserver> json;
  if (lines) json.emplace(drawn, *lines, port);
  JobObserver& used = json ? static_cast<JobObserver&>(*json) : drawn;
  const JobContext context{
      signalled.open_port, signalled.cancel, used, bit_rate, fast, wait, verify};
  const auto t0 = std::chrono::steady_clock::now();
  Finished finished{job(PortRun{port, context, json ? &*json : nullptr})};
  finished.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (json) {
    const PortResult& r = finished.result;
    json->Finish({ExitOf(r) == 0, ExitOf(r), finished.seconds, r.mac, r.recorded, r.board, r.job},
                 &r.report);
  }
  return finished;
}

// The outcome column: OutcomeText's line, "-" when the job never started, and a word when its
// end is not in the ledger.
std::string SummaryOutcome(const PortResult& result, const std::string& port) {
  std::string text = OutcomeText(result.report, port);
  if (text.empty()) text = "-";
  if (result.report.verification.verified.value_or(false)) text += text::kCliVerified;
  if (result.report.job == ledger::JobKind::WriteMac) {
    const ledger::FlashAreas& written = result.report.written;
    text += written.user && written.user_boot ? text::kCliWrittenBoth
            : written.user                    ? text::kCliWrittenUserOnly
                                              : text::kCliWrittenNone;
  }
  if (!result.recorded.value_or(true)) text += text::kCliEndNotRecorded;
  return text;
}

// columns: the terminal's width (rows that do not fit get their outcome below), 0 for none.
void PrintSummary(std::FILE* out, std::size_t columns, const std::vector<std::string>& ports,
                  const std::vector<Finished>& finished) {
  std::vector<SummaryRow> rows;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const PortResult& r = finished[i].result;
    rows.push_back({EscapedText(ports[i]), finished[i].seconds,
                    r.report.bit_rate > 0 ? std::to_string(r.report.bit_rate) : "-",
                    r.mac ? FormatMacAddress(*r.mac) : "-", std::string(OutcomeCode(r.report)),
                    SummaryOutcome(r, ports[i])});
  }
  for (const std::string& line : SummaryLines(rows, columns))
    std::fprintf(out, "%s\n", line.c_str());
  std::fflush(out);
}

}  // namespace

int RunOnPorts(const std::vector<std::string>& ports, const RunOptions& options,
               const PortJob& job) {
  std::optional<JsonLines> lines;
  if (options.json) lines.emplace(stdout, CancelEveryJob);
  JsonLines* json = lines ? &*lines : nullptr;
  const bool terminal = IsTerminal(stderr);
  const auto bit_rate = [&options](std::size_t i) {
    return i < options.bit_rates.size() ? options.bit_rates[i] : wire::kBitRate;
  };

  if (ports.size() == 1) {
    ConsoleMessages messages(stderr, options.answers, options.assume_yes, CancelEveryJob);
    ConsoleObserver console(messages, terminal);
    const Finished finished = RunOne(ports.front(), bit_rate(0), options.fast, options.wait,
                                     console, CancelOnSignals(0), json, job, options.verify);
    if (auto advice = AdviceAfter(ports.front(), finished.result.report))
      std::fprintf(stderr, "%s\n", advice->c_str());
    if (bit_rate(0) == wire::kAutoBitRate && finished.result.report.bit_rate > 0)
      std::fprintf(stderr, "%s%d%s\n", std::string(text::kCliAutoBitRatePrefix).c_str(),
                   finished.result.report.bit_rate,
                   std::string(text::kCliAutoBitRateSuffix).c_str());
    return ExitOf(finished.result);
  }

  const std::size_t columns = TerminalColumns(stderr);
  PortBoard board(stderr, columns, ports);
  std::vector<SignalledJob> signalled;
  std::vector<std::unique_ptr<BoardObserver>> observers;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    signalled.push_back(CancelOnSignals(i));
    observers.push_back(std::make_unique<BoardObserver>(board, i));
  }
  std::vector<Finished> finished(ports.size());
  {
    std::vector<std::jthread> threads;
    for (std::size_t i = 0; i < ports.size(); ++i)
      threads.emplace_back([&, i] {
        BlockCancelSignals();
        finished[i] = RunOne(ports[i], bit_rate(i), options.fast, options.wait, *observers[i],
                             signalled[i], json, job, options.verify);
        if (auto advice = AdviceAfter(ports[i], finished[i].result.report)) board.Line(i, *advice);
      });
  }
  PrintSummary(stderr, columns, ports, finished);
  // A job not done outweighs an end not recorded.
  int exit = 0;
  for (const Finished& f : finished) {
    const int one = ExitOf(f.result);
    if (one == 1 || (one != 0 && exit == 0)) exit = one;
  }
  return exit;
}

}  // namespace qm::cli
