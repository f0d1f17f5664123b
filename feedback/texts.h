// Every operator-facing text of the tool, in one place (UTF-8). "\r" is a line break.
#pragma once

#include <string_view>

#include "qm_version.h"

namespace qm::text {

// Main window and dialogs
inline constexpr std::string_view kCaption = "QM5786 Flash Writer ver." QM_CAPTION_VERSION;
inline constexpr std::string_view kAboutNotice = "Flash writer for QM5786 devices.";
inline constexpr std::string_view kPortDialogCaption = "ポート選択";
inline constexpr std::string_view kOkCaption = "OK";
inline constexpr std::string_view kCancelCaption = "キャンセル";
inline constexpr std::string_view kCancelButton = "Cancel";  // the main window's, during a write
// In menu captions "&" marks the letter after it as the access key. The six menus use F, S, M, Q,
// P and A, so a new menu needs another letter.
inline constexpr std::string_view kMenuFile = "File(&F)";
inline constexpr std::string_view kMenuSend = "Send(&S)";
inline constexpr std::string_view kMenuMac = "Mac(&M)";
inline constexpr std::string_view kMenuQuit = "Quit(&Q)";
inline constexpr std::string_view kMenuPort = "Port(&P)";
inline constexpr std::string_view kMenuAbout = "About(&A)";
// Message box titles, by kind.
inline constexpr std::string_view kWarningTitle = "Warning";
inline constexpr std::string_view kErrorTitle = "Error";
inline constexpr std::string_view kInformationTitle = "Information";
inline constexpr std::string_view kConfirmTitle = "Confirm";
// A whole sentence that stands alone, unlike kPortNotUsableSuffix, which needs the port's name in
// front.
inline constexpr std::string_view kPortUnusable = "この通信ポートは使用できません。";
inline constexpr std::string_view kOpenDialogTitle = "書き込みファイル名";
// Pairs of label and pattern, all split by "|", with ";" between the patterns of one pair. There
// are five pairs here; an odd number of parts would shift labels into the place of patterns.
inline constexpr std::string_view kOpenDialogFilter =
    "Object files (*.mot, *.s, *.bin)|*.mot; *.s; *.bin|MOT files (*.mot)|*.MOT|S files "
    "(*.s)|*.S|BIN files (*.bin)|*.BIN|Show All files (*.*)|*.*";
inline constexpr std::string_view kMacCaption = "MAC address";
// The fixed first three bytes of the address; the operator supplies the other three. kCliMacHelp
// and kCliMacValueHelp spell out the same prefix, so a change here has to be made there too.
inline constexpr std::string_view kMacPrefixLabel = "AA:5C:2E:";
inline constexpr std::string_view kMacInvalid = "Not Valid Character for MAC";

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
inline constexpr std::string_view kPreparing = "初期化準備中";
// While synchronisation waits for a board: prefix, the whole seconds left, suffix.
inline constexpr std::string_view kWaitingPrefix = "QM5786の応答待ち (残り";
// Closes the bracket that kWaitingPrefix opens; with 12 seconds left the whole reads "QM5786の応答待ち
// (残り12秒)".
inline constexpr std::string_view kWaitingSuffix = "秒)";
inline constexpr std::string_view kNoAnswer = "QM5786から応答がありません。";
// Says nothing about which device answered; RefusedDeviceDetail gives the code that was read and
// the one expected.
inline constexpr std::string_view kUnsupportedDevice = "サポートしていないデバイスです。";
inline constexpr std::string_view kDeviceSelectError = "デバイス選択エラーです。";
inline constexpr std::string_view kClockModeError = "クロックモード選択エラーです。";
inline constexpr std::string_view kBitRateError = "ビットレート選択エラーです。";
inline constexpr std::string_view kProgramStateError = "書き込みモード遷移エラーです。";

// Programming
inline constexpr std::string_view kWriting = "   書き込み中";
inline constexpr std::string_view kUserMatSelectError = "ユーザマット選択エラーです。";
inline constexpr std::string_view kUserBootMatSelectError = "ユーザブートマット選択エラーです。";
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

// Write job
inline constexpr std::string_view kReadingFile = "ファイル読み込み中";
// Also the first line above the ELF and empty image explanations, so it has to stay true for a
// file that was read but refused.
inline constexpr std::string_view kFileLoadFailed = "プログラムファイル読み込みに失敗しました。";
// The program file's format, as the status shows it after kReadingFile, between " (" and ")".
inline constexpr std::string_view kFormatSRecord = "S-record";
inline constexpr std::string_view kFormatIntelHex = "Intel HEX";
inline constexpr std::string_view kFormatBinary = "raw binary";
// With its leading space and kFormatClose it wraps the format's name: "ファイル読み込み中 (Intel HEX)".
inline constexpr std::string_view kFormatOpen = " (";
inline constexpr std::string_view kFormatClose = ")";
// The line after kFileLoadFailed for an ELF executable.
inline constexpr std::string_view kElfRefused =
    "ELF形式のファイルは書き込めません。objcopy -O srec などで .mot に変換してください。";
// The line after kFileLoadFailed when qm5786cli refuses an empty image.
inline constexpr std::string_view kEmptyImageRefused =
    "the image is empty: the job would only erase the flash; --allow-empty does that";
inline constexpr std::string_view kWriteDone = "書き込みが終了しました。";
// Tells the operator to switch the device's power off and on, which sets it apart from the plain
// cancel message above.
inline constexpr std::string_view kWriteAborted =
    "書き込みが中断されました。\r電源を入れ直してください。";

// MAC job
inline constexpr std::string_view kMacConfirm =
    "この処理を実行するとユーザプログラムは消去されます。\r\nQM5786のUSBポートからMAC設定はできませ"
    "ん。";
inline constexpr std::string_view kMacPreparing = "MAC設定準備中";
inline constexpr std::string_view kMacDone = "MAC設定が終了しました。";
inline constexpr std::string_view kMacAborted =
    "MAC設定が中断されました。\r電源を入れ直してください。";

// MAC ledger, in the window: asked before the MAC job's confirmation when the typed MAC
// already went out or may have (then "\r" and the ledger's when and where).
inline constexpr std::string_view kMacAlreadyUsed =
    "このMACアドレスは既に使用されています。\r書き込んでもよろしいですか？";
// The three questions follow the ledger's states: used, reserved by another job, and possibly
// written. Each ends by asking whether to write all the same, so the answer has the same meaning
// in all three.
inline constexpr std::string_view kMacAlreadyReserved =
    "このMACアドレスは他の書き込みで予約されています。\r書き込んでもよろしいですか？";
inline constexpr std::string_view kMacPossiblyWritten =
    "このMACアドレスは書き込み済みの可能性があります (possibly written)。\r"
    "書き込んでもよろしいですか？";
inline constexpr std::string_view kMacUsedAtPrefix = "使用日時: ";  // then the time (UTC)
inline constexpr std::string_view kMacUsedOnPrefix = "ポート: ";    // then port and host
// Promises two things, that the result is kept on this PC and that it is sent at the next MAC job;
// the wording has to change if either does.
inline constexpr std::string_view kLedgerServerAway =
    "MACアドレスの記録サーバーに接続できません。\r結果はこのPCに保存し、次回のMAC設定時に送信します"
    "。";
// The record failed but the local copy was saved, so the operator has nothing to do.
inline constexpr std::string_view kLedgerEndKept =
    "MACアドレスの記録に失敗しました。\r結果はこのPCに保存し、次回のMAC設定時に送信します。";
// Both the record and the local copy failed. The last sentence asks for "the following" to be
// written down by hand, so the job's details have to come after this text.
inline constexpr std::string_view kLedgerEndLost =
    "MACアドレスの記録に失敗し、このPCにも保存できません。\r次の内容を手で記録してください。";
// A MAC job the ledger cannot take (then "\r", the ledger, ": " and why): nothing is sent.
inline constexpr std::string_view kMacLedgerClaimRefused =
    "MACアドレスを記録できません。\rMAC設定を中止します。";
// A write job the ledger cannot record (then "\r", the ledger, ": " and why): the job runs, or
// ran, all the same.
inline constexpr std::string_view kWriteNotRecorded = "この書き込みは記録に残りません。";

// Command line (qm5786cli): its own texts, usage and help, in English like the menu captions;
// the device's messages above reach it through the operator feedback.
inline constexpr std::string_view kConfirmPrompt = "OK? [y/N] ";         // after a confirmation
inline constexpr std::string_view kCannotWritePrefix = "cannot write ";  // then the file name
inline constexpr std::string_view kMacNeedsConfirmation =
    "qm5786cli: the MAC job erases the user program; confirm on a terminal or pass --yes";
inline constexpr std::string_view kCliName = "qm5786cli";  // before each of its own messages
inline constexpr std::string_view kCliAbout =
    "Writes firmware and the MAC address into QM5786 devices in boot mode over a serial port.";
inline constexpr std::string_view kCliExitStatus =
    "Exit status: 0 done, 1 failed or cancelled, 2 usage error, 3 done but not recorded in the "
    "MAC ledger.";
inline constexpr std::string_view kCliImageHelp =
    "Load a program file as the write job does and print the number of image bytes and the "
    "format read";
inline constexpr std::string_view kCliFileHelp =
    "Program file, by its name (any case): .mot .s .srec .s19 .s28 .s37 as Motorola S-records, "
    ".hex .ihex .ihx as Intel HEX, any other name as a raw binary image; an ELF file is refused";
inline constexpr std::string_view kCliAllowEmptyHelp =
    "Accept an empty image (the write job then only erases the flash)";
inline constexpr std::string_view kCliOutputHelp = "Also write the image bytes to OUT";
inline constexpr std::string_view kCliPortsHelp =
    "List the serial ports that can be opened right now, virtual devices included";
inline constexpr std::string_view kCliPortsLongHelp =
    "Each port with what it is (maker, model, USB IDs, serial number, driver) and its stable name";
inline constexpr std::string_view kCliPortsJsonHelp = "The same as a JSON array on stdout";
inline constexpr std::string_view kCliWriteHelp =
    "Program FILE into the device's user MAT; Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT) cancels. Every "
    "job (write or mac) first erases the whole flash, both areas: a write after mac removes the "
    "MAC, a mac after write removes the program";
inline constexpr std::string_view kCliPortHelp =
    "The device's serial port; repeat for several devices, one job per port, all at once";
inline constexpr std::string_view kCliPortRepeated = ": port named more than once";
// "<name> and <name> name the same device: a port given twice" (a link and its target).
inline constexpr std::string_view kCliPortAnd = " and ";
inline constexpr std::string_view kCliPortSameDevice = " name the same device: a port given twice";
inline constexpr std::string_view kCliTooManyPorts = "too many ports; at most ";
// Followed by the accepted rates, "9600, 19200, ..., 500000, auto", kCliBitRateAutoHelp and
// the default.
inline constexpr std::string_view kCliBitRateHelp =
    "The line's bit rate after the set-up (which runs at 9600); given once it applies to every "
    "port, given once per --port it pairs with them in order. Accepted: ";
inline constexpr std::string_view kCliBitRateAuto = "auto";
inline constexpr std::string_view kCliBitRateAutoHelp =
    "; auto: the fastest that the port and the device take, tried from the fastest down";
// One port with --bitrate auto, after the job: prefix, the rate it ran at, suffix.
inline constexpr std::string_view kCliAutoBitRatePrefix = "bit rate: ";
inline constexpr std::string_view kCliAutoBitRateSuffix = " bit/s (auto)";
inline constexpr std::string_view kCliFastHelp =
    "Wait for each reply only as long as its shape needs (the device must answer each command in "
    "one burst); the same bytes and decisions";
inline constexpr std::string_view kCliVerifyHelp =
    "Check the flash with the device's sum check after the erase and after the last record (a "
    "device without it ends the job before anything is written)";
// After a verified job's outcome in the summary.
inline constexpr std::string_view kCliVerified = " (verified)";
inline constexpr std::string_view kCliWaitHelp =
    "Keep sending the synchronisation byte, one a second, until the board answers or SECONDS "
    "have passed, 1 to 3600 (for a board seated after the job started); without it the job gives "
    "up after 31 bytes";
// The detail line after "サポートしていないデバイスです。": prefix, the device's code, this, the
// code expected.
inline constexpr std::string_view kCliDeviceCodePrefix = "device code ";
inline constexpr std::string_view kCliDeviceCodeExpected = ", expected ";
// The reason line after "サポートしていないデバイスです。" when the inquiry reply was too short to
// hold a device code: nothing came, or "<n> of 8 bytes came (<the bytes in hex>)".
inline constexpr std::string_view kCliInquiryNoReply = "no reply to the device inquiry";
inline constexpr std::string_view kCliInquiryCutShort = "the inquiry reply is cut short: ";
inline constexpr std::string_view kCliInquiryBytesCame = " bytes came (";
// The reason line after kFileLoadFailed: "line <n>: " (when the fault has a line), then what
// is wrong.
inline constexpr std::string_view kCliReasonLine = "line ";
inline constexpr std::string_view kFileNotOpened =
    "the file does not open (missing, not a regular file, or not readable)";
inline constexpr std::string_view kFileReadError = "the file could not be read to its end";
inline constexpr std::string_view kFileTooLarge = "larger than the flash (524,288 bytes)";
inline constexpr std::string_view kFileNotARecord = "not a record";
inline constexpr std::string_view kFileUnknownType = "a record type that is not known";
inline constexpr std::string_view kFileCutShort = "the line ends inside the record";
inline constexpr std::string_view kFileNotHex = "a character that is not a hex digit";
inline constexpr std::string_view kFileOddDigits = "an odd number of hex digits";
inline constexpr std::string_view kFileTooLong = "longer than any record";
inline constexpr std::string_view kFileBadCount = "the byte count does not fit the record";
inline constexpr std::string_view kFileBadChecksum = "checksum error";
inline constexpr std::string_view kFileBeyondImage = "data outside the flash (0 to 0x7FFFF)";
inline constexpr std::string_view kFileNoEndRecord = "no end record";
inline constexpr std::string_view kFileNoData = "no data byte";
inline constexpr std::string_view kCliBitRateRefused = " is not an accepted bit rate; accepted: ";
inline constexpr std::string_view kCliBitRateCount =
    "--bitrate: give it once for every port or once per --port";
inline constexpr std::string_view kCliJsonHelp =
    "Also write each event (start, device, status, progress, message, result) as a line of JSON "
    "on standard output";
inline constexpr std::string_view kCliMacHelp =
    "Write the user-boot image with the MAC address AA:5C:2E:XX:XX:XX (first erases the whole "
    "flash, the user program too)";
inline constexpr std::string_view kCliMacValueHelp =
    "The last three bytes, one or two hex digits each (12:34:56), or as pasted into the window "
    "(123456, 12-34-56, AA:5C:2E:12:34:56, AA5C2E123456); one MAC per port, in the ports' order";
inline constexpr std::string_view kCliOneMacPerPort = "give one MAC per port, in the ports' order";
inline constexpr std::string_view kCliMacRepeatedSuffix = " is given for more than one port";
inline constexpr std::string_view kCliYesHelp = "Confirm the erasure without asking (for scripts)";
// The MAC ledger's own texts (qm5786cli; the ledger's refusals in both front ends' logs).
inline constexpr std::string_view kLedgerNotInBuild =
    "qm5786cli: the MAC ledger is not in this build";
inline constexpr std::string_view kLedgerCannotOpen = "cannot open the MAC ledger ";  // then path
inline constexpr std::string_view kLedgerNoLedgerHint = " (--no-ledger runs the job without it)";
inline constexpr std::string_view kLedgerStorageError = "the MAC ledger failed: ";
inline constexpr std::string_view kLedgerUnknownJob = "the ledger holds no job number ";
inline constexpr std::string_view kLedgerNewerSchema =
    "the MAC ledger was written by a newer version of this program; it is left unchanged";
inline constexpr std::string_view kLedgerBadRange = "the range's first suffix is above its last";
inline constexpr std::string_view kLedgerRangeDrops =
    " would leave the range although it is not free; a range never drops such an entry";
inline constexpr std::string_view kLedgerNoRange =
    "the MAC ledger has no range; set one with: qm5786cli ledger init --range "
    "XX:XX:XX-XX:XX:XX";
inline constexpr std::string_view kLedgerExhausted =
    "no free MAC address left in the ledger's range (ledger init --range with a larger range "
    "adds more)";
// A round of MAC jobs with fewer free MACs than jobs: "only N free MAC address(es) left in the
// ledger's range for M ports: the first N in port order got one (...)"
inline constexpr std::string_view kLedgerFewerFree = "only ";
inline constexpr std::string_view kLedgerFewerFreeOne = " free MAC address left";
inline constexpr std::string_view kLedgerFewerFreeMany = " free MAC addresses left";
inline constexpr std::string_view kLedgerFewerFreeFor = " in the ledger's range for ";
inline constexpr std::string_view kLedgerFewerFreeFirst = " ports: the first ";
inline constexpr std::string_view kLedgerFewerFreeTail =
    " in port order got one (ledger init --range with a larger range adds more)";
inline constexpr std::string_view kLedgerAlreadyUsed =
    " is already used; --allow-duplicate writes it again (re-flashing the same device)";
inline constexpr std::string_view kLedgerPossiblyWritten =
    " is possibly written (a job failed after its first record went out); --allow-duplicate "
    "writes it again (re-flashing the same device)";
inline constexpr std::string_view kLedgerMissing = "no ledger at ";  // then the path
inline constexpr std::string_view kLedgerMissingTail = "; ledger init makes one";
// A ledger file or folder that is not this user's own (after the path and ": ").
inline constexpr std::string_view kLedgerFileIsLink =
    "a symbolic link; the ledger and its spool are opened only as the files themselves";
inline constexpr std::string_view kLedgerFileNotAFile = "not a file";
inline constexpr std::string_view kLedgerFolderNotAFolder = "not a folder";
inline constexpr std::string_view kLedgerFolderIsLink =
    "a symbolic link; the ledger's folder must be a folder of its own";
inline constexpr std::string_view kLedgerNotOwned = "owned by another user (uid ";  // then ")"
inline constexpr std::string_view kLedgerFileOpenToOthers =
    "writable by others; chmod go-w closes it";
inline constexpr std::string_view kLedgerFolderOpenToOthers = "open to others; chmod 700 closes it";
inline constexpr std::string_view kLedgerAlreadyReserved =
    " is reserved by another job; if that job is gone, qm5786cli ledger release --force frees it";
inline constexpr std::string_view kLedgerNotInLedger = " is not in the MAC ledger";
inline constexpr std::string_view kLedgerStillFree =
    " is free: no job of this ledger holds it, so it is not marked used";
inline constexpr std::string_view kLedgerStillUsed =
    " is used: it is in a device, so it stays used";
inline constexpr std::string_view kLedgerStillReserved =
    " is reserved: its job may still be running, or its end may wait in that station's spool "
    "(qm5786cli ledger sync there sends it); if the job is gone, qm5786cli ledger release "
    "--force frees it";
inline constexpr std::string_view kLedgerSpanNotFree =
    "the ledger's list of free suffixes names one that is not free";
inline constexpr std::string_view kLedgerDamaged =
    "the file is damaged and is not used; restore it from a backup (integrity check: ";  // then
                                                                                         // ")"
inline constexpr std::string_view kLedgerFinishFailed =
    "the MAC ledger did not record how the "
    "job ended: ";
// A ledger on a server (postgresql://): reaching it, credentials, and the spool.
inline constexpr std::string_view kLedgerPgNotInBuild =
    "qm5786cli: the PostgreSQL MAC ledger (postgresql://) is not in this build";
inline constexpr std::string_view kLedgerNoLibpq =
    "qm5786cli: the PostgreSQL MAC ledger (postgresql://) needs libpq, which cannot be "
    "loaded: ";  // then the system loader's words
inline constexpr std::string_view kLedgerUnreachable = "cannot reach the MAC ledger's server ";
inline constexpr std::string_view kLedgerUrlPassword =
    "the ledger URL holds a password; keep it in ~/.pgpass, PGPASSWORD or a service file "
    "instead";
inline constexpr std::string_view kLedgerPasswordHint =
    " (the password comes from ~/.pgpass, PGPASSWORD or a service file)";
inline constexpr std::string_view kLedgerUrlUnreadable =
    "the ledger URL cannot be read as a PostgreSQL URL";
// Why a URL libpq reads is not used (after kLedgerUrlUnreadable); the URL is not shown.
inline constexpr std::string_view kLedgerUrlFragment =
    ": it holds a '#' (a PostgreSQL URL has no fragment)";
inline constexpr std::string_view kLedgerUrlUserName =
    ": its user name holds ? & = / # or a control character";
inline constexpr std::string_view kLedgerUrlHost =
    ": a host holds ? & = @ # or a control character";
inline constexpr std::string_view kLedgerUrlPort =
    ": a port is not a number from 1 to 65535, or the ports do not match the hosts";
inline constexpr std::string_view kLedgerUrlDatabase =
    ": its database name holds ? & = @ / : # or a control character";
inline constexpr std::string_view kLedgerUrlParameter = ": the value of ";  // then the keyword
inline constexpr std::string_view kLedgerUrlParameterTail = " holds ? & # or a control character";
inline constexpr std::string_view kLedgerLoginRefused =
    "the server refused the login (the password comes from ~/.pgpass, PGPASSWORD or a service "
    "file): ";  // then libpq's words
inline constexpr std::string_view kLedgerNoAnswer = "no answer from the server within ";  // N
inline constexpr std::string_view kLedgerNoAnswerUnit = " s";
inline constexpr std::string_view kLedgerCallStopped = "stopped while waiting for the server";
inline constexpr std::string_view kLedgerLockHeld =
    "another session held the MAC ledger locked past the lock time-out of ";  // N
inline constexpr std::string_view kLedgerLockHeldTail =
    " s (pg_locks on the server shows which session holds it)";
inline constexpr std::string_view kLedgerSpooled =
    "the MAC ledger's server went away during the job; how it ended is kept in ";  // then path
inline constexpr std::string_view kLedgerSpooledTail =
    " and goes to the ledger with qm5786cli ledger sync, or at the start of the next MAC job";
inline constexpr std::string_view kCliEndNotRecorded = " (not recorded in the MAC ledger)";
inline constexpr std::string_view kLedgerEndKeptIn = "; it is kept in ";  // then the spool
inline constexpr std::string_view kLedgerNoHome = "neither XDG_DATA_HOME nor HOME is set";
inline constexpr std::string_view kLedgerNoSpoolPlace =
    "no place for the spool (neither XDG_DATA_HOME nor HOME is set)";
inline constexpr std::string_view kLedgerRecordByHand =
    "; record this job's end by hand: ";  // then MAC, job number and outcome
// After the end to record by hand of a MAC job: the command that records it once the ledger
// can be written again, with the MAC's last three bytes after it. A MAC that may be in the
// device is marked used; one the job sent nothing of is given back.
inline constexpr std::string_view kLedgerByHandWhen = "; once the ledger can be written again: ";
inline constexpr std::string_view kLedgerByHandMarkUsed = "qm5786cli ledger mark-used ";
inline constexpr std::string_view kLedgerByHandMarkUsedTail = " --reason TEXT";
inline constexpr std::string_view kLedgerByHandRelease = "qm5786cli ledger release --force ";
inline constexpr std::string_view kLedgerSyncSent = "sent to the MAC ledger: ";  // then a count
inline constexpr std::string_view kLedgerSyncLeft = "still kept in ";  // then the spool and count
inline constexpr std::string_view kCliLedgerSyncHelp =
    "Send the job ends this station kept while the ledger could not take them";
inline constexpr std::string_view kCliLedgerCheckHelp =
    "Read the whole ledger for damage (exit status 1 when it is damaged)";
inline constexpr std::string_view kLedgerCheckOk = "ledger check: ok";
// ledger serve (cli/line_server.h).
inline constexpr std::string_view kCliLedgerServeHelp =
    "Serve the line's figures over HTTP from the ledger, read only, until Ctrl+C";
inline constexpr std::string_view kCliLedgerListenHelp =
    "Address and port to listen on (default 127.0.0.1:8786; port 0: any free one)";
inline constexpr std::string_view kCliLedgerTokenFileHelp =
    "File of this user's own, closed to others, whose first line is the token every request "
    "must bring (Authorization: Bearer); needed to listen beyond this computer";
inline constexpr std::string_view kCliListenInvalid = "--listen: ADDRESS:PORT, e.g. 127.0.0.1:8786";
inline constexpr std::string_view kCliListenNeedsToken =
    "--listen beyond this computer needs --token-file";
inline constexpr std::string_view kCliTokenFileRefused = "--token-file ";  // then the path, why
inline constexpr std::string_view kCliServeNotBuilt = "ledger serve: not in this build";
// The server module (qm5786serve) could not be opened; then the system loader's words.
inline constexpr std::string_view kCliServeNotLoaded =
    "ledger serve: its server cannot be loaded: ";
inline constexpr std::string_view kLedgerCheckDamaged = "ledger check: damaged: ";  // then why
inline constexpr std::string_view kLedgerWhen = "on ";  // then the port, " at " host ...
inline constexpr std::string_view kLedgerStatsHeader = "range: ";
inline constexpr std::string_view kLedgerNoRangeYet = "none";
inline constexpr std::string_view kLedgerListHeader =
    "suffix,state,port,host,user,started,ended,outcome";
inline constexpr std::string_view kCliLedgerHelp =
    "The MAC ledger: the range of MAC addresses to give out and what became of each";
inline constexpr std::string_view kCliLedgerFileHelp =
    "The ledger: a file, or postgresql://USER@HOST[:PORT]/DB; when absent, $QM5786_LEDGER, else "
    "the ledger line of $XDG_CONFIG_HOME/qm5786/config, else $XDG_DATA_HOME/qm5786/ledger.sqlite";
inline constexpr std::string_view kCliLedgerInitHelp =
    "Create the ledger or set its range (grows it; drops only free suffixes)";
inline constexpr std::string_view kCliLedgerRangeHelp =
    "The suffixes to give out, both included, e.g. 12:00:00-12:0F:FF";
inline constexpr std::string_view kCliLedgerListHelp =
    "List every MAC address a job has taken or recorded";
inline constexpr std::string_view kCliLedgerCsvHelp = "As comma-separated values with a header";
inline constexpr std::string_view kCliLedgerStatsHelp =
    "Count the free, reserved, used and possibly written MAC addresses";
inline constexpr std::string_view kCliLedgerReleaseHelp =
    "Free a reserved or possibly written MAC address (the operator's word); a used one stays";
inline constexpr std::string_view kCliLedgerForceHelp =
    "Free a reserved MAC address too, although its job may still be running";
inline constexpr std::string_view kCliLedgerMarkUsedHelp =
    "Mark a reserved or possibly written MAC address used, on the operator's word that it is in "
    "a device (a job whose end the ledger and the spool did not take); the reason is recorded";
inline constexpr std::string_view kCliLedgerReasonHelp =
    "Why it is marked used, kept as the record's text (e.g. the board and who checked it)";
inline constexpr std::string_view kCliLedgerSuffixHelp =
    "The last three bytes of the MAC address, one or two hex digits each";
inline constexpr std::string_view kLedgerJobsHeader =
    "job,kind,board,mac,file,bytes,sha256,port,stable_port,bit_rate,host,user,tool_version,"
    "started,ended,outcome,device_byte,text";
inline constexpr std::string_view kCliLedgerJobsHelp =
    "List the jobs, write and MAC, in the order they started";
inline constexpr std::string_view kCliLedgerBoardHelp =
    "Show one board's whole history: every job, its MAC, its firmware's digest and outcome";
inline constexpr std::string_view kCliLedgerBoardIdHelp = "The board's ID as it was given";
inline constexpr std::string_view kCliLedgerJobsBoardHelp = "Only the jobs of this board";
inline constexpr std::string_view kCliLedgerJobsPortHelp =
    "Only the jobs on this port (its name or its stable name)";
inline constexpr std::string_view kCliLedgerSinceHelp =
    "Only the jobs started at or after this time (UTC, 2026-12-15T14:03:07Z) or day (2026-12-15)";
inline constexpr std::string_view kCliLedgerOutcomeHelp =
    "Only the jobs that ended with this outcome code (ok, no_answer, record_error, ...)";
inline constexpr std::string_view kCliLedgerJobsCsvHelp =
    "Every column as comma-separated values with a header";
inline constexpr std::string_view kCliLedgerJsonHelp =
    "Every column as a JSON array of objects named as the CSV header";
inline constexpr std::string_view kCliSinceInvalid =
    "--since takes UTC as 2026-12-15T14:03:07Z or a day as 2026-12-15";
inline constexpr std::string_view kCliOutcomeUnknown =
    "--outcome: no such outcome code; the codes are: ";  // then the codes, ", " between
// The jobs table's columns (ledger jobs, ledger board): job, started, kind, board, the MAC's
// last three bytes, outcome code with the device's byte in brackets.
inline constexpr std::string_view kLedgerJobsTableHeader[] = {"job",   "started", "kind",
                                                              "board", "suffix",  "outcome"};
// ledger board's table: job, started, kind, the MAC, the firmware's file and the first 12 hex
// digits of its SHA-256, outcome as in the jobs table.
inline constexpr std::string_view kLedgerBoardTableHeader[] = {"job",  "started", "kind",   "mac",
                                                               "file", "sha256",  "outcome"};
// The per-day table after ledger stats' counts.
inline constexpr std::string_view kLedgerDailyHeader[] = {"day", "station", "jobs",
                                                          "first-pass yield"};
inline constexpr std::string_view kCliNextHelp =
    "Take the lowest free MAC address of the ledger (each port its own)";
inline constexpr std::string_view kCliNoLedgerHelp = "Record nothing in the MAC ledger";
inline constexpr std::string_view kCliWriteNoLedgerHelp = "Record nothing in the ledger";
// A write job the ledger cannot record, after "warning: " (then the ledger, ": " and why).
inline constexpr std::string_view kCliWriteNotRecorded =
    "this write job is not recorded in the ledger: ";
inline constexpr std::string_view kCliBoardHelp =
    "The board's ID as its label or a scanner gives it (up to 64 characters), kept with the job "
    "in the ledger; once, or once per --port in the ports' order";
inline constexpr std::string_view kCliBoardCount =
    "--board: give it once per --port, in the ports' order";
inline constexpr std::string_view kCliBoardEmpty = "--board: must not be empty";
inline constexpr std::string_view kCliBoardTooLong = "--board: more than 64 characters: ";
inline constexpr std::string_view kCliBoardControl = "--board: a control character in ";
inline constexpr std::string_view kCliBoardNotText = "--board: not UTF-8 text: ";
inline constexpr std::string_view kCliAllowDuplicateHelp =
    "Write a MAC address the ledger holds as used or possibly written (re-flashing the same "
    "device)";
inline constexpr std::string_view kCliLedgerAndNoLedger = "--ledger excludes --no-ledger";
// Where the ledger is (--ledger, else QM5786_LEDGER, else the settings file's `ledger` line):
// the faults of the environment and the settings file, and in the window the refusal of a MAC
// job whose ledger cannot be opened (then "\r", the location, ": " and why) or whose settings
// are at fault (then "\r" and the fault).
inline constexpr std::string_view kLedgerConfigUnreadable =
    "cannot read the settings file ";  // then the path, ": " and why
inline constexpr std::string_view kLedgerConfigNotAFile = "not a file";
inline constexpr std::string_view kLedgerConfigNoEquals =
    ": the ledger line has no '=' (ledger = FILE or URL)";  // after "FILE:LINE"
inline constexpr std::string_view kLedgerConfigNoValue =
    ": the ledger line names no ledger";  // after "FILE:LINE"
inline constexpr std::string_view kLedgerConfigUnknownKey =
    ": unknown setting (the settings are ledger, bitrate and fast): ";  // after "FILE:LINE",
                                                                        // then the key
// A `bitrate` or `fast` line without '=' or without a value: "FILE:LINE", this, the key, the
// second part.
inline constexpr std::string_view kSettingsLineThe = ": the ";
inline constexpr std::string_view kSettingsNoEquals = " line has no '=' (KEY = VALUE)";
inline constexpr std::string_view kSettingsNoValue = " line has no value";
// The job settings' values: after "FILE:LINE", then the value given.
// The accepted rates (wire::BitRateList) and kSettingsBadBitRateNot follow.
inline constexpr std::string_view kSettingsBadBitRate = ": bitrate is one of ";
inline constexpr std::string_view kSettingsBadBitRateNot = ", not ";
inline constexpr std::string_view kSettingsBadFast = ": fast is yes or no, not ";
inline constexpr std::string_view kLedgerConfigByteOrderMark =
    ": a byte-order mark; save the file as UTF-8 without one";  // after "FILE:1"
inline constexpr std::string_view kLedgerConfigComment =
    ": a comment after the value; comments go on lines of their own";  // after "FILE:LINE"
inline constexpr std::string_view kLedgerNotAbsolute =
    ": not an absolute path or a postgresql:// URL: ";  // after where, then the value
inline constexpr std::string_view kLedgerNotALocation =
    ": reads as a connection string or a URL that is not postgresql://, and is not shown (it "
    "may hold a password); name ";  // after where, then one of the two below
// --ledger takes a relative path; QM5786_LEDGER and the settings file only an absolute one.
inline constexpr std::string_view kLedgerNotALocationGiven =
    "a file (./NAME for a relative one) or postgresql://USER@HOST[:PORT]/DB";
inline constexpr std::string_view kLedgerNotALocationAbsolute =
    "a file by its absolute path or postgresql://USER@HOST[:PORT]/DB";
inline constexpr std::string_view kLedgerEnvironmentEmpty =
    "QM5786_LEDGER is set but empty; unset it or name a ledger";
inline constexpr std::string_view kLedgerConfigNone =
    ": ledger = none: this station keeps no MAC ledger; --ledger names one";  // after FILE:LINE
inline constexpr std::string_view kMacLedgerRefused =
    "指定されたMACアドレスの記録を開けません。\rMAC設定を中止します。";
inline constexpr std::string_view kMacLedgerConfigRefused =
    "設定ファイルを読めません。\rMAC設定を中止します。";
// A station's MAC slots where the operator chose no ledger (then "\r" and where it was chosen):
// the settings were read, and MAC slots run only with a ledger.
inline constexpr std::string_view kMacLedgerNoneRefused =
    "MAC設定にはMACアドレスの記録が必要です。\rMAC設定を中止します。";
// The window's write job when the settings file is at fault (then "\r" and the fault).
inline constexpr std::string_view kWriteConfigRefused =
    "設定ファイルを読めません。\r書き込みを中止します。";
inline constexpr std::string_view kCliRangeInvalid = "--range: not XX:XX:XX-XX:XX:XX";
inline constexpr std::string_view kCliNotEmpty = "must not be empty";
inline constexpr std::string_view kCliCommandMissing = "a command is required";

// Set-up checks (qm5786cli doctor), also the line after a job's port warning. "{x}" is
// filled in.
inline constexpr std::string_view kCliDoctorHelp =
    "Check the serial set-up (the port, its permissions and holders, ModemManager, brltty, the "
    "window font) without sending anything; exit 0 when all pass";
inline constexpr std::string_view kCliDoctorPortHelp = "Check this port only (default: every port)";
inline constexpr std::string_view kCheckIsLine = "exists and is a serial line";
inline constexpr std::string_view kFoundMissing = "no such port";
inline constexpr std::string_view kFoundLinkToNothing = "a link to {target}, which does not exist";
inline constexpr std::string_view kFoundNotALine = "not a serial line but a file or another device";
inline constexpr std::string_view kFoundControlling =
    "the terminal of a login or a terminal window, not a serial line";
inline constexpr std::string_view kFoundVirtualConsole =
    "a virtual console (this machine's own screen and keyboard), not a serial line";
inline constexpr std::string_view kFixPortName =
    "plug the adapter in and name its port; qm5786cli ports --long lists them";
inline constexpr std::string_view kCheckMayOpen = "this user may open it";
inline constexpr std::string_view kFoundNotInGroup =
    "{user} is not in its group {group} (mode {mode})";
inline constexpr std::string_view kFixJoinGroup =
    "sudo usermod -aG {group} $USER, then log out and in again (a new login is needed)";
inline constexpr std::string_view kFoundGroupNotYet =
    "{user} was added to its group {group} after this login began";
inline constexpr std::string_view kFixNewLogin = "log out and in again (or run: newgrp {group})";
inline constexpr std::string_view kFoundOwnerOnly = "only {owner} may open it (mode {mode})";
inline constexpr std::string_view kFixMode =
    "give it group dialout and mode 0660 (a udev rule: GROUP=\"dialout\", MODE=\"0660\"), "
    "then: sudo usermod -aG dialout $USER and a new login";
inline constexpr std::string_view kCheckNoHolder = "no other program holds it";
inline constexpr std::string_view kFoundHolder = "held by {program} (PID {pid})";
inline constexpr std::string_view kFixHolder = "close the port in {program} or end it: kill {pid}";
inline constexpr std::string_view kFoundHeldByAnother = "held by another program";
inline constexpr std::string_view kFixHeldByAnother = "close the port in the program that has it";
inline constexpr std::string_view kFoundOpenFailed = "it does not open (error {code})";
// The reason line after a job's port warning, from the port's own error.
inline constexpr std::string_view kFoundPermissionDenied = "permission denied";
inline constexpr std::string_view kFixPermissionDenied =
    "qm5786cli doctor --port {port} tells why; usually: sudo usermod -aG dialout $USER and a new "
    "login";
inline constexpr std::string_view kFoundGone = "the port is gone (adapter unplugged?)";
inline constexpr std::string_view kFixGone = "plug the adapter in again, then start the job again";
// The reason line after a port that does not take a rate ({asked}, {read}: bit/s).
inline constexpr std::string_view kCheckTakesRate = "it takes the bit rate";
inline constexpr std::string_view kFoundRateRefused =
    "the port refuses {asked} bit/s (error {code})";
inline constexpr std::string_view kFoundRateReadBack =
    "the port is at {read} bit/s when set to {asked} bit/s";
inline constexpr std::string_view kFixRateRefused =
    "a lower --bitrate, or --bitrate auto, which passes over the rates the port does not take";
// The reason line after a port that opened but never fell quiet ({seconds}: the drain's bound).
inline constexpr std::string_view kCheckFallsQuiet = "it falls quiet before the job starts";
inline constexpr std::string_view kFoundChatters =
    "the line sends without pause ({seconds} s and more): not a device in boot mode";
inline constexpr std::string_view kFixChatters =
    "probably the wrong port; qm5786cli ports --long says what each port is";
inline constexpr std::string_view kFoundSystemError = "error {code}: {text}";
inline constexpr std::string_view kNoteHiddenProcesses =
    "other users' programs are seen only by root";
inline constexpr std::string_view kCheckModemManager = "ModemManager leaves it alone";
inline constexpr std::string_view kNoteModemManagerOff = "ModemManager is not running";
inline constexpr std::string_view kNotePseudoTerminal =
    "a pseudo-terminal, which ModemManager does not probe";
inline constexpr std::string_view kNoteModemManagerIgnores = "udev tells ModemManager to ignore it";
inline constexpr std::string_view kFoundModemManager =
    "ModemManager is running and probes new serial adapters with AT commands, which breaks the "
    "boot-mode synchronisation";
inline constexpr std::string_view kFixModemManagerRule =
    "add the line ATTRS{idVendor}==\"{vid}\", ATTRS{idProduct}==\"{pid}\", "
    "ENV{ID_MM_DEVICE_IGNORE}=\"1\" to /etc/udev/rules.d/99-qm5786.rules, then: sudo udevadm "
    "control --reload && sudo udevadm trigger";
inline constexpr std::string_view kFixModemManagerStop =
    "sudo systemctl disable --now ModemManager";
inline constexpr std::string_view kCheckBrltty = "brltty is not claiming serial adapters";
inline constexpr std::string_view kFoundBrltty =
    "brltty is running (PID {pid}); it takes USB serial adapters that look like braille displays";
inline constexpr std::string_view kFixBrltty =
    "sudo apt remove brltty (or, to keep it: sudo systemctl mask brltty-udev.service)";
inline constexpr std::string_view kCheckFont = "the window's Japanese font is installed";
inline constexpr std::string_view kFoundNoFont = "neither IPAPGothic (ipagp.ttf) nor MS PGothic";
inline constexpr std::string_view kFixFont = "sudo apt install fonts-ipafont-gothic";

}  // namespace qm::text
