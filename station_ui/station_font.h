// The station window's fonts: the family of the bench window's choice (feedback/window_fonts.h,
// the first this machine has, else its fallback), at sizes read from a metre away.
#pragma once

#include <QFont>

class QApplication;

namespace qm::station_ui {

inline constexpr int kStationFontPixels = 22;  // the application's text
inline constexpr int kTileHeadPixels = 26;     // a tile's slot number and port
inline constexpr int kTileStatePixels = 40;    // a tile's state in words
inline constexpr int kCounterPixels = 30;      // the counters' row
inline constexpr int kScanPixels = 32;         // the scan field

// A tile's sizes: full for up to two rows of tiles, compact for three or four (9 to 16 slots),
// so that every tile fits on a 1280x800 screen.
struct TileFonts {
  int head;
  int state;
  int body;
};
inline constexpr TileFonts kFullTile = {kTileHeadPixels, kTileStatePixels, kStationFontPixels};
inline constexpr TileFonts kCompactTile = {18, 26, 16};

// Sets the application font at kStationFontPixels; returns its family.
QString ApplyStationFont(QApplication& app);

// The application font at `pixels`, bold when asked.
QFont StationFont(int pixels, bool bold = false);

}  // namespace qm::station_ui
