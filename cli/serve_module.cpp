/*
 * Finds the serve module near the program, opens it and looks up its entry function; a failure
 * leaves the reason in `why`.
 */
#include "cli/serve_module.h"

namespace qm::cli {

// For "/opt/bin/cli" the folder is "/opt/bin"; a name without a slash gives ".".
std::vector<std::string> ServeModulePaths(const std::string& program) {
  const std::size_t slash = program.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
  return {folder + "/" QM_SERVE_MODULE_FILE,
          folder + "/../" QM_SERVE_MODULE_DIR "/" QM_SERVE_MODULE_FILE};
}

ServeLoad LoadServeModule() {
  ServeLoad load;
  const std::string program = serve_system::ProgramPath(load.why);
  if (program.empty()) return load;
  const std::vector<std::string> paths = ServeModulePaths(program);
  // Starts at the last candidate, so that when none exists Open still gets a path to fail on and
  // report.
  std::string path = paths.back();
  for (const std::string& candidate : paths) {
    if (serve_system::Exists(candidate)) {
      path = candidate;
      break;
    }
  }
  void* module = serve_system::Open(path, load.why);
  if (!module) return load;
  load.serve = reinterpret_cast<ServeEntry>(serve_system::Find(module, "qm5786_serve_ledger"));
  if (!load.serve) load.why = path + ": no qm5786_serve_ledger";
  return load;
}

}  // namespace qm::cli
