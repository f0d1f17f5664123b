// Every text the station's windows show of their own, in one place: Japanese, the operator's
// language, as written here; other languages come from the translation the locale chooses
// (translations/qm5786station_*.ts, built with Qt's translation tools). The jobs' phases and
// messages are worded here from their events' facts, the device's messages included, and so
// are the ledger's refusal of a slot and a write slot's "not recorded" (station::LedgerNote),
// each followed by the ledger's own words (its path or server, what it said) untranslated. A
// notice the job itself tells (a record not kept) is shown as the ledger gives it.
#pragma once

#include <QString>

#include "feedback/job_events.h"
#include "feedback/outcome_advice.h"
#include "station/station.h"

namespace qm::station_ui::text {

// The main window.
QString WindowTitle();
QString SlotCaption(int slot);  // "スロット 3"
// A slot's state, its symbol first: the state is never told by colour alone.
QString StateIdle();
QString StateRunning();
QString StatePassed();
QString StatePassedVerified();  // a pass whose flash the sum checks verified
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
// The ledger's free MACs in the header; below `low` (the station file's low_macs) with a warning
// mark and words, never colour alone.
QString Stock(long long free, int low);
QString StockUnknown();
// The job and its program file in the header: "ジョブ: 書き込み  fw.mot  SHA-256 0123456789ab".
QString JobWrite(const QString& file, const QString& digest);
QString JobWriteMac(const QString& file, const QString& digest);
QString JobMac();
QString KeyLine();
QString ScanHint();
QString NoIdleSlot(const QString& boards);  // the scans refused, "F-9, F-10"
QString SettingsWhileRunning();
QString StationFileNotWritten(const QString& path, const QString& why);
// A scanned line that is no board ID (scan_board.h), the ID as shown after the reason.
QString BoardControl(const QString& shown);
QString BoardNotText(const QString& shown);
QString BoardTooLong(int max_characters, long long characters, const QString& shown);
// What the station file's rules refuse (station/board_rule.h, station/firmware_pin.h), and the
// questions and notes of the keys that could cost a board.
QString BoardNoMatch(const QString& shown);    // the ID does not match the station's pattern
QString BoardRequired();                       // a start without a board ID
QString FirmwareChanged(const QString& file);  // the pinned program file has changed
// Auto mode: keys start nothing; a board found where a board ID is required; a scan kept for
// the next board placed in the slot.
QString AutoStarts();
QString AutoScanBoard(int slot);
QString AutoPlaceBoard(int slot, const QString& board);
QString NothingReady();            // F5 with no slot ready for a new board
QString CancelQuestion(int slot);  // Esc on a running slot
QString StateDisabled();           // a slot taken out of service
// The state file (QM5786_STATION_STATE) that could not be written, and why.
QString StateFileNotWritten(const QString& path, const QString& why);
QString StateIsLink();
QString StateNotAFile();
QString StateNotOwned(const QString& place, long long uid);  // the file or its folder
QString StateFolderOpenToOthers(const QString& folder);
QString CloseWhileRunning();
QString WaitingToClose(int running);
QString NotStartedWhileClosing(const QString& boards);  // scans refused while closing
// A job's events: the status of a phase ("   書き込み中", "QM5786の応答待ち (残り12秒)"; empty
// for PhaseStatus::Keep) and the step's message ("書き込みエラーです。(11)"; "\n" line breaks;
// empty for an outcome that has none).
QString PhaseStatusText(const PhaseEvent& event);
QString StepMessage(const MessageEvent& event);
// The job's closing message when it did not finish ("書き込みが中断されました。\n電源を入れ直して
// ください。"); empty for a job that was done.
QString ClosingMessage(const MessageEvent& event);
// What the operator does next (feedback/outcome_advice.h), one sentence; empty for None.
QString NextStepText(NextStep step);
// What the operator does next about a slot the ledger refused.
QString RefusalNextStep();
// The ledger's refusal of a slot in the operator's words alone
// ("指定されたMACアドレスの記録を開けません。\rMAC設定を中止します。" by the note's reason): the
// ledger's own words are for the engineer, not the tile. Why a write slot runs unrecorded ("この
// 書き込みは記録に残りません。"), followed by "\r" and the ledger's own words as they are.
QString LedgerRefusal(const station::LedgerNote& note);
// F7's question before a rework of a board that passed, on its own MAC.
QString ReworkQuestion(int slot, const QString& board);
QString LedgerUnrecorded(const station::LedgerNote& note);
// A ledger notice the job told (its `said`, then "\r" and the ledger's own words when there are
// any); `notice` as it is for LedgerNotice::Other.
QString LedgerNoticeText(LedgerNotice said, const std::string& words, const std::string& notice);
// qm5786station's command line.
QString ProgramAbout();
QString StationOptionHelp();
QString LedgerOptionHelp();
QString FullScreenOptionHelp();
QString NoStationPath();  // neither --station nor a home folder

// The settings dialog.
QString SettingsTitle();
QString SlotCountLabel();  // the number of slots, with its mnemonic
// Slot 1 to 16's port: slots 1 to 9 with the digit as mnemonic, 10 to 16 naming Ctrl+0 to 6.
QString SlotPortLabel(int slot);
QString AssignPortsButton();  // fills the slots with the present ports in their list's order
QString PortsGroup();
QString JobGroup();
QString WriteJobChoice();
QString WriteMacJobChoice();
QString MacJobChoice();
QString MacJobNote();  // what the MAC job writes
QString FileLabel();
QString BrowseButton();
QString BrowseTitle();
QString ProgramFileFilter();  // the browse window's filter: program files, then every file
QString LineGroup();
QString BitRateLabel();
QString FastChoice();
QString WaitLabel();
QString OkButton();
QString CancelButton();
QString ProblemsHeading();  // above the reasons the settings cannot be used

// Why settings cannot be used, one sentence each (slot and other are 1-based slot numbers,
// value the value at fault as given).
QString ProblemUnreadable(const QString& value);
QString ProblemBadLine(const QString& value);
QString ProblemNoSlots();
QString ProblemTooManySlots(int max_slots);
QString ProblemEmptyPort(int slot);
QString ProblemDuplicatePort(int slot, int other);
QString ProblemBadJob(const QString& value);
QString ProblemNoFile();
QString ProblemMissingFile(const QString& value);
QString ProblemBadBitRate(const QString& value);
QString ProblemBadFast(const QString& value);
QString ProblemBadVerify(const QString& value);
QString ProblemBadWait(const QString& value, int max_seconds);
QString ProblemBadBoardPattern(const QString& value);
QString ProblemBadBoardRequired(const QString& value);
QString ProblemBadSha256(const QString& value);
QString ProblemFirmwareChanged(const QString& value);  // value: the file's digest now
QString ProblemBadFullScreen(const QString& value);
QString ProblemBadOperatorScan(const QString& value);
// The shift's operator: the note before the first scan (nothing starts), and after it.
QString OperatorFirst();
QString OperatorIs(const QString& id);
QString ProblemBadLowMacs(const QString& value);
QString ProblemBadHook(const QString& value);
QString ProblemBadAuto(const QString& value);

// A hook of the station file's that did not end well, for the standard error: the slot, the
// hook's key (on_pass, on_fail, on_empty) and its command as the file writes it.
QString HookNotStarted(int slot, const QString& key, const QString& command, const QString& why);
QString HookExited(int slot, const QString& key, const QString& command, int code);
QString HookKilled(int slot, const QString& key, const QString& command, int seconds);
QString HookSignalled(int slot, const QString& key, const QString& command, int signal);

}  // namespace qm::station_ui::text
