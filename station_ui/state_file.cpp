/*
 * Writes the state text through ledger::WriteOwnFile and turns a failure into one notice.
 * WriteStateFile hands the fault to Reason, whose words end the notice after the path; success
 * gives an empty string.
 */
#include "station_ui/state_file.h"

#include "ledger/own_files.h"
#include "station_ui/station_texts.h"

namespace qm::station_ui {
namespace {

QString Reason(const ledger::Why& why) {
  const QString place = QString::fromStdString(why.place);
  switch (why.fault) {
    case ledger::Fault::FileIsLink:
      return text::StateIsLink();
    case ledger::Fault::FileNotAFile:
      return text::StateNotAFile();
    case ledger::Fault::NotOwned:
      return text::StateNotOwned(place, static_cast<long long>(why.number));
    case ledger::Fault::FolderOpenToOthers:
      return text::StateFolderOpenToOthers(place);
    default:
      break;
  }
  // Other faults keep the ledger's own words, untranslated: place "a" with words "b" gives "a: b",
  // an empty place just "b".
  const QString words = QString::fromStdString(why.words);
  return place.isEmpty() ? words : place + QStringLiteral(": ") + words;
}

}  // namespace

QString WriteStateFile(const std::filesystem::path& path, std::string_view text) {
  const std::optional<ledger::Why> fault = ledger::WriteOwnFile(path.string(), text);
  if (!fault) return {};
  return text::StateFileNotWritten(QString::fromStdString(path.string()), Reason(*fault));
}

}  // namespace qm::station_ui
