// What the operator is told about each outcome of a job step: one table, beside the texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "boot/outcome.h"
#include "feedback/feedback.h"
#include "feedback/job_report.h"
#include "ledger/ledger.h"

namespace qm {

struct OperatorMessage {
  std::string text;
  MsgKind kind;
  friend bool operator==(const OperatorMessage&, const OperatorMessage&) = default;
};

// The message box for the result: its text (after the port name, escaped, for PortUnusable,
// PortChatters, PortGone and PortRateRefused; with the device's byte as two upper-case hex digits
// and ")" where the outcome carries one) and its kind. nullopt for Done, for a cancel seen before
// the device answered (CancelledBeforeAnswer) and for the synchronisation replies that end a job
// silently (WrongSyncReply, NotReady).
std::optional<OperatorMessage> MessageFor(const Result& result, std::string_view port_name);
// The message's words for the outcome alone, as a table of outcomes shows them: without a port's
// name before them and without a device's byte (nor its brackets) after them. Empty where
// MessageFor gives none.
std::string MessageWords(Outcome outcome);

// The kind of the outcome's message box; nullopt where MessageFor gives none (the job ends
// without a step message).
std::optional<MsgKind> StepKind(Outcome outcome);

// The outcome's stable code, as records, --json and scripts carry it: "ok", "cancelled",
// "file_unreadable", "port_unusable", "port_chatter", "port_gone", "no_answer", "wrong_sync_reply",
// "not_ready", "unsupported_device", "device_select_error", "clock_mode_error",
// "bit_rate_error", "port_rate_refused", "program_state_error", "area_select_error",
// "second_area_refused", "record_error", "bad_reply", "end_failed", "verify_unsupported",
// "erase_incomplete", "verify_failed". Never renamed; a new outcome gets a new code. Both cancels
// are "cancelled", both area selections "area_select_error".
std::string_view OutcomeCode(Outcome outcome);
// The job's code: OutcomeCode of its step, "declined" for a MAC job the operator declined, or
// "ledger" for one the ledger refused.
std::string_view OutcomeCode(const JobReport& report);

// The inverse of MessageFor, for the closing text a job's record keeps: the code and the
// device's byte of the outcome whose message the text is, the text's line breaks read as
// spaces. It matches the message alone, or followed by a space and more (a second line, or
// " / " and the closing message); a message after the port's name (PortUnusable, PortGone)
// needs a name before it; the device's byte is two upper-case hex digits and ")". The job's
// done messages (kWriteDone, kMacDone) are "ok". nullopt for any other text.
std::optional<ledger::JobClose> OutcomeFromText(std::string_view text);

// The detail line beside an UnsupportedDevice message: the code the device gave and the one
// expected ("device code 0102, expected 0101", the code's bytes escaped). nullopt for any other
// outcome and when no code was read.
std::optional<std::string> RefusedDeviceDetail(Outcome outcome, std::string_view device_code);

}  // namespace qm

// The device's messages the table gives (UTF-8; "\r" is a line break).
namespace qm::text {

// Serial link: shown after the port name.
inline constexpr std::string_view kPortNotUsableSuffix = "は使用できません。";
inline constexpr std::string_view kPortGoneSuffix =
    "との接続が切れました。\rケーブルとUSBアダプタを確認してください。";
// A port (or its adapter) that does not take the bit rate the device acknowledged.
inline constexpr std::string_view kPortRateRefusedSuffix = "はこのビットレートに設定できません。";
// A port that opened but sends without pause: no device in boot mode talks unprompted.
inline constexpr std::string_view kPortChattersSuffix =
    "からデータが途切れなく届きます。\rブートモードのQM5786ではありません。ポートが違う可能性があり"
    "ます。";

// Connection and set-up
inline constexpr std::string_view kNoAnswer = "QM5786から応答がありません。";
inline constexpr std::string_view kUnsupportedDevice = "サポートしていないデバイスです。";
inline constexpr std::string_view kDeviceSelectError = "デバイス選択エラーです。";
inline constexpr std::string_view kClockModeError = "クロックモード選択エラーです。";
inline constexpr std::string_view kBitRateError = "ビットレート選択エラーです。";
inline constexpr std::string_view kProgramStateError = "書き込みモード遷移エラーです。";

// Programming
inline constexpr std::string_view kUserMatSelectError = "ユーザマット選択エラーです。";
inline constexpr std::string_view kUserBootMatSelectError = "ユーザブートマット選択エラーです。";
// The combined job: the user boot MAT not selected after the user MAT was written.
inline constexpr std::string_view kSecondAreaSelectError =
    "2番目のエリア（ユーザブートマット）の選択エラーです。\rファームウェアのみ書き込まれ、MACアドレ"
    "スは"
    "書き込まれていません。";
inline constexpr std::string_view kWriteErrorPrefix = "書き込みエラーです。(";
inline constexpr std::string_view kAbnormalReplyPrefix = "QM5786からの応答が異常です。(";
inline constexpr std::string_view kWriteFailedPrefix = "書き込みに失敗しました。(";
inline constexpr std::string_view kHexSuffix = ")";
inline constexpr std::string_view kWriteCancelled = "書き込みがキャンセルされました。";
// Verification (--verify): the area's sum checks before and after programming.
inline constexpr std::string_view kVerifyUnsupported =
    "ベリファイをサポートしていないデバイスです。";
inline constexpr std::string_view kEraseIncomplete = "消去エラーです。";
inline constexpr std::string_view kVerifyFailed = "ベリファイエラーです。";

}  // namespace qm::text
