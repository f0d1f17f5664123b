#include "station_ui/station_texts.h"

#include <QCoreApplication>

namespace qm::station_ui::text {
namespace {

// Every text is written as T(QT_TRANSLATE_NOOP("Station", "...")), so that lupdate finds it in the
// translation context the lookup uses.
QString T(const char* source) {
  return QCoreApplication::translate("Station", source);
}

}  // namespace

// The main window.
QString WindowTitle() {
  return T(QT_TRANSLATE_NOOP("Station", "QM5786 ステーション"));
}

// The settings dialog.
QString SettingsTitle() {
  return T(QT_TRANSLATE_NOOP("Station", "ステーションの設定"));
}

}  // namespace qm::station_ui::text
