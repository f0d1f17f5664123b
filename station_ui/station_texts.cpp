/*
 * Builds the sentences shown to the operator from fixed Japanese sources, looked up through T and
 * filled in with QString::arg. The plain functions are one lookup each; the ones with logic turn a
 * job's events, an advised step or a ledger note into words by a switch or a chain of tests.
 * Nothing is cached, so a translator has to be installed before the first text that a caller
 * keeps. Where a result can be empty, there is nothing to say. Job messages break their lines with
 * '\n', ledger texts with '\r', and a caller has to know which it holds.
 */
#include "station_ui/station_texts.h"

#include <QCoreApplication>
#include <cstdio>

#include "feedback/escaped_text.h"
#include "feedback/format_name.h"

#include "boot/bit_rate_choice.h"
#include "boot/boot_protocol.h"

namespace qm::station_ui::text {
namespace {

// Every text is written as T(QT_TRANSLATE_NOOP("Station", "...")), so that lupdate finds it in the
// translation context the lookup uses.
QString T(const char* source) {
  // The source string is itself the lookup key, read as UTF-8, and comes back unchanged when no
  // installed translation has it, which is how the Japanese appears by default. Changing one
  // character or space of a source therefore cuts it off from its entry in the .ts files.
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

// The symbol is part of the translated string in each of the state texts, so every translation has
// to carry it too. Without it the tile would tell the state by words and colour only.
QString StateIdle() {
  return T(QT_TRANSLATE_NOOP("Station", "○ 待機中"));
}

QString StateRunning() {
  return T(QT_TRANSLATE_NOOP("Station", "▶ 実行中"));
}

QString StatePassed() {
  return T(QT_TRANSLATE_NOOP("Station", "◎ 合格"));
}

QString StatePassedVerified() {
  return T(QT_TRANSLATE_NOOP("Station", "◎ 合格 (ベリファイ済)"));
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

// Fixed notation with one decimal: 12.34 shows as 12.3. A plain %1, unlike %L1, gives a decimal
// point whatever the locale.
QString Seconds(double seconds) {
  return T(QT_TRANSLATE_NOOP("Station", "%1 秒")).arg(seconds, 0, 'f', 1);
}

QString Code(const QString& code) {
  return T(QT_TRANSLATE_NOOP("Station", "コード: %1")).arg(code);
}

// arg takes a percent sign as a marker only when a number follows it, so the last sign stays in
// the text: 45 gives "45%".
QString Percent(int percent) {
  return T(QT_TRANSLATE_NOOP("Station", "%1%")).arg(percent);
}

QString CountPassed(int count) {
  return T(QT_TRANSLATE_NOOP("Station", "合格 %1")).arg(count);
}

QString CountFailed(int count) {
  return T(QT_TRANSLATE_NOOP("Station", "不合格 %1")).arg(count);
}

// The yield is a fraction and is scaled here, as in Today: 0.985 shows as 98.5%. Passing a
// percentage would show it a hundred times too high.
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

QString Stock(long long free, int low) {
  // The limit itself does not warn: with low at 50, a stock of 49 gets the mark and 50 does not.
  if (free < low)
    return T(QT_TRANSLATE_NOOP("Station", "⚠ MAC 残り %1 (少なくなっています)")).arg(free);
  return T(QT_TRANSLATE_NOOP("Station", "MAC 残り %1")).arg(free);
}

QString StockUnknown() {
  return T(QT_TRANSLATE_NOOP("Station", "MAC 残り —"));
}

// The digest goes in as given; nothing shortens it here, so the caller decides how many digits the
// header shows.
QString JobWrite(const QString& file, const QString& digest) {
  return T(QT_TRANSLATE_NOOP("Station", "ジョブ: 書き込み  %1  SHA-256 %2")).arg(file, digest);
}

QString JobWriteMac(const QString& file, const QString& digest) {
  return T(QT_TRANSLATE_NOOP("Station", "ジョブ: 書き込み + MAC  %1  SHA-256 %2"))
      .arg(file, digest);
}

QString JobMac() {
  return T(QT_TRANSLATE_NOOP("Station", "ジョブ: MACアドレス書き込み"));
}

// The key names are plain text, not taken from the key handling. A key that moves has to be
// changed here and also in NextStepText, which names F2, and in LedgerRefusal, which names F7.
QString KeyLine() {
  return T(
      QT_TRANSLATE_NOOP("Station",
                        "Enter 選択スロット開始   F5 すべて開始   Esc キャンセル   F6 再試行   "
                        "F8 使用停止/再開   ←→↑↓ 選択   F2 設定"));
}

QString ScanHint() {
  return T(QT_TRANSLATE_NOOP("Station", "基板 ID をスキャン"));
}

QString NoIdleSlot(const QString& boards) {
  return T(QT_TRANSLATE_NOOP("Station", "空いているスロットがありません: %1")).arg(boards);
}

QString SettingsWhileRunning() {
  return T(QT_TRANSLATE_NOOP("Station", "実行中のスロットがある間は設定を開けません"));
}

// Both values go into one arg call, which fills the markers in a single pass, so a path that
// contains "%2" is shown as it is. A second, chained call would search the inserted path as well.
QString StationFileNotWritten(const QString& path, const QString& why) {
  return T(QT_TRANSLATE_NOOP("Station", "ステーションファイルを書き込めません: %1\n%2"))
      .arg(path, why);
}

QString BoardControl(const QString& shown) {
  return T(QT_TRANSLATE_NOOP("Station", "基板 ID に制御文字があります: %1")).arg(shown);
}

QString BoardNotText(const QString& shown) {
  return T(QT_TRANSLATE_NOOP("Station", "基板 ID に文字でないバイトがあります: %1")).arg(shown);
}

// The numbers go in before the ID because each chained arg replaces the lowest-numbered marker
// left in the whole string, inserted text included. With the ID last, a scanned "%1" stays as
// scanned. For a limit of 32 and 40 characters the text reads "32 文字までです (40 文字)".
QString BoardTooLong(int max_characters, long long characters, const QString& shown) {
  return T(QT_TRANSLATE_NOOP("Station", "基板 ID は %1 文字までです (%2 文字): %3"))
      .arg(max_characters)
      .arg(characters)
      .arg(shown);
}

QString BoardNoMatch(const QString& shown) {
  return T(QT_TRANSLATE_NOOP("Station", "基板 ID がこのステーションの形式に合いません: %1"))
      .arg(shown);
}

QString BoardRequired() {
  return T(QT_TRANSLATE_NOOP("Station",
                             "基板 ID をスキャンしてください。基板 ID なしでは開始できません。"));
}

// Adjacent literals are joined before the macro's result reaches T, so the pieces form one source
// string and one translation entry, wherever the line is split. This text names the file, while
// ProblemFirmwareChanged shows the digest found in it.
QString FirmwareChanged(const QString& file) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "プログラムファイルが変わっています (SHA-256 が指定と一致しません)。"
                             "どのスロットも開始しません: %1"))
      .arg(file);
}

QString AutoStarts() {
  return T(QT_TRANSLATE_NOOP("Station", "自動モードです。ボードを置くとスロットが始まります。"));
}

QString AutoScanBoard(int slot) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "スロット%1にボードが置かれました。ボードIDをスキャンしてください。"))
      .arg(slot);
}

QString AutoPlaceBoard(int slot, const QString& board) {
  return T(QT_TRANSLATE_NOOP("Station", "スロット%1にボード %2 を置いてください。"))
      .arg(slot)
      .arg(board);
}

QString NothingReady() {
  return T(QT_TRANSLATE_NOOP("Station",
                             "新しい基板を待っているスロットはありません。新しい基板の ID を"
                             "スキャンしてください。"));
}

// The slot goes in first and the board last, so that a percent sign in a board ID is not taken for
// a marker.
QString ReworkQuestion(int slot, const QString& board) {
  return T(QT_TRANSLATE_NOOP(
               "Station",
               "スロット %1 の基板 %2 は合格済みです。同じMACアドレスで再設定しますか？"))
      .arg(slot)
      .arg(board);
}

QString CancelQuestion(int slot) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "スロット %1 は実行中です。キャンセルしますか？ キャンセルは失敗として"
                             "記録されます。"))
      .arg(slot);
}

QString StateDisabled() {
  return T(QT_TRANSLATE_NOOP("Station", "⊘ 使用停止中"));
}

// Here `why` is one of the four reasons below, or the ledger's own words, as Reason in
// state_file.cpp chooses. The reasons are therefore worded to stand after the path and a colon.
QString StateFileNotWritten(const QString& path, const QString& why) {
  return T(QT_TRANSLATE_NOOP("Station", "状態ファイルを書き込めません: %1: %2")).arg(path, why);
}

QString StateIsLink() {
  return T(QT_TRANSLATE_NOOP("Station", "リンクです。リンクを通しては書き込みません"));
}

QString StateNotAFile() {
  return T(QT_TRANSLATE_NOOP("Station", "通常のファイルではありません"));
}

QString StateNotOwned(const QString& place, long long uid) {
  return T(QT_TRANSLATE_NOOP("Station", "%1 はほかのユーザー (uid %2) のものです"))
      .arg(place)
      .arg(uid);
}

QString StateFolderOpenToOthers(const QString& folder) {
  return T(QT_TRANSLATE_NOOP("Station", "フォルダー %1 にはほかのユーザーも書き込めます"))
      .arg(folder);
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

QString NotStartedWhileClosing(const QString& boards) {
  return T(QT_TRANSLATE_NOOP("Station", "終了中のため開始しません: %1")).arg(boards);
}

QString ProgramAbout() {
  return T(QT_TRANSLATE_NOOP("Station", "QM5786 ステーション: 複数の基板に同じジョブを実行します"));
}

// $XDG_CONFIG_HOME is shown literally as part of the help; it is not expanded here.
QString StationOptionHelp() {
  return T(
      QT_TRANSLATE_NOOP("Station", "ステーションファイル (既定: $XDG_CONFIG_HOME/qm5786/station)"));
}

QString LedgerOptionHelp() {
  return T(QT_TRANSLATE_NOOP("Station", "MAC 台帳 (ファイルまたはサーバーの URL)"));
}

QString NoStationPath() {
  return T(QT_TRANSLATE_NOOP(
      "Station", "ステーションファイルの場所がわかりません: --station で指定してください"));
}

// The settings dialog.
QString SettingsTitle() {
  return T(QT_TRANSLATE_NOOP("Station", "ステーションの設定"));
}

// The letter after "&" is the Alt key of the field. The settings dialog's labels use N, A, W, P,
// M, F, B, R, S and T and the digits 1 to 9, each once; a new label or a translation needs a free
// one, since a letter used twice no longer leads straight to one field.
QString SlotCountLabel() {
  return T(QT_TRANSLATE_NOOP("Station", "スロット数(&N):"));
}

// A mnemonic is a single character, so it can name only slots 1 to 9: slot 3 gives "スロット&3:".
// Above that the label spells the shortcut out by the last digit, so slot 12 reads "スロット12
// (Ctrl+2):". The remainder is unique only up to slot 18, as 19 would give Ctrl+9 and 20 Ctrl+0
// again.
QString SlotPortLabel(int slot) {
  if (slot <= 9) return T(QT_TRANSLATE_NOOP("Station", "スロット&%1:")).arg(slot);
  // Slots 10 to 16: Ctrl with the last digit (station_ui/settings_dialog.h).
  return T(QT_TRANSLATE_NOOP("Station", "スロット%1 (Ctrl+%2):")).arg(slot).arg(slot % 10);
}

QString AssignPortsButton() {
  return T(QT_TRANSLATE_NOOP("Station", "見つかったポートを順に割り当てる(&A)"));
}

QString PortsGroup() {
  return T(QT_TRANSLATE_NOOP("Station", "ポート"));
}

QString JobGroup() {
  return T(QT_TRANSLATE_NOOP("Station", "ジョブ"));
}

QString WriteJobChoice() {
  return T(QT_TRANSLATE_NOOP("Station", "ファイルを書き込む(&W)"));
}

QString WriteMacJobChoice() {
  return T(QT_TRANSLATE_NOOP("Station", "ファイルとMACアドレスを書き込む(&P)"));
}

QString MacJobChoice() {
  return T(QT_TRANSLATE_NOOP("Station", "MACアドレスを書き込む(&M)"));
}

QString MacJobNote() {
  return T(QT_TRANSLATE_NOOP("Station", "各ボードに台帳の次の空きMACアドレスを書き込みます。"));
}

QString FileLabel() {
  return T(QT_TRANSLATE_NOOP("Station", "ファイル(&F):"));
}

QString BrowseButton() {
  return T(QT_TRANSLATE_NOOP("Station", "参照(&B)..."));
}

QString BrowseTitle() {
  return T(QT_TRANSLATE_NOOP("Station", "書き込むファイル"));
}

// The patterns and the ";;" that separates the two filters stay outside the translated strings, so
// that a translation can change only the descriptions. A file type added here is merely offered in
// the browse window; reading it is the image loader's work.
QString ProgramFileFilter() {
  // The names the image loader reads as S-records or Intel HEX, and raw binaries.
  return T(QT_TRANSLATE_NOOP("Station", "プログラムファイル")) +
         " (*.mot *.s *.srec *.s19 *.s28 *.s37 *.hex *.ihex *.ihx *.bin);;" +
         T(QT_TRANSLATE_NOOP("Station", "すべてのファイル")) + " (*)";
}

QString LineGroup() {
  return T(QT_TRANSLATE_NOOP("Station", "回線"));
}

QString BitRateLabel() {
  return T(QT_TRANSLATE_NOOP("Station", "ビットレート(&R):"));
}

QString FastChoice() {
  return T(QT_TRANSLATE_NOOP("Station", "高速セットアップ(&S)"));
}

QString WaitLabel() {
  return T(QT_TRANSLATE_NOOP("Station", "応答待ち秒数(&T):"));
}

QString OkButton() {
  return T(QT_TRANSLATE_NOOP("Station", "OK"));
}

QString CancelButton() {
  return T(QT_TRANSLATE_NOOP("Station", "キャンセル"));
}

QString ProblemsHeading() {
  return T(QT_TRANSLATE_NOOP("Station", "この設定は使えません:"));
}

QString ProblemUnreadable(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "ステーションファイルを読めません: %1")).arg(value);
}

QString ProblemBadLine(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "読めない行です: %1")).arg(value);
}

QString ProblemNoSlots() {
  return T(QT_TRANSLATE_NOOP("Station", "スロットがありません。"));
}

QString ProblemTooManySlots(int max_slots) {
  return T(QT_TRANSLATE_NOOP("Station", "スロットは%1個までです。")).arg(max_slots);
}

QString ProblemEmptyPort(int slot) {
  return T(QT_TRANSLATE_NOOP("Station", "スロット%1のポートがありません。")).arg(slot);
}

QString ProblemDuplicatePort(int slot, int other) {
  return T(QT_TRANSLATE_NOOP("Station", "スロット%1とスロット%2が同じポートです。"))
      .arg(slot)
      .arg(other);
}

QString ProblemBadJob(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "ジョブは write か mac です: %1")).arg(value);
}

QString ProblemNoFile() {
  return T(QT_TRANSLATE_NOOP("Station", "書き込むファイルがありません。"));
}

QString ProblemMissingFile(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "ファイルが見つからないか読めません: %1")).arg(value);
}

// The list of rates is asked from wire::BitRateChoices instead of being written out, so that the
// sentence follows the list. Both strings go into one arg call, which leaves a percent sign in the
// rejected value alone.
QString ProblemBadBitRate(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "ビットレートは %1 のどれかです: %2"))
      .arg(QString::fromStdString(wire::BitRateChoices("、")), value);
}

QString ProblemBadFast(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "高速セットアップは yes か no です: %1")).arg(value);
}

QString ProblemBadVerify(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "ベリファイは yes か no です: %1")).arg(value);
}

// The parameters come in the opposite order to the sentence: max_seconds fills %1 and the value
// %2. The number goes in first so that the value, which is free text, is not searched for markers.
QString ProblemBadWait(const QString& value, int max_seconds) {
  return T(QT_TRANSLATE_NOOP("Station", "応答待ち秒数は0から%1までの整数です: %2"))
      .arg(max_seconds)
      .arg(value);
}

// A job's events.
QString PhaseStatusText(const PhaseEvent& event) {
  // StatusOf sorts the event and this switch only words the result. It has no default, so a
  // compiler that checks enum switches can point out a status added without a text; the return at
  // the end covers a value outside the enumerators.
  switch (StatusOf(event)) {
    case PhaseStatus::Keep:
      return {};
    case PhaseStatus::ReadingFile:
      return T(QT_TRANSLATE_NOOP("Station", "ファイル読み込み中 (%1)"))
          .arg(QString::fromStdString(std::string(FormatName(event.format))));
    case PhaseStatus::MacPreparing:
      return T(QT_TRANSLATE_NOOP("Station", "MAC設定準備中"));
    case PhaseStatus::Preparing:
      return T(QT_TRANSLATE_NOOP("Station", "初期化準備中"));
    // The remaining time goes in as a whole number: a count of 12 gives "残り12秒". The cast settles
    // on one integer overload of arg, whatever type the duration counts in.
    case PhaseStatus::Waiting:
      return T(QT_TRANSLATE_NOOP("Station", "QM5786の応答待ち (残り%1秒)"))
          .arg(static_cast<long long>(event.left.count()));
    case PhaseStatus::Writing:
      // The leading spaces belong to the source string: they are shown, and the lookup needs them
      // to match.
      return T(QT_TRANSLATE_NOOP("Station", "   書き込み中"));
  }
  return {};
}

namespace {

// The step's message for its outcome, without the port's name or the device's byte filled in.
QString OutcomeMessage(Outcome outcome) {
  // The texts with a %1 are templates. StepMessage fills them from its own list of cases, so an
  // outcome that gets a %1 here must be added there too, or the operator reads the marker itself.
  switch (outcome) {
    // These four have no step message. StepMessage then stops at once, and only ClosingMessage or
    // NextStepText can still say something about the job.
    case Outcome::Done:
    case Outcome::CancelledBeforeAnswer:
    case Outcome::WrongSyncReply:
    case Outcome::NotReady:
      return {};
    case Outcome::Cancelled:
      return T(QT_TRANSLATE_NOOP("Station", "書き込みがキャンセルされました。"));
    case Outcome::FileUnusable:
      return T(QT_TRANSLATE_NOOP("Station", "プログラムファイル読み込みに失敗しました。"));
    case Outcome::PortUnusable:
      return T(QT_TRANSLATE_NOOP("Station", "%1は使用できません。"));
    case Outcome::PortChatters:
      return T(
          QT_TRANSLATE_NOOP("Station",
                            "%1からデータが途切れなく届きます。\nブートモードのQM5786ではありませ"
                            "ん。ポートが違う可能性があります。"));
    case Outcome::PortGone:
      return T(QT_TRANSLATE_NOOP(
          "Station", "%1との接続が切れました。\nケーブルとUSBアダプタを確認してください。"));
    case Outcome::PortRateRefused:
      return T(QT_TRANSLATE_NOOP("Station", "%1はこのビットレートに設定できません。"));
    case Outcome::NoAnswer:
      return T(QT_TRANSLATE_NOOP("Station", "QM5786から応答がありません。"));
    case Outcome::UnsupportedDevice:
      return T(QT_TRANSLATE_NOOP("Station", "サポートしていないデバイスです。"));
    case Outcome::DeviceNotSelected:
      return T(QT_TRANSLATE_NOOP("Station", "デバイス選択エラーです。"));
    case Outcome::ClockModeNotSelected:
      return T(QT_TRANSLATE_NOOP("Station", "クロックモード選択エラーです。"));
    case Outcome::BitRateNotSelected:
      return T(QT_TRANSLATE_NOOP("Station", "ビットレート選択エラーです。"));
    case Outcome::ProgramStateRefused:
      return T(QT_TRANSLATE_NOOP("Station", "書き込みモード遷移エラーです。"));
    case Outcome::UserMatNotSelected:
      return T(QT_TRANSLATE_NOOP("Station", "ユーザマット選択エラーです。"));
    case Outcome::UserBootMatNotSelected:
      return T(QT_TRANSLATE_NOOP("Station", "ユーザブートマット選択エラーです。"));
    // The one selection error that comes after a finished write: the text has to say that the
    // firmware is in but the MAC address is not, because the board is left half done.
    case Outcome::SecondAreaNotSelected:
      return T(
          QT_TRANSLATE_NOOP("Station",
                            "2番目のエリア（ユーザブートマット）の選択エラーです。\nファームウェア"
                            "のみ書き込まれ、MACアドレスは書き込まれていません。"));
    case Outcome::RecordRefused:
      return T(QT_TRANSLATE_NOOP("Station", "書き込みエラーです。(%1)"));
    case Outcome::AbnormalReply:
      return T(QT_TRANSLATE_NOOP("Station", "QM5786からの応答が異常です。(%1)"));
    case Outcome::EndRecordError:
      return T(QT_TRANSLATE_NOOP("Station", "書き込みに失敗しました。(%1)"));
    case Outcome::VerifyUnsupported:
      return T(QT_TRANSLATE_NOOP("Station", "ベリファイをサポートしていないデバイスです。"));
    case Outcome::EraseIncomplete:
      return T(QT_TRANSLATE_NOOP("Station", "消去エラーです。"));
    case Outcome::VerifyFailed:
      return T(QT_TRANSLATE_NOOP("Station", "ベリファイエラーです。"));
  }
  return {};
}

}  // namespace

QString StepMessage(const MessageEvent& event) {
  QString message = OutcomeMessage(event.outcome.outcome);
  // An outcome without words ends here, so a file note is dropped as well and never stands alone.
  if (message.isEmpty()) return message;
  switch (event.outcome.outcome) {
    // The four port outcomes take the port's name, escaped first so that unusual characters in it
    // appear in a readable form.
    case Outcome::PortUnusable:
    case Outcome::PortChatters:
    case Outcome::PortGone:
    case Outcome::PortRateRefused:
      message = message.arg(QString::fromStdString(EscapedText(event.port)));
      break;
    case Outcome::RecordRefused:
    case Outcome::AbnormalReply:
    case Outcome::EndRecordError: {
      // Two hex digits and the terminator fill the buffer exactly. The byte 0x11 shows as "11",
      // and a reply without a byte as "00", the same as a real zero.
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", event.outcome.device_byte.value_or(0));
      message = message.arg(QString::fromLatin1(digits));
      break;
    }
    default:
      break;
  }
  // The notes are added after arg has run, so their text is not searched for markers. An event
  // carries one file_note, so at most one of the two lines follows the message.
  if (event.file_note == FileNote::Elf)
    message += '\n' + T(QT_TRANSLATE_NOOP("Station",
                                          "ELF形式のファイルは書き込めません。objcopy -O srec "
                                          "などで .mot に変換してください。"));
  if (event.file_note == FileNote::EmptyRefused)
    message += '\n' + T(QT_TRANSLATE_NOOP("Station",
                                          "the image is empty: the job would only erase the "
                                          "flash; --allow-empty does that"));
  return message;
}

QString LedgerRefusal(const station::LedgerNote& note) {
  // A board that has already passed comes before the other reasons, since it needs a different
  // answer: F7 to rewrite the same address instead of the closing line that the MAC job is
  // stopped. The date and the address go in together, with "?" when the note has no address.
  if (note.board_passed)
    return T(QT_TRANSLATE_NOOP("Station", "この基板は %1 にMACアドレス %2 で合格しています。"))
               .arg(QString::fromStdString(note.passed_at),
                    note.passed_mac ? QString::fromStdString(FormatMacAddress(*note.passed_mac))
                                    : QStringLiteral("?")) +
           '\r' + T(QT_TRANSLATE_NOOP("Station", "F7 で同じMACアドレスを書き直します。"));
  // The order decides when several facts hold: a MAC that cannot be recorded wins over no ledger
  // chosen, and that over an unreadable settings file. What is left is reported as a ledger that
  // could not be opened. Each first line gets the same second line after '\r'.
  QString first;
  if (note.no_mac)
    first = T(QT_TRANSLATE_NOOP("Station", "MACアドレスを記録できません。"));
  else if (note.reason == LedgerReason::NoneChosen)
    first = T(QT_TRANSLATE_NOOP("Station", "MAC設定にはMACアドレスの記録が必要です。"));
  else if (note.settings_file)
    first = T(QT_TRANSLATE_NOOP("Station", "設定ファイルを読めません。"));
  else
    first = T(QT_TRANSLATE_NOOP("Station", "指定されたMACアドレスの記録を開けません。"));
  return first + '\r' + T(QT_TRANSLATE_NOOP("Station", "MAC設定を中止します。"));
}

QString ClosingMessage(const MessageEvent& event) {
  // Only done() is tested here, not whether StepMessage has words, so a job cancelled before any
  // answer can have a closing message without a step message.
  if (event.outcome.done()) return {};
  // Every job other than the MAC job alone, including the one that writes a file and a MAC
  // address, gets the wording for writing.
  if (event.job == ledger::JobKind::Mac)
    return T(QT_TRANSLATE_NOOP("Station", "MAC設定が中断されました。\n電源を入れ直してください。"));
  return T(QT_TRANSLATE_NOOP("Station", "書き込みが中断されました。\n電源を入れ直してください。"));
}

QString NextStepText(NextStep step) {
  // As in PhaseStatusText there is no default, so a step added to the enum can be noticed by the
  // compiler; until it has a case, the tile would show no advice for it.
  switch (step) {
    case NextStep::None:
      return {};
    case NextStep::RunAgain:
      return T(QT_TRANSLATE_NOOP("Station", "もう一度実行してください。"));
    case NextStep::PowerCycleRunAgain:
      return T(QT_TRANSLATE_NOOP("Station", "電源を入れ直して、もう一度実行してください。"));
    case NextStep::PowerCycleRepeated:
      return T(QT_TRANSLATE_NOOP("Station",
                                 "電源を入れ直して、もう一度実行してください。同じコードが続く"
                                 "ときは基板の不良です。"));
    case NextStep::CheckFile:
      return T(QT_TRANSLATE_NOOP("Station", "プログラムファイルを確認してください。"));
    case NextStep::CheckPort:
      return T(
          QT_TRANSLATE_NOOP("Station", "USBアダプタの接続とスロットのポートを確認してください。"));
    case NextStep::CheckDevicePort:
      return T(QT_TRANSLATE_NOOP("Station",
                                 "スロットのポートが基板のものか確認し、ブートモードで電源を入れ"
                                 "直してください。"));
    case NextStep::Reconnect:
      return T(QT_TRANSLATE_NOOP("Station",
                                 "USBアダプタを接続し直し、電源を入れ直して、もう一度実行して"
                                 "ください。"));
    case NextStep::CheckCableBootPower:
      return T(
          QT_TRANSLATE_NOOP("Station", "ケーブル、ブートモードスイッチ、電源を確認してください。"));
    case NextStep::CheckBootMode:
      return T(QT_TRANSLATE_NOOP("Station", "ブートモードスイッチを確認してください。"));
    case NextStep::UseQm5786:
      return T(QT_TRANSLATE_NOOP("Station", "QM5786の基板か確認してください。"));
    case NextStep::LowerBitRate:
      return T(QT_TRANSLATE_NOOP("Station",
                                 "ビットレートを下げるか (F2 設定)、回線を確認してください。"));
    case NextStep::LowerBitRatePowerCycle:
      return T(
          QT_TRANSLATE_NOOP("Station", "ビットレートを下げ (F2 設定)、電源を入れ直してください。"));
    case NextStep::CheckLine:
      return T(QT_TRANSLATE_NOOP("Station", "回線 (ノイズ、ビットレート) を確認してください。"));
    case NextStep::VerifyUnsupported:
      return T(
          QT_TRANSLATE_NOOP("Station", "ベリファイなしで実行するよう管理者に相談してください。"));
  }
  return {};
}

QString RefusalNextStep() {
  return T(QT_TRANSLATE_NOOP("Station", "MACアドレスの台帳について管理者に連絡してください。"));
}

QString LedgerNoticeText(LedgerNotice said, const std::string& words, const std::string& notice) {
  // Shared by EndKept and ServerAway, the two cases in which the result is stored on this PC and
  // sent later. EndLost must not use it, because there the local copy failed too.
  const QString kept =
      T(QT_TRANSLATE_NOOP("Station", "結果はこのPCに保存し、次回のMAC設定時に送信します。"));
  QString text;
  switch (said) {
    // The job's own notice is passed through whole and `words` is left out; the other cases ignore
    // `notice` and build their text here.
    case LedgerNotice::Other:
      return QString::fromStdString(notice);
    case LedgerNotice::ClaimRefused:
      text = T(QT_TRANSLATE_NOOP("Station", "MACアドレスを記録できません。")) + '\r' +
             T(QT_TRANSLATE_NOOP("Station", "MAC設定を中止します。"));
      break;
    case LedgerNotice::WriteNotRecorded:
      text = T(QT_TRANSLATE_NOOP("Station", "この書き込みは記録に残りません。"));
      break;
    case LedgerNotice::EndKept:
      text = T(QT_TRANSLATE_NOOP("Station", "MACアドレスの記録に失敗しました。")) + '\r' + kept;
      break;
    case LedgerNotice::ServerAway:
      text = T(QT_TRANSLATE_NOOP("Station", "MACアドレスの記録サーバーに接続できません。")) + '\r' +
             kept;
      break;
    // This text asks the operator to write down what follows, so it relies on `words` being
    // appended below the switch.
    case LedgerNotice::EndLost:
      text =
          T(QT_TRANSLATE_NOOP("Station", "MACアドレスの記録に失敗し、このPCにも保存できません。")) +
          '\r' + T(QT_TRANSLATE_NOOP("Station", "次の内容を手で記録してください。"));
      break;
  }
  // The ledger's words form the last line, and without them no empty line is left. EndKept with
  // words "x" gives three lines: the failure, where the result is kept, and "x".
  if (!words.empty()) text += '\r' + QString::fromStdString(words);
  return text;
}

// The first sentence is the same source as the one for LedgerNotice::WriteNotRecorded, so both
// share one translation entry; rewording one of them alone would split it.
QString LedgerUnrecorded(const station::LedgerNote& note) {
  return T(QT_TRANSLATE_NOOP("Station", "この書き込みは記録に残りません。")) + '\r' +
         QString::fromStdString(note.words);
}

// Here the pattern itself is not a valid regular expression, which is a fault of the settings;
// BoardNoMatch is for an ID that fails a valid pattern.
QString ProblemBadBoardPattern(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "基板 ID の形式 (board) が正規表現として正しくありません: %1"))
      .arg(value);
}

// The key and the words yes and no are what the station file contains, so a translation has to
// leave them as they are. The same holds for the other texts that name a key.
QString ProblemBadBoardRequired(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "board_required は yes か no です: %1")).arg(value);
}

// 64 digits, because 256 bits take 64 hex digits at four bits each.
QString ProblemBadSha256(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "sha256 は16進数64桁です: %1")).arg(value);
}

QString ProblemFirmwareChanged(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "プログラムファイルが変わっています: SHA-256 が指定と一致しません "
                             "(今のファイル: %1)"))
      .arg(value);
}

QString ProblemBadFullScreen(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "full_screen は yes か no です: %1")).arg(value);
}

QString ProblemBadOperatorScan(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "operator_scan は yes か no です: %1")).arg(value);
}

QString OperatorFirst() {
  return T(QT_TRANSLATE_NOOP("Station", "作業者 ID をスキャンしてください"));
}

QString OperatorIs(const QString& id) {
  return T(QT_TRANSLATE_NOOP("Station", "作業者: %1")).arg(id);
}

// Zero is accepted and turns the warning off in effect: Stock marks only a count below the limit,
// and no count from 0 up is below 0.
QString ProblemBadLowMacs(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "low_macs は0以上の整数です: %1")).arg(value);
}

// One text serves all three hook keys, so the value has to show which command is meant.
QString ProblemBadHook(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "on_pass、on_fail、on_empty はコマンドです(引用符は閉じます): %1"))
      .arg(value);
}

QString ProblemBadAuto(const QString& value) {
  return T(QT_TRANSLATE_NOOP("Station", "auto は yes か no です: %1")).arg(value);
}

// The slot fills %1 and the three strings then go in together as %2 to %4, so that a percent sign
// in the command or the reason is not taken for a marker.
QString HookNotStarted(int slot, const QString& key, const QString& command, const QString& why) {
  return T(QT_TRANSLATE_NOOP("Station", "スロット%1: %2 のコマンドを起動できません: %3 (%4)"))
      .arg(slot)
      .arg(key, command, why);
}

// Markers are filled by number, not by place: the code is %4 although it stands before the
// command, %3. Slot 3, on_pass, command "beep" and code 1 give "スロット3: on_pass
// のコマンドが終了コード1で終わりました: beep".
QString HookExited(int slot, const QString& key, const QString& command, int code) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "スロット%1: %2 のコマンドが終了コード%4で終わりました: %3"))
      .arg(slot)
      .arg(key, command)
      .arg(code);
}

// The last number is the time limit in seconds after which the command was stopped, not an exit
// code; the markers are numbered as in HookExited.
QString HookKilled(int slot, const QString& key, const QString& command, int seconds) {
  return T(QT_TRANSLATE_NOOP("Station",
                             "スロット%1: %2 のコマンドが%4秒で終わらないため止めました: %3"))
      .arg(slot)
      .arg(key, command)
      .arg(seconds);
}

// Kept apart from HookExited because a process ended by a signal has no exit code of its own, so
// the number shown is the signal's.
QString HookSignalled(int slot, const QString& key, const QString& command, int signal) {
  return T(QT_TRANSLATE_NOOP("Station", "スロット%1: %2 のコマンドがシグナル%4で終わりました: %3"))
      .arg(slot)
      .arg(key, command)
      .arg(signal);
}

QString FullScreenOptionHelp() {
  return T(QT_TRANSLATE_NOOP("Station", "ウィンドウを全画面で開く (キオスク)"));
}

}  // namespace qm::station_ui::text
