#include "cli/command_line.h"

#include <algorithm>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "feedback/texts.h"
#include "qm_version.h"

namespace qm::cli {

namespace {
std::string S(std::string_view text) {
  return std::string(text);
}

// The first port named more than once, if any.
std::optional<std::string> RepeatedPort(const std::vector<std::string>& ports) {
  for (auto it = ports.begin(); it != ports.end(); ++it)
    if (std::find(ports.begin(), it, *it) != it) return *it;
  return std::nullopt;
}
}  // namespace

int Main(int argc, char** argv) {
  CLI::App app(S(text::kCliAbout), S(text::kCliName));
  app.set_version_flag("--version", S(text::kCliName) + " " + QM_VERSION);
  app.footer(S(text::kCliExitStatus));
  app.require_subcommand(0, 1);  // none: an error of ours, so that a wrong name is named
  const CLI::Validator not_empty = NotEmpty(text::kCliNotEmpty);

  ImageArgs image;
  CLI::App* image_command = app.add_subcommand("image", S(text::kCliImageHelp));
  image_command->add_option("FILE", image.file, S(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(not_empty);
  image_command->add_option("--output", image.output, S(text::kCliOutputHelp))
      ->type_name("OUT")
      ->check(not_empty);

  PortsArgs ports_args;
  CLI::App* ports_command = app.add_subcommand("ports", S(text::kCliPortsHelp));
  ports_command->add_flag("--long", ports_args.long_form, S(text::kCliPortsLongHelp));
  ports_command->add_flag("--json", ports_args.json, S(text::kCliPortsJsonHelp))
      ->excludes("--long");

  WriteArgs write;
  CLI::App* write_command = app.add_subcommand("write", S(text::kCliWriteHelp));
  write_command->add_option("--port", write.ports, S(text::kCliPortHelp))
      ->type_name("PORT")
      ->required()
      ->allow_extra_args(false)
      ->check(not_empty);
  write_command->add_flag("--json", write.json, S(text::kCliJsonHelp));
  write_command->add_option("FILE", write.file, S(text::kCliFileHelp))
      ->type_name("")
      ->required()
      ->check(not_empty);

  MacArgs mac;
  CLI::App* mac_command = app.add_subcommand("mac", S(text::kCliMacHelp));
  mac_command->add_option("--port", mac.ports, S(text::kCliPortHelp))
      ->type_name("PORT")
      ->required()
      ->allow_extra_args(false)
      ->check(not_empty);
  mac_command->add_flag("--yes", mac.yes, S(text::kCliYesHelp));
  mac_command->add_flag("--json", mac.json, S(text::kCliJsonHelp));
  mac_command->add_option("XX:XX:XX", mac.macs, S(text::kCliMacValueHelp))
      ->type_name("")
      ->required();

  DoctorArgs doctor;
  CLI::App* doctor_command = app.add_subcommand("doctor", S(text::kCliDoctorHelp));
  doctor_command->add_option("--port", doctor.port, S(text::kCliDoctorPortHelp))
      ->type_name("PORT")
      ->check(not_empty);

  if (auto status = ParseCommandLine(app, argc, argv, text::kCliUsage)) return *status;
  const std::vector<std::string>& ports = *write_command ? write.ports : mac.ports;
  if (auto repeated = RepeatedPort(ports))
    return UsageError(app, *repeated + S(text::kCliPortRepeated), text::kCliUsage);
  if (ports.size() > kMaxJobs)
    return UsageError(app, S(text::kCliTooManyPorts) + std::to_string(kMaxJobs), text::kCliUsage);
  if (*mac_command && mac.macs.size() != mac.ports.size())
    return UsageError(app, S(text::kCliOneMacPerPort), text::kCliUsage);
  if (*image_command) return ImageCommand(image);
  if (*ports_command) return PortsCommand(ports_args);
  if (*write_command) return WriteCommand(write);
  if (*mac_command) return MacCommand(mac);
  if (*doctor_command) return DoctorCommand(doctor);
  return UsageError(app, text::kCliCommandMissing, text::kCliUsage);
}

}  // namespace qm::cli
