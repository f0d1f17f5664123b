#include "station_ui/problem_text.h"

#include "station_ui/station_texts.h"

namespace qm::station_ui {

namespace {

QString Sentence(const station::StationProblem& p) {
  using station::Problem;
  const QString value = QString::fromStdString(p.value);
  switch (p.problem) {
    case Problem::Unreadable:
      return text::ProblemUnreadable(value);
    case Problem::BadLine:
      return text::ProblemBadLine(value);
    case Problem::NoSlots:
      return text::ProblemNoSlots();
    case Problem::TooManySlots:
      return text::ProblemTooManySlots(station::kMaxSlots);
    case Problem::EmptyPort:
      return text::ProblemEmptyPort(p.slot);
    case Problem::DuplicatePort:
      return text::ProblemDuplicatePort(p.slot, p.other);
    case Problem::BadJob:
      return text::ProblemBadJob(value);
    case Problem::NoFile:
      return text::ProblemNoFile();
    case Problem::MissingFile:
      return text::ProblemMissingFile(value);
    case Problem::BadBitRate:
      return text::ProblemBadBitRate(value);
    case Problem::BadFast:
      return text::ProblemBadFast(value);
    case Problem::BadWait:
      return text::ProblemBadWait(value, station::kMaxWaitSeconds);
    case Problem::BadVerify:
      return text::ProblemBadVerify(value);
    case Problem::BadBoardPattern:
      return text::ProblemBadBoardPattern(value);
    case Problem::BadBoardRequired:
      return text::ProblemBadBoardRequired(value);
    case Problem::BadSha256:
      return text::ProblemBadSha256(value);
    case Problem::FirmwareChanged:
      return text::ProblemFirmwareChanged(value);
    case Problem::BadFullScreen:
      return text::ProblemBadFullScreen(value);
    case Problem::BadLowMacs:
      return text::ProblemBadLowMacs(value);
    case Problem::BadHook:
      return text::ProblemBadHook(value);
    case Problem::BadAuto:
      return text::ProblemBadAuto(value);
    case Problem::BadOperatorScan:
      return text::ProblemBadOperatorScan(value);
  }
  return value;
}

}  // namespace

QString ProblemText(const station::StationProblem& problem) {
  const QString sentence = Sentence(problem);
  // Problems found in the dialog's fields have no line, so they show the sentence alone.
  if (problem.at.empty()) return sentence;
  return QString::fromStdString(problem.at) + ": " + sentence;
}

}  // namespace qm::station_ui
