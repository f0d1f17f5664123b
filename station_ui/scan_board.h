// A line from the scan field as a board ID: the core's rule (job/board_id.h) and the station
// file's (station/board_rule.h), worded for the operator when they refuse.
#pragma once

#include <QString>
#include <string>

#include "station/board_rule.h"

namespace qm::station_ui {

struct ScannedBoard {
  std::string id;   // the ID to start a slot with; empty: no board (nothing but spaces, allowed)
  QString refused;  // why the line is no board ID (station_texts.h); empty when it is one
};

ScannedBoard ReadScan(const QString& line, const station::BoardRule& rule);

}  // namespace qm::station_ui
