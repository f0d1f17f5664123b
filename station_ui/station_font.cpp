/*
 * Picks the window's font family and hands out sized copies of it. ApplyStationFont has to run
 * first, because StationFont copies the application font as it is at the time of the call.
 */
#include "station_ui/station_font.h"

#include <QApplication>
#include <QFontDatabase>

#include "feedback/window_fonts.h"

namespace qm::station_ui {

QString ApplyStationFont(QApplication& app) {
  const QStringList available = QFontDatabase::families();
  QString chosen = QString::fromUtf8(kFallbackWindowFont.family.data(),
                                     static_cast<qsizetype>(kFallbackWindowFont.family.size()));
  // The first listed family this machine has wins; with none of them, chosen stays the fallback.
  for (const WindowFont& font : kWindowFonts) {
    const QString family =
        QString::fromUtf8(font.family.data(), static_cast<qsizetype>(font.family.size()));
    if (available.contains(family)) {
      chosen = family;
      break;
    }
  }
  QFont font(chosen);
  font.setPixelSize(kStationFontPixels);
  app.setFont(font);
  return chosen;
}

QFont StationFont(int pixels, bool bold) {
  QFont font = QApplication::font();
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace qm::station_ui
