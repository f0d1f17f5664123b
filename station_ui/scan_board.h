// A line from the scan field as a board ID: the core's rule (job/board_id.h), worded for the
// operator when it refuses.
#pragma once

#include <QString>
#include <string>

namespace qm::station_ui {

struct ScannedBoard {
  std::string id;   // the ID to start a slot with; empty: no board (nothing but spaces)
  QString refused;  // why the line is no board ID (station_texts.h); empty when it is one
};

ScannedBoard ReadScan(const QString& line);

}  // namespace qm::station_ui
