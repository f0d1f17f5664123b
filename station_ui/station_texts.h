// Every text the station's windows show of their own, in one place: Japanese, the operator's
// language, as written here; other languages come from the translation the locale chooses
// (translations/qm5786station_*.ts, built with Qt's translation tools). Texts the jobs and the
// ledger give (a device's message, a closing message, a ledger's refusal) are shown as they are.
#pragma once

#include <QString>

namespace qm::station_ui::text {

// The main window.
QString WindowTitle();
QString SlotCaption(int slot);  // "スロット 3"
// A slot's state, its symbol first: the state is never told by colour alone.
QString StateIdle();
QString StateRunning();
QString StatePassed();
QString StateFailed();
QString StateRefused();
QString Starting();                   // a started slot before its first phase
QString Board(const QString& board);  // "基板 ID: ..."; an empty board shows a dash
QString Mac(const QString& mac);      // "MAC: AA:5C:2E:12:34:56"
QString Seconds(double seconds);      // "12.3 秒"
QString Code(const QString& code);    // "コード: record_error"
QString Percent(int percent);         // "45%"
QString CountPassed(int count);
QString CountFailed(int count);
QString CountYield(double yield);  // yield 0..1
QString Today(long long jobs, double yield);
QString TodayUnknown();
QString KeyLine();
QString ScanHint();
QString NoIdleSlot(const QString& board);
QString SettingsWhileRunning();
QString StationFileNotWritten(const QString& path, const QString& why);
QString CloseWhileRunning();
QString WaitingToClose(int running);

// The settings dialog.
QString SettingsTitle();

}  // namespace qm::station_ui::text
