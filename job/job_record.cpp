#include "job/job_record.h"

#include "feedback/outcome_texts.h"
#include "image/program_file.h"
#include "image/sha256.h"
#include "job/jobs.h"
#include "job/mac_session.h"
#include "qm_version.h"
#include "serial/port_description.h"

namespace qm {

std::string StableName(const std::string& port) {
  return DescribePort(port).stable_name;
}

ledger::JobRecord JobStart(ledger::JobKind kind, const std::string& port, int bit_rate,
                           std::string_view board) {
  ledger::JobRecord record;
  record.kind = kind;
  record.board = std::string(board);
  record.station = EscapedStation(port);
  record.port_stable = StableName(port);
  record.bit_rate = bit_rate;
  record.tool_version = QM_VERSION;
  return record;
}

ledger::JobRecord WithCrew(ledger::JobRecord record, const JobCrew& crew) {
  record.operator_id = crew.operator_id;
  record.station_name = crew.station_name;
  record.slot = crew.slot;
  return record;
}

ledger::JobRecord WriteJobStart(const std::string& file, const std::string& port, int bit_rate,
                                std::string_view board) {
  ledger::JobRecord record = JobStart(ledger::JobKind::Write, port, bit_rate, board);
  record.file = file;
  const LoadedProgram loaded = LoadProgramFile(file);
  // A file that loads as an empty image still gets size 0 and a hash; the fields stay as JobStart
  // left them only when nothing loads.
  if (loaded.image) {
    record.image_size = static_cast<std::int64_t>(loaded.image->size());
    record.image_sha256 = Sha256Hex(*loaded.image);
  }
  return record;
}

ledger::JobClose JobCloseOf(const JobReport& report, std::string_view port) {
  return {std::string(OutcomeCode(report)),
          report.outcome.device_byte,
          OutcomeText(report, port),
          report.bit_rate,
          report.verification.verified,
          report.verification.device_total,
          report.erased,
          report.written};
}

}  // namespace qm
