#include "ui/font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

#include "feedback/window_fonts.h"

namespace qm::bench_ui {

const char* ApplyWindowFont(QApplication& app) {
  const QStringList available = QFontDatabase::families();
  const char* chosen = kFallbackWindowFont.family.data();
  for (const WindowFont& font : kWindowFonts) {
    if (available.contains(QString::fromUtf8(font.family.data(), font.family.size()))) {
      chosen = font.family.data();
      break;
    }
  }
  // The length is not carried along here, so the family names must be NUL-terminated.
  QFont font(QString::fromUtf8(chosen));
  font.setPixelSize(kWindowFontPixels);
  app.setFont(font);
  return chosen;
}

}  // namespace qm::bench_ui
