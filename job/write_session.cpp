#include "job/write_session.h"

#include "feedback/operator_texts.h"
#include "job/job_engine.h"
#include "job/job_record.h"

namespace qm {

namespace {

void Warn(JobEngine& engine, ledger::LedgerWording wording, std::string_view shown,
          const std::string& why) {
  const std::string where = shown.empty() ? why : std::string(shown) + ": " + why;
  MessageEvent event = MessageEvent::Notice(MsgKind::Warning, WriteNotRecordedText(wording, where));
  event.said = LedgerNotice::WriteNotRecorded;
  event.said_words = where;
  engine.Message(event);
}

}  // namespace

std::string WriteNotRecordedText(ledger::LedgerWording wording, const std::string& why) {
  if (wording == ledger::LedgerWording::Window)
    return std::string(text::kWriteNotRecorded) + "\r" + why;
  return std::string(text::kCliWriteNotRecorded) + why;
}

WriteSessionResult RunWriteSession(ledger::Ledger* ledger, std::string_view shown,
                                   const ledger::JobRecord& record, const std::string& file,
                                   const std::string& port, const JobContext& job, EmptyImage empty,
                                   ledger::LedgerWording wording) {
  JobEngine engine(job.observer);
  WriteSessionResult session;
  if (ledger) {
    session.started = ledger->StartJob(record);
    if (!session.started->ok()) Warn(engine, wording, shown, ledger::RefusalText(*session.started));
  }
  session.report = RunWriteJob(file, port, job, empty, engine);
  // FinishJob needs the number StartJob returned, so after a refused start `finished` stays empty
  // and recorded() is false.
  if (session.started && session.started->ok()) {
    session.finished = ledger->FinishJob(session.started->value, JobCloseOf(session.report, port));
    if (!session.finished->ok())
      Warn(engine, wording, shown, ledger::RefusalText(*session.finished));
  }
  // Comes after FinishJob so that a warning about the record's end still precedes the report.
  engine.Finished(session.report);
  return session;
}

}  // namespace qm
