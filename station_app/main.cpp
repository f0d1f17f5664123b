// qm5786station: the station window, one job on every slot of a fixture.
//
//   qm5786station [--station FILE] [--ledger LEDGER] [--full-screen]
//
// The station file (default station::DefaultStationPath()) names the slots' ports and the job.
// A missing file, or one with problems, brings up the settings dialog first; the settings it
// accepts are written to the file. With QM5786_STATION_STATE set, the window writes its tiles'
// state to that file on every change (station_ui/station_window.h). --full-screen, or
// `full_screen = yes` in the station file, opens the window over the whole screen.
//
// Once the window is up, SIGTERM, SIGHUP, SIGINT or SIGQUIT (Ctrl+C, Ctrl+Break or the console
// closing on Windows) close it as Yes to its closing question does: every slot is cancelled,
// each job records its end (or keeps it in the spool), and the program ends with 128 plus the
// signal's number.
#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "cli_common/command_line.h"
#include "serial/platform_port.h"
#include "station/station_file.h"
#include "station_app/stop_requests.h"
#include "station_ui/settings_dialog.h"
#include "station_ui/station_font.h"
#include "station_ui/station_texts.h"
#include "station_ui/station_translation.h"
#include "station_ui/station_window.h"

namespace {

namespace station = qm::station;
namespace text = qm::station_ui::text;

std::string S(const QString& text) {
  return text.toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  std::string station_file;
  qm::LedgerChoice ledger;
  std::filesystem::path path;
  bool full_screen = false;
  {
    // The command line is read in the locale's language before any window, so that --help and
    // its complaints need no display: a core application holds the translation meanwhile.
    QCoreApplication core(argc, argv);
    qm::station_ui::InstallStationTranslation(core);
    CLI::App app(S(text::ProgramAbout()), "qm5786station");
    app.add_option("--station", station_file, S(text::StationOptionHelp()))->type_name("FILE");
    app.add_option("--ledger", ledger.given, S(text::LedgerOptionHelp()))->type_name("LEDGER");
    app.add_flag("--full-screen", full_screen, S(text::FullScreenOptionHelp()));
    if (auto status = qm::cli::ParseCommandLine(app, argc, argv, qm::cli::UsageLines(app)))
      return *status;
    path = app.count("--station") > 0 ? std::filesystem::path(station_file)
                                      : station::DefaultStationPath();
    if (path.empty()) {
      std::fprintf(stderr, "qm5786station: %s\n", S(text::NoStationPath()).c_str());
      return 2;
    }
  }

  QApplication app(argc, argv);
  qm::station_ui::InstallStationTranslation(app);
  qm::station_ui::ApplyStationFont(app);

  const station::StationRead read = station::ReadStationFile(path);
  station::StationSettings settings = read.settings;
  if (!read.usable()) {
    const std::optional<station::StationSettings> edited =
        qm::station_ui::EditStationSettings(nullptr, read.settings);
    if (!edited) return 1;
    const std::string why = station::WriteStationFile(path, *edited);
    if (!why.empty()) {
      QMessageBox::critical(nullptr, text::WindowTitle(),
                            text::StationFileNotWritten(QString::fromStdString(path.string()),
                                                        QString::fromStdString(why)));
      return 1;
    }
    settings = *edited;
  }

  full_screen = full_screen || settings.full_screen;
  qm::station_ui::StationSetup setup;
  setup.station_file = path;
  setup.settings = std::move(settings);
  setup.ledger = ledger;
  setup.open = [](const std::string& name) { return qm::OpenPlatformPort(name); };
  setup.edit = &qm::station_ui::EditStationSettings;
  if (const char* state = std::getenv("QM5786_STATION_STATE"); state != nullptr && *state != '\0')
    setup.state_file = state;
  qm::station_ui::StationWindow window(std::move(setup));
  int stopped = 0;  // the exit status a stop request asked for
  const qm::station_app::StopRequests stops(window, [&window, &stopped](int status) {
    stopped = status;
    window.Stop();
  });
  if (full_screen)
    window.showFullScreen();
  else
    window.show();
  const int status = app.exec();
  return stopped != 0 ? stopped : status;
}
