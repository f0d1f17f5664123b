// Operator texts (UTF-8) as Qt strings.
#pragma once

#include <QString>
#include <string_view>

namespace qm::bench_ui {

inline QString Q(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace qm::bench_ui
