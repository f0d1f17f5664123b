#include "station/station.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "feedback/ledger_texts.h"
#include "feedback/operator_texts.h"
#include "feedback/outcome_texts.h"
#include "job/ledger_verdict.h"
#include "job/mac_round.h"
#include "job/recorded_job.h"
#include "station/claim_queue.h"
#include "station/local_day.h"
#include "station/station_ledger.h"

namespace qm::station {

namespace {

using Clock = std::chrono::steady_clock;

// One slot's run from Start to its end.
struct SlotRun {
  int slot = 0;
  std::string port;
  std::string board;
  bool first_attempt = true;
  Clock::time_point started;
  std::shared_ptr<CancelToken> cancel;
  bool rework = false;      // SlotStart::rework
  std::string operator_id;  // the shift's operator when it started (Station::SetOperator)
};

}  // namespace

// A station's MACs are the ledger's next free ones: it never writes a MAC the ledger does not
// hold, so every verdict but Run refuses a MAC slot.
LedgerNote RefusalOf(const JobLedger& found, const LedgerVerdict& verdict) {
  LedgerNote note;
  note.reason = verdict.reason;
  switch (verdict.reason) {
    case LedgerReason::BadSettings:
      note.settings_file = found.location.source == ledger::LedgerSource::ConfigFile;
      note.words = ledger::LocationFaultText(found.location);
      break;
    case LedgerReason::NoneChosen: {
      const std::string none(text::kLedgerConfigNone);
      note.words = found.location.line.empty() ? none.substr(2) : found.location.line + none;
      break;
    }
    case LedgerReason::NotInBuild:
      note.words = ledger::WindowOpenWhy(found.shown, ledger::Status::NotAvailable, {});
      break;
    case LedgerReason::NamedNotInBuild:
    case LedgerReason::NotOpened:
      note.words = ledger::WindowOpenWhy(found.shown, found.status, found.detail);
      break;
    case LedgerReason::None:  // an opener that left the ledger unopened
      note.words = ledger::WindowOpenWhy(found.shown, ledger::Status::CannotOpen, {});
      break;
  }
  return note;
}

std::optional<LedgerNote> UnrecordedOf(const JobLedger& found, const LedgerVerdict& verdict) {
  if (!verdict.told()) return std::nullopt;
  LedgerNote note;
  note.reason = verdict.reason;
  note.settings_file = verdict.reason == LedgerReason::BadSettings &&
                       found.location.source == ledger::LedgerSource::ConfigFile;
  note.words = WriteNotRecordedWhy(found, verdict);
  return note;
}

std::optional<HookEvent> HookEventOf(const SlotResult& result) {
  switch (result.end) {
    case SlotEnd::Passed:
      return HookEvent::Pass;
    case SlotEnd::Failed:
      return HookEvent::Fail;
    case SlotEnd::Refused:
      break;
  }
  if (result.refusal && result.refusal->no_mac && result.refusal->exhausted)
    return HookEvent::Empty;
  return std::nullopt;
}

double StationCounters::Yield() const {
  return first_attempts == 0
             ? 0.0
             : static_cast<double>(first_passed) / static_cast<double>(first_attempts);
}

void StationCounters::Add(const SlotResult& result) {
  if (result.end == SlotEnd::Refused) return;  // nothing was sent: no board was tried
  const bool pass = result.end == SlotEnd::Passed;
  (pass ? passed : failed) += 1;
  if (!result.first_attempt) return;
  ++first_attempts;
  if (pass) ++first_passed;
}

struct Station::State {
  State(LedgerOpener ledger_opener, PortOpener opener, SlotObserver& told, std::size_t count)
      : held(std::move(ledger_opener), [this] { return closing.load(); }),
        open(std::move(opener)),
        observer(told),
        slots(count) {
    for (auto& slot : slots) slot.events = std::make_unique<std::mutex>();
  }

  struct Slot {
    bool running = false;
    std::shared_ptr<CancelToken> cancel;
    std::unique_ptr<std::mutex> events;  // one slot's events, one at a time and in order
    // The last end kept in the spool: its number (0: none waits) and whether its job sent
    // nothing, so that its MAC goes back with it.
    std::uint64_t kept = 0;
    bool gives_back = false;
  };
  // A thread of the station and whether it has ended (ready to be joined).
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };

  std::unique_ptr<HookRunner> hooks;  // the line's lights, after each slot's end
  std::atomic<bool> closing{false};   // the station is going: calls to a server end now
  StationLedger held;                 // the starts' and the refreshes' ledger, kept open
  const PortOpener open;
  SlotObserver& observer;

  // The station's ledger, on the calling thread: the one kept open, or a new opening. The ends
  // the spool kept are sent, and the slots whose ends that sent are told so.
  std::shared_ptr<const JobLedger> Ledger() {
    const std::uint64_t kept_before = EndsKept();
    const StationLedger::Use use = held.Get();
    if (use.job_ledger->ledger) Synced(use.synced, kept_before);
    return use.job_ledger;
  }

  std::uint64_t EndsKept() const {
    std::lock_guard lock(mutex);
    return ends_kept;
  }

  // After a Sync that began once `kept_before` ends had been kept: when it left none in the
  // spool, the slots whose ends it sent are told so.
  void Synced(const ledger::LedgerResult<ledger::SyncReport>& synced, std::uint64_t kept_before) {
    if (synced.ok() && synced.value.left == 0) EndsSent(kept_before);
  }

  // The spool held no end after a Sync that began once `upto` ends had been kept: every slot
  // whose kept end is among those is told it was sent.
  void EndsSent(std::uint64_t upto) {
    for (std::size_t i = 0; i < slots.size(); ++i) {
      std::lock_guard told(*slots[i].events);  // after the slot's end, before its next start
      bool gives_back = false;
      {
        std::lock_guard lock(mutex);
        Slot& slot = slots[i];
        if (slot.kept == 0 || slot.kept > upto) continue;
        slot.kept = 0;
        gives_back = slot.gives_back;
      }
      observer.OnSlotEndSent(static_cast<int>(i) + 1, gives_back);
    }
  }

  ClaimQueue claims;  // MAC starts claim in the order of their Start calls

  mutable std::mutex mutex;  // everything below
  std::vector<Slot> slots;
  std::set<std::string> boards;  // every board started since the station was made
  std::string operator_id;       // SetOperator's; under `mutex`
  std::uint64_t ends_kept = 0;   // the ends kept in the spool since the station was made
  std::vector<Worker> workers;
  // The refreshes' thread (made by the first RefreshToday), and whether one is asked for that
  // has not begun.
  std::thread refresher;
  bool refresh_asked = false;
  std::condition_variable refresh_turn;  // a refresh asked for, the station going

  // Tells the slot's observer `tell`, after the slot's earlier events.
  void Tell(int slot, const std::function<void()>& tell) {
    // The mutexes themselves never move or change: no lock is needed to find one.
    std::lock_guard lock(*slots[static_cast<std::size_t>(slot - 1)].events);
    tell();
  }

  // Ends the slot's run: idle again (it may be started at once), then its last event. A
  // refused board was not tried: its next start is still its first attempt. `gives_back`: a
  // kept end of a job that sent nothing, whose MAC goes back once it is sent.
  void Finish(const SlotRun& run, SlotResult result, bool gives_back = false) {
    result.board = run.board;
    result.first_attempt = run.first_attempt;
    if (result.end == SlotEnd::Refused && run.first_attempt && !run.board.empty()) {
      std::lock_guard lock(mutex);
      boards.erase(run.board);
    }
    result.elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - run.started);
    // The slot's events are held from before it turns idle, so that a start that follows at
    // once is told after this end.
    std::lock_guard told(*slots[static_cast<std::size_t>(run.slot - 1)].events);
    {
      std::lock_guard lock(mutex);
      Slot& slot = slots[static_cast<std::size_t>(run.slot - 1)];
      slot.running = false;
      slot.cancel.reset();
      slot.kept = result.end_kept ? ++ends_kept : 0;
      slot.gives_back = result.end_kept && gives_back;
    }
    observer.OnSlotFinished(run.slot, result);
    if (const std::optional<HookEvent> event = HookEventOf(result))
      hooks->Run(*event, run.slot, result.board, result.code);
  }

  // Starts `body` on a thread of the station's own, joined later. Called under `mutex`.
  void Launch(std::function<void()> body) {
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers.push_back({std::thread([body = std::move(body), done] {
                         body();
                         done->store(true);
                       }),
                       done});
  }

  // Waits for `ticket`'s turn. The runs cancelled meanwhile (or all, when the station goes)
  // are taken out of `runs` and end cancelled, without a claim. True when the turn came with
  // runs left to claim for.
  bool AwaitTurn(std::uint64_t ticket, std::vector<SlotRun>& runs) {
    for (;;) {
      const bool turn = claims.Await(ticket, [&] {
        return closing || std::any_of(runs.begin(), runs.end(),
                                      [](const SlotRun& run) { return run.cancel->Requested(); });
      }) && !closing;
      const auto kept = std::stable_partition(runs.begin(), runs.end(), [&](const SlotRun& run) {
        return !closing && !run.cancel->Requested();
      });
      std::vector<SlotRun> cancelled(std::make_move_iterator(kept),
                                     std::make_move_iterator(runs.end()));
      runs.erase(kept, runs.end());
      for (const SlotRun& run : cancelled) Finish(run, CancelledResult());
      if (runs.empty()) return false;
      if (turn) return true;
    }
  }

  // The end of a slot cancelled before it opened its port: nothing was sent.
  static SlotResult CancelledResult() {
    SlotResult result;
    result.end = SlotEnd::Failed;
    JobReport report;
    report.outcome = Outcome::Cancelled;
    result.code = std::string(OutcomeCode(report));
    return result;
  }

  // The refreshes' thread: one refresh at a time, while any is asked for. A refresh asked for
  // before the station began to go is still made.
  void Refreshes() {
    std::unique_lock lock(mutex);
    for (;;) {
      refresh_turn.wait(lock, [this] { return refresh_asked || closing; });
      if (!refresh_asked) return;
      refresh_asked = false;
      lock.unlock();
      const std::shared_ptr<const JobLedger> found = Ledger();
      const std::optional<ledger::DayStats> today = Today(found);
      const std::optional<std::int64_t> free = Free(found);
      observer.OnToday(today);
      observer.OnStock(free);
      lock.lock();
    }
  }

  // This station's line of the operator's local day in the station's ledger, after sending the
  // ends the spool keeps; nullopt when it could not be read or holds no job of today.
  std::optional<ledger::DayStats> Today(const std::shared_ptr<const JobLedger>& found) {
    if (!found->ledger) return std::nullopt;
    const ledger::LedgerResult<std::optional<ledger::DayStats>> today =
        LocalDayAt(*found->ledger, qm::EscapedStation("").host, std::time(nullptr));
    if (!today.ok()) {
      held.Forget(found);  // the next need tries a new opening
      return std::nullopt;
    }
    return today.value;
  }

  // The free MACs of `found`'s ledger; nullopt when there is none or it could not be read (then
  // the next need tries a new opening).
  std::optional<std::int64_t> Free(const std::shared_ptr<const JobLedger>& found) {
    if (!found->ledger) return std::nullopt;
    const ledger::LedgerResult<ledger::Stats> stats = found->ledger->GetStats();
    if (!stats.ok()) {
      held.Forget(found);
      return std::nullopt;
    }
    return stats.value.free;
  }

  // The MACs of `runs` claimed in one round of `job_ledger`'s ledger where the verdict lets MAC
  // slots run, each with the station's name, its slot and its rework. The runs that got none
  // are refused untouched and taken out of `runs`; the others' requests, in their order.
  std::vector<MacRequest> ClaimMacs(std::vector<SlotRun>& runs,
                                    const std::shared_ptr<const JobLedger>& job_ledger,
                                    const LedgerVerdict& verdict, const StationSettings& settings);
  // One slot's job on its own thread, with `job_ledger`'s ledger, to its end: a MAC job on the MAC
  // `request` reserves, or a write job (`unrecorded`: why it runs without a record, if it does).
  void RunMacSlot(const SlotRun& run, const StationSettings& settings,
                  const std::shared_ptr<const JobLedger>& job_ledger, const MacRequest& request);
  void RunWriteSlot(const SlotRun& run, const StationSettings& settings,
                    const std::shared_ptr<const JobLedger>& job_ledger,
                    const std::optional<LedgerNote>& unrecorded);
  // The context of the slot's job, its events told to `events`.
  JobContext ContextOf(const SlotRun& run, const StationSettings& settings,
                       JobObserver& events) const;

  // Joins the threads that have ended. Called under `mutex`.
  void Reap() {
    for (auto it = workers.begin(); it != workers.end();) {
      if (!it->done->load()) {
        ++it;
        continue;
      }
      it->thread.join();
      it = workers.erase(it);
    }
  }
};

namespace {

// One slot's job events, passed on with its slot number; the messages the result keeps.
class SlotJobObserver : public JobObserver {
 public:
  SlotJobObserver(int slot, SlotObserver& observer, std::function<void(std::function<void()>)> tell)
      : slot_(slot), observer_(observer), tell_(std::move(tell)) {}

  void OnPhase(const PhaseEvent& event) override {
    tell_([&] { observer_.OnSlotPhase(slot_, event); });
  }
  void OnBytes(const BytesEvent& event) override {
    tell_([&] { observer_.OnSlotBytes(slot_, event.sent, event.total); });
  }
  void OnDeviceCode(const std::string& code) override {
    tell_([&] { observer_.OnSlotDeviceCode(slot_, code); });
  }
  MsgResult OnMessage(const MessageEvent& event) override {
    switch (event.role) {
      case MessageRole::Question:  // the operator chose the job in the station's settings
        return MsgResult::Ok;
      case MessageRole::Step:
        step_ = event;
        break;
      case MessageRole::Closing:
        closing_ = event;
        break;
      case MessageRole::Notice:
        notice_ = event;
        break;
    }
    return event.buttons == MsgButtons::Yes ? MsgResult::Yes : MsgResult::Ok;
  }
  void OnFinished(const JobReport& report) override { report_ = report; }

  // The result of the job's events: its end, code, byte and texts.
  SlotResult Result() const {
    SlotResult result;
    result.step = step_;
    result.closing = closing_;
    if (notice_) {
      result.notice = notice_->notice;
      result.notice_said = notice_->said;
      result.notice_words = notice_->said_words;
    }
    if (!report_) {
      result.end = SlotEnd::Failed;
      return result;
    }
    result.end = report_->result == JobResult::Done ? SlotEnd::Passed : SlotEnd::Failed;
    result.code = std::string(OutcomeCode(*report_));
    result.device_byte = report_->outcome.device_byte;
    result.verified = report_->verification.verified;
    return result;
  }

 private:
  int slot_;
  SlotObserver& observer_;
  std::function<void(std::function<void()>)> tell_;
  std::optional<MessageEvent> step_;
  std::optional<MessageEvent> closing_;
  std::optional<MessageEvent> notice_;
  std::optional<JobReport> report_;
};

SlotResult RefusedResult(const LedgerNote& why) {
  SlotResult result;
  result.end = SlotEnd::Refused;
  result.code = "ledger";
  result.refusal = why;
  return result;
}

}  // namespace

std::vector<MacRequest> Station::State::ClaimMacs(
    std::vector<SlotRun>& runs, const std::shared_ptr<const JobLedger>& job_ledger,
    const LedgerVerdict& verdict, const StationSettings& settings) {
  std::vector<MacRequest> requests;
  if (!verdict.runs() || !job_ledger->ledger) {
    const LedgerNote refused = RefusalOf(*job_ledger, verdict);
    for (const SlotRun& run : runs) Finish(run, RefusedResult(refused));
    runs.clear();
    return requests;
  }
  std::vector<std::string> ports;
  std::vector<std::string> round_boards;
  std::vector<JobCrew> crews;
  std::vector<bool> reworks;
  for (const SlotRun& run : runs) {
    ports.push_back(run.port);
    round_boards.push_back(run.board);
    crews.push_back({run.operator_id, settings.name, run.slot});
    reworks.push_back(run.rework);
  }
  const MacRound round(*job_ledger->ledger, ports, std::vector<int>(runs.size(), settings.bit_rate),
                       round_boards, crews, reworks,
                       settings.job == StationJob::WriteMac ? settings.file : std::string());
  if (round.ledger_failed()) held.Forget(job_ledger);
  std::vector<SlotRun> claimed;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    MacRequest request = round.Request(i);
    request.crew = crews[i];
    request.rework = runs[i].rework;
    if (request.reserved) {
      claimed.push_back(runs[i]);
      requests.push_back(std::move(request));
      continue;
    }
    LedgerNote refused;
    refused.no_mac = true;
    refused.board_passed = request.refused_as == ledger::Status::BoardPassed;
    // The range ran out only for the jobs after the claimed ones, not for a board's own refusal.
    refused.exhausted = request.refused_as == ledger::Status::Exhausted &&
                        round.status() == ledger::Status::Exhausted;
    if (refused.board_passed && request.refused_entry) {
      refused.passed_mac = request.refused_entry->suffix;
      refused.passed_at = request.refused_entry->ended;
    }
    refused.words = job_ledger->shown + ": " + request.refused.value_or(round.refusal());
    Finish(runs[i], RefusedResult(refused));
  }
  runs = std::move(claimed);
  return requests;
}

JobContext Station::State::ContextOf(const SlotRun& run, const StationSettings& settings,
                                     JobObserver& events) const {
  return {open,           *run.cancel,
          events,         settings.bit_rate,
          settings.fast,  std::chrono::seconds(settings.wait_seconds),
          settings.verify};
}

void Station::State::RunMacSlot(const SlotRun& run, const StationSettings& settings,
                                const std::shared_ptr<const JobLedger>& job_ledger,
                                const MacRequest& request) {
  SlotJobObserver events(run.slot, observer,
                         [&](const std::function<void()>& tell) { Tell(run.slot, tell); });
  Tell(run.slot, [&] { observer.OnSlotMac(run.slot, request.reserved->suffix); });
  const MacSessionResult session =
      RunRecordedMac(*job_ledger, request, run.port, ContextOf(run, settings, events),
                     {HeldMac::Refuse, ledger::LedgerWording::Window, {}});
  SlotResult result = events.Result();
  result.mac = session.mac;
  const bool sent_nothing =
      session.report && EndOf(*session.report) == ledger::JobEnd::FailedBeforeFirstRecord;
  if (session.finished) {
    result.end_kept = ledger::EndNotRecorded(session.finished->status);
    if (!session.finished->ok()) held.Forget(job_ledger);
    if (session.finished->ok() && session.finished->value == ledger::EntryState::Free)
      result.mac.reset();  // given back: no device holds it
  }
  Finish(run, std::move(result), sent_nothing);
}

void Station::State::RunWriteSlot(const SlotRun& run, const StationSettings& settings,
                                  const std::shared_ptr<const JobLedger>& job_ledger,
                                  const std::optional<LedgerNote>& unrecorded) {
  SlotJobObserver events(run.slot, observer,
                         [&](const std::function<void()>& tell) { Tell(run.slot, tell); });
  const WriteSessionResult session =
      RunRecordedWrite(*job_ledger,
                       {settings.file,
                        run.port,
                        run.board,
                        EmptyImage::Refuse,
                        {run.operator_id, settings.name, run.slot}},
                       ContextOf(run, settings, events), ledger::LedgerWording::Window);
  SlotResult result = events.Result();
  result.end_kept = session.finished && ledger::EndNotRecorded(session.finished->status);
  if ((session.started && !session.started->ok()) || (session.finished && !session.finished->ok()))
    held.Forget(job_ledger);
  if (result.notice.empty()) result.unrecorded = unrecorded;
  Finish(run, std::move(result));
}

Station::Station(StationSettings settings, LedgerChoice ledger, PortOpener open,
                 SlotObserver& observer)
    : Station(
          std::move(settings),
          [choice = std::move(ledger)](const ledger::LedgerLimits& limits) {
            JobLedger job_ledger = LocateJobLedger(choice);
            OpenJobLedger(job_ledger, limits);
            return job_ledger;
          },
          std::move(open), observer) {}

Station::Station(StationSettings settings, LedgerOpener ledger, PortOpener open,
                 SlotObserver& observer)
    : settings_(std::move(settings)),
      state_(std::make_unique<State>(std::move(ledger), std::move(open), observer,
                                     settings_.ports.size())) {
  state_->hooks = std::make_unique<HookRunner>(
      settings_.hooks, [&observer](const HookFailure& failure) { observer.OnHookFailed(failure); });
}

Station::~Station() {
  state_->closing = true;
  CancelAll();
  {
    std::lock_guard lock(state_->mutex);  // a refresher about to wait sees `closing`
  }
  state_->refresh_turn.notify_all();
  // Slots started meanwhile would be cancelled too: nothing starts once the last join began.
  for (;;) {
    std::vector<State::Worker> workers;
    {
      std::lock_guard lock(state_->mutex);
      workers.swap(state_->workers);
    }
    if (workers.empty()) break;
    for (State::Worker& worker : workers) worker.thread.join();
  }
  if (state_->refresher.joinable()) state_->refresher.join();
  state_->hooks.reset();  // waits for the hooks still running, each bounded
}

void Station::Start(const std::vector<SlotStart>& starts) {
  State& state = *state_;
  std::vector<SlotRun> runs;
  std::lock_guard lock(state.mutex);
  state.Reap();
  if (state.closing) return;  // asked from an observer while the station goes
  const auto now = Clock::now();
  for (const SlotStart& start : starts) {
    if (start.slot < 1 || static_cast<std::size_t>(start.slot) > state.slots.size()) continue;
    State::Slot& slot = state.slots[static_cast<std::size_t>(start.slot - 1)];
    if (slot.running) continue;  // a slot listed twice runs once
    slot.running = true;
    slot.cancel = std::make_shared<CancelToken>();
    slot.kept = 0;  // its tile no longer shows the last end
    const bool first = start.board.empty() || state.boards.insert(start.board).second;
    runs.push_back({start.slot, settings_.ports[static_cast<std::size_t>(start.slot - 1)],
                    start.board, first, now, slot.cancel, start.rework, state.operator_id});
  }
  if (runs.empty()) return;
  std::sort(runs.begin(), runs.end(),
            [](const SlotRun& a, const SlotRun& b) { return a.slot < b.slot; });
  const bool mac = TakesMac(settings_.job);
  const std::uint64_t ticket = mac ? state.claims.Take() : 0;

  // One thread for the slots started together: it finds the ledger and (MAC) claims their MACs
  // in its turn, then runs each slot on a thread of its own and waits for them.
  state.Launch([&state, settings = settings_, runs = std::move(runs), mac, ticket]() mutable {
    for (const SlotRun& run : runs)
      state.Tell(run.slot, [&] { state.observer.OnSlotStarted(run.slot, run.board); });
    // Held from the turn's wait until the claim or refusal: every way out passes it on.
    struct TurnHeld {
      ClaimQueue* claims;
      std::uint64_t ticket;
      ~TurnHeld() {
        if (claims) claims->Leave(ticket);
      }
    };
    TurnHeld turn{mac ? &state.claims : nullptr, ticket};
    if (mac && !state.AwaitTurn(ticket, runs)) return;
    const std::shared_ptr<const JobLedger> job_ledger = state.Ledger();
    const LedgerVerdict verdict = DecideLedger(
        *job_ledger, mac ? ledger::JobKind::Mac : ledger::JobKind::Write, MacFrom::NextFree);
    // The slots' threads go before what they use.
    std::vector<MacRequest> requests;
    std::optional<LedgerNote> unrecorded;
    std::vector<std::jthread> jobs;
    if (mac) {
      requests = state.ClaimMacs(runs, job_ledger, verdict, settings);
      if (runs.empty()) return;
      turn.claims->Leave(ticket);
      turn.claims = nullptr;
      for (std::size_t i = 0; i < runs.size(); ++i)
        jobs.emplace_back([&, i] { state.RunMacSlot(runs[i], settings, job_ledger, requests[i]); });
    } else {
      unrecorded = UnrecordedOf(*job_ledger, verdict);
      for (const SlotRun& run : runs)
        jobs.emplace_back([&] { state.RunWriteSlot(run, settings, job_ledger, unrecorded); });
    }
  });
}

void Station::SetOperator(std::string operator_id) {
  std::lock_guard lock(state_->mutex);
  state_->operator_id = std::move(operator_id);
}

void Station::Cancel(int slot) {
  {
    std::lock_guard lock(state_->mutex);
    if (slot < 1 || static_cast<std::size_t>(slot) > state_->slots.size()) return;
    const State::Slot& s = state_->slots[static_cast<std::size_t>(slot - 1)];
    if (s.running && s.cancel) s.cancel->Request();
  }
  state_->claims.Wake();  // a start waiting for its turn ends the slot at once
}

void Station::CancelAll() {
  {
    std::lock_guard lock(state_->mutex);
    for (const State::Slot& s : state_->slots)
      if (s.running && s.cancel) s.cancel->Request();
  }
  state_->claims.Wake();
}

bool Station::Running(int slot) const {
  std::lock_guard lock(state_->mutex);
  if (slot < 1 || static_cast<std::size_t>(slot) > state_->slots.size()) return false;
  return state_->slots[static_cast<std::size_t>(slot - 1)].running;
}

bool Station::AnyRunning() const {
  std::lock_guard lock(state_->mutex);
  return std::any_of(state_->slots.begin(), state_->slots.end(),
                     [](const State::Slot& s) { return s.running; });
}

void Station::RefreshToday() {
  State& state = *state_;
  {
    std::lock_guard lock(state.mutex);
    if (state.closing) return;  // asked from an observer while the station goes
    state.refresh_asked = true;
    if (!state.refresher.joinable()) state.refresher = std::thread([&state] { state.Refreshes(); });
  }
  state.refresh_turn.notify_all();
}

}  // namespace qm::station
