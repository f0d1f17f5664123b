#include "station_ui/scan_board.h"

#include "feedback/escaped_text.h"
#include "job/board_id.h"
#include "station_ui/station_texts.h"

namespace qm::station_ui {
namespace {

// The refused ID as the note shows it: escaped (EscapedText), and cut after kMaxBoardLength
// characters with "…" so that a pasted page stays one short line.
QString Shown(const std::string& id) {
  const std::string escaped = EscapedText(id);
  std::size_t characters = 0;
  for (std::size_t at = 0; at < escaped.size(); ++at) {
    if ((static_cast<unsigned char>(escaped[at]) & 0xC0) == 0x80) continue;
    if (characters++ == kMaxBoardLength)
      return QString::fromStdString(escaped.substr(0, at)) + QStringLiteral("…");
  }
  return QString::fromStdString(escaped);
}

}  // namespace

ScannedBoard ReadScan(const QString& line, const station::BoardRule& rule) {
  const station::BoardVerdict verdict = station::CheckBoard(rule, line.toStdString());
  const BoardIdCheck& check = verdict.check;
  if (verdict.refusal == station::BoardRefusal::Required) return {{}, text::BoardRequired()};
  if (verdict.refusal == station::BoardRefusal::NoMatch)
    return {{}, text::BoardNoMatch(Shown(check.id))};
  switch (check.fault) {
    case BoardIdFault::None:
      return {check.id, {}};
    case BoardIdFault::Empty:
      return {};
    case BoardIdFault::Control:
      return {{}, text::BoardControl(Shown(check.id))};
    case BoardIdFault::NotText:
      return {{}, text::BoardNotText(Shown(check.id))};
    case BoardIdFault::TooLong:
      return {{},
              text::BoardTooLong(static_cast<int>(kMaxBoardLength),
                                 static_cast<long long>(check.characters), Shown(check.id))};
  }
  return {};
}

}  // namespace qm::station_ui
