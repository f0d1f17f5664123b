#include "cli/commands.h"
#include "cli/json_observer.h"
#include "cli/port_jobs.h"
#include "feedback/format_name.h"
#include "image/program_file.h"
#include "job/jobs.h"

namespace qm::cli {

int WriteCommand(const WriteArgs& args) {
  const RunOptions options{.json = args.json,
                           .bit_rates = args.bit_rates,
                           .fast = args.fast,
                           .wait = std::chrono::seconds(args.wait)};
  return RunOnPorts(args.ports, options, [&args](const PortRun& run) {
    if (run.json) {  // the start event tells what will be written: the file as the job reads it
      const LoadedProgram loaded = LoadProgramFile(args.file);
      run.json->Start(
          "write", args.file,
          loaded.image ? std::optional<std::span<const std::uint8_t>>(*loaded.image) : std::nullopt,
          FormatName(loaded.format));
    }
    const EmptyImage empty = args.allow_empty ? EmptyImage::Erase : EmptyImage::Refuse;
    return PortResult{RunWriteJob(args.file, run.port, run.job, empty), std::nullopt};
  });
}

}  // namespace qm::cli
