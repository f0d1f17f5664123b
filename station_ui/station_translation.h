// The station's windows in the operator's language.
#pragma once

class QCoreApplication;

namespace qm::station_ui {

// Installs the translation that QLocale() chooses into app: English for an English locale;
// none (the Japanese written in station_texts.cpp) for any other. Calling it again replaces
// the translation it installed before, so a changed default locale takes effect. The
// translations are built into the program. Needs no display: a QCoreApplication will do, so
// the command line's texts can be translated before any window is possible.
void InstallStationTranslation(QCoreApplication& app);

}  // namespace qm::station_ui
