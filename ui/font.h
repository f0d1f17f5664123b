// The windows' font: "ＭＳ Ｐゴシック" 12 px where it exists, else a metric-compatible
// Japanese gothic (IPAPGothic), so that every Japanese text renders.
#pragma once

class QApplication;

namespace qm::ui {

// Sets the application font; returns its family.
const char* ApplyWindowFont(QApplication& app);

}  // namespace qm::ui
