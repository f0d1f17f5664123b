// The windows' font: the first of feedback/window_fonts.h that this machine has, else the
// fallback there, at its pixel size.
#pragma once

class QApplication;

namespace qm::bench_ui {

// Sets the application font; returns its family.
const char* ApplyWindowFont(QApplication& app);

}  // namespace qm::bench_ui
