// The station's windows in the operator's language.
#pragma once

class QApplication;

namespace qm::station_ui {

// Installs the translation that QLocale() chooses into app: English for an English locale;
// none (the Japanese written in station_texts.cpp) for any other. Calling it again replaces
// the translation it installed before, so a changed default locale takes effect. The
// translations are built into the program.
void InstallStationTranslation(QApplication& app);

}  // namespace qm::station_ui
