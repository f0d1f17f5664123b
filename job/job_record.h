// What the ledger keeps of a job, made from what the front end knows at its start and from its
// report at its end: the same fields for every front end and both kinds of job.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "feedback/job_report.h"
#include "ledger/ledger.h"

namespace qm {

// The name of `port` that survives re-plugging (a /dev/serial/by-id/... link that points at
// it); empty when the system knows none. Looks at the system only: never opens the port.
std::string StableName(const std::string& port);

// A job's record at its start: `kind`, the board's ID (empty when none was given), this
// station's host and user with the port's name escaped (EscapedStation), the port's stable name,
// the bit rate and this program's version. The image fields are left empty.
// Who runs a job and where, beyond this host and user: the operator's ID (empty: none given),
// the line station's name and slot (empty, none: off a station).
struct JobCrew {
  std::string operator_id;
  std::string station_name;
  std::optional<int> slot;
};
// `record` with `crew`'s fields.
ledger::JobRecord WithCrew(ledger::JobRecord record, const JobCrew& crew);

ledger::JobRecord JobStart(ledger::JobKind kind, const std::string& port, int bit_rate,
                           std::string_view board);

// A write job's record at its start: JobStart, the file as named, and the size and SHA-256
// of the image the file loads as (the bytes the job programs; both empty when the file
// cannot be used).
ledger::JobRecord WriteJobStart(const std::string& file, const std::string& port, int bit_rate,
                                std::string_view board);

// How the job ended, as its record keeps it: its outcome code (OutcomeCode), the byte the
// device sent where it sent one, its closing text as the operator read it in one line
// (OutcomeText), the bit rate the line ran at where the device confirmed one, and what its
// verification found (whether asked, whether it agreed, the device's total).
ledger::JobClose JobCloseOf(const JobReport& report, std::string_view port);

}  // namespace qm
