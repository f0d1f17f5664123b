#include "cli/commands.h"
#include "cli/port_jobs.h"
#include "image/program_file.h"
#include "job/jobs.h"

namespace qm::cli {

int WriteCommand(const WriteArgs& args) {
  const RunOptions options{.json = args.json, .bit_rates = args.bit_rates};
  return RunOnPorts(args.ports, options, [&args](const PortRun& run) {
    if (run.json) {  // the start event tells what will be written: the file as the job reads it
      const std::optional<ProgramImage> image = LoadProgramFile(args.file, {});
      run.Started("write", args.file,
                  image ? std::optional<std::span<const std::uint8_t>>(*image) : std::nullopt);
    }
    return PortResult{RunWriteJob(args.file, run.port, run.job), std::nullopt};
  });
}

}  // namespace qm::cli
