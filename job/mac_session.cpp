#include "job/mac_session.h"

#include <algorithm>
#include <set>

#include "boot/boot_protocol.h"
#include "feedback/escaped_text.h"
#include "feedback/outcome_texts.h"
#include "job/job_record.h"
#include "job/jobs.h"
#include "ledger/open_ledger.h"

namespace qm {

JobLedger LocateJobLedger(const LedgerChoice& choice) {
  JobLedger found;
  if (choice.none) return found;  // NoneChosen
  found.location = ledger::ChooseLedgerLocation(choice.given);
  if (found.location.faulty())
    found.state = JobLedgerState::BadSettings;
  else if (!found.location.none)  // else NoneChosen, by the settings file
    found.state = JobLedgerState::Located;
  return found;
}

void OpenJobLedger(JobLedger& found, const ledger::LedgerLimits& limits) {
  if (found.state != JobLedgerState::Located) return;
  found.shown = ledger::LedgerPath(found.location.location);
  ledger::LedgerResult<std::unique_ptr<ledger::Ledger>> opened = ledger::OpenLedger(
      found.location.location, ledger::IfMissing::Refuse, limits, OutcomeFromText);
  if (!opened.ok()) {
    const bool unnamed = found.location.location.empty();
    found.state = opened.status == ledger::Status::NotAvailable && unnamed
                      ? JobLedgerState::NotInBuild
                      : JobLedgerState::Refused;
    found.status = opened.status;
    found.detail = std::move(opened.detail);
    return;
  }
  found.state = JobLedgerState::Opened;
  found.ledger = std::move(opened.value);
  found.synced = found.ledger->Sync();
}

JobLedger OpenJobLedger(const LedgerChoice& choice, const ledger::LedgerLimits& limits) {
  JobLedger found = LocateJobLedger(choice);
  OpenJobLedger(found, limits);
  return found;
}

ledger::JobEnd EndOf(const JobReport& report) {
  if (report.result == JobResult::Done) return ledger::JobEnd::Succeeded;
  return report.written.user_boot ? ledger::JobEnd::FailedAfterFirstRecord
                                  : ledger::JobEnd::FailedBeforeFirstRecord;
}

ledger::JobInfo EscapedStation(const std::string& port) {
  return ledger::ThisStation(EscapedText(port));
}

namespace {

void Tell(JobEngine& engine, const ledger::LedgerMessage& message) {
  MessageEvent event = MessageEvent::Notice(message.kind, message.text);
  event.said = message.said;
  event.said_words = message.said_words;
  engine.Message(event);
}

// The MAC job, or the combined one when the request names firmware.
JobReport RunJob(const MacRequest& request, const MacSuffix& mac, const std::string& port,
                 const JobContext& job, JobEngine& engine) {
  if (request.firmware.empty()) return RunMacJob(mac, port, job, engine);
  return RunWriteMacJob(request.firmware, mac, port, job, request.empty, engine);
}

// The job on the MAC the ledger gave it (session.claim), and the reservation's end.
MacSessionResult RunClaimed(ledger::Ledger* ledger, const MacRequest& request,
                            const std::string& port, const JobContext& job,
                            const MacSessionOptions& options, JobEngine& engine,
                            MacSessionResult session) {
  session.mac = session.claim.value.suffix;
  if (options.before_job) options.before_job(session.mac);
  session.report = RunJob(request, *session.mac, port, job, engine);
  session.finished = ledger->Finish(session.claim.value, EndOf(*session.report),
                                    JobCloseOf(*session.report, port));
  if (!session.finished->ok())
    Tell(engine, ledger::EndNotRecordedMessage(options.wording, *session.finished));
  return session;
}

MacSessionResult Session(ledger::Ledger* ledger, std::string_view shown, const MacRequest& request,
                         const std::string& port, const JobContext& job,
                         const MacSessionOptions& options, JobEngine& engine) {
  MacSessionResult session;
  session.mac = request.typed;
  if (!request.firmware.empty()) session.kind = ledger::JobKind::WriteMac;
  const auto before_job = [&](const std::optional<MacSuffix>& mac) {
    if (options.before_job) options.before_job(mac);
  };
  if (!ledger && !request.typed) {  // the next free MAC needs a ledger
    session.end = MacSessionEnd::ClaimRefused;
    session.claim = ledger::Failure{ledger::Status::NotAvailable, {}, {}};
    session.refusal = ledger::RefusalText(session.claim);
    before_job(std::nullopt);
    Tell(engine, ledger::ClaimRefusedMessage(options.wording, shown, session.refusal));
    return session;
  }
  if (!ledger) {
    before_job(session.mac);
    session.report = RunJob(request, *request.typed, port, job, engine);
    return session;
  }
  if (request.refused) {  // the round's free MACs went to the jobs before this one
    session.end = MacSessionEnd::ClaimRefused;
    session.claim = ledger::Failure{request.refused_as, {}, {}};
    session.refusal = *request.refused;
    before_job(std::nullopt);
    Tell(engine, ledger::ClaimRefusedMessage(options.wording, shown, session.refusal));
    return session;
  }
  if (request.reserved) {  // claimed before the job, in the ports' order
    session.claim.value = *request.reserved;
    return RunClaimed(ledger, request, port, job, options, engine, std::move(session));
  }
  MacRequest claimed = request;
  if (request.typed && options.held == HeldMac::Ask && !request.allow_duplicate) {
    session.found = ledger->Find(*request.typed);
    if (!session.found.ok()) {
      session.end = MacSessionEnd::Unreadable;
      session.refusal = ledger::RefusalText(session.found);
      Tell(engine, ledger::ClaimRefusedMessage(options.wording, shown, session.refusal));
      return session;
    }
    const std::optional<ledger::Entry>& entry = session.found.value;
    if (entry && entry->state != ledger::EntryState::Free) {
      // A warning: its default button is Cancel, so that Enter alone never writes a duplicate.
      if (engine.Message(MessageEvent::Ask(Question::HeldMac, MsgKind::Warning,
                                           MsgButtons::OkCancel, *entry)) != MsgResult::Ok) {
        session.end = MacSessionEnd::Declined;
        return session;
      }
      claimed.allow_duplicate = true;
    }
  }
  ledger::JobRecord record =
      WithCrew(MacJobStart(port, job.bit_rate, request.board, request.firmware), request.crew);
  record.rework = request.rework;
  session.claim = claimed.typed
                      ? ledger->RecordTyped(*claimed.typed, record, claimed.allow_duplicate)
                      : ledger->ReserveNext(record);
  if (!session.claim.ok()) {
    session.end = MacSessionEnd::ClaimRefused;
    session.refusal = ledger::RefusalText(session.claim, request.typed);
    before_job(std::nullopt);
    Tell(engine, ledger::ClaimRefusedMessage(options.wording, shown, session.refusal));
    return session;
  }
  return RunClaimed(ledger, request, port, job, options, engine, std::move(session));
}

}  // namespace

ledger::JobRecord MacJobStart(const std::string& port, int bit_rate, std::string_view board,
                              const std::string& firmware) {
  if (firmware.empty()) return JobStart(ledger::JobKind::Mac, port, bit_rate, board);
  ledger::JobRecord record = WriteJobStart(firmware, port, bit_rate, board);
  record.kind = ledger::JobKind::WriteMac;
  return record;
}

std::vector<ledger::JobRecord> MacJobStarts(const std::vector<std::string>& ports,
                                            const std::vector<int>& bit_rates,
                                            const std::vector<std::string>& boards,
                                            const std::vector<JobCrew>& crews,
                                            const std::vector<bool>& reworks,
                                            const std::string& firmware) {
  std::vector<ledger::JobRecord> records;
  for (std::size_t i = 0; i < ports.size(); ++i) {
    const int rate = i < bit_rates.size() ? bit_rates[i] : wire::kBitRate;
    const std::string board = boards.empty() ? std::string() : boards[boards.size() == 1 ? 0 : i];
    const JobCrew crew = crews.empty() ? JobCrew{} : crews[crews.size() == 1 ? 0 : i];
    records.push_back(WithCrew(MacJobStart(ports[i], rate, board, firmware), crew));
    records.back().rework = !reworks.empty() && reworks[reworks.size() == 1 ? 0 : i];
  }
  return records;
}

MacSessionResult RunMacSession(ledger::Ledger* ledger, std::string_view shown,
                               const MacRequest& request, const std::string& port,
                               const JobContext& job, const MacSessionOptions& options) {
  JobEngine engine(job.observer);
  MacSessionResult session = Session(ledger, shown, request, port, job, options, engine);
  engine.Finished(session.Report());
  return session;
}

JobReport MacSessionResult::Report() const {
  if (report) return *report;
  JobReport none;  // nothing was sent
  none.result = end == MacSessionEnd::Declined ? JobResult::Declined : JobResult::Refused;
  none.outcome = Outcome::Cancelled;
  none.job = kind;
  none.refusal = refusal;
  return none;
}

std::string RoundClaim::Refusal() const {
  if (claimed.size() == asked) {
    if (!claimed.empty()) return {};
    const auto first = std::find_if(refused.begin(), refused.end(),
                                    [](const std::string& text) { return !text.empty(); });
    return first == refused.end() ? std::string() : *first;
  }
  if (!claimed.empty() && status == ledger::Status::Exhausted)
    return ledger::FewerFreeText(claimed.size(), asked);
  return ledger::RefusalText(status, detail, entry);
}

namespace {

// The round's jobs whose boards passed, refused alone into round.refused (by the board's state
// where `entry` is none, else the board `entry` names); the others, in order.
std::vector<ledger::JobRecord> WithoutPassed(ledger::Ledger& ledger,
                                             const std::vector<ledger::JobRecord>& jobs,
                                             const std::optional<ledger::Entry>& entry,
                                             RoundClaim& round) {
  std::vector<ledger::JobRecord> asked;
  std::set<std::string> boards;
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    const ledger::JobRecord& job = jobs[k];
    if (!round.refused[k].empty()) continue;
    // One board, one job: two devices never get one MAC.
    if (!job.board.empty() && !boards.insert(job.board).second) {
      round.refused[k] = ledger::BoardTwiceText(job.board);
      continue;
    }
    if (!job.board.empty() && !job.rework) {
      std::optional<ledger::Entry> passed;
      if (entry) {
        if (entry->board == job.board) passed = entry;
      } else {
        // A ledger that cannot tell leaves it to the claim, which refuses the round.
        const ledger::LedgerResult<ledger::BoardState> board = ledger.Board(job.board);
        if (board.ok() && board.value.passed) passed = board.value.mac;
      }
      if (passed) {
        round.refused[k] = ledger::RefusalText(ledger::Status::BoardPassed, {}, passed);
        round.passed[k] = passed;
        continue;
      }
    }
    asked.push_back(job);
  }
  return asked;
}

}  // namespace

RoundClaim ClaimRound(ledger::Ledger& ledger, const std::vector<ledger::JobRecord>& all) {
  RoundClaim round;
  round.jobs = all.size();
  round.refused.assign(all.size(), {});
  round.passed.assign(all.size(), std::nullopt);
  std::vector<ledger::JobRecord> jobs = WithoutPassed(ledger, all, std::nullopt, round);
  ledger::LedgerResult<std::vector<ledger::Reservation>> many = ledger.ReserveNextMany(jobs);
  // A board that passed meanwhile (another station): the round again without it.
  for (std::size_t tries = 0; many.status == ledger::Status::BoardPassed && many.entry &&
                              tries < all.size() && !jobs.empty();
       ++tries) {
    const std::size_t before = jobs.size();
    jobs = WithoutPassed(ledger, all, many.entry, round);
    if (jobs.size() == before) break;
    many = ledger.ReserveNextMany(jobs);
  }
  round.asked = jobs.size();
  // Too few for all: as many as the ledger counts free, again while others take some meanwhile.
  for (std::size_t tries = 0; many.status == ledger::Status::Exhausted && tries < jobs.size();
       ++tries) {
    const ledger::LedgerResult<ledger::Stats> stats = ledger.GetStats();
    if (!stats.ok()) {
      round.status = stats.status;
      round.detail = stats.detail;
      return round;
    }
    const auto free = static_cast<std::size_t>(std::max<std::int64_t>(stats.value.free, 0));
    if (free == 0) break;
    const auto first = jobs.begin() + static_cast<std::ptrdiff_t>(std::min(free, jobs.size()));
    many = ledger.ReserveNextMany(std::vector<ledger::JobRecord>(jobs.begin(), first));
  }
  if (!many.ok()) {
    round.status = many.status;
    round.detail = many.detail;
    round.entry = many.entry;
    return round;
  }
  round.claimed = std::move(many.value);
  if (round.claimed.size() < jobs.size()) round.status = ledger::Status::Exhausted;
  return round;
}

}  // namespace qm
