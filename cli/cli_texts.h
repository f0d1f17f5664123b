// qm5786cli's own texts (UTF-8): its messages, usage and help, in English like the menu
// captions. The job's texts it shares with the bench window are in feedback/operator_texts.h,
// the device's messages in feedback/outcome_texts.h, the set-up checks' in doctor/doctor_texts.h.
#pragma once

#include <string_view>

namespace qm::text {

inline constexpr std::string_view kCliName = "qm5786cli";  // before each of its own messages
inline constexpr std::string_view kCliAbout =
    "Writes firmware and the MAC address into QM5786 devices in boot mode over a serial port.";
// Scripts depend on these four values. The usage error's 2 is what CheckBoards passes on, so a
// status changed in the code must be changed in this text too.
inline constexpr std::string_view kCliExitStatus =
    "Exit status: 0 done, 1 failed or cancelled, 2 usage error, 3 done but not recorded in the "
    "MAC ledger.";
// Adjacent literals join with nothing between them, so the space that ends a line inside a text
// belongs to it: without the one after "the", the help would read "theformat read".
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
// The warning goes both ways because the erase is not limited to the area a job writes. Whichever
// of write and mac runs last leaves only its own content on the device.
inline constexpr std::string_view kCliWriteHelp =
    "Program FILE into the device's user MAT; Ctrl+C (or SIGTERM, SIGHUP, SIGQUIT) cancels. Every "
    "job (write or mac) first erases the whole flash, both areas: a write after mac removes the "
    "MAC, a mac after write removes the program";
inline constexpr std::string_view kCliPortHelp =
    "The device's serial port; repeat for several devices, one job per port, all at once";
// The port's name goes before the colon. This one is for the same name given twice; two different
// names of one device are told with kCliPortAnd and kCliPortSameDevice.
inline constexpr std::string_view kCliPortRepeated = ": port named more than once";
// "<name> and <name> name the same device: a port given twice" (a link and its target).
inline constexpr std::string_view kCliPortAnd = " and ";
inline constexpr std::string_view kCliPortSameDevice = " name the same device: a port given twice";
// The limit follows the trailing space, so the number is not fixed in this text.
inline constexpr std::string_view kCliTooManyPorts = "too many ports; at most ";
// Followed by the accepted rates, "9600, 19200, ..., 500000, auto", kCliBitRateAutoHelp and
// the default.
inline constexpr std::string_view kCliBitRateHelp =
    "The line's bit rate after the set-up (which runs at 9600); given once it applies to every "
    "port, given once per --port it pairs with them in order. Accepted: ";
// Starts with a semicolon because it continues the sentence after the list of rates: "..., 500000,
// auto; auto: the fastest ...".
inline constexpr std::string_view kCliBitRateAutoHelp =
    "; auto: the fastest that the port and the device take, tried from the fastest down";
// One port with --bitrate auto, after the job: prefix, the rate it ran at, suffix.
inline constexpr std::string_view kCliAutoBitRatePrefix = "bit rate: ";
// Between the prefix and this goes the bare number, as in "bit rate: 115200 bit/s (auto)".
inline constexpr std::string_view kCliAutoBitRateSuffix = " bit/s (auto)";
// The condition in brackets matters: the port's usual rule lets a reply pause for up to 500 ms
// after a byte. A device that pauses inside a reply does not meet it and should be run without
// this option.
inline constexpr std::string_view kCliFastHelp =
    "Wait for each reply only as long as its shape needs (the device must answer each command in "
    "one burst); the same bytes and decisions";
// The check after the erase comes ahead of the first record, which is how a device without the sum
// check can be found while nothing is written yet.
inline constexpr std::string_view kCliVerifyHelp =
    "Check the flash with the device's sum check after the erase and after the last record (a "
    "device without it ends the job before anything is written)";
// After a verified job's outcome in the summary.
inline constexpr std::string_view kCliVerified = " (verified)";
// The combined job's summary: the areas its records went to.
inline constexpr std::string_view kCliWrittenBoth = " (written: user MAT, user boot MAT)";
// The combined job writes the user MAT first, so it can stop with the program in place and no MAC,
// for example on SecondAreaNotSelected. The reverse cannot come from that order, so it has no
// text.
inline constexpr std::string_view kCliWrittenUserOnly = " (written: user MAT only)";
// Speaks of records, not of the erase: flash that was erased and then got no record is still
// "none", although its former content is gone.
inline constexpr std::string_view kCliWrittenNone = " (written: none)";
// The 31 bytes are the limit ConnectBoot keeps when no wait is asked for, and 1 to 3600 is the
// range the option accepts. The text repeats both numbers, so it must follow when either changes.
inline constexpr std::string_view kCliWaitHelp =
    "Keep sending the synchronisation byte, one a second, until the board answers or SECONDS "
    "have passed, 1 to 3600 (for a board seated after the job started); without it the job gives "
    "up after 31 bytes";
// The refused value goes in front and the accepted ones behind, hence a space at both ends.
inline constexpr std::string_view kCliBitRateRefused = " is not an accepted bit rate; accepted: ";
// With three ports, one rate or three can be assigned without doubt; two cannot, as nothing says
// which port would go without.
inline constexpr std::string_view kCliBitRateCount =
    "--bitrate: give it once for every port or once per --port";
inline constexpr std::string_view kCliJsonHelp =
    "Also write each event (start, device, status, progress, message, result) as a line of JSON "
    "on standard output";
inline constexpr std::string_view kCliMacHelp =
    "Write the user-boot image with the MAC address AA:5C:2E:XX:XX:XX (first erases the whole "
    "flash, the user program too)";
// Three bytes are enough because the first three of the address are the same for every device,
// filled in with the rest by WriteUserBootMat. 12:34:56 and 123456 give the same three bytes.
inline constexpr std::string_view kCliMacValueHelp =
    "The last three bytes, one or two hex digits each (12:34:56), or as pasted into the window "
    "(123456, 12-34-56, AA:5C:2E:12:34:56, AA5C2E123456); one MAC per port, in the ports' order";
inline constexpr std::string_view kCliOneMacPerPort = "give one MAC per port, in the ports' order";
// The repeated MAC goes before the leading space. Each port is a device of its own, and two
// devices must not share an address.
inline constexpr std::string_view kCliMacRepeatedSuffix = " is given for more than one port";
inline constexpr std::string_view kCliYesHelp = "Confirm the erasure without asking (for scripts)";
// Tells the case of exit status 3: the device is done and only the ledger lacks the job, so this
// must not read like a failed write.
inline constexpr std::string_view kCliEndNotRecorded = " (not recorded in the MAC ledger)";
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
// On this computer the token may be left out. Beyond it the address is refused without one, so
// this text and kCliLedgerTokenFileHelp have to state the same condition.
inline constexpr std::string_view kCliListenNeedsToken =
    "--listen beyond this computer needs --token-file";
inline constexpr std::string_view kCliTokenFileRefused = "--token-file ";  // then the path, why
inline constexpr std::string_view kCliServeNotBuilt = "ledger serve: not in this build";
// The server module (qm5786serve) could not be opened; then the system loader's words.
inline constexpr std::string_view kCliServeNotLoaded =
    "ledger serve: its server cannot be loaded: ";
// Has the same start as kLedgerCheckOk. A script can tell the two apart by the exit status, which
// is 1 for a damaged ledger.
inline constexpr std::string_view kLedgerCheckDamaged = "ledger check: damaged: ";  // then why
inline constexpr std::string_view kLedgerStatsHeader = "range: ";
inline constexpr std::string_view kLedgerNoRangeYet = "none";
// Twelve names in the order of the columns in kLedgerListTableHeader. A column added, moved or
// removed here needs the same change there and in the rows, or values end up under the wrong name.
inline constexpr std::string_view kLedgerListHeader =
    "suffix,state,port,host,user,started,ended,outcome,board,released,released_by,release_reason";
// As the header of an AlignedTable, this asks for rows of twelve cells: Flush indexes width_ by
// the cell's position, and width_ has one entry per caption.
inline constexpr std::string_view kLedgerListTableHeader[] = {
    "suffix", "state",   "port",  "host",     "user",        "started",
    "ended",  "outcome", "board", "released", "released by", "reason"};
inline constexpr std::string_view kCliLedgerHelp =
    "The MAC ledger: the range of MAC addresses to give out and what became of each";
// The places are tried in the order given, and the first that is set wins: with the environment
// variable set, the config file's ledger line does not count.
inline constexpr std::string_view kCliLedgerFileHelp =
    "The ledger: a file, or postgresql://USER@HOST[:PORT]/DB; when absent, $QM5786_LEDGER, else "
    "the ledger line of $XDG_CONFIG_HOME/qm5786/config, else $XDG_DATA_HOME/qm5786/ledger.sqlite";
// Setting a smaller range does not forget what was given out: a suffix that is no longer free
// stays in the ledger even when the new range leaves it out.
inline constexpr std::string_view kCliLedgerInitHelp =
    "Create the ledger or set its range (grows it; drops only free suffixes)";
// Both ends count. The example spans 000 to FFF in its last three hex digits, which makes 4096
// suffixes.
inline constexpr std::string_view kCliLedgerRangeHelp =
    "The suffixes to give out, both included, e.g. 12:00:00-12:0F:FF";
inline constexpr std::string_view kCliLedgerListHelp =
    "List every MAC address a job has taken or recorded";
inline constexpr std::string_view kCliLedgerCsvHelp = "As comma-separated values with a header";
inline constexpr std::string_view kCliLedgerStatsHelp =
    "Count the free, reserved, used and possibly written MAC addresses";
inline constexpr std::string_view kCliLedgerReleaseHelp =
    "Free a reserved or possibly written MAC address (the operator's word); a used one stays";
// The danger is one address in two devices: the job that reserved it may still write it, while
// --next, which takes the lowest free one, can already give it to another board.
inline constexpr std::string_view kCliLedgerForceHelp =
    "Free a reserved MAC address too, although its job may still be running";
// The opposite of release for the same doubtful states. The ledger cannot tell by itself whether
// the address reached the device, so a person decides and the reason is kept.
inline constexpr std::string_view kCliLedgerMarkUsedHelp =
    "Mark a reserved or possibly written MAC address used, on the operator's word that it is in "
    "a device (a job whose end the ledger and the spool did not take); the reason is recorded";
inline constexpr std::string_view kCliLedgerReasonHelp =
    "Why it is marked used, kept as the record's text (e.g. the board and who checked it)";
inline constexpr std::string_view kCliLedgerReleaseReasonHelp =
    "Why it is freed, kept with your user name and the time (e.g. the board was scrapped)";
inline constexpr std::string_view kCliLedgerSuffixHelp =
    "The last three bytes of the MAC address, one or two hex digits each";
// Twenty-six names, which are also the keys of the JSON objects (see kCliLedgerJsonHelp). Renaming
// one changes both outputs for whatever reads them, and each row's values must keep this order.
inline constexpr std::string_view kLedgerJobsHeader =
    "job,kind,board,mac,file,bytes,sha256,port,stable_port,bit_rate,host,user,tool_version,"
    "started,ended,outcome,device_byte,text,verified,device_total,operator,station,slot,erased,"
    "written,erased_by";
// The flash areas of a job's erased and written columns, joined by '+' where both.
inline constexpr std::string_view kLedgerAreaUserBoot = "user_boot";
inline constexpr std::string_view kLedgerAreaUser = "user";
// After the outcome in a board's table, for a job whose content a later job erased: then its
// number.
inline constexpr std::string_view kLedgerErasedBy = ", erased by ";
// What ledger board prints before the history: what the board holds now.
inline constexpr std::string_view kLedgerHoldsNow = "holds now:";
// This label and kLedgerHoldsMac are both 12 characters long, so the values after them start in
// the same column; a change to one needs new padding in the other.
inline constexpr std::string_view kLedgerHoldsFirmware = "  firmware: ";
inline constexpr std::string_view kLedgerHoldsMac = "  MAC:      ";
inline constexpr std::string_view kLedgerHoldsJob = "job ";
inline constexpr std::string_view kLedgerHoldsNothing = "none known";
// A failed job can still have changed the flash: from the first record sent, the device may hold
// part of the image. Its content is therefore shown with this mark instead of as "none known".
inline constexpr std::string_view kLedgerHoldsFailed = "written by a job that failed: ";
// After the outcome in the jobs' and a board's table, for a job whose write the device's sum
// check verified.
inline constexpr std::string_view kLedgerVerifiedMark = " (verified)";
inline constexpr std::string_view kCliLedgerJobsHelp =
    "List the jobs, write and MAC, in the order they started";
inline constexpr std::string_view kCliLedgerBoardHelp =
    "Show one board's whole history: every job, its MAC, its firmware's digest and outcome";
inline constexpr std::string_view kCliLedgerBoardIdHelp = "The board's ID as it was given";
inline constexpr std::string_view kCliLedgerJobsBoardHelp = "Only the jobs of this board";
inline constexpr std::string_view kCliLedgerJobsPortHelp =
    "Only the jobs on this port (its name or its stable name)";
// The lower bound is included and the upper one in kCliLedgerUntilHelp is not: a job started at
// exactly 14:03 belongs to --since 14:03 and not to --until 14:03, so periods that meet neither
// share nor lose a job.
inline constexpr std::string_view kCliLedgerSinceHelp =
    "Only the jobs started at or after this local time (2026-12-15T14:03, 2026-12-15T14:03:07) "
    "or local day (2026-12-15); UTC as 2026-12-15T05:03:07Z";
// A day counts to its end here, unlike a time, so the same day given to --since and --until
// selects that whole day.
inline constexpr std::string_view kCliLedgerUntilHelp =
    "Only the jobs started before this local time (2026-12-15T14:03, 2026-12-15T14:03:07), or "
    "up to the end of this local day (2026-12-15); UTC as 2026-12-15T05:03:07Z";
inline constexpr std::string_view kCliLedgerStationHelp =
    "Only the jobs of this station (its host name as the jobs' host column shows it)";
inline constexpr std::string_view kCliLedgerDayHelp =
    "The figures of this local day (2026-12-15) per station, as ledger serve's page shows them";
inline constexpr std::string_view kCliLedgerOutcomeHelp =
    "Only the jobs that ended with this outcome code (ok, no_answer, record_error, ...)";
inline constexpr std::string_view kCliLedgerJobsCsvHelp =
    "Every column as comma-separated values with a header";
inline constexpr std::string_view kCliLedgerJsonHelp =
    "Every column as a JSON array of objects named as the CSV header";
// After the option's name.
inline constexpr std::string_view kCliTimeInvalid =
    ": takes a local day 2026-12-15, a local time 2026-12-15T14:03 or 2026-12-15T14:03:07, or "
    "UTC as 2026-12-15T05:03:07Z";
// Names its option, whereas kCliTimeInvalid starts with a colon and gets the name put before it. A
// time of day is not accepted here, as the figures are for whole days.
inline constexpr std::string_view kCliDayInvalid = "--day takes a local day as 2026-12-15";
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
// ledger stats --day: the day's figures, one a line, then its stations and its outcomes.
inline constexpr std::string_view kDayFigureDay = "day (local)";
inline constexpr std::string_view kDayFigureJobs = "jobs";
inline constexpr std::string_view kDayFigurePassed = "passed";
inline constexpr std::string_view kDayFigureFirstPass = "first-pass yield";
inline constexpr std::string_view kDayFigureFinal = "final yield";
inline constexpr std::string_view kDayFigureCycle = "mean cycle";
inline constexpr std::string_view kDayFigureMacs = "MACs given";
inline constexpr std::string_view kDayFigureFree = "free MACs";
inline constexpr std::string_view kDayFigureRunning = "running";
// The hour is spelled out in the caption, so the count shown beside it has to use the same limit.
inline constexpr std::string_view kDayFigureOverdue = "running over an hour";
inline constexpr std::string_view kDayStationsHeader[] = {"station", "jobs", "passed",
                                                          "first-pass yield"};
inline constexpr std::string_view kDayOutcomesHeader[] = {"outcome", "count"};
// The per-day table after ledger stats' counts.
inline constexpr std::string_view kLedgerDailyHeader[] = {"day", "station", "jobs",
                                                          "first-pass yield"};
// With 03, 05 and 09 free, two ports get 03 and 05, not the lowest one twice.
inline constexpr std::string_view kCliNextHelp =
    "Take the lowest free MAC address of the ledger (each port its own)";
inline constexpr std::string_view kCliNoLedgerHelp = "Record nothing in the MAC ledger";
inline constexpr std::string_view kCliWriteNoLedgerHelp = "Record nothing in the ledger";
// AddBoardOption copies this into a std::string for CLI11. The limit of 64 stands here and in
// kCliBoardTooLong, and both must agree with what CheckBoardId refuses.
inline constexpr std::string_view kCliBoardHelp =
    "The board's ID as its label or a scanner gives it (up to 64 characters), kept with the job "
    "in the ledger; once, or once per --port in the ports' order";
// No --board at all passes CheckBoards as well; what it refuses is any other count, such as two
// boards for three ports.
inline constexpr std::string_view kCliBoardCount =
    "--board: give it once per --port, in the ports' order";
inline constexpr std::string_view kCliBoardEmpty = "--board: must not be empty";
inline constexpr std::string_view kCliBoardTooLong = "--board: more than 64 characters: ";
// BoardId puts the ID after this through EscapedText, because printed raw it would send the very
// character complained of to the terminal.
inline constexpr std::string_view kCliBoardControl = "--board: a control character in ";
inline constexpr std::string_view kCliBoardNotText = "--board: not UTF-8 text: ";
inline constexpr std::string_view kCliOperatorHelp =
    "The operator's ID (a badge, a name), kept with each job in the ledger";
inline constexpr std::string_view kCliReworkHelp =
    "Run a board that passed again, on the MAC the ledger keeps for it (with --board)";
// The MAC to reuse is found through the board's record in the ledger, so without an ID there is
// nothing to look up.
inline constexpr std::string_view kCliReworkNeedsBoard = "--rework needs --board";
inline constexpr std::string_view kCliReworkNeedsMac = "--rework needs --mac or --next";
inline constexpr std::string_view kCliAllowDuplicateHelp =
    "Write a MAC address the ledger holds as used or possibly written (re-flashing the same "
    "device)";
// The single session is what lets both stay on the device: as separate jobs, write and mac each
// erase the whole flash, and the second would remove what the first wrote.
inline constexpr std::string_view kCliWriteMacHelp =
    "Set this MAC address in the same session, after the program (one per --port; the ledger "
    "records it as for mac)";
inline constexpr std::string_view kCliWriteNextHelp =
    "Set the lowest free MAC address of the ledger in the same session, after the program";
// --next takes a free address, so there is no duplicate to allow; the option makes sense only for
// a MAC the operator names.
inline constexpr std::string_view kCliAllowDuplicateNeedsMac = "--allow-duplicate needs --mac";
inline constexpr std::string_view kCliLedgerAndNoLedger = "--ledger excludes --no-ledger";
inline constexpr std::string_view kCliRangeInvalid = "--range: not XX:XX:XX-XX:XX:XX";
// Has no option name, since it is given to the NotEmpty check, as AddOperatorOption does.
// kCliBoardEmpty carries its own, because CheckBoards prints it as a whole message.
inline constexpr std::string_view kCliNotEmpty = "must not be empty";
inline constexpr std::string_view kCliCommandMissing = "a command is required";
// qm5786cli doctor (its checks' own words in doctor/doctor_texts.h).
inline constexpr std::string_view kCliDoctorHelp =
    "Check the serial set-up (the port, its permissions and holders, ModemManager, brltty, the "
    "window font) without sending anything; exit 0 when all pass";
inline constexpr std::string_view kCliDoctorPortHelp = "Check this port only (default: every port)";

}  // namespace qm::text
