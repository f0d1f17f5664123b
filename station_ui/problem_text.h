// Station problems in the operator's words.
#pragma once

#include <QString>

#include "station/station_file.h"

namespace qm::station_ui {

// One sentence for the problem (station_texts.h), preceded by "FILE:LINE: " when it was read
// from a file.
QString ProblemText(const station::StationProblem& problem);

}  // namespace qm::station_ui
