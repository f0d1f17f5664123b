#include "ui/file_filter.h"

namespace qm::bench_ui {

QStringList ToQtFilters(const QString& pairs) {
  QStringList parts = pairs.split('|');
  QStringList filters;
  // A last label without patterns is dropped: "A|*.a|B" gives only "A (*.a)".
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns;
    for (QString p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      p = p.trimmed();
      patterns << (p == "*.*" ? "*" : p);
    }
    filters << parts[i].trimmed() + " (" + patterns.join(' ') + ")";
  }
  return filters;
}

}  // namespace qm::bench_ui
