#include "station_ui/station_texts.h"

#include <QCoreApplication>

namespace qm::station_ui::text {
namespace {

// Every text is written as T(QT_TRANSLATE_NOOP("Station", "...")), so that lupdate finds it in the
// translation context the lookup uses.
QString T(const char* source) {
  return QCoreApplication::translate("Station", source);
}

}  // namespace

// The main window.
QString WindowTitle() {
  return T(QT_TRANSLATE_NOOP("Station", "QM5786 ステーション"));
}

QString SlotCaption(int slot) {
  return T(QT_TRANSLATE_NOOP("Station", "スロット %1")).arg(slot);
}

QString StateIdle() {
  return T(QT_TRANSLATE_NOOP("Station", "○ 待機中"));
}

QString StateRunning() {
  return T(QT_TRANSLATE_NOOP("Station", "▶ 実行中"));
}

QString StatePassed() {
  return T(QT_TRANSLATE_NOOP("Station", "◎ 合格"));
}

QString StateFailed() {
  return T(QT_TRANSLATE_NOOP("Station", "× 不合格"));
}

QString StateRefused() {
  return T(QT_TRANSLATE_NOOP("Station", "△ 開始できません"));
}

QString Starting() {
  return T(QT_TRANSLATE_NOOP("Station", "開始中"));
}

QString Board(const QString& board) {
  return T(QT_TRANSLATE_NOOP("Station", "基板 ID: %1"))
      .arg(board.isEmpty() ? QStringLiteral("—") : board);
}

QString Mac(const QString& mac) {
  return T(QT_TRANSLATE_NOOP("Station", "MAC: %1")).arg(mac);
}

QString Seconds(double seconds) {
  return T(QT_TRANSLATE_NOOP("Station", "%1 秒")).arg(seconds, 0, 'f', 1);
}

QString Code(const QString& code) {
  return T(QT_TRANSLATE_NOOP("Station", "コード: %1")).arg(code);
}

QString Percent(int percent) {
  return T(QT_TRANSLATE_NOOP("Station", "%1%")).arg(percent);
}

QString CountPassed(int count) {
  return T(QT_TRANSLATE_NOOP("Station", "合格 %1")).arg(count);
}

QString CountFailed(int count) {
  return T(QT_TRANSLATE_NOOP("Station", "不合格 %1")).arg(count);
}

QString CountYield(double yield) {
  return T(QT_TRANSLATE_NOOP("Station", "初回合格率 %1%")).arg(yield * 100.0, 0, 'f', 1);
}

QString Today(long long jobs, double yield) {
  return T(QT_TRANSLATE_NOOP("Station", "本日 %1 件  初回合格率 %2%"))
      .arg(jobs)
      .arg(yield * 100.0, 0, 'f', 1);
}

QString TodayUnknown() {
  return T(QT_TRANSLATE_NOOP("Station", "本日 —"));
}

QString KeyLine() {
  return T(
      QT_TRANSLATE_NOOP("Station",
                        "Enter 選択スロット開始   F5 すべて開始   Esc キャンセル   F6 再試行   "
                        "←→↑↓ 選択   F2 設定"));
}

QString ScanHint() {
  return T(QT_TRANSLATE_NOOP("Station", "基板 ID をスキャン"));
}

QString NoIdleSlot(const QString& board) {
  return T(QT_TRANSLATE_NOOP("Station", "空いているスロットがありません: %1")).arg(board);
}

QString SettingsWhileRunning() {
  return T(QT_TRANSLATE_NOOP("Station", "実行中のスロットがある間は設定を開けません"));
}

QString StationFileNotWritten(const QString& path, const QString& why) {
  return T(QT_TRANSLATE_NOOP("Station", "ステーションファイルを書き込めません: %1\n%2"))
      .arg(path, why);
}

QString CloseWhileRunning() {
  return T(QT_TRANSLATE_NOOP("Station",
                             "実行中のスロットがあります。すべてキャンセルして終了しますか？"));
}

QString WaitingToClose(int running) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "キャンセルしています。スロットの終了を待っています (残り %1)"))
      .arg(running);
}

// The settings dialog.
QString SettingsTitle() {
  return T(QT_TRANSLATE_NOOP("Station", "ステーションの設定"));
}

}  // namespace qm::station_ui::text
