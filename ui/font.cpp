#include "ui/font.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>

namespace qm::ui {

const char* ApplyWindowFont(QApplication& app) {
  static const char* const kFamilies[] = {"ＭＳ Ｐゴシック", "MS PGothic", "IPAPGothic"};
  const QStringList available = QFontDatabase::families();
  const char* chosen = kFamilies[2];
  for (const char* family : kFamilies) {
    if (available.contains(QString::fromUtf8(family))) {
      chosen = family;
      break;
    }
  }
  QFont font(QString::fromUtf8(chosen));
  font.setPixelSize(12);
  app.setFont(font);
  return chosen;
}

}  // namespace qm::ui
