// What a running job tells whoever watches it: typed events, in the order they happen.
//
// A job calls its observer on the job's own thread: phases as the job moves on, the image
// bytes acknowledged so far, messages (questions that wait for the operator's answer, the
// step's and the closing message) and its report when it has ended. Events carry facts: which
// phase, which outcome with which device byte, which question; each front end words them from
// its own table (feedback/event_texts.h for the window and the command line, the station's
// translation for the station). An observer that asks for it also hears a heartbeat while the
// job waits on the line or a file (it may come from another thread; see the engine). An
// observer that draws a window marshals to its own thread; the core never pumps events.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "boot/outcome.h"
#include "feedback/feedback.h"
#include "feedback/job_report.h"
#include "image/program_file.h"
#include "ledger/ledger.h"

namespace qm {

// Where a job is. Each phase is entered at most once per job, in this order; a job may end
// from any of them. Connecting alone comes again while synchronisation waits for a board,
// each time with the seconds left, and once more with none left when a device answers.
enum class JobPhase {
  ReadingFile,  // the program file is read (`format`: as its name tells it)
  Opening,      // the port is opened and set up
  Draining,     // the line is drained before the first synchronisation byte
  Connecting,   // synchronisation, set-up and the erase wait (`left`: waiting for a board)
  Programming,  // records go out; bytes events follow
  Ending,       // the outcome is known; the step's and the closing messages follow
};

struct PhaseEvent {
  JobPhase phase = JobPhase::Opening;
  ledger::JobKind job = ledger::JobKind::Write;
  ProgramFormat format = ProgramFormat::Binary;  // ReadingFile: the format read
  std::chrono::seconds left{0};  // Connecting: the seconds left of the wait for a board; 0 when
                                 // not waiting, or once a device answered
  std::int64_t total = 0;        // Programming: the image bytes to send
  bool cancellable = false;      // Draining: the operator is offered Cancel from here on
};

// The status a phase shows, as every front end words it; Keep leaves the one shown.
enum class PhaseStatus {
  Keep,
  ReadingFile,   // the file is read, in its format
  MacPreparing,  // the MAC job opens its port
  Preparing,     // synchronisation and set-up
  Waiting,       // synchronisation waits for a board, `left` seconds more
  Writing,       // records go out
};
PhaseStatus StatusOf(const PhaseEvent& event);
// The status's stable code, as --json carries it: "reading_file", "mac_preparing",
// "preparing", "waiting", "writing"; empty for Keep. Never renamed.
std::string_view PhaseCode(PhaseStatus status);

// After each acknowledged record: the image bytes the device has taken, of `total`.
struct BytesEvent {
  std::int64_t sent = 0;
  std::int64_t total = 0;
};

// Why a message is shown.
enum class MessageRole {
  Question,  // asked before anything is sent (the MAC job's confirmation, a used MAC)
  Step,      // the message of the step that ended the job
  Closing,   // the job's last message (done, or aborted)
  Notice,    // the ledger's word around the job: a refusal, an end it did not record
};

// What a question asks.
enum class Question {
  MacConfirm,  // the MAC job erases the user program: go on?
  HeldMac,     // the typed MAC is held by the ledger (`held`): write it again?
};

// What a ledger notice says, for a front end that words it itself (the station): the bench
// window and the command line show `notice` as it is.
enum class LedgerNotice {
  Other,             // `notice` alone
  ClaimRefused,      // the ledger gave the MAC job no MAC: nothing is sent
  WriteNotRecorded,  // the write job runs, or ran, without a record
  EndKept,           // the job's end waits in this station's spool
  ServerAway,        // the server went away: the job's end waits in the spool
  EndLost,           // the job's end was neither recorded nor kept: to be written down by hand
};

struct MessageEvent {
  MessageRole role = MessageRole::Notice;
  MsgKind kind = MsgKind::Information;
  MsgButtons buttons = MsgButtons::Ok;
  // Notice: the ledger's words, in the wording the front end asked the session for (may hold
  // "\r" line breaks). Empty for every other role.
  std::string notice = {};
  // Notice: what it says, and the ledger's own words in it (its path or server, what it said),
  // to be shown as they are after a front end's own wording of `said`.
  LedgerNotice said = LedgerNotice::Other;
  std::string said_words = {};
  // Step: the step's outcome with its device byte; Closing: the job's outcome.
  Result outcome = {};
  ledger::JobKind job = ledger::JobKind::Write;  // Step, Closing: whose message
  std::string port = {};                         // Step: the port the job used
  FileNote file_note = FileNote::None;           // Step, FileUnusable: why, beyond the outcome
  Question question = Question::MacConfirm;      // Question
  std::optional<ledger::Entry> held = {};        // Question HeldMac: the ledger's entry

  static MessageEvent Ask(Question question, MsgKind kind, MsgButtons buttons,
                          std::optional<ledger::Entry> held = std::nullopt);
  static MessageEvent Step(const Result& outcome, MsgKind kind, ledger::JobKind job,
                           std::string port, FileNote note = FileNote::None);
  static MessageEvent Closing(const Result& outcome, ledger::JobKind job);
  static MessageEvent Notice(MsgKind kind, std::string text);
};

// The message's stable code, as --json carries it: for a question "mac_confirm" or "mac_held";
// for a step its outcome's code (OutcomeCode); for the closing message "write_done",
// "write_aborted", "mac_done" or "mac_aborted"; "ledger" for a notice. Never renamed.
std::string_view MessageCode(const MessageEvent& event);

class JobObserver {
 public:
  virtual ~JobObserver() = default;
  virtual void OnPhase(const PhaseEvent& event) = 0;
  virtual void OnBytes(const BytesEvent& event) = 0;
  // Blocks the job until the operator answers; returns the button pressed.
  virtual MsgResult OnMessage(const MessageEvent& event) = 0;
  // The inquiry read the device's code (accepted or not), during Connecting; at most once.
  virtual void OnDeviceCode(const std::string& code) { (void)code; }
  // Whether this observer wants OnHeartbeat; asked once, as the job starts. No beat, and no
  // thread for it, unless it does.
  virtual bool WantsHeartbeat() const { return false; }
  // The job is alive and waiting; nothing to draw unless the observer wants to.
  virtual void OnHeartbeat() {}
  // The job has ended and released its port; called once, last.
  virtual void OnFinished(const JobReport& report) = 0;
};

}  // namespace qm
