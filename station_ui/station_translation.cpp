/*
 * Swaps the application's English translator: the one installed earlier is removed and deleted
 * first, and a new one is loaded only when the default locale's language is English.
 */
#include "station_ui/station_translation.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>
#include <memory>

namespace qm::station_ui {

namespace {

constexpr char kTranslatorName[] = "qm5786stationTranslator";

}  // namespace

void InstallStationTranslation(QCoreApplication& app) {
  // The installed translator is the application's child, found again by its name.
  if (auto* installed = app.findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly)) {
    QCoreApplication::removeTranslator(installed);
    std::unique_ptr<QTranslator> gone(installed);
  }
  if (QLocale().language() != QLocale::English) return;
  auto translator = std::make_unique<QTranslator>();
  translator->setObjectName(kTranslatorName);
  // When the file does not load, the unique_ptr still owns the translator and deletes it.
  if (!translator->load(":/i18n/qm5786station_en.qm")) return;
  translator->setParent(&app);
  QCoreApplication::installTranslator(translator.release());
}

}  // namespace qm::station_ui
