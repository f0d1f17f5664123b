#include "station_ui/station_texts.h"

#include <QCoreApplication>

namespace qm::station_ui::text {
namespace {

// The translation context every station text is looked up in.
QString T(const char* source) {
  return QCoreApplication::translate("Station", source);
}

}  // namespace

// The main window.
QString WindowTitle() {
  return T("QM5786 ステーション");
}

// The settings dialog.
QString SettingsTitle() {
  return T("ステーションの設定");
}

}  // namespace qm::station_ui::text
