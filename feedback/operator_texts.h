// The operator's texts of a job that the bench window and the command line share (UTF-8; "\r"
// is a line break): the phases, the closing messages, the questions, the ledger's words, the
// reasons after a message and the settings' faults. Each front end's own texts sit with it
// (ui/bench_texts.h, cli/cli_texts.h; the station's are translated, station_ui/station_texts.h),
// the device's messages with the outcome table (outcome_texts.h) and the set-up checks' with
// the doctor (doctor/doctor_texts.h).
#pragma once

#include <string_view>

namespace qm::text {

// A MAC that does not parse: the bench window's dialog and the command line.
inline constexpr std::string_view kMacInvalid = "Not Valid Character for MAC";

// Connection and set-up
inline constexpr std::string_view kPreparing = "初期化準備中";
// While synchronisation waits for a board: prefix, the whole seconds left, suffix.
inline constexpr std::string_view kWaitingPrefix = "QM5786の応答待ち (残り";
inline constexpr std::string_view kWaitingSuffix = "秒)";

// Programming
inline constexpr std::string_view kWriting = "   書き込み中";

// Write job
inline constexpr std::string_view kReadingFile = "ファイル読み込み中";
inline constexpr std::string_view kFileLoadFailed = "プログラムファイル読み込みに失敗しました。";
// The program file's format, as the status shows it after kReadingFile, between " (" and ")".
inline constexpr std::string_view kFormatSRecord = "S-record";
inline constexpr std::string_view kFormatIntelHex = "Intel HEX";
inline constexpr std::string_view kFormatBinary = "raw binary";
inline constexpr std::string_view kFormatOpen = " (";
inline constexpr std::string_view kFormatClose = ")";
// The line after kFileLoadFailed for an ELF executable.
inline constexpr std::string_view kElfRefused =
    "ELF形式のファイルは書き込めません。objcopy -O srec などで .mot に変換してください。";
// The line after kFileLoadFailed when qm5786cli refuses an empty image.
inline constexpr std::string_view kEmptyImageRefused =
    "the image is empty: the job would only erase the flash; --allow-empty does that";
inline constexpr std::string_view kWriteDone = "書き込みが終了しました。";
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
inline constexpr std::string_view kMacAlreadyReserved =
    "このMACアドレスは他の書き込みで予約されています。\r書き込んでもよろしいですか？";
inline constexpr std::string_view kMacPossiblyWritten =
    "このMACアドレスは書き込み済みの可能性があります (possibly written)。\r"
    "書き込んでもよろしいですか？";
inline constexpr std::string_view kMacUsedAtPrefix = "使用日時: ";  // then the time (UTC)
inline constexpr std::string_view kMacUsedOnPrefix = "ポート: ";    // then port and host
inline constexpr std::string_view kLedgerServerAway =
    "MACアドレスの記録サーバーに接続できません。\r結果はこのPCに保存し、次回のMAC設定時に送信します"
    "。";
inline constexpr std::string_view kLedgerEndKept =
    "MACアドレスの記録に失敗しました。\r結果はこのPCに保存し、次回のMAC設定時に送信します。";
inline constexpr std::string_view kLedgerEndLost =
    "MACアドレスの記録に失敗し、このPCにも保存できません。\r次の内容を手で記録してください。";
// A MAC job the ledger cannot take (then "\r", the ledger, ": " and why): nothing is sent.
inline constexpr std::string_view kMacLedgerClaimRefused =
    "MACアドレスを記録できません。\rMAC設定を中止します。";
// A write job the ledger cannot record (then "\r", the ledger, ": " and why): the job runs, or
// ran, all the same.
inline constexpr std::string_view kWriteNotRecorded = "この書き込みは記録に残りません。";

// The command line's words for the job's questions and reasons, in English like the menu
// captions; the bench window shows the reasons in its boxes too.
inline constexpr std::string_view kConfirmPrompt = "OK? [y/N] ";         // after a confirmation
inline constexpr std::string_view kCannotWritePrefix = "cannot write ";  // then the file name
inline constexpr std::string_view kMacNeedsConfirmation =
    "qm5786cli: the MAC job erases the user program; confirm on a terminal or pass --yes";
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
// The MAC ledger's own texts (qm5786cli; the ledger's refusals in both front ends' logs).
inline constexpr std::string_view kLedgerNotInBuild =
    "qm5786cli: the MAC ledger is not in this build";
inline constexpr std::string_view kLedgerCannotOpen = "cannot open the MAC ledger ";  // then path
inline constexpr std::string_view kLedgerWhen = "on ";  // then the port, " at " host ...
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
// A MAC job for a board that passed: "board B-0001 passed with AA:5C:2E:12:00:00 (on ..., at
// 2026-12-15T14:03:07Z); --rework writes its MAC again".
inline constexpr std::string_view kLedgerBoardPassed = "board ";
inline constexpr std::string_view kLedgerBoardPassedWith = " passed with ";
inline constexpr std::string_view kLedgerBoardPassedTail = "; --rework writes its own MAC again";
// A typed MAC for a board bound to another one, and a typed MAC bound to another board.
inline constexpr std::string_view kLedgerBoardHasMac = " keeps the MAC it was first given, ";
inline constexpr std::string_view kLedgerBoardHasMacTail =
    "; --next writes it again (--allow-duplicate writes the typed one)";
// A round that names one board for two jobs: the later ones get no MAC ("board B-1" first).
inline constexpr std::string_view kLedgerBoardTwice =
    " is given for an earlier job of this round; one board, one job";
inline constexpr std::string_view kLedgerBoundElsewhere = " belongs to board ";
inline constexpr std::string_view kLedgerBoundElsewhereTail =
    "; --allow-duplicate writes it again (re-flashing the same device)";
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
inline constexpr std::string_view kLedgerFileLockHeld =
    "another program kept the MAC ledger file busy past the time-out of ";  // N
inline constexpr std::string_view kLedgerFileLockHeldTail =
    " s; try again once it is done (fuser on the file shows which program has it open)";
inline constexpr std::string_view kLedgerSpooled =
    "the MAC ledger's server went away during the job; how it ended is kept in ";  // then path
inline constexpr std::string_view kLedgerSpooledTail =
    " and goes to the ledger with qm5786cli ledger sync, or at the start of the next MAC job";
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
// A write job the ledger cannot record, after "warning: " (then the ledger, ": " and why).
inline constexpr std::string_view kCliWriteNotRecorded =
    "this write job is not recorded in the ledger: ";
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
// The accepted rates (wire::BitRateChoices) and kSettingsBadBitRateNot follow.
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

}  // namespace qm::text
