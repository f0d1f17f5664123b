// File dialog filters written as "label|pattern;pattern|label|pattern..." turned into the
// filter list of Qt's file dialog.
#pragma once

#include <QStringList>

namespace qm::bench_ui {

// Each pair becomes "label (p1 p2 ...)". "*.*" becomes "*", which on POSIX also matches
// names without an extension (as "*.*" does on Windows).
QStringList ToQtFilters(const QString& pairs);

}  // namespace qm::bench_ui
