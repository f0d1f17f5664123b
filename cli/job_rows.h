// The ledger's job records and daily figures as qm5786cli ledger jobs, ledger board and
// ledger stats print them. Pure formatting: each routine returns the whole text, every line
// ended by "\n".
//
// The columns, in this order (feedback/texts.h kLedgerJobsHeader):
//   job           the ledger's number for the job
//   kind          write or mac
//   board         the board's ID as given; empty when none was
//   mac           AA:5C:2E:XX:XX:XX (MAC jobs); empty for write jobs
//   file          the image file's name
//   bytes         the image's size; empty when not known
//   sha256        the image's SHA-256, 64 lower-case hex digits; empty when not known
//   port          the port as named; stable_port its /dev/serial/by-id/... name or empty
//   bit_rate      the bit rate the job ran at; empty when not known
//   host, user    the station and the user
//   tool_version  the version of the program that ran the job
//   started       UTC, 2026-12-15T14:03:07Z; ended likewise, empty while running or when the
//                 job died
//   outcome       the stable outcome code; empty while running or when the job died
//   device_byte   the error byte the device sent, two upper-case hex digits; empty when none
//   text          the operator's closing text as shown
// Text from the ledger is shown escaped (feedback/escaped_text.h): never a control character
// or a byte that is not UTF-8.
#pragma once

#include <string>
#include <vector>

#include "ledger/ledger.h"

namespace qm::cli {

// The columns' values of one job, as listed above.
std::vector<std::string> JobFields(const ledger::JobRow& row);

// The header line, then one line per job with every column, as CsvLine (cli/csv.h) writes
// them.
std::string JobsCsv(const std::vector<ledger::JobRow>& rows);

// A JSON array, one object a line, each with the CSV header's names in its order: job, bytes
// and bit_rate are numbers (null when not known), every other field a string, empty when not
// known, as in the CSV (without the ' before a formula). No jobs: "[]".
std::string JobsJson(const std::vector<ledger::JobRow>& rows);

// An aligned table for the terminal: job, started, kind, board, the MAC's last three bytes,
// and the outcome code with the device's byte as "(XX)"; "-" for a job without an end.
std::string JobsTable(const std::vector<ledger::JobRow>& rows);

// One board's jobs as an aligned table: job, started, kind, the MAC (AA:5C:2E:XX:XX:XX), the
// firmware's file name and the first 12 hex digits of its SHA-256 (write jobs; empty where not
// known), and the outcome as in JobsTable.
std::string BoardTable(const std::vector<ledger::JobRow>& rows);

// Day, station, jobs and first-pass yield (percent, one decimal), aligned, after a blank line;
// nothing for no days.
std::string DailyTable(const std::vector<ledger::DayStats>& days);

}  // namespace qm::cli
