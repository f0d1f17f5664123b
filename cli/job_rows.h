// The ledger's job records and daily figures as qm5786cli ledger jobs, ledger board and
// ledger stats print them. Pure formatting: a listing of jobs is written row by row as it is
// read (JobsWriter), the daily table returned whole; every line ended by "\n".
//
// The columns, in this order (cli/cli_texts.h kLedgerJobsHeader):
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
//   verified      true or false, what the device's sum check after the write found; empty when
//                 the job did not ask for it
//   device_total  the device's 32-bit total of the area after the write, eight upper-case hex
//                 digits; empty when it sent none
//   operator      the operator's ID as given; empty when none was
//   station, slot the line station's name and slot; empty off a station
//   erased        the flash areas the job erased, written the areas it wrote (AreasText); empty
//                 when none, or not known (a job of an earlier version that did not end ok)
//   erased_by     the later job of the board whose erase took what this one wrote; empty while
//                 the board holds it
// Text from the ledger is shown escaped (feedback/escaped_text.h): never a control character
// or a byte that is not UTF-8.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/aligned_table.h"
#include "ledger/ledger.h"

namespace qm::cli {

// "user_boot", "user", "user_boot+user"; empty for none.
std::string AreasText(const ledger::FlashAreas& areas);

// The columns' values of one job, as listed above.
std::vector<std::string> JobFields(const ledger::JobRow& row);

// One job as one line of JSON: an object as JobsForm::Json writes each.
std::string JobJson(const ledger::JobRow& row);

// The forms a listing of jobs takes:
//   Csv         the header line, then one line per job with every column, as CsvLine
//               (cli/csv.h) writes them
//   Json        a JSON array, one object a line, each with the CSV header's names in its order:
//               job, bytes, bit_rate, slot and erased_by are numbers (null when not known),
//               verified a boolean or null, device_total a string or null, every other field a
//               string, empty when not known, as in the CSV (without the ' before a formula).
//               No jobs: "[]"
//   Table       an aligned table for the terminal (cli/aligned_table.h): job, started (local
//               time, 2026-12-15 23:03:07; cli/local_time.h), kind,
//               board, the MAC's last three bytes, and the outcome code with the device's byte
//               as "(XX)"; "-" for a job without an end
//   BoardTable  one board's jobs as an aligned table: job, started (local, as in Table), kind,
//               the MAC
//               (AA:5C:2E:XX:XX:XX), the firmware's file name and the first 12 hex digits of
//               its SHA-256 (write jobs; empty where not known), and the outcome as in Table,
//               then ", erased by N" where a later job N erased what the job wrote
enum class JobsForm { Csv, Json, Table, BoardTable };

// Writes a listing of jobs in one form to `out` as its rows come (Add), holding no more than a
// table's look-ahead. Nothing is written before the first row or the end, so a listing that
// fails before its first row writes nothing.
class JobsWriter {
 public:
  JobsWriter(JobsForm form, TextSink out);
  void Add(const ledger::JobRow& row);
  // The listing is complete: what closes it (with no rows, the header alone, or "[]").
  void End();
  // The listing stopped after a failure: the rows given so far are written, nothing closes it.
  void Cut();

 private:
  JobsForm form_;
  TextSink out_;
  std::int64_t rows_ = 0;
  std::optional<AlignedTable> table_;
};

// Day, station, jobs and first-pass yield (percent, one decimal), aligned, after a blank line;
// nothing for no days.
std::string DailyTable(const std::vector<ledger::DayStats>& days);

}  // namespace qm::cli
