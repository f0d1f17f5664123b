// Every text the station's windows show of their own, in one place: Japanese, the operator's
// language, as written here; other languages come from the translation the locale chooses
// (translations/qm5786station_*.ts, built with Qt's translation tools). Texts the jobs and the
// ledger give (a device's message, a closing message, a ledger's refusal) are shown as they are.
#pragma once

#include <QString>

namespace qm::station_ui::text {

// The main window.
QString WindowTitle();

// The settings dialog.
QString SettingsTitle();

}  // namespace qm::station_ui::text
